// How a save replaces an icon file: a temporary file of its own beside the
// file the icon's name finally stands for, that file's rights kept, what is
// no ordinary writable file refused, the directory synced, and temporary
// files of saves that never ended removed.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "save_fixture.h"

namespace {

namespace fs = std::filesystem;

class SaveReplaceTest : public SaveFixture {
protected:
    /// Both kinds of save of a fresh test icon; returns the error, 0 on success.
    int32_t SaveBoth(const std::string& object, bool onlyPosition) {
        int32_t error = 0;
        Save(Scratch(object), NewTestIcon(), onlyPosition, nullptr, &error);
        return error;
    }
    /// A one-image icon file with a position, which a save of a test icon
    /// (without one) changes.
    static Bytes PositionedIconFile() {
        Bytes attributes = testpng::Attributes().Number(ICONATTR_CurrentX, 1);
        return testpng::SimplePng(2, 2, 8, 3, {{0, 1}, {1, 0}}, {1, 2, 3, 4, 5, 6}, {}, &attributes);
    }
    bool IsIcon(const std::string& path) {
        Bytes file = ReadFile(path);
        auto chunks = testpng::ParseChunks(file);
        return !chunks.empty() && chunks.front().type == "IHDR" && chunks.back().type == "IEND";
    }
};

TEST_F(SaveReplaceTest, LinksAtPredictableNamesAreNeverFollowedAndNamesAreRandom) {
    Bytes secret = {'s', 'e', 'c', 'r', 'e', 't'};
    WriteFile(Scratch("victim"), secret);
    ::chmod(Scratch("victim").c_str(), 0600);
    // Every name the saves before chose, and a few more: each a link to
    // the victim.
    std::vector<std::string> planted;
    for (int n = 0; n < 20; ++n) {
        planted.push_back(".I.info.tmp-" + std::to_string(::getpid()) + "-" + std::to_string(n));
    }
    planted.push_back(".I.info.tmp");
    planted.push_back(".I.info.tmp-0");
    for (const std::string& name : planted) fs::create_symlink(Scratch("victim"), scratch / name);

    for (bool onlyPosition : {false, true, false}) {
        EXPECT_EQ(SaveBoth("I", onlyPosition), 0);
        EXPECT_TRUE(IsIcon(Scratch("I.info")));
    }
    EXPECT_EQ(ReadFile(Scratch("victim")), secret);
    EXPECT_EQ(ModeOf(Scratch("victim")), 0600u);
    for (const std::string& name : planted) EXPECT_TRUE(fs::is_symlink(scratch / name)) << name;

    const std::vector<std::string>& made = system->dos.temporary_names;
    ASSERT_GE(made.size(), 3u);
    auto random = [](const std::string& name) {
        std::string prefix = ".I.info.tmp-";
        if (name.rfind(prefix, 0) != 0 || name.size() - prefix.size() != 16) return false;
        return name.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos;
    };
    for (const std::string& name : made) EXPECT_TRUE(random(name)) << name;
    std::vector<std::string> sorted = made;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a name used twice";
    EXPECT_EQ(ScratchNames().size(), planted.size() + 2) << "the icon, the victim and the links";
}

TEST_F(SaveReplaceTest, WriteProtectedIconIsRefusedWith223AndKept) {
    Bytes old = {1, 2, 3};
    for (bool onlyPosition : {false, true}) {
        SCOPED_TRACE(onlyPosition ? "position" : "full");
        WriteFile(Scratch("P.info"), old);
        ::chmod(Scratch("P.info").c_str(), 0444);
        EXPECT_EQ(SaveBoth("P", onlyPosition), ERROR_WRITE_PROTECTED);
        EXPECT_EQ(ReadFile(Scratch("P.info")), old);
        EXPECT_EQ(ModeOf(Scratch("P.info")), 0444u);
        EXPECT_EQ(ScratchNames(), std::vector<std::string>{"P.info"});
        ::chmod(Scratch("P.info").c_str(), 0644);
    }
}

TEST_F(SaveReplaceTest, OwnerAndGroupAreKeptWhereTheProcessMaySetThem) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root gives files to others";
    WriteFile(Scratch("O.info"), {1});
    ASSERT_EQ(::chown(Scratch("O.info").c_str(), 4321, 8765), 0);
    ::chmod(Scratch("O.info").c_str(), 0640);
    EXPECT_EQ(SaveBoth("O", false), 0);
    struct stat st {};
    ASSERT_EQ(::stat(Scratch("O.info").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SaveReplaceTest, LinkedIconReplacesTheFileItNamesAndTheLinkStays) {
    fs::create_directories(scratch / "real");
    Bytes old = PositionedIconFile();
    for (bool onlyPosition : {false, true}) {
        SCOPED_TRACE(onlyPosition ? "position" : "full");
        WriteFile(Scratch("real/Icon.info"), old);
        ::chmod(Scratch("real/Icon.info").c_str(), 0600);
        fs::remove(scratch / "L.info");
        fs::remove(scratch / "M.info");
        fs::create_symlink("M.info", scratch / "L.info");  // a chain of two links
        fs::create_symlink("real/Icon.info", scratch / "M.info");
        EXPECT_EQ(SaveBoth("L", onlyPosition), 0);
        EXPECT_TRUE(fs::is_symlink(scratch / "L.info"));
        EXPECT_EQ(fs::read_symlink(scratch / "M.info"), "real/Icon.info");
        EXPECT_TRUE(IsIcon(Scratch("real/Icon.info")));
        EXPECT_NE(ReadFile(Scratch("real/Icon.info")), old);
        EXPECT_EQ(ModeOf(Scratch("real/Icon.info")), 0600u);
        EXPECT_EQ(fs::directory_iterator(scratch / "real")->path().filename(), "Icon.info");
        EXPECT_EQ(std::distance(fs::directory_iterator(scratch / "real"), fs::directory_iterator()), 1);
    }
    // A link that names nothing is not followed into a new file.
    fs::remove(scratch / "real/Icon.info");
    EXPECT_EQ(SaveBoth("L", false), ERROR_OBJECT_NOT_FOUND);
    EXPECT_TRUE(fs::is_empty(scratch / "real"));
}

TEST_F(SaveReplaceTest, WhatIsNoOrdinaryFileIsRefused) {
    ASSERT_EQ(::mkfifo(Scratch("F.info").c_str(), 0644), 0);  // nobody reads it: must not block
    fs::create_directories(scratch / "D.info");
    fs::create_symlink("/dev/null", scratch / "N.info");
    for (const char* object : {"F", "D", "N"}) {
        for (bool onlyPosition : {false, true}) {
            SCOPED_TRACE(std::string(object) + (onlyPosition ? " position" : " full"));
            EXPECT_EQ(SaveBoth(object, onlyPosition), ERROR_OBJECT_WRONG_TYPE);
        }
    }
    EXPECT_EQ(fs::status(scratch / "F.info").type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_empty(scratch / "D.info"));
    EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
    EXPECT_EQ(ScratchNames(), (std::vector<std::string>{"D.info", "F.info", "N.info"}));
}

TEST_F(SaveReplaceTest, TheFileIsSyncedOnceAndTheDirectoryOnceAfterTheRename) {
    std::string directory = fs::canonical(scratch).string();
    for (bool onlyPosition : {false, true}) {
        SCOPED_TRACE(onlyPosition ? "position" : "full");
        system->dos.synced_directories.clear();
        int syncs = system->dos.sync_calls;
        DiskObject* icon = NewTestIcon({.second = true});  // two datastreams, one sync
        int32_t error = 0;
        EXPECT_TRUE(Save(Scratch("S"), icon, onlyPosition, nullptr, &error));
        EXPECT_EQ(system->dos.sync_calls - syncs, 1);
        EXPECT_EQ(system->dos.synced_directories, std::vector<std::string>{directory});
    }
    // A failed sync is reported; the icon is the new one, whole.
    Bytes before = ReadFile(Scratch("S.info"));
    system->dos.fail_sync_directory_at = system->dos.sync_directory_calls + 1;
    DiskObject* icon = NewTestIcon({.colours = 7});
    int32_t error = 0;
    EXPECT_FALSE(Save(Scratch("S"), icon, false, nullptr, &error));
    EXPECT_EQ(error, system->dos.fail_error);
    EXPECT_TRUE(IsIcon(Scratch("S.info")));
    EXPECT_NE(ReadFile(Scratch("S.info")), before);
    EXPECT_EQ(ScratchNames(), std::vector<std::string>{"S.info"});
}

TEST_F(SaveReplaceTest, TemporaryFilesOfSavesThatNeverEndedAreRemoved) {
    // Left by saves that were killed: no process holds them.
    WriteFile(Scratch(".K.info.tmp-0123456789abcdef"), {1});
    WriteFile(Scratch(".K.info.tmp-4711-3"), {2});  // as the versions before named them
    // Not temporary files of this icon, or not of a save.
    WriteFile(Scratch(".K.info.tmp-notours"), {3});
    WriteFile(Scratch(".L.info.tmp-0123456789abcdef"), {4});
    WriteFile(Scratch("K.info.tmp-0123456789abcdef"), {5});
    // One of a save still at work: its maker holds the lock.
    WriteFile(Scratch(".K.info.tmp-fedcba9876543210"), {6});
    int busy = ::open(Scratch(".K.info.tmp-fedcba9876543210").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);

    EXPECT_EQ(SaveBoth("K", false), 0);
    ::close(busy);
    EXPECT_EQ(ScratchNames(), (std::vector<std::string>{".K.info.tmp-fedcba9876543210", ".K.info.tmp-notours",
                                                        ".L.info.tmp-0123456789abcdef", "K.info",
                                                        "K.info.tmp-0123456789abcdef"}));
}

TEST_F(SaveReplaceTest, SavesOfOneIconFromSeveralThreadsAllSucceed) {
    // Each save's temporary file stays held until it is renamed, so no
    // other save takes it for a stale one.
    constexpr int kThreads = 4;
    constexpr int kSaves = 25;
    std::vector<DiskObject*> own;
    for (int t = 0; t < kThreads; ++t) own.push_back(NewTestIcon({.colours = static_cast<uint32_t>(2 + t)}));
    std::vector<int> failed(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < kSaves; ++n) {
                if (!Save(Scratch("C"), own[t])) ++failed[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failed[t], 0) << "thread " << t;
    EXPECT_TRUE(IsIcon(Scratch("C.info")));
    EXPECT_EQ(ScratchNames(), std::vector<std::string>{"C.info"});
}

}  // namespace

namespace {

class SaveSwapTest : public SaveReplaceTest {};

TEST_F(SaveSwapTest, ADirectorySwappedForALinkAtTheRenameLeavesTheOtherDirectoryUntouched) {
    // The icon's directory is renamed away and a link to another directory
    // put in its place as the rename starts: the rename still goes into the
    // directory that was examined.
    Bytes victim = {'r', 'o', 'o', 't'};
    struct Case {
        const char* what;
        bool existing;
        bool onlyPosition;
    };
    const Case cases[] = {
        {"full save", true, false}, {"position rewrite", true, true}, {"new icon", false, false}};
    int swaps = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(scratch / "home");
        fs::remove_all(scratch / "moved");
        fs::remove_all(scratch / "other");
        fs::create_directories(scratch / "home");
        fs::create_directories(scratch / "other");
        WriteFile(Scratch("other/I.info"), victim);
        if (c.existing) WriteFile(Scratch("home/I.info"), PositionedIconFile());
        system->dos.before_rename = [&] {
            fs::rename(scratch / "home", scratch / "moved");
            fs::create_directory_symlink("other", scratch / "home");
            ++swaps;
        };
        int32_t error = SaveBoth("home/I", c.onlyPosition);
        system->dos.before_rename = nullptr;
        EXPECT_EQ(error, 0);
        EXPECT_EQ(ReadFile(Scratch("other/I.info")), victim);
        EXPECT_EQ(std::distance(fs::directory_iterator(scratch / "other"), fs::directory_iterator()), 1);
        EXPECT_TRUE(IsIcon(Scratch("moved/I.info")));
        EXPECT_EQ(std::distance(fs::directory_iterator(scratch / "moved"), fs::directory_iterator()), 1);
    }
    EXPECT_EQ(swaps, 3) << "every save met the swap";
}

TEST_F(SaveReplaceTest, OnlyNamesInTheFormsSavesMakeAreTakenForStaleTemporaryFiles) {
    struct Case {
        const char* name;
        bool removed;
    };
    const Case cases[] = {
        {".K.info.tmp-0123456789abcdef", true},
        {".K.info.tmp-4711-3", true},  // process and counter, as saves once named them
        {".K.info.tmp-1-0", true},
        {".K.info.tmp-4294967295-4294967295", true},
        {".K.info.tmp-1", false},
        {".K.info.tmp-2027-01-01", false},
        {".K.info.tmp-2027-01", false},
        {".K.info.tmp-0-3", false},
        {".K.info.tmp-04711-3", false},
        {".K.info.tmp-4294967296-1", false},
        {".K.info.tmp-4711-", false},
        {".K.info.tmp--3", false},
        {".K.info.tmp-0123456789ABCDEF", false},
        {".K.info.tmp-0123456789abcde", false},
        {".K.info.tmp-0123456789abcdef0", false},
        {".K.info.tmp-0123456789abcdef-1", false},
        {".K.info.tmp-", false},
    };
    for (const Case& c : cases) WriteFile(Scratch(c.name), {1});
    EXPECT_EQ(SaveBoth("K", false), 0);
    for (const Case& c : cases) EXPECT_EQ(!fs::exists(scratch / c.name), c.removed) << c.name;
}

TEST_F(SaveReplaceTest, EachSaveLooksAtAFewStaleTemporaryFilesOnly) {
    constexpr int kPlanted = 100;
    for (int n = 0; n < kPlanted; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, ".B.info.tmp-%016x", n);
        WriteFile(Scratch(name), {1});
    }
    auto left = [&] { return static_cast<int>(ScratchNames().size()) - 1; };
    EXPECT_EQ(SaveBoth("B", false), 0);
    EXPECT_EQ(left(), kPlanted - 8) << "eight looked at, all stale";
    // Picked at random: the saves that follow clear the rest.
    for (int save = 0; save < 60 && left() > 0; ++save) EXPECT_EQ(SaveBoth("B", false), 0);
    EXPECT_EQ(left(), 0);
}

TEST_F(SaveReplaceTest, ABatchClearsStaleTemporaryFilesOfEveryNameOnceAndSyncsTheDirectoryAtItsEnd) {
    std::string longPart(129, 'x');
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {".K.info.tmp-0123456789abcdef", true},
        {".L.info.tmp-4711-3", true},                  // another icon's, in the older form
        {".a.tmp-b.info.tmp-0123456789abcdef", true},  // the mark inside the name too
        {"." + std::string(128, 'x') + ".tmp-0123456789abcdef", true},
        {"." + longPart + ".tmp-0123456789abcdef", false},  // no save cuts a name so
        {".M.info.tmp-notours", false},
        {"N.info.tmp-0123456789abcdef", false},
        {"..tmp-0123456789abcdef", false},
        {".L.info.tmp-fedcba9876543210", false},  // held below: its save is at work
    };
    for (const Case& c : cases) WriteFile(Scratch(c.name), {1});
    int busy = ::open(Scratch(".L.info.tmp-fedcba9876543210").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);

