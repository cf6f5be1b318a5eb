// The stand-in libraries: tag walking, argument parsing, variables, files.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/system.h"
#include "support/tags.h"

namespace {

// The walk keeps its whole position in the caller's state pointer. TAG_IGNORE drops its own item,
// TAG_SKIP drops itself and the two items after it, and TAG_MORE moves the walk to another list
// for good. From the data 10, 99, 20, 30, 40, 50, 60 only 10, 40 and 50 come out.
TEST(NextTagItem, ObeysTheControlItems) {
    LinuxUtility utility;
    // TAG_MORE stores only the address of this list, so the vector must live, unresized, for as
    // long as the walk runs. The main list needs no terminator of its own because TAG_MORE leaves
    // it before its end.
    std::vector<TagItem> tail = Tags({{TAG_USER + 5, 50}});
    std::vector<TagItem> list = {{TAG_USER + 1, 10}, {TAG_IGNORE, 99},
                                 {TAG_SKIP, 2},      {TAG_USER + 2, 20},  // skipped
                                 {TAG_USER + 3, 30},                      // skipped
                                 {TAG_USER + 4, 40}, {TAG_MORE, TagData(tail.data())},
                                 {TAG_USER + 6, 60}};  // never reached
    std::vector<uintptr_t> seen;
    const TagItem* state = list.data();
    while (const TagItem* item = utility.NextTagItem(&state)) seen.push_back(item->ti_Data);
    EXPECT_EQ(seen, (std::vector<uintptr_t>{10, 40, 50}));
    // The finished state must stay finished: a further call gives null again instead of running on
    // past the list.
    EXPECT_EQ(utility.NextTagItem(&state), nullptr);
    // A null list counts as an empty one.
    const TagItem* none = nullptr;
    EXPECT_EQ(utility.NextTagItem(&none), nullptr);
    // This tag exists only in the tail, so the search has to obey TAG_MORE just as the walk does.
    EXPECT_EQ(utility.FindTagItem(TAG_USER + 5, list.data())->ti_Data, 50u);
}

TEST(Stricmp, IgnoresCase) {
    LinuxUtility utility;
    EXPECT_EQ(utility.Stricmp("custom", "CUSTOM"), 0);
    // A string that is a prefix of the other sorts before it.
    EXPECT_LT(utility.Stricmp("CUSTO", "CUSTOM"), 0);
    EXPECT_NE(utility.Stricmp("STANDARD", "CUSTOM"), 0);
}

struct ArgsCase {
    const char* line;
    bool ok;
    const char* value;  // null: left at the preset
    // Compared with IoErr only where ok is false.
    int32_t error;
};

class ReadArgsRules : public ::testing::TestWithParam<ArgsCase> {};

// Each case parses one line from memory against a template of a single keyword. The /K means the
// value counts only when the keyword is named, which is why a bare CUSTOM is one argument too many
// and not a value.
TEST_P(ReadArgsRules, KeywordTemplate) {
    const ArgsCase& c = GetParam();
    LinuxDOS dos;
    auto* args = static_cast<RDArgs*>(dos.AllocDosObject(DOS_RDARGS, nullptr));
    std::string line = c.line;
    // The source borrows the string's bytes, so line must outlive the parse. The length leaves out
    // the terminating NUL, and the last 0 starts reading at the first character.
    args->RDA_Source = {line.c_str(), static_cast<int32_t>(line.size()), 0};
    args->RDA_Flags = RDAF_NOPROMPT;
    const char* preset = "preset";
    // The slot is filled beforehand so that an absent keyword shows: ReadArgs must leave the slot
    // alone, and the empty line then still yields "preset".
    intptr_t results[1] = {reinterpret_cast<intptr_t>(preset)};
    RDArgs* done = dos.ReadArgs("READMODE/K", results, args);
    EXPECT_EQ(done != nullptr, c.ok);
    if (c.ok) {
        // Read before FreeArgs, since the value may lie in memory that belongs to the parse.
        EXPECT_STREQ(reinterpret_cast<const char*>(results[0]), c.value ? c.value : preset);
    } else {
        EXPECT_EQ(dos.IoErr(), c.error);
    }
    // FreeArgs gives back what the parse holds, FreeDosObject the structure itself, so the order
    // matters. Both take args and not done, which is null after a failed parse.
    dos.FreeArgs(args);
    dos.FreeDosObject(DOS_RDARGS, args);
}

// Between them the cases fix that "=" and blanks both separate keyword and value, that the
// keyword's case is ignored but the value's is kept, that *" inside quotes stands for a plain
// quote, and that the last of two values wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadArgsRules,
    ::testing::Values(ArgsCase{"READMODE=CUSTOM\n", true, "CUSTOM", 0},
                      ArgsCase{"readmode custom\n", true, "custom", 0},
                      ArgsCase{"  ReadMode   \"two words\"  \n", true, "two words", 0},
                      ArgsCase{"READMODE=\"a*\"b\"\n", true, "a\"b", 0}, ArgsCase{"\n", true, nullptr, 0},
                      ArgsCase{"READMODE=A READMODE=B\n", true, "B", 0},
                      ArgsCase{"READMODE=X\nFOO\n", true, "X", 0},  // one line only
                      ArgsCase{"CUSTOM\n", false, nullptr, ERROR_TOO_MANY_ARGS},
                      ArgsCase{"FOO=CUSTOM\n", false, nullptr, ERROR_TOO_MANY_ARGS},
                      ArgsCase{"READMODE\n", false, nullptr, ERROR_KEY_NEEDS_ARG},
                      ArgsCase{"READMODE=\n", false, nullptr, ERROR_KEY_NEEDS_ARG},
                      ArgsCase{"READMODE \"open\n", false, nullptr, ERROR_UNMATCHED_QUOTES}));

