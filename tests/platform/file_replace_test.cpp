// The replace steps every writer of whole files shares (the tool's exports
// and gallery among them), run on the dos double: a directory swapped at
// the rename, files written in place, and faults.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/fake_dos.h"
#include "platform/fake_exec.h"
#include "platform/file_replace.h"

namespace {

namespace fs = std::filesystem;

// Runs ReplaceFileBytes on real files in a temporary directory, through fake dos and exec objects
// that count calls and can fail a chosen one. The fixture gives each test its own directory and
// checks afterwards that no open file, lock or allocation remains. The tests swap the directory
// during the rename, make calls fail in turn, or refuse the temporary file, then compare the
// bytes, links and entries left on disk.
constexpr ReplaceRights kExportRights = {FIBF_EXECUTE, 0};

class FileReplaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep concurrent runs apart; remove_all clears what an
        // earlier process with the same id may have left.
        dir = fs::temp_directory_path() / ("tessel-replace-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        EXPECT_EQ(dos.OpenFiles(), 0u);
        EXPECT_EQ(dos.HeldLocks(), 0u);
        EXPECT_EQ(exec.LiveAllocations(), 0u);
        fs::remove_all(dir);
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The stream is a temporary, closed and flushed when the statement ends. An existing file is
    // truncated in place, so its other hard links see the new bytes.
    static void Write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    int32_t Replace(const fs::path& path, const std::string& bytes) {
        return ReplaceFileBytes(&dos, &exec, path.c_str(), bytes.data(), bytes.size(), kExportRights);
    }
    static size_t Entries(const fs::path& path) {
        return static_cast<size_t>(std::distance(fs::directory_iterator(path), fs::directory_iterator()));
    }

    FakeDOS dos;
    FakeExec exec;
    fs::path dir;
};

TEST_F(FileReplaceTest, ADirectorySwappedAtTheRenameLeavesTheOtherDirectoryUntouched) {
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "other");
    Write(dir / "other/picture.png", "victim");
    for (bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "over a file" : "a new file");
        fs::remove(dir / "out/picture.png");
        if (existing) Write(dir / "out/picture.png", "old");
        int swaps = 0;
        dos.before_rename = [&] {
            fs::rename(dir / "out", dir / "moved");
            // The target is relative to the link's own directory, so the name out now leads to
            // other. A rename that resolved the whole path again would overwrite the victim there.
            fs::create_directory_symlink("other", dir / "out");
            ++swaps;
        };
        EXPECT_EQ(Replace(dir / "out/picture.png", "new picture"), 0);
        // The hook holds a reference to swaps, which goes out of scope with this pass.
        dos.before_rename = nullptr;
        EXPECT_EQ(swaps, 1);
        EXPECT_EQ(Read(dir / "other/picture.png"), "victim");
        EXPECT_EQ(Entries(dir / "other"), 1u);
        EXPECT_EQ(Read(dir / "moved/picture.png"), "new picture");
        EXPECT_EQ(Entries(dir / "moved"), 1u);
        // Removes the link itself, not the directory it points to, so the next pass starts from
        // the same layout.
        fs::remove(dir / "out");
        fs::rename(dir / "moved", dir / "out");
    }
}

