// Every allocation one load of a two-image icon with kept chunks makes, made
// to fail in turn, in both read modes: the load ends with its error (or
// succeeds where the failure is not one the load reports), and once the icon
// is freed nothing of the call is left anywhere.
#include <unistd.h>

#include <filesystem>

#include "host/load_support.h"

namespace {

using testpng::Attributes;
using testpng::Bytes;
using testpng::PngStream;

constexpr int kMaxRuns = 2000;

Bytes TwoImageIcon() {
    Bytes attributes = Attributes()
                           .Number(ICONATTR_DrawerLeft, 20)
                           .String(ICONATTR_DefaultTool, "Viewer  ")
                           .String(ICONATTR_ToolType, "A=1")
                           .String(ICONATTR_ToolType, "")
                           .Number(ICONATTR_CurrentX, 5);
    Bytes first = PngStream()
                      .Header(3, 2, 8, 6)
                      .Add("tEXt", Bytes(20, 't'))
                      .Add("icOn", attributes)
                      .ImageData(SolidRows(3, 2, 255, 255, 255), 4)
                      .Add("prVt", {1, 2, 3, 4})
                      .End();
    Bytes second =
        PngStream().Header(3, 2, 8, 6).Add("seCd", {9, 9}).ImageData(SolidRows(3, 2, 0, 0, 0), 4).End();
    return testpng::IconFile(first, second);
}

class LoadFaults : public LoadFixture, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override {
        LoadFixture::SetUp();
        Base()->readMode = GetParam();
        std::filesystem::create_directories(Scratch("Work"));  // examined: a drawer
        name = WriteIcon("Work", TwoImageIcon());
    }

    /// One load with the fault planned by `plan`; checks what is left after
    /// the icon is freed. Returns the load's error (0 on success).
    int32_t LoadOnce(bool* complete) {
        size_t liveBefore = system->exec.LiveAllocations();
        LoadResult r = Load(name);
        *complete = r.returned != nullptr && Icons().HasImage2(r.icon) && r.icon->do_Gadget.Flags == 6;
        // What a later save would write: never the defaults in place of the chunk's.
        attributesRead = r.returned != nullptr && r.icon->do_CurrentX == 5 &&
                         r.icon->do_ToolTypes != nullptr && r.icon->do_DrawerData != nullptr &&
                         r.icon->do_DrawerData->dd_NewWindow.LeftEdge == 20;
        Icons().FreeIcon(r.icon);
        icons_.pop_back();
        EXPECT_EQ(system->exec.LiveAllocations(), liveBefore) << "general allocator";
        EXPECT_EQ(system->dos.OpenFiles(), 0u);
        EXPECT_EQ(system->dos.HeldLocks(), 0u);
        EXPECT_EQ(system->dos.LiveDosObjects(), 0u);
        return r.returned != nullptr ? 0 : r.error;
    }

    /// Fails each general allocation of one load in turn; the count of
    /// loads that failed.
    int RunEveryGeneralAllocation();

    std::string name;
    bool attributesRead = false;  // by the last LoadOnce
};

TEST_P(LoadFaults, EveryGeneralAllocation) {
    // A name this long takes its ".info" copy from the allocator, where a
    // short one is formed on the stack: both are run.
    std::string shortName = name;
    std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e');
    std::filesystem::create_directories(Scratch(deep + "/Work"));
    std::string longName = WriteIcon(deep + "/Work", TwoImageIcon());
    ASSERT_GT(longName.size(), 256u);
    for (const std::string& each : {shortName, longName}) {
        SCOPED_TRACE(each.size() > 256 ? "long name" : "short name");
        name = each;
        int failures = RunEveryGeneralAllocation();
        if (HasFatalFailure()) return;
        EXPECT_GE(failures, each.size() > 256 ? 3 : 2) << "the loop met the load's own scratch allocations";
    }
}

int LoadFaults::RunEveryGeneralAllocation() {
    bool complete = false;
    EXPECT_EQ(LoadOnce(&complete), 0);
    EXPECT_TRUE(complete);
    int failures = 0;
    for (int n = 1; n < kMaxRuns; ++n) {
        SCOPED_TRACE("AllocVec " + std::to_string(n));
        system->exec.ResetCounts();
        system->exec.fail_alloc_at = n;
        int32_t error = LoadOnce(&complete);
        system->exec.fail_alloc_at = 0;
        if (system->exec.alloc_calls < n) {
            EXPECT_EQ(error, 0);
            EXPECT_TRUE(complete);
            break;
        }
        // Quiet failures: the second image's own buffers (the icon then has
        // one), or a chunk the PNG library had no room to keep.
        if (error == 0) {
            EXPECT_TRUE(attributesRead) << "a quiet failure never costs the attribute chunk";
        } else {
            // 212: the library ran out of its working memory inside a pass.
            bool libraryPass = GetParam() == READMODE_STANDARD && error == ERROR_OBJECT_WRONG_TYPE;
            EXPECT_TRUE(error == ERROR_NO_FREE_STORE || libraryPass) << error;
            ++failures;
        }
    }
    return failures;
}

