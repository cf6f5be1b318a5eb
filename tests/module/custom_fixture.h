// A module base over the platform doubles and an icon library, for tests that
// call the module's load-side pieces directly.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "codec/codec_context.h"
#include "platform/fake_icon_library.h"
#include "load/inflater_pool.h"
#include "platform/fake_system.h"
#include "support/parts_base.h"
#include "support/png_builder.h"

class PartsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        WirePartsBase(&base, &system, &icons);
        icon = icons.NewIcon();
        freeList = icons.FreeListOf(icon);
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        scratch = std::filesystem::temp_directory_path() /
                  ("tessel-parts-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::create_directories(scratch);
    }
    void TearDown() override {
        FreeIdleInflaters(&base);  // as the module's expunge does
        EXPECT_EQ(system.exec.LiveAllocations(), 0u) << "general allocator blocks left";
        EXPECT_EQ(system.dos.OpenFiles(), 0u) << "files left open";
        icons.FreeIcon(icon);
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    }

    /// A new context on the icon's free list; the test disposes of it.
    CodecContext* NewContext() {
        CodecContext* context = NewCodecContext(&base);
        if (context != nullptr) context->freeList = freeList;
        return context;
    }

    std::string WriteScratch(const std::string& name, const testpng::Bytes& bytes) {
        std::string path = (scratch / name).string();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    FakeSystem system;
    FakeIconLibrary icons;
    ModuleBase base{};
    DiskObject* icon = nullptr;
    FreeList* freeList = nullptr;
    std::filesystem::path scratch;
};

/// The same with one context on the icon's free list, disposed of at the end.
class ContextFixture : public PartsFixture {
protected:
    void SetUp() override {
        PartsFixture::SetUp();
        context = NewContext();
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override {
        DisposeCodecContext(&base, context);
        PartsFixture::TearDown();
    }

    CodecContext* context = nullptr;
};