TEST_F(FileReplaceTest, AFileWithTwoNamesIsWrittenInPlaceAndEveryFaultPutsTheOldBytesBack) {
    // Longer than the new content, so writing in place also has to shrink the file, from 100000 to
    // 70000 bytes.
    std::string old(100000, 'o');
    std::string fresh(70000, 'n');
    struct Fault {
        const char* what;
        int* at;
        int* calls;
    };
    const Fault faults[] = {
        {"OpenInDirectory", &dos.fail_open_in_at, &dos.open_in_calls},
        {"Read", &dos.fail_read_at, &dos.read_calls},
        {"Write", &dos.fail_write_at, &dos.write_calls},
        {"short Write", &dos.short_write_at, &dos.write_calls},
        {"Seek", &dos.fail_seek_at, &dos.seek_calls},
        {"ExamineFH", &dos.fail_examine_fh_at, &dos.examine_fh_calls},
        {"SetFileSize", &dos.fail_set_file_size_at, &dos.set_file_size_calls},
        {"Sync", &dos.fail_sync_at, &dos.sync_calls},
        {"AllocVec", &exec.fail_alloc_at, nullptr},
    };
    for (const Fault& fault : faults) {
        // Each n fails the nth call of this kind; the loop ends at the first n beyond the calls
        // one replacement makes.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(std::string(fault.what) + " " + std::to_string(n));
            Write(dir / "a.png", old);
            fs::remove(dir / "b.png");
            fs::create_hard_link(dir / "a.png", dir / "b.png");
            // The counters run on between rounds, so the call to fail is counted from here: after
            // 12 calls, n = 3 arms the 15th.
            int before = fault.calls != nullptr ? *fault.calls : static_cast<int>(exec.alloc_calls);
            *fault.at = before + n;
            int32_t error = Replace(dir / "a.png", fresh);
            int after = fault.calls != nullptr ? *fault.calls : static_cast<int>(exec.alloc_calls);
            // Computed before the fault is disarmed: compared with 0 it would always be true, and
            // the loop would never end.
            bool reached = after >= *fault.at;
            *fault.at = 0;
            EXPECT_EQ(Entries(dir), 2u) << "no temporary file";
            EXPECT_EQ(fs::hard_link_count(dir / "a.png"), 2u);
            if (!reached) {
                EXPECT_EQ(error, 0);
                EXPECT_EQ(Read(dir / "b.png"), fresh);
                break;
            }
            // A fault that was reached may still end in success, but then the new bytes must be
            // complete; an error must leave the old ones.
            if (error != 0) {
                EXPECT_EQ(Read(dir / "a.png"), old);
            } else {
                EXPECT_EQ(Read(dir / "b.png"), fresh);
            }
        }
    }
}

TEST_F(FileReplaceTest, ADirectoryThatRefusesTheTemporaryFileHasItsFileWrittenInPlace) {
    // The examination takes a plain name's directory for writable without
    // asking; the temporary file's refusal is what says otherwise.
    struct Case {
        const char* what;
        bool existing;
        int32_t refusal, result;
        const char* after;
    };
    // A write-protected directory makes an existing file be written in place. A full disk does
    // not: the error is returned and the old bytes stay. A new file has nothing to fall back on,
    // so the refusal is the result.
    const Case cases[] = {
        {"a file, the directory not writable", true, ERROR_READ_PROTECTED, 0, "new"},
        {"a file, the disk full", true, ERROR_DISK_FULL, ERROR_DISK_FULL, "old"},
        {"a new file, the directory not writable", false, ERROR_READ_PROTECTED, ERROR_READ_PROTECTED, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        fs::remove(dir / "a.png");
        if (test.existing) Write(dir / "a.png", "old");
        struct stat before {};
        if (test.existing) {
            ASSERT_EQ(::stat((dir / "a.png").c_str(), &before), 0);
        }
        dos.fail_error = test.refusal;
        dos.fail_open_temporary_at = dos.open_temporary_calls + 1;
        EXPECT_EQ(Replace(dir / "a.png", "new"), test.result);
        dos.fail_open_temporary_at = 0;
        if (test.existing) {
            struct stat after {};
            ASSERT_EQ(::stat((dir / "a.png").c_str(), &after), 0);
            // A replacement by rename would show the temporary file's inode number instead.
            EXPECT_EQ(after.st_ino, before.st_ino) << "the file itself, written in place";
            EXPECT_EQ(Read(dir / "a.png"), test.after);
        }
        EXPECT_EQ(Entries(dir), test.existing ? 1u : 0u) << "no temporary file";
    }
}

}  // namespace
