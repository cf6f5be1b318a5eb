// Every allocation, open, write, sync and rename of a save failed in turn:
// the documented error, the old icon byte for byte, no file beside it, and
// nothing left of the general allocator or the dos handles.

#include <functional>

#include "save_fixture.h"

namespace {

struct Fault {
    const char* what;
    int* at;                      // the fault's field
    std::function<int()> calls;   // its call counter
    std::vector<int32_t> errors;  // what a failing save may report
};

class SaveFaultsTest : public SaveFixture {
protected:
    Bytes OldIcon() {
        Bytes attributes = testpng::Attributes()
                               .Number(ICONATTR_CurrentX, 1)
                               .Number(ICONATTR_Type, WBTOOL)
                               .Number(ICONATTR_StackSize, 8192);
        Bytes first = testpng::SimplePng(2, 2, 8, 3, {{0, 1}, {1, 0}}, {1, 2, 3, 4, 5, 6}, {}, &attributes);
        Bytes second = testpng::SimplePng(2, 2, 8, 3, {{1, 1}, {0, 0}}, {1, 2, 3, 4, 5, 6});
        return testpng::IconFile(first, second);
    }

    void Disarm() {
        system->exec.fail_alloc_at = 0;
        Icons().fail_free_alloc_at = 0;
        FakeDOS& dos = system->dos;
        dos.fail_open_at = dos.fail_write_at = dos.short_write_at = dos.fail_sync_at = 0;
        dos.fail_rename_at = dos.fail_lock_at = dos.fail_alloc_dos_object_at = 0;
        dos.fail_read_at = dos.fail_seek_at = dos.fail_examine_at = 0;
        dos.fail_examine_target_at = dos.fail_open_temporary_at = dos.fail_protection_at = 0;
        dos.fail_sync_directory_at = dos.fail_open_in_at = dos.fail_rename_in_at = 0;
        dos.fail_delete_in_at = dos.fail_set_file_size_at = dos.fail_examine_fh_at = 0;
    }

    /// Fails the fault's Nth call for N = 1, 2, ... until a save no longer
    /// reaches it, and checks each save.
    /// linked: the icon has a second name (J.info), so it is written in
    /// place; both names then hold the old bytes after a failure.
    void RunAll(const Fault& fault, bool onlyPosition, bool existing, bool linked = false) {
        Bytes old = OldIcon();
        int failures = 0;
        std::vector<std::string> names = {"I.info"};
        if (linked) names.push_back("J.info");
        for (int n = 1; n < 2000; ++n) {
            SCOPED_TRACE(std::string(fault.what) + " " + std::to_string(n) +
                         (onlyPosition ? " position" : " full") + (existing ? " existing" : "") +
                         (linked ? " linked" : ""));
            std::filesystem::remove(Scratch("I.info"));
            std::filesystem::remove(Scratch("J.info"));
            if (existing) WriteFile(Scratch("I.info"), old);
            if (linked) std::filesystem::create_hard_link(Scratch("I.info"), Scratch("J.info"));
            DiskObject* icon = NewTestIcon({.transparent = 1, .second = true});
            icon->do_CurrentX = 40;
            icon->do_CurrentY = 50;
            Bytes text = {1, 2};
            GivePrivate(icon, {Kept("teSt", 0x01, text)});

            Disarm();
            *fault.at = fault.calls() + n;
            int32_t error = 0;
            bool saved = Save(Scratch("I"), icon, onlyPosition, nullptr, &error);
            bool reached = fault.calls() >= *fault.at;
            Disarm();

            EXPECT_EQ(system->exec.LiveAllocations(), baseline);
            EXPECT_EQ(system->dos.OpenFiles(), 0u);
            EXPECT_EQ(system->dos.HeldLocks(), 0u);
            if (saved) {
                EXPECT_EQ(ScratchNames(), names);
                if (linked) {
                    EXPECT_EQ(ReadFile(Scratch("J.info")), ReadFile(Scratch("I.info")));
                }
                Bytes file = ReadFile(Scratch("I.info"));
                size_t end = 0;
                auto chunks = testpng::ParseChunks(file, 0, &end);
                ASSERT_FALSE(chunks.empty());
                EXPECT_EQ(chunks.back().type, "IEND");
                testpng::ParseChunks(file, end, &end);
                EXPECT_EQ(end, file.size()) << "two whole datastreams";
            } else {
                ++failures;
                EXPECT_NE(std::find(fault.errors.begin(), fault.errors.end(), error), fault.errors.end())
                    << "error " << error;
                if (existing) {
                    EXPECT_EQ(ScratchNames(), names);
                    EXPECT_EQ(ReadFile(Scratch("I.info")), old);
                    if (linked) {
                        EXPECT_EQ(ReadFile(Scratch("J.info")), old);
                    }
                } else {
                    EXPECT_EQ(ScratchNames(), std::vector<std::string>{});
                }
            }
            if (!reached) {
                EXPECT_TRUE(saved) << "error " << error;
                // One fault in the rewrite only makes it give up; the full save
                // after it then meets none.
                if (!onlyPosition && !fault.errors.empty()) {
                    EXPECT_GT(failures, 0) << "no save failed";
                }
                return;
            }
        }
        ADD_FAILURE() << "the fault was still reached";
    }

