// The dos that serves bytes a command has read already as a read-only file:
// reads, seeks and examination as a file gives them, served only to the
// thread that serves them and only while it does, never for writing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "files/memory_file_dos.h"

namespace {

namespace fs = std::filesystem;

const std::vector<uint8_t> kBytes = {'m', 'e', 'm', 'o', 'r', 'y', 0, 1, 2, 3};

class MemoryFiles : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ =
            fs::temp_directory_path() / ("memory-file-dos-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(directory_);
        name_ = (directory_ / "Icon.info").string();
    }
    void TearDown() override { fs::remove_all(directory_); }

    /// The whole file under name as this thread opens it; empty when it cannot.
    std::vector<uint8_t> ReadWhole(const std::string& name) {
        BPTR file = dos_.Open(name.c_str(), MODE_OLDFILE);
        if (file == 0) return {};
        std::vector<uint8_t> bytes(64);
        int32_t got = dos_.Read(file, bytes.data(), static_cast<int32_t>(bytes.size()));
        dos_.Close(file);
        bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return bytes;
    }

    MemoryFileDOS dos_;
    fs::path directory_;
    std::string name_;
};

TEST_F(MemoryFiles, ReadsSeeksAndExaminesAsAFile) {
    MemoryFileDOS::Serving serving(dos_, name_, kBytes.data(), kBytes.size());
    BPTR file = dos_.Open(name_.c_str(), MODE_OLDFILE);
    ASSERT_NE(file, 0);
    FileInfoBlock fib{};
    ASSERT_EQ(dos_.ExamineFH(file, &fib), 1);
    EXPECT_EQ(fib.fib_Size, static_cast<int64_t>(kBytes.size()));
    EXPECT_LT(fib.fib_DirEntryType, 0);  // a file

    uint8_t piece[4];
    EXPECT_EQ(dos_.Read(file, piece, 4), 4);
    EXPECT_EQ(std::memcmp(piece, kBytes.data(), 4), 0);
    struct SeekCase {
        int64_t position;
        int32_t mode;
        int64_t before;    // what Seek answers
        int32_t readable;  // bytes a read of 4 then gets
        size_t at;         // from this offset
    };
    const SeekCase seeks[] = {
        {0, OFFSET_CURRENT, 4, 4, 4},     // where it stands
        {-2, OFFSET_END, 8, 2, 8},        // near the end: a short read
        {0, OFFSET_END, 10, 0, 10},       // at the end: nothing
        {5, OFFSET_END, 10, 0, 10},       // past the end, as a file allows
        {1, OFFSET_BEGINNING, 15, 4, 1},  // and back
        {-1, OFFSET_CURRENT, 5, 4, 4},
    };
    for (const SeekCase& seek : seeks) {
        SCOPED_TRACE(std::to_string(seek.position) + " from mode " + std::to_string(seek.mode));
        EXPECT_EQ(dos_.Seek(file, seek.position, seek.mode), seek.before);
        EXPECT_EQ(dos_.Read(file, piece, 4), seek.readable);
        if (seek.readable > 0) {
            EXPECT_EQ(std::memcmp(piece, kBytes.data() + seek.at, seek.readable), 0);
        }
    }
    // Before the start is no position, and the position stays.
    EXPECT_EQ(dos_.Seek(file, -1, OFFSET_BEGINNING), -1);
    EXPECT_EQ(dos_.IoErr(), ERROR_SEEK_ERROR);
    EXPECT_EQ(dos_.Seek(file, 0, OFFSET_CURRENT), 8);
    EXPECT_EQ(dos_.Close(file), 1);
}

TEST_F(MemoryFiles, NothingChangesAServedFile) {
    MemoryFileDOS::Serving serving(dos_, name_, kBytes.data(), kBytes.size());
    BPTR file = dos_.Open(name_.c_str(), MODE_OLDFILE);
    ASSERT_NE(file, 0);
    EXPECT_EQ(dos_.Write(file, "x", 1), -1);
    EXPECT_EQ(dos_.IoErr(), ERROR_WRITE_PROTECTED);
    EXPECT_EQ(dos_.SetFileSize(file, 0, OFFSET_BEGINNING), -1);
    EXPECT_EQ(dos_.SetProtectionFH(file, 0), 0);
    dos_.Close(file);
    // Opened to be written, the name is the file system's: a new file there.
    BPTR written = dos_.Open(name_.c_str(), MODE_NEWFILE);
    ASSERT_NE(written, 0);
    EXPECT_EQ(dos_.Write(written, "disk", 4), 4);
    dos_.Close(written);
    EXPECT_EQ(fs::file_size(name_), 4u);
    EXPECT_EQ(ReadWhole(name_), kBytes);  // still served for reading
}

TEST_F(MemoryFiles, ServedToItsThreadWhileItLasts) {
    std::ofstream(name_, std::ios::binary) << "disk";
    const std::vector<uint8_t> disk = {'d', 'i', 's', 'k'};
    const std::vector<uint8_t> other = {'o', 't', 'h', 'e', 'r'};
    {
        MemoryFileDOS::Serving serving(dos_, name_, kBytes.data(), kBytes.size());
        EXPECT_EQ(ReadWhole(name_), kBytes);
        EXPECT_EQ(ReadWhole(name_ + "2"), std::vector<uint8_t>{});  // another name: not there
        std::vector<uint8_t> seenByOthers, servedByOthers;
        std::thread([&] {
            seenByOthers = ReadWhole(name_);
            MemoryFileDOS::Serving own(dos_, name_, other.data(), other.size());
            servedByOthers = ReadWhole(name_);
        }).join();
        EXPECT_EQ(seenByOthers, disk);
        EXPECT_EQ(servedByOthers, other);
        EXPECT_EQ(ReadWhole(name_), kBytes);
    }
    EXPECT_EQ(ReadWhole(name_), disk);
}

}  // namespace