    BatchDirectories batch;
    system->dos.JoinBatch(&batch);
    EXPECT_EQ(SaveBoth("K", false), 0);
    for (const Case& c : cases) EXPECT_EQ(!fs::exists(scratch / c.name), c.removed) << c.name;
    // The directory was read once for the batch: what is left there later
    // waits for the next save outside it.
    WriteFile(Scratch(".P.info.tmp-0123456789abcdef"), {1});
    EXPECT_EQ(SaveBoth("P", true), 0);
    EXPECT_EQ(SaveBoth("Q", false), 0);
    EXPECT_TRUE(fs::exists(scratch / ".P.info.tmp-0123456789abcdef"));
    EXPECT_EQ(batch.FinishSyncs(), 0);
    system->dos.JoinBatch(nullptr);
    ::close(busy);
    EXPECT_EQ(SaveBoth("P", false), 0);
    EXPECT_FALSE(fs::exists(scratch / ".P.info.tmp-0123456789abcdef"));
}

TEST_F(SaveReplaceTest, AnIconWithSeveralNamesIsWrittenInPlaceAndKeepsThem) {
    for (bool onlyPosition : {false, true}) {
        SCOPED_TRACE(onlyPosition ? "position" : "full");
        fs::remove(scratch / "H.info");
        fs::remove(scratch / "G.info");
        WriteFile(Scratch("H.info"), PositionedIconFile());
        ::chmod(Scratch("H.info").c_str(), 0750);
        fs::create_hard_link(scratch / "H.info", scratch / "G.info");
        EXPECT_EQ(SaveBoth("H", onlyPosition), 0);
        EXPECT_EQ(fs::hard_link_count(scratch / "H.info"), 2u);
        EXPECT_TRUE(IsIcon(Scratch("G.info")));
        EXPECT_EQ(ReadFile(Scratch("G.info")), ReadFile(Scratch("H.info")));
        EXPECT_NE(ReadFile(Scratch("G.info")), PositionedIconFile());
        EXPECT_EQ(ModeOf(Scratch("H.info")), 0750u) << "the file's own mode, shared by its names";
        EXPECT_EQ(ScratchNames(), (std::vector<std::string>{"G.info", "H.info"}));
    }
}

}  // namespace