    std::vector<Fault> Faults() {
        FakeExec& exec = system->exec;
        FakeDOS& dos = system->dos;
        FakeIconLibrary& lib = Icons();
        // Open, read and dos-object faults only make the rewrite give up:
        // the full save that follows succeeds.
        return {
            {"AllocVec",
             &exec.fail_alloc_at,
             [&exec] { return int(exec.alloc_calls); },
             {ERROR_NO_FREE_STORE}},
            {"FreeAlloc",
             &lib.fail_free_alloc_at,
             [&lib] { return int(lib.free_alloc_calls); },
             {ERROR_NO_FREE_STORE, ERROR_OBJECT_WRONG_TYPE}},
            {"ExamineTarget",
             &dos.fail_examine_target_at,
             [&dos] { return int(dos.examine_target_calls); },
             {ERROR_DISK_FULL}},
            {"OpenTemporary",
             &dos.fail_open_temporary_at,
             [&dos] { return int(dos.open_temporary_calls); },
             {ERROR_DISK_FULL}},
            {"protection",
             &dos.fail_protection_at,
             [&dos] { return int(dos.protection_calls); },
             {ERROR_DISK_FULL}},
            {"Write", &dos.fail_write_at, [&dos] { return int(dos.write_calls); }, {ERROR_OBJECT_WRONG_TYPE}},
            {"short Write",
             &dos.short_write_at,
             [&dos] { return int(dos.write_calls); },
             {ERROR_OBJECT_WRONG_TYPE}},
            // A stream's own sync is an encoding error; the last one before
            // the rename reports the platform's.
            {"Sync",
             &dos.fail_sync_at,
             [&dos] { return int(dos.sync_calls); },
             {ERROR_OBJECT_WRONG_TYPE, ERROR_DISK_FULL}},
            {"RenameInDirectory",
             &dos.fail_rename_in_at,
             [&dos] { return int(dos.rename_in_calls); },
             {ERROR_DISK_FULL}},
            // Beside the icon the streams follow on from the file's start:
            // no save asks where the file stands, so no seek may fail one.
            {"Seek", &dos.fail_seek_at, [&dos] { return int(dos.seek_calls); }, {}},
            {"OpenInDirectory", &dos.fail_open_in_at, [&dos] { return int(dos.open_in_calls); }, {}},
            {"Open", &dos.fail_open_at, [&dos] { return int(dos.open_calls); }, {}},
            {"Read", &dos.fail_read_at, [&dos] { return int(dos.read_calls); }, {}},
            {"AllocDosObject",
             &dos.fail_alloc_dos_object_at,
             [&dos] { return int(dos.alloc_dos_object_calls); },
             {}},
        };
    }
};

TEST_F(SaveFaultsTest, FullSaveOverAnExistingIcon) {
    for (const Fault& fault : Faults()) RunAll(fault, false, true);
}

TEST_F(SaveFaultsTest, FullSaveOfANewIcon) {
    for (const Fault& fault : Faults()) RunAll(fault, false, false);
}

TEST_F(SaveFaultsTest, PositionOnlyRewrite) {
    for (const Fault& fault : Faults()) RunAll(fault, true, true);
}

TEST_F(SaveFaultsTest, BothSavesOfAnIconWithTwoNamesWriteInPlaceAndPutTheOldBytesBack) {
    FakeDOS& dos = system->dos;
    std::vector<Fault> faults = Faults();
    faults.push_back({"ExamineFH",
                      &dos.fail_examine_fh_at,
                      [&dos] { return int(dos.examine_fh_calls); },
                      {ERROR_DISK_FULL}});
    faults.push_back({"SetFileSize",
                      &dos.fail_set_file_size_at,
                      [&dos] { return int(dos.set_file_size_calls); },
                      {ERROR_DISK_FULL}});
    for (Fault& fault : faults) {
        // In place, the file is opened and read through its directory, and
        // no temporary file is made, given rights or renamed.
        if (fault.at == &dos.fail_open_in_at || fault.at == &dos.fail_read_at)
            fault.errors = {ERROR_DISK_FULL};
        // In place, the old contents are read from the start and the file
        // cut where the writes ended.
        if (fault.at == &dos.fail_seek_at) fault.errors = {ERROR_SEEK_ERROR};
        if (fault.at == &dos.fail_open_temporary_at || fault.at == &dos.fail_rename_in_at ||
            fault.at == &dos.fail_protection_at) {
            continue;
        }
        for (bool onlyPosition : {false, true}) RunAll(fault, onlyPosition, true, true);
    }
}

}  // namespace
