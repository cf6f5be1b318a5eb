// A host with the module loaded by name over the platform doubles, a fresh
// ENV directory and a scratch directory per test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "iconhost/icon_host.h"
#include "library/module_base.h"
#include "platform/fake_icon_library.h"
#include "platform/fake_system.h"

class ModuleFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Writes the module's global variable (raw bytes) into the ENV directory.
    void SetVariable(const std::string& contents);
    /// Loads the module through the host; fails the test when it cannot.
    void LoadModule();
    ModuleBase* Base() { return reinterpret_cast<ModuleBase*>(host->Base()); }
    TesselIFace* Main() { return host->Main(); }
    FakeIconLibrary& Icons() { return *icons; }

    std::string Scratch(const std::string& name) const { return (scratch / name).string(); }
    static std::vector<uint8_t> ReadFile(const std::string& path);
    static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

    std::unique_ptr<FakeSystem> system;
    std::unique_ptr<FakeIconLibrary> icons;  // the one the host hands the module
    std::unique_ptr<IconHost> host;
    std::filesystem::path envDir;
    std::filesystem::path scratch;
};
