// The icon's lock as the changing commands take it: a lock another process
// holds makes them say so and give up after --wait (the icon untouched), a
// lock let go during the wait lets them finish, a lock file that is no
// plain file or is another user's in a sticky directory is refused at once,
// and icons whose names leave no room for ".lock" still get a lock.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "tool_fixture.h"

namespace {

namespace fs = std::filesystem;

/// A lock held by this process on a lock file, as another run would hold
/// it; letting go leaves the file, as a killed run does.
class HeldLock {
public:
    explicit HeldLock(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644)) {
        EXPECT_GE(fd_, 0) << path;
        if (fd_ >= 0) {
            EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0) << path;
        }
    }
    ~HeldLock() { Release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void Release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class LockTest : public ToolFixture {
protected:
    /// The icon's directory as the tool's messages name it.
    std::string Directory() const { return fs::path(Scratch("Tool.info")).parent_path().string(); }
    std::string LockOf(const std::string& file) const { return Directory() + "/." + file + ".lock"; }
    /// Runs args (with --wait 100) while held is held; once the run says it
    /// waits, does meanwhile and lets go, so that it is the wait that ends.
    ToolRun RunLettingGoOnceItWaits(std::vector<std::string> args, HeldLock& held,
                                    const std::function<void()>& meanwhile = {}) {
        fs::remove(Scratch("stderr.txt"));
        std::atomic<bool> done{false};
        ToolRun run;
        args.insert(args.end(), {"--wait", "100"});
        std::thread runner([&] {
            run = Run(args, {.timeLimit = 200});
            done = true;
        });
        auto told = [&] {
            Bytes err = ReadFile(Scratch("stderr.txt"));
            return Count(std::string(err.begin(), err.end()), "held by another process\n") > 0;
        };
        while (!done && !told()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (meanwhile) meanwhile();
        held.Release();
        runner.join();
        return run;
    }
    /// The command line of each changing command on Scratch("Tool.info").
    std::vector<std::vector<std::string>> Changes() {
        return {
            {"set", Scratch("Tool"), "--tooltype", "NEW=1"},
            {"move", Scratch("Tool"), "7,8"},
            {"create", Scratch("Tool"), "--image", Example("png/Tool.png")},
        };
    }
};

TEST_F(LockTest, AHeldLockMakesEachChangeSayItWaitsThenGiveUpWithTheIconUntouched) {
    std::string icon = CopyExample("Tool.info");
    Bytes before = ReadFile(icon);
    std::string lockFile = LockOf("Tool.info");
    HeldLock held(lockFile);
    struct Case {
        const char* wait;
        const char* told;    // the line that says it waits; empty: none
        const char* gaveUp;  // the cause of the failure
    };
    const Case cases[] = {
        {"0.2", "waiting up to 0.2 seconds for the lock ",
         "gave up after 0.2 seconds (--wait SECONDS waits longer)"},
        {"1", "waiting up to 1 second for the lock ", "gave up after 1 second"},
        {"0", "", "not waiting (--wait 0)"},
    };
    for (std::vector<std::string> change : Changes()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(change[0] + " --wait " + c.wait);
            std::vector<std::string> args = change;
            args.insert(args.end(), {"--wait", c.wait});
            ToolRun run = Run(args, {.timeLimit = 60});
            EXPECT_EQ(run.status, 2) << run.err;
            if (*c.told != '\0') {
                EXPECT_EQ(Count(run.err, std::string("icontool: ") + icon + ": " + c.told + lockFile +
                                             ", held by another process\n"),
                          1u)
                    << run.err;
            } else {
                EXPECT_EQ(run.err.find("waiting up to"), std::string::npos) << run.err;
            }
            EXPECT_NE(run.err.find(icon + ": error 202 (object in use): the lock " + lockFile +
                                   " is held by another process; " + c.gaveUp),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(ReadFile(icon), before);
        }
    }
    EXPECT_TRUE(fs::exists(lockFile)) << "another process's lock file stays";
}

TEST_F(LockTest, CreateFromGivesUpOnTheHeldIconAndMakesTheOthers) {
    fs::create_directory(Scratch("out"));
    WriteFile(Scratch("Held.png"), ReadFile(Example("png/Tool.png")));
    WriteFile(Scratch("Free.png"), ReadFile(Example("png/Tool.png")));
    std::string directory = Scratch("out");
    HeldLock held(directory + "/.Held.info.lock");
    ToolRun run = Run({"create", "--from", Scratch("Held.png"), Scratch("Free.png"), "-d", Scratch("out"),
                       "--wait", "0.1", "-j", "2"},
                      {.timeLimit = 60});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(Count(run.err, "waiting up to 0.1 seconds for the lock " + directory + "/.Held.info.lock"), 1u)
        << run.err;
    EXPECT_NE(run.err.find("Held.info: error 202 (object in use)"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(Scratch("out/Held.info")));
    EXPECT_TRUE(fs::exists(Scratch("out/Free.info")));
}

TEST_F(LockTest, ALockLetGoDuringTheWaitLetsTheChangeFinish) {
    for (std::vector<std::string> change : Changes()) {
        SCOPED_TRACE(change[0]);
        std::string icon = CopyExample("Tool.info");
        Bytes before = ReadFile(icon);
        HeldLock held(LockOf("Tool.info"));
        ToolRun run = RunLettingGoOnceItWaits(change, held);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Count(run.err, "waiting up to 100 seconds for the lock "), 1u) << run.err;
        EXPECT_NE(ReadFile(icon), before) << "the change was made";
        EXPECT_FALSE(fs::exists(LockOf("Tool.info"))) << "the lock file left by the holder is taken over";
    }
}

TEST_F(LockTest, AnIconReachedThroughALinkTakesTheLockOfTheFileItNames) {
    fs::create_directory(Scratch("real"));
    WriteFile(Scratch("real/Tool.info"), ReadFile(Example("Tool.info")));
    fs::create_symlink("real/Tool.info", Scratch("Link.info"));
    std::string lockFile = fs::canonical(Scratch("real")).string() + "/.Tool.info.lock";
    HeldLock held(lockFile);
    ToolRun run = Run({"set", Scratch("Link"), "--tooltype", "NEW=1", "--wait", "0"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("error 202 (object in use): the lock " + lockFile + " is held"), std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(Scratch(".Link.info.lock")));
}

TEST_F(LockTest, ALockFileThatIsNoPlainFileIsRefusedAtOnce) {
    std::string icon = CopyExample("Tool.info");
    Bytes before = ReadFile(icon);
    std::string lockFile = LockOf("Tool.info");
    WriteFile(Scratch("elsewhere"), Bytes{'k', 'e', 'p', 't'});
    struct Case {
        const char* kind;
        std::function<void()> make;
        const char* cause;
    };
    const Case cases[] = {
        {"FIFO nobody opens", [&] { ASSERT_EQ(::mkfifo(lockFile.c_str(), 0600), 0); }, "is no ordinary file"},
        {"directory", [&] { fs::create_directory(lockFile); }, "is no ordinary file"},
        {"link to a file", [&] { fs::create_symlink(Scratch("elsewhere"), lockFile); },
         "is a link, not a lock file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        c.make();
        ToolRun run = Run({"set", icon, "--tooltype", "NEW=1", "--wait", "100"}, {.timeLimit = 60});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err,
                  icon + ": error 212 (object wrong type): the lock file " + lockFile + " " + c.cause + "\n");
        EXPECT_EQ(ReadFile(icon), before);
        EXPECT_TRUE(fs::is_symlink(lockFile) || fs::exists(lockFile)) << "left as it was";
        fs::remove(lockFile);
    }
    EXPECT_EQ(ReadFile(Scratch("elsewhere")), (Bytes{'k', 'e', 'p', 't'}));
}

TEST_F(LockTest, AnotherUsersLockFileInAStickyDirectoryIsRefusedAtOnce) {
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's lock file takes root";
    constexpr uid_t kOtherUser = 65534;
    struct Case {
        bool sticky;
        uid_t owner;
        bool refused;
    };
    const Case cases[] = {
        {true, kOtherUser, true},
        {true, 0, false},            // this user's own, left by a killed run: taken over
        {false, kOtherUser, false},  // anyone who may write here may remove it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sticky ? "sticky" : "plain") + " directory, owner " +
                     std::to_string(c.owner));
        fs::remove_all(Scratch("shared"));
        fs::create_directory(Scratch("shared"));
        ASSERT_EQ(::chmod(Scratch("shared").c_str(), c.sticky ? 01777 : 0777), 0);
        std::string icon = Scratch("shared/Tool.info");
        WriteFile(icon, ReadFile(Example("Tool.info")));
        Bytes before = ReadFile(icon);
        std::string lockFile = Scratch("shared/.Tool.info.lock");
        WriteFile(lockFile, {});
        ASSERT_EQ(::chmod(lockFile.c_str(), 0444), 0);
        ASSERT_EQ(::chown(lockFile.c_str(), c.owner, c.owner), 0);
        ToolRun run = Run({"set", icon, "--tooltype", "NEW=1", "--wait", "100"}, {.timeLimit = 60});
        if (c.refused) {
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, icon + ": error 202 (object in use): the lock file " + lockFile +
                                   " belongs to another user (uid 65534) in a sticky directory; not waiting "
                                   "for it\n");
            EXPECT_EQ(ReadFile(icon), before);
            EXPECT_TRUE(fs::exists(lockFile));
        } else {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(ReadFile(icon), before);
            EXPECT_FALSE(fs::exists(lockFile));
        }
    }
}

TEST_F(LockTest, IconsOfTheLongestNamesAreSavedAndLocked) {
    // Lengths of the whole file name; from 250 bytes on ".<name>.lock"
    // passes the 255 bytes a name may have.
    for (size_t length : {249u, 250u, 251u, 254u, 255u}) {
        SCOPED_TRACE(length);
        std::string file = std::string(length - 5, 'L') + ".info";
        std::string icon = Scratch(file);
        WriteFile(icon, ReadFile(Example("Tool.info")));
        ToolRun set = Run({"set", icon, "--tooltype", "LONG=1"});
        EXPECT_EQ(set.status, 0) << set.err;
        ToolRun moved = Run({"move", icon, "3,4"});
        EXPECT_EQ(moved.status, 0) << moved.err;
        ToolRun info = Run({"info", "--json", icon});
        ASSERT_EQ(info.status, 0) << info.err;
        std::vector<Json> lines = JsonLines(info.out);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]["toolTypes"], Json::array({"LONG=1"}));
        EXPECT_EQ(lines[0]["position"], (Json{{"x", 3}, {"y", 4}}));
        fs::remove(icon);
    }
    // The lock of such a name is the name cut short with a hash of all of
    // it: the same in every run, so a held one makes the next run wait.
    // The names are fixed, for runs of older and newer tools take the same.
    struct Case {
        std::string file;
        std::string lock;
    };
    std::string cutLatin = std::string(232, 'L');
    std::string cutUtf8 = "a";
    for (int i = 0; i < 115; ++i) cutUtf8 += "\xc3\xa9";
    std::string utf8File = "a";
    for (int i = 0; i < 122; ++i) utf8File += "\xc3\xa9";
    const Case cases[] = {
        {std::string(250, 'L') + ".info", "." + cutLatin + "-59ec0ca4c4b83d49.lock"},
        {utf8File + ".info", "." + cutUtf8 + "-798386749e74edf6.lock"},  // cut before a whole character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.size());
        ASSERT_LE(c.lock.size(), 255u);
        std::string icon = Scratch(c.file);
        WriteFile(icon, ReadFile(Example("Tool.info")));
        Bytes before = ReadFile(icon);
        std::string lockFile = Directory() + "/" + c.lock;
        {
            HeldLock held(lockFile);
            ToolRun run = Run({"set", icon, "--tooltype", "LONG=1", "--wait", "0"});
            EXPECT_EQ(run.status, 2);
            EXPECT_NE(run.err.find("error 202 (object in use): the lock " + lockFile + " is held"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(ReadFile(icon), before);
        }
        ToolRun run = Run({"set", icon, "--tooltype", "LONG=1", "--wait", "0"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(fs::exists(lockFile));
    }
}

TEST_F(LockTest, WaitTakesSecondsFromZeroOn) {
    std::string icon = CopyExample("Tool.info");
    for (const char* wait : {"-1", "abc", "", "nan", "inf", "1000001", "1s"}) {
        SCOPED_TRACE(wait);
        ToolRun run = Run({"set", icon, "--wait", wait});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("--wait: not a number of seconds"), std::string::npos) << run.err;
    }
    for (const char* wait : {"0", "0.5", "+2", "1000000"}) {
        SCOPED_TRACE(wait);
        EXPECT_EQ(Run({"move", icon, "1,1", "--wait", wait}).status, 0);
    }
}

}  // namespace

namespace {

/// A change waits for the lock; meanwhile the icon's directory is renamed
/// away and a link to another directory put in its place. The change reads
/// and saves the icon in the directory it locked; the other one is never
/// touched.
TEST_F(LockTest, ADirectorySwappedDuringTheWaitLeavesTheOtherDirectoryUntouched) {
    std::vector<std::vector<std::string>> changes = {
        {"set", Scratch("home/icons/Tool"), "--tooltype", "NEW=1"},
        {"move", Scratch("home/icons/Tool"), "7,8"},
        {"create", Scratch("home/icons/Tool"), "--image", Example("png/Tool.png")},
    };
    for (std::vector<std::string> change : changes) {
        SCOPED_TRACE(change[0]);
        fs::remove_all(Scratch("home"));
        fs::remove_all(Scratch("other"));
        fs::create_directories(Scratch("home/icons"));
        fs::create_directories(Scratch("other"));
        WriteFile(Scratch("home/icons/Tool.info"), ReadFile(Example("Tool.info")));
        WriteFile(Scratch("other/Tool.info"), ReadFile(Example("Project.info")));
        Bytes mine = ReadFile(Scratch("home/icons/Tool.info"));
        Bytes other = ReadFile(Scratch("other/Tool.info"));
        HeldLock held(Scratch("home/icons/.Tool.info.lock"));
        ToolRun run = RunLettingGoOnceItWaits(change, held, [&] {
            fs::rename(Scratch("home/icons"), Scratch("home/icons.real"));
            fs::create_directory_symlink(Scratch("other"), Scratch("home/icons"));
        });
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadFile(Scratch("other/Tool.info")), other) << "the other directory's icon is untouched";
        EXPECT_EQ(std::distance(fs::directory_iterator(Scratch("other")), fs::directory_iterator()), 1)
            << "nothing was made in the other directory";
        EXPECT_NE(ReadFile(Scratch("home/icons.real/Tool.info")), mine) << "the locked icon was changed";
    }
}

}  // namespace