// Builds a small tree for each test, with the variables under env and a file named outside next to
// it. Because that file really exists, a name that escaped from env would find something to read
// and the test would notice.
class Variables : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart; a tree left behind
        // under the same id is removed before use.
        root = std::filesystem::temp_directory_path() / ("tessel-env-" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "env" / "Dir");
        setenv("TESSEL_ENV_DIR", (root / "env").c_str(), 1);
        // The stream is a temporary, so the file is flushed and closed at the end of the
        // statement, before a test reads it.
        std::ofstream(root / "env" / "Dir" / "var") << "line one\nline two";
        std::ofstream(root / "outside") << "secret";
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::filesystem::path root;
    // Constructed before SetUp sets TESSEL_ENV_DIR, so the tests also depend on the directory
    // being looked up at the call and not in the constructor.
    LinuxDOS dos;
};

TEST_F(Variables, BinaryAndTextContentsAndTheSizeCut) {
    char buffer[64];
    // 8 + 1 + 8 = 17 bytes: the newline counts, the NUL added after them does not.
    EXPECT_EQ(dos.GetVar("Dir/var", buffer, sizeof(buffer), GVF_GLOBAL_ONLY | GVF_BINARY_VAR), 17);
    EXPECT_STREQ(buffer, "line one\nline two");
    // Without GVF_BINARY_VAR the value ends at the first newline, which leaves the 8 bytes of
    // "line one".
    EXPECT_EQ(dos.GetVar("Dir/var", buffer, sizeof(buffer), GVF_GLOBAL_ONLY), 8);
    EXPECT_STREQ(buffer, "line one");
    // A size of 6 leaves room for 5 bytes and the NUL, and the result tells the bytes stored, not
    // the length of the variable.
    EXPECT_EQ(dos.GetVar("Dir/var", buffer, 6, GVF_BINARY_VAR), 5);
    EXPECT_STREQ(buffer, "line ");
    EXPECT_LT(dos.GetVar("Dir/none", buffer, sizeof(buffer), 0), 0);
    EXPECT_EQ(dos.IoErr(), ERROR_OBJECT_NOT_FOUND);
}

// "Dir//var" and "./Dir/var" would lead to the existing variable if the system resolved them, so
// they are refused for their form. "link" has a harmless form but points out of env, and "Dir" is
// a directory.
TEST_F(Variables, ANameNeverReachesOutsideTheEnvDirectory) {
    std::filesystem::create_symlink(root / "outside", root / "env" / "link");
    char buffer[64];
    for (const char* name :
         {"../outside", "Dir/../../outside", "/etc/passwd", "", "Dir//var", "./Dir/var", "link", "Dir"}) {
        SCOPED_TRACE(name);
        EXPECT_LT(dos.GetVar(name, buffer, sizeof(buffer), GVF_BINARY_VAR), 0);
    }
}

