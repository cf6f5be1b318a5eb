// Failures on many threads at once each tell their own cause: the words
// travel with the call, so one thread's fault never shows in another's
// line, and a success beside them leaves none.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "iconhost/icon_host.h"
#include "platform/system.h"
#include "support/png_builder.h"

namespace {

namespace fs = std::filesystem;
using testpng::Bytes;
using testpng::PngStream;

// Each thread makes 40 loads over four files, ten of each, which gives 320 loads in all.
constexpr int kThreads = 8;
constexpr int kRounds = 40;

Bytes Icon() {
    // Eight RGBA pixels of four bytes make the 32 bytes of a row.
    return PngStream().Header(8, 8, 8, 6).ImageData(std::vector<Bytes>(8, Bytes(32, 0x80)), 4).End();
}

TEST(FailureCauseThreads, EachThreadGetsTheCauseOfItsOwnFile) {
    fs::path scratch = fs::temp_directory_path() / ("tessel-cause-threads-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    fs::create_directories(scratch / "ENV");
    ::setenv("TESSEL_ENV_DIR", (scratch / "ENV").c_str(), 1);
    Bytes good = Icon();
    Bytes badCrc = good;
    // Byte 29 is the first of the IHDR checksum: 8 bytes of signature, 4 of length, 4 of type and
    // 13 of data come before it. The chunk itself starts at offset 8, as the expected cause says.
    badCrc[29] ^= 0xFF;
    // Only the width breaks the limit of 256.
    Bytes wide = PngStream().Header(300, 2, 8, 0).ImageData(std::vector<Bytes>(2, Bytes(300, 0)), 1).End();
    struct File {
        std::string name;
        Bytes bytes;
        int32_t error;
        std::string cause;
    };
    // The good file expects error 0 and an empty cause, so words leaking from a failing thread
    // show there too.
    std::vector<File> files = {
        {"good", good, 0, ""},
        {"crc", badCrc, ERROR_OBJECT_WRONG_TYPE, "IHDR chunk at offset 8: CRC error"},
        {"wide", wide, ERROR_OBJECT_TOO_LARGE, "the image is 300 x 2; icons are at most 256 x 256 pixels"},
        {"text", Bytes(40, 'x'), ERROR_OBJECT_WRONG_TYPE, "not a PNG file"},
    };
    for (File& file : files) {
        // The names become full paths before any thread starts; afterwards the table is only read.
        file.name = (scratch / file.name).string();
        std::ofstream(file.name + ".info", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.bytes.data()),
                   static_cast<std::streamsize>(file.bytes.size()));
    }
    StandardSystem system;
    IconHost host(&system.exec);
    ASSERT_TRUE(host.Load("tessel", TESSEL_TEST_MODULE_DIR)) << host.Error();

    std::atomic<int> mixed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run. The rest is
        // shared by reference and outlives them through the joins below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const File& file = files[static_cast<size_t>(t + round) % files.size()];
                // Neither start value is an expected result, so a call that leaves one untouched
                // is counted, even when the load succeeds.
                int32_t error = -1;
                std::string cause = "unset";
                DiskObject* icon = host.LoadIcon(file.name.c_str(), &error, &cause);
                if (icon != nullptr) host.Icons().FreeIcon(icon);
                if (error != file.error || cause != file.cause) ++mixed;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mixed.load(), 0);
    // Unloaded once the threads are done and their icons freed.
    host.Unload();
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
}

}  // namespace