TEST_P(LoadFaults, EveryFreeListAllocation) {
    bool complete = false;
    int failures = 0, quiet = 0;
    for (int n = 1; n < kMaxRuns; ++n) {
        SCOPED_TRACE("FreeAlloc " + std::to_string(n));
        int before = Icons().free_alloc_calls;
        Icons().fail_free_alloc_at = before + n;
        int32_t error = LoadOnce(&complete);
        Icons().fail_free_alloc_at = 0;
        if (Icons().free_alloc_calls - before < n) {
            EXPECT_EQ(error, 0);
            EXPECT_TRUE(complete);
            break;
        }
        if (error == 0) {
            ++quiet;  // a chunk copy, or the second image
            EXPECT_TRUE(attributesRead) << "a quiet failure never costs the attribute chunk";
        } else {
            // 212: the library ran out of memory inside a pass.
            EXPECT_TRUE(error == ERROR_NO_FREE_STORE || error == ERROR_OBJECT_WRONG_TYPE) << error;
            ++failures;
        }
    }
    // The private record shares the first image's block: no failure of its own.
    EXPECT_GT(failures, 4);
    EXPECT_GT(quiet, 0);
}

TEST_P(LoadFaults, DosObjects) {
    // The first information block only sizes the file: without it the load
    // seeks instead. The second examines the object: without it, 103.
    bool complete = false;
    system->dos.fail_alloc_dos_object_at = system->dos.alloc_dos_object_calls + 1;
    EXPECT_EQ(LoadOnce(&complete), 0);
    EXPECT_TRUE(complete);
    system->dos.fail_alloc_dos_object_at = system->dos.alloc_dos_object_calls + 2;
    EXPECT_EQ(LoadOnce(&complete), ERROR_NO_FREE_STORE);
    system->dos.fail_alloc_dos_object_at = 0;
}

TEST_P(LoadFaults, FileOperations) {
    bool complete = false;
    system->dos.fail_error = ERROR_READ_PROTECTED;
    system->dos.fail_open_at = system->dos.open_calls + 1;
    EXPECT_EQ(LoadOnce(&complete), ERROR_READ_PROTECTED);
    system->dos.fail_read_at = system->dos.read_calls + 1;
    EXPECT_EQ(LoadOnce(&complete), ERROR_OBJECT_WRONG_TYPE);
    system->dos.fail_open_at = system->dos.fail_read_at = 0;
    // The whole file comes in one Read; one that hands back less is followed
    // by more until the file is in.
    system->dos.ResetCounts();
    EXPECT_EQ(LoadOnce(&complete), 0);
    EXPECT_EQ(system->dos.read_calls, 1);
    system->dos.ResetCounts();
    system->dos.short_read_at = 1;
    EXPECT_EQ(LoadOnce(&complete), 0);
    EXPECT_TRUE(complete);
    EXPECT_EQ(system->dos.read_calls, 2);
    system->dos.short_read_at = 0;
    // Without the handle's information block the size comes from seeking.
    system->dos.fail_examine_fh_at = system->dos.examine_fh_calls + 1;
    EXPECT_EQ(LoadOnce(&complete), 0);
    EXPECT_TRUE(complete);
    system->dos.fail_examine_fh_at = 0;
}

TEST_P(LoadFaults, AFileChangedBetweenMeasureAndRead) {
    // What the load reads is the file as long as it was measured: one that
    // grew gives the icon it held, one that shrank cannot be read whole.
    const std::string file = name + ".info";
    Bytes icon = TwoImageIcon();
    struct Case {
        const char* what;
        off_t length;
        int32_t error;
    } cases[] = {{"grown", static_cast<off_t>(icon.size()) + 100, 0},
                 {"shrunk", static_cast<off_t>(icon.size()) - 1, ERROR_OBJECT_WRONG_TYPE},
                 {"emptied", 0, ERROR_OBJECT_WRONG_TYPE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(file, icon);
        bool changed = false;
        system->dos.before_read = [&] {
            if (!changed) {
                EXPECT_EQ(::truncate(file.c_str(), c.length), 0);
            }
            changed = true;
        };
        bool complete = false;
        EXPECT_EQ(LoadOnce(&complete), c.error);
        if (c.error == 0) {
            EXPECT_TRUE(complete && attributesRead);
        }
        system->dos.before_read = nullptr;
    }
}

INSTANTIATE_TEST_SUITE_P(ReadModes, LoadFaults, ::testing::Values(READMODE_STANDARD, READMODE_CUSTOM),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return info.param == READMODE_STANDARD ? "Standard" : "Custom";
                         });

}  // namespace