// A FIFO without a writer would block a plain open forever; what is not a
// regular file is refused at once instead, and a variable standing as one
// counts as no variable.
TEST_F(Variables, OnlyRegularFilesAreOpenedForReading) {
    std::string fifo = (root / "env" / "Dir" / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    char buffer[64];
    EXPECT_LT(dos.GetVar("Dir/fifo", buffer, sizeof(buffer), GVF_BINARY_VAR), 0);
    for (const char* name : {fifo.c_str(), "/dev/null"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(dos.Open(name, MODE_OLDFILE), 0);
        EXPECT_EQ(dos.IoErr(), ERROR_OBJECT_WRONG_TYPE);
    }
    BPTR file = dos.Open((root / "outside").c_str(), MODE_OLDFILE);
    ASSERT_NE(file, 0);
    char back[8] = {};
    EXPECT_EQ(dos.Read(file, back, sizeof(back)), 6) << "a regular file reads as before";
    dos.Close(file);
}

TEST(Files, OpenModesSeekAndExamine) {
    auto dir = std::filesystem::temp_directory_path() / ("tessel-files-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "f").string();
    LinuxDOS dos;
    BPTR file = dos.Open(path.c_str(), MODE_NEWFILE);
    ASSERT_NE(file, 0);
    // With a buffer this large the six bytes may stay in memory until Close, so the reopening
    // below also shows that Close writes them out.
    EXPECT_EQ(dos.SetVBuf(file, nullptr, BUF_FULL, 32768), 0);
    EXPECT_EQ(dos.Write(file, "abcdef", 6), 6);
    dos.Close(file);

    // Opens the existing file without emptying it; the final "abXYef" depends on that.
    file = dos.Open(path.c_str(), MODE_READWRITE);
    ASSERT_NE(file, 0);
    // Seek returns the position before the move, not the new one. So this gives 0, the seek after
    // writing two bytes at 2 gives 4, and the one after that gives 6, the end.
    EXPECT_EQ(dos.Seek(file, 2, OFFSET_BEGINNING), 0);
    EXPECT_EQ(dos.Write(file, "XY", 2), 2);
    EXPECT_EQ(dos.Seek(file, 0, OFFSET_END), 4);
    EXPECT_EQ(dos.Seek(file, 0, OFFSET_CURRENT), 6);
    FileInfoBlock fib{};
    EXPECT_EQ(dos.ExamineFH(file, &fib), 1);
    EXPECT_EQ(fib.fib_Size, 6);
    // A negative entry type means a file, a positive one a directory.
    EXPECT_LT(fib.fib_DirEntryType, 0);
    dos.Close(file);

    file = dos.Open(path.c_str(), MODE_OLDFILE);
    // Eight zeroed bytes for six read leave a NUL behind them for the string comparison.
    char back[8] = {};
    EXPECT_EQ(dos.Read(file, back, 8), 6);
    EXPECT_STREQ(back, "abXYef");
    dos.Close(file);

    EXPECT_EQ(dos.Open((dir / "missing").c_str(), MODE_OLDFILE), 0);
    EXPECT_EQ(dos.IoErr(), ERROR_OBJECT_NOT_FOUND);
    EXPECT_EQ(dos.Open(dir.c_str(), MODE_OLDFILE), 0) << "a directory is not a file";
    EXPECT_EQ(dos.IoErr(), ERROR_OBJECT_WRONG_TYPE);

    std::filesystem::create_symlink(path, dir / "link");
    struct {
        std::string name;
        int32_t type;
    } objects[] = {{path, ST_FILE}, {dir.string(), ST_USERDIR}, {(dir / "link").string(), ST_SOFTLINK}};
    for (const auto& object : objects) {
        // The lock stands for the named object itself: a link is examined as ST_SOFTLINK and not
        // as the file it leads to.
        BPTR lock = dos.Lock(object.name.c_str(), SHARED_LOCK);
        ASSERT_NE(lock, 0) << object.name;
        EXPECT_EQ(dos.Examine(lock, &fib), 1);
        EXPECT_EQ(fib.fib_DirEntryType, object.type) << object.name;
        dos.UnLock(lock);
    }
    EXPECT_EQ(dos.Lock((dir / "missing").c_str(), SHARED_LOCK), 0);
    // The part after the last "/" or ":" is returned, or the whole name where there is neither.
    EXPECT_STREQ(dos.FilePart("Work:Dir/Tool"), "Tool");
    EXPECT_STREQ(dos.FilePart("Disk"), "Disk");

    // The new mode depends on the process's umask, so it is fixed for this one call and then put
    // back.
    mode_t old = umask(027);
    EXPECT_EQ(dos.SetProtection(path.c_str(), FIBF_EXECUTE), 1);
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // A set FIBF_EXECUTE bit denies execution, while the clear read and write bits allow both.
    // That gives 0666, and the umask 027 cuts it to 0640.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    std::filesystem::remove_all(dir);
}

TEST(Files, AHandleAnswersForItsFileAfterEveryChangeThroughIt) {
    auto dir = std::filesystem::temp_directory_path() / ("tessel-handle-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "f").string();
    std::ofstream(path) << "abcdef";
    LinuxDOS dos;
    FileInfoBlock fib{};

    // Examined before and after a write and a protection change through it.
    BPTR file = dos.Open(path.c_str(), MODE_READWRITE);
    ASSERT_NE(file, 0);
    ASSERT_EQ(dos.ExamineFH(file, &fib), 1);
    EXPECT_EQ(fib.fib_Size, 6);
    // The bit is inverted: clear means that writing is allowed, and it is set further down to
    // forbid it.
    EXPECT_EQ(fib.fib_Protection & FIBF_WRITE, 0u);
    EXPECT_EQ(dos.Seek(file, 0, OFFSET_END), 0);
    EXPECT_EQ(dos.Write(file, "XYZ", 3), 3);
    EXPECT_EQ(dos.Flush(file), 1);
    ASSERT_EQ(dos.ExamineFH(file, &fib), 1);
    // 6 bytes plus the 3 appended. The earlier answer of 6 must not be repeated from memory.
    EXPECT_EQ(fib.fib_Size, 9);
    EXPECT_EQ(dos.SetProtectionFH(file, FIBF_WRITE), 1);
    ASSERT_EQ(dos.ExamineFH(file, &fib), 1);
    EXPECT_NE(fib.fib_Protection & FIBF_WRITE, 0u);
    dos.Close(file);

    // The first read goes to the file itself, the later ones through the
    // buffer: positions and bytes follow on from each other all the same.
    file = dos.Open(path.c_str(), MODE_OLDFILE);
    ASSERT_NE(file, 0);
    char back[8] = {};
    EXPECT_EQ(dos.Read(file, back, 2), 2);
    EXPECT_EQ(dos.Read(file, back + 2, 2), 2);
    EXPECT_STREQ(back, "abcd");
    EXPECT_EQ(dos.Seek(file, 0, OFFSET_CURRENT), 4);
    // Eight bytes are asked for, but only 9 - 4 = 5 are left; a short read at the end of the file
    // is no error.
    EXPECT_EQ(dos.Read(file, back, 8), 5);
    EXPECT_EQ(std::string(back, 5), "efXYZ");
    // Returns the old position 9 and goes back to 1, so bytes already buffered must not be handed
    // out as the next ones.
    EXPECT_EQ(dos.Seek(file, 1, OFFSET_BEGINNING), 9);
    EXPECT_EQ(dos.Read(file, back, 2), 2);
    EXPECT_EQ(std::string(back, 2), "bc");
    EXPECT_EQ(dos.Close(file), 1);
    std::filesystem::remove_all(dir);
}

TEST(Files, ExamineTargetFollowsLinksAndTellsWhatMayBeReplaced) {
    namespace fs = std::filesystem;
    // Final names are compared as text with links resolved, so the temporary directory itself must
    // be spelled without links.
    fs::path dir = fs::canonical(fs::temp_directory_path()) / ("tessel-targets-" + std::to_string(getpid()));
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "sub/file") << "x";
    std::ofstream(dir / "locked") << "x";
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_symlink("sub/file", dir / "one");
    // two leads to one and one to sub/file, so a chain of links has to be followed to its end.
    fs::create_symlink("one", dir / "two");
    fs::create_symlink("nothing", dir / "dangling");
    // A link to itself, which never reaches an object and must end in an error.
    fs::create_symlink("loop", dir / "loop");
    fs::create_directory_symlink("sub", dir / "via");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // examined without blocking
    struct Case {
        std::string name;
        int32_t result, kind, writable;
        std::string finalName;  // or the error for result 0
        int32_t error;
    };
    std::string file = (dir / "sub/file").string();
    const Case cases[] = {
        {(dir / "new").string(), 1, TARGET_NONE, 0, (dir / "new").string(), 0},
        {file, 1, TARGET_FILE, 1, file, 0},
        {(dir / "two").string(), 1, TARGET_FILE, 1, file, 0},
        // A link among the directories, none at the end: still the final name.
        {(dir / "via/file").string(), 1, TARGET_FILE, 1, file, 0},
        // Names of the directory that are not its own: its own is told.
        {(dir / "sub/./file").string(), 1, TARGET_FILE, 1, file, 0},
        {dir.string() + "//sub/file", 1, TARGET_FILE, 1, file, 0},
        {(dir / "sub/../sub/file").string(), 1, TARGET_FILE, 1, file, 0},
        {(dir / "locked").string(), 1, TARGET_FILE, 0, (dir / "locked").string(), 0},
        {(dir / "fifo").string(), 1, TARGET_OTHER, 0, (dir / "fifo").string(), 0},
        {dir.string(), 1, TARGET_OTHER, 0, dir.string(), 0},
        {"/dev/null", 1, TARGET_OTHER, 0, "/dev/null", 0},
        {(dir / "dangling").string(), 0, 0, 0, "", ERROR_OBJECT_NOT_FOUND},
        {(dir / "loop").string(), 0, 0, 0, "", ERROR_TOO_MANY_LEVELS},
    };
    LinuxDOS dos;
    // One structure serves all cases, so a field that a call failed to set would still show the
    // previous case's value.
    auto target = std::make_unique<ReplaceTarget>();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_EQ(dos.ExamineTarget(test.name.c_str(), target.get()), test.result);
        if (test.result == 0) {
            EXPECT_EQ(dos.IoErr(), test.error);
            continue;
        }
        EXPECT_EQ(target->rt_Kind, test.kind);
        EXPECT_EQ(target->rt_Writable, test.writable);
        EXPECT_EQ(std::string(target->rt_Name), test.finalName);
        // A file or a free name comes with its directory, held open.
        bool held = test.kind != TARGET_OTHER;
        // For TARGET_OTHER no directory is handed over, so there is nothing to unlock and the loop
        // goes on at once.
        EXPECT_EQ(target->rt_Directory != 0, held);
        if (!held) continue;
        EXPECT_EQ(LinuxDOS::NameOfLock(target->rt_Directory),
                  fs::path(test.finalName).parent_path().string());
        EXPECT_EQ(std::string(target->rt_Entry), fs::path(test.finalName).filename().string());
        EXPECT_EQ(target->rt_DirectoryWritable, 1);
        // Hard links are counted: a file reached through symbolic links still has 1, and a name
        // not yet taken has 0.
        EXPECT_EQ(target->rt_Links, test.kind == TARGET_FILE ? 1 : 0);
        // The lock belongs to the caller, who has to release it for every target that came with
        // one.
        dos.UnLock(target->rt_Directory);
    }

    // A temporary file beside the target: made exclusively, private, and
    // removed by nobody while it is held.
    ASSERT_EQ(dos.ExamineTarget(file.c_str(), target.get()), 1);
    // Every call below names its entry relative to this lock, so it is kept until the last of
    // them.
    BPTR sub = target->rt_Directory;
    char name[TARGET_ENTRY_SIZE];
    BPTR temp = dos.OpenTemporary(sub, "file", name, sizeof name);
    ASSERT_NE(temp, 0);
    EXPECT_EQ(fs::path(name).filename(), name) << "an entry of the directory";
    EXPECT_EQ(fs::status(dir / "sub" / name).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    char other[TARGET_ENTRY_SIZE];
    BPTR second = dos.OpenTemporary(sub, "file", other, sizeof other);
    ASSERT_NE(second, 0);
    EXPECT_STRNE(name, other);
    EXPECT_TRUE(fs::exists(dir / "sub" / name)) << "a held temporary file is no stale one";
    dos.Close(second);
    dos.Close(temp);
    // Closing a temporary file does not delete it. The next one made for the same entry clears
    // away those no longer held, and this call also overwrites the name in other.
    BPTR third = dos.OpenTemporary(sub, "file", other, sizeof other);
    ASSERT_NE(third, 0);
    EXPECT_FALSE(fs::exists(dir / "sub" / name)) << "one no process holds is removed";
    EXPECT_EQ(dos.SyncDirectory(sub), 1);
    EXPECT_EQ(dos.RenameInDirectory(sub, other, "file"), 1);
    dos.Close(third);
    // The old file held one byte and nothing was written to the temporary one, so size 0 proves
    // the replacement.
    EXPECT_EQ(fs::file_size(dir / "sub/file"), 0u) << "the temporary file took the name";
    // The lock came from examining the earlier file. After the rename another object has that
    // name, and opening it through this lock is refused.
    EXPECT_EQ(dos.OpenInDirectory(sub, "file", MODE_OLDFILE), 0) << "no longer the object examined";
    EXPECT_EQ(dos.IoErr(), ERROR_OBJECT_IN_USE);
    EXPECT_EQ(dos.DeleteInDirectory(sub, "file"), 1);
    EXPECT_FALSE(fs::exists(dir / "sub/file"));
    dos.UnLock(sub);
    fs::remove_all(dir);
}

TEST(Files, ATemporaryFileTakesItsBytesInOrderAndReportsAWriteTheSystemRefuses) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("tessel-temporary-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "file") << "old";
    LinuxDOS dos;
    auto target = std::make_unique<ReplaceTarget>();
    ASSERT_EQ(dos.ExamineTarget((dir / "file").c_str(), target.get()), 1);
    struct Case {
        const char* what;
        rlim_t sizeLimit;  // the largest file the process may write
        bool refused;
    };
    const Case cases[] = {{"no limit", RLIM_INFINITY, false}, {"a limit below the bytes", 5000, true}};
    std::string bytes;
    // Running numbers make a lost, doubled or swapped piece visible. They come to 20 + 270 + 3600
    // + 10000 = 13890 bytes, well above the limit of 5000.
    for (int i = 0; i < 3000; ++i) bytes += std::to_string(i) + ",";
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default SIGXFSZ ends the process when a write passes the limit; ignored, it lets the
    // write fail with an error that can be checked.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        char name[TARGET_ENTRY_SIZE];
        BPTR file = dos.OpenTemporary(target->rt_Directory, "file", name, sizeof name);
        ASSERT_NE(file, 0);
        ASSERT_EQ(dos.SetVBuf(file, nullptr, BUF_FULL, 4096), 0);
        struct rlimit limit = before;
        // Only the soft limit is lowered. The hard one stays, so the process may raise the soft
        // limit again afterwards.
        limit.rlim_cur = test.sizeLimit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        // Pieces of every size around the buffer's, each in its turn; a
        // refusal shows at the write that meets it or at the sync.
        bool refused = false;
        int32_t error = 0;
        // The sizes run 1, 4, 13, 40, 121, 364, 1093, 3280 and then the remaining 8974, so they
        // lie on both sides of the 4096-byte buffer. The offset advances by the old piece before
        // the next size is worked out.
        for (size_t at = 0, piece = 1; at < bytes.size() && !refused; at += piece, piece = piece * 3 + 1) {
            piece = std::min(piece, bytes.size() - at);
            refused = dos.Write(file, bytes.data() + at, static_cast<int32_t>(piece)) !=
                      static_cast<int32_t>(piece);
        }
        // Buffered bytes may not have reached the system yet, so a write that was accepted can
        // still be refused here.
        if (!refused) refused = dos.Sync(file) == 0;
        // Fetched before any other call can replace the cause.
        if (refused) error = dos.IoErr();
        // Put back before anything is checked, so that the limit holds for no file but the one
        // under test.
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
        EXPECT_EQ(refused, test.refused);
        if (refused) {
            EXPECT_NE(error, 0) << "the cause is told";
        } else {
            std::ifstream in(dir / name, std::ios::binary);
            std::string written(std::istreambuf_iterator<char>(in), {});
            EXPECT_EQ(written.size(), bytes.size());
            // Compared as a plain truth value so that a failure does not print thousands of bytes.
            EXPECT_TRUE(written == bytes);
        }
        dos.Close(file);
        EXPECT_EQ(dos.DeleteInDirectory(target->rt_Directory, name), 1);
    }
    std::signal(SIGXFSZ, oldHandler);
    dos.UnLock(target->rt_Directory);
    fs::remove_all(dir);
}

TEST(Graphics, PensGoToPlanesMostSignificantBitFirst) {
    LinuxGraphics graphics;
    uint8_t planes[2][4] = {};  // 17 pixels wide, one row: 4 bytes a row
    BitMap bitmap{};
    graphics.InitBitMap(&bitmap, 2, 17, 1);
    // Rows are rounded up to whole 16-bit words: 17 pixels take two words, which is 4 bytes.
    EXPECT_EQ(bitmap.BytesPerRow, 4);
    // InitBitMap only describes the layout; the caller supplies the memory of the planes.
    bitmap.Planes[0] = planes[0];
    bitmap.Planes[1] = planes[1];
    RastPort port{};
    graphics.InitRastPort(&port);
    port.BitMap = &bitmap;
    uint8_t pens[17] = {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3};
    graphics.WriteChunkyPixels(&port, 0, 0, 16, 0, pens, 17);
    // Plane 0 takes bit 0 of each pen: pens 1, 2, 3 give 1, 0, 1 from the left, binary 10100000.
    // Plane 1 takes bit 1, giving 0, 1, 1 or 0x60. Pixel 16 has pen 3 and sets the top bit of byte
    // 2 in both planes.
    EXPECT_EQ(planes[0][0], 0xA0);
    EXPECT_EQ(planes[1][0], 0x60);
    EXPECT_EQ(planes[0][2], 0x80);
    EXPECT_EQ(planes[1][2], 0x80);
}

// Rectangles that start and end inside bytes must leave the bits around them
// as they were; compared pixel by pixel with a plain reading of the planes.
TEST(Graphics, PartialRectanglesKeepTheBitsAroundThem) {
    LinuxGraphics graphics;
    constexpr int kWidth = 45, kHeight = 5, kDepth = 3;
    BitMap bitmap{};
    graphics.InitBitMap(&bitmap, kDepth, kWidth, kHeight);
    std::vector<uint8_t> planes(size_t{kDepth} * bitmap.BytesPerRow * kHeight);
    for (int p = 0; p < kDepth; ++p) bitmap.Planes[p] = planes.data() + p * bitmap.BytesPerRow * kHeight;
    RastPort port{};
    graphics.InitRastPort(&port);
    port.BitMap = &bitmap;
    // Reads a pen back one bit at a time, independently of the code under test. Pixel x = 10, for
    // example, lies in byte 1 under the mask 0x80 >> 2 = 0x20.
    auto penAt = [&](uint32_t x, uint32_t y) {
        int pen = 0;
        for (int p = 0; p < kDepth; ++p) {
            if (bitmap.Planes[p][y * bitmap.BytesPerRow + x / 8] & (0x80 >> (x % 8))) pen |= 1 << p;
        }
        return pen;
    };
    std::vector<int> expected(kWidth * kHeight, 0);
    // A fixed seed gives the same pens in every run, so a failure can be repeated.
    uint32_t seed = 7;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    // Corners are inclusive. The first rectangle fills the whole bitmap, so the later ones have
    // pens around them to damage: 3 to 5 stays inside one byte, 5 to 21 crosses three, 8 to 15 is
    // exactly one, and 17 to 17 is a single column.
    const uint32_t rects[][4] = {{0, 0, 44, 4}, {3, 1, 5, 3},   {5, 0, 21, 0}, {8, 2, 15, 4},
                                 {1, 4, 40, 4}, {17, 0, 17, 4}, {9, 1, 44, 2}};
    for (const auto& r : rects) {
        uint32_t w = r[2] - r[0] + 1, h = r[3] - r[1] + 1;
        std::vector<uint8_t> pens(w * h);
        for (uint32_t i = 0; i < w * h; ++i) pens[i] = static_cast<uint8_t>(next() % 8);
        graphics.WriteChunkyPixels(&port, r[0], r[1], r[2], r[3], pens.data(), static_cast<int32_t>(w));
        for (uint32_t y = r[1]; y <= r[3]; ++y) {
            for (uint32_t x = r[0]; x <= r[2]; ++x)
                expected[y * kWidth + x] = pens[(y - r[1]) * w + x - r[0]];
        }
        // The whole bitmap is compared after each rectangle, not just the part written, since
        // damage would show in the neighbouring pixels.
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                ASSERT_EQ(penAt(x, y), expected[y * kWidth + x]) << "x " << x << " y " << y;
            }
        }
    }
}

}  // namespace
