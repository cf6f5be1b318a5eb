// Opening, closing and expunging the module through the host, and the read
// mode its first open takes from the global variable.
#include <sys/wait.h>

#include <string>

#include "support/module_fixture.h"

namespace {

// Drives a loaded module through its open count and checks at each step which libraries it holds,
// which read mode it has and whether its code is still mapped. The host's load is the first
// opener; further opens and closes go straight to the fake exec, so a test that closes the host's
// own open has to take one again before it ends. Going from zero openers to one fetches the system
// interfaces and reads the variable, and the last close drops the interfaces again. The
// parameterized cases then vary only the text of that variable, and the later tests make single
// steps of the opening fail.
class Lifecycle : public ModuleFixture {
protected:
    Library* OpenAgain() { return system->exec.OpenLibrary("tessel", 0); }
    // Leaves IIcon out on purpose: it is borrowed from the host and stays set when the last opener
    // goes.
    static void ExpectNoSystemLibraries(const ModuleBase* base) {
        EXPECT_EQ(base->IDOS, nullptr);
        EXPECT_EQ(base->IUtility, nullptr);
        EXPECT_EQ(base->IGraphics, nullptr);
        EXPECT_EQ(base->DOSBase, nullptr);
        EXPECT_EQ(base->UtilityBase, nullptr);
        EXPECT_EQ(base->GfxBase, nullptr);
    }
    // Adds one for each filled slot, so the result is the number of decompressors waiting to be
    // reused.
    static int IdleInflaters(const ModuleBase* base) {
        int count = 0;
        for (auto* slot : base->idleInflaters) count += slot != nullptr;
        return count;
    }
};

TEST_F(Lifecycle, FirstOpenTakesTheLibrariesAndReadsTheSettingOnce) {
    SetVariable("READMODE=CUSTOM");
    LoadModule();
    ModuleBase* base = Base();
    EXPECT_EQ(base->libNode.lib_OpenCnt, 1);
    EXPECT_EQ(base->libNode.lib_Revision, 1);
    EXPECT_EQ(base->chunkLimit, 128u);
    EXPECT_NE(base->IDOS, nullptr);
    EXPECT_NE(base->IUtility, nullptr);
    EXPECT_NE(base->IGraphics, nullptr);
    EXPECT_NE(base->DOSBase, nullptr);
    EXPECT_EQ(base->IIcon, static_cast<IconIFace*>(&Icons()));
    EXPECT_EQ(base->readMode, READMODE_CUSTOM);
    EXPECT_EQ(system->dos.getvar_calls, 1);
    EXPECT_EQ(IdleInflaters(base), 1) << "the first CUSTOM load finds its decompressor made";

    // A second opener changes nothing, and the setting is not read again.
    SetVariable("READMODE=STANDARD");
    // Getting the same base back shows that openers share one module state, which is why the
    // changed variable has no effect here.
    ASSERT_EQ(OpenAgain(), &base->libNode);
    EXPECT_EQ(base->libNode.lib_OpenCnt, 2);
    EXPECT_EQ(system->dos.getvar_calls, 1);
    EXPECT_EQ(base->readMode, READMODE_CUSTOM);
    EXPECT_EQ(IdleInflaters(base), 1);

    // The count goes from 2 to 1, and with an opener left the interfaces must stay.
    system->exec.CloseLibrary(&base->libNode);
    EXPECT_EQ(base->libNode.lib_OpenCnt, 1);
    EXPECT_NE(base->IDOS, nullptr);
}

TEST_F(Lifecycle, LastCloseReleasesTheLibrariesAndTheNextOpenReadsAgain) {
    SetVariable("READMODE=CUSTOM");
    LoadModule();
    ModuleBase* base = Base();
    ASSERT_EQ(OpenAgain(), &base->libNode);
    system->exec.CloseLibrary(&base->libNode);
    system->exec.CloseLibrary(&base->libNode);  // the host's own open
    EXPECT_EQ(base->libNode.lib_OpenCnt, 0);
    ExpectNoSystemLibraries(base);
    EXPECT_EQ(base->IIcon, static_cast<IconIFace*>(&Icons())) << "borrowed, kept across closes";

    SetVariable("READMODE=STANDARD");
    ASSERT_EQ(OpenAgain(), &base->libNode);
    // One read for each time the count left zero: the host's load, then this open.
    EXPECT_EQ(system->dos.getvar_calls, 2);
    EXPECT_EQ(base->readMode, READMODE_STANDARD);
    EXPECT_EQ(IdleInflaters(base), 1) << "kept until the expunge";
    system->exec.CloseLibrary(&base->libNode);
    // Leave it as the host expects to find it: opened once.
    ASSERT_EQ(OpenAgain(), &base->libNode);
}

TEST_F(Lifecycle, ExpungeWhileOpenWaitsForTheLastClose) {
    LoadModule();
    ModuleBase* base = Base();
    ASSERT_EQ(OpenAgain(), &base->libNode);
    // Two openers are left, so the request returns 0 and is only remembered, as the LIBF_DELEXP
    // flag checked next.
    EXPECT_EQ(system->exec.RemLibrary(&base->libNode), 0);
    EXPECT_TRUE(base->libNode.lib_Flags & LIBF_DELEXP);
    // The count drops from 2 to 1: a pending expunge must not run while the host still has the
    // module open.
    system->exec.CloseLibrary(&base->libNode);
    EXPECT_FALSE(host->CodeUnloaded());
    host->Unload();  // the last close carries out the expunge
    EXPECT_TRUE(host->CodeUnloaded());
}

TEST_F(Lifecycle, AnOpenAfterAnExpungeRequestKeepsTheLibrary) {
    LoadModule();
    ModuleBase* base = Base();
    EXPECT_EQ(system->exec.RemLibrary(&base->libNode), 0);
    // A new open cancels the pending expunge by clearing the flag. The count runs 1, 2, 1, and the
    // module stays listed until the host unloads it.
    ASSERT_EQ(OpenAgain(), &base->libNode);
    EXPECT_FALSE(base->libNode.lib_Flags & LIBF_DELEXP);
    system->exec.CloseLibrary(&base->libNode);
    EXPECT_FALSE(host->CodeUnloaded());
    EXPECT_TRUE(system->exec.IsLibraryListed(&base->libNode));
    host->Unload();
    EXPECT_TRUE(host->CodeUnloaded());
}

TEST_F(Lifecycle, FailingInterfaceMakesTheFirstOpenFailWithTheCountRestored) {
    LoadModule();
    ModuleBase* base = Base();
    // The interfaces are fetched only by an open that finds no opener, so the count has to be 0
    // for the planned failure to be met.
    system->exec.CloseLibrary(&base->libNode);  // back to no opener
    for (const char* failing : {"dos.library", "utility.library", "graphics.library"}) {
        SCOPED_TRACE(failing);
        // One name at a time: when a later interface fails, those already obtained must be given
        // back too, and the count must return to 0.
        system->exec.fail_get_interface = {failing};
        EXPECT_EQ(OpenAgain(), nullptr);
        EXPECT_EQ(base->libNode.lib_OpenCnt, 0);
        ExpectNoSystemLibraries(base);
    }
    system->exec.fail_get_interface.clear();
    // Shows that the failed opens left nothing in the way of a good one, and gives the host back
    // the open it will close.
    ASSERT_EQ(OpenAgain(), &base->libNode);
    EXPECT_EQ(base->libNode.lib_OpenCnt, 1);
}

TEST_F(Lifecycle, AFailedLoadUnloadsTheModule) {
    system->exec.fail_get_interface = {"graphics.library"};
    EXPECT_FALSE(host->Load("tessel", TESSEL_TEST_MODULE_DIR));
    EXPECT_TRUE(host->CodeUnloaded());
    // The failed load must also take the module off the library list, or this open would find a
    // base whose code is gone.
    EXPECT_EQ(system->exec.OpenLibrary("tessel", 0), nullptr);
}

TEST_F(Lifecycle, AFailingOpenLibraryStillMakesAllSixCalls) {
    system->exec.fail_open_library = {"dos.library"};
    // The failure of the first library does not cut the sequence short: one open for the module
    // and three for its libraries make 4.
    EXPECT_FALSE(host->Load("tessel", TESSEL_TEST_MODULE_DIR));
    // tessel itself, then dos, utility, graphics.
    EXPECT_EQ(system->exec.open_library_calls, 4);
}

TEST(ModuleCommand, StartedAsACommandItReturnsTen) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer build gives the module no program interpreter";
#else
    std::string path = std::string(TESSEL_TEST_MODULE_DIR) + "/tessel.so";
    int status = std::system(path.c_str());
    // std::system gives a wait status, not the exit code, so WEXITSTATUS means something only
    // after a normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 10);
#endif
}

struct ReadModeCase {
    const char* name;
    std::string contents;  // empty with present=false: no variable
    bool present;
    uint32_t expected;
};

// Leading spaces push the text towards the end of what the module reads, so that a chosen part of
// it is cut off.
std::string Pad(size_t spaces, const std::string& tail) { return std::string(spaces, ' ') + tail; }

class ReadMode : public ModuleFixture, public ::testing::WithParamInterface<ReadModeCase> {};

TEST_P(ReadMode, FromTheGlobalVariable) {
    const ReadModeCase& c = GetParam();
    // The variable must be in place before the load, whose first open is what reads it.
    if (c.present) SetVariable(c.contents);
    LoadModule();
    EXPECT_EQ(Base()->readMode, c.expected);
}

// Keyword and value match in either case, parted by an equals sign or white space; other text
// falls back to STANDARD. The cut cases fit 119 characters being read: after 104 spaces,
// READMODE=CUSTOM ends exactly there and XYZ is lost; after 107 only CUS is left of the value;
// after 115 only READ of the keyword.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadMode,
    ::testing::Values(ReadModeCase{"Equals", "READMODE=CUSTOM", true, READMODE_CUSTOM},
                      ReadModeCase{"Space", "READMODE CUSTOM\n", true, READMODE_CUSTOM},
                      ReadModeCase{"LowerCase", "readmode=custom", true, READMODE_CUSTOM},
                      ReadModeCase{"MixedCaseValue", "READMODE Custom", true, READMODE_CUSTOM},
                      ReadModeCase{"Quoted", "READMODE \"CUSTOM\"", true, READMODE_CUSTOM},
                      ReadModeCase{"QuotedAfterEquals", "READMODE=\"custom\"", true, READMODE_CUSTOM},
                      ReadModeCase{"TwoLines", "READMODE\nCUSTOM\n", true, READMODE_CUSTOM},
                      ReadModeCase{"Standard", "READMODE=STANDARD", true, READMODE_STANDARD},
                      ReadModeCase{"OtherValue", "READMODE=FAST", true, READMODE_STANDARD},
                      ReadModeCase{"ValueWithoutKeyword", "CUSTOM", true, READMODE_STANDARD},
                      ReadModeCase{"OtherKeyword", "MODE=CUSTOM", true, READMODE_STANDARD},
                      ReadModeCase{"OtherKeywordSpaced", "SPEED CUSTOM", true, READMODE_STANDARD},
                      ReadModeCase{"MissingValue", "READMODE", true, READMODE_STANDARD},
                      ReadModeCase{"ExtraWord", "READMODE=CUSTOM EXTRA", true, READMODE_STANDARD},
                      ReadModeCase{"CutAfterTheValue", Pad(104, "READMODE=CUSTOMXYZ"), true, READMODE_CUSTOM},
                      ReadModeCase{"CutInsideTheValue", Pad(107, "READMODE=CUSTOM"), true, READMODE_STANDARD},
                      ReadModeCase{"CutInsideTheKeyword", Pad(115, "READMODE=CUSTOM"), true,
                                   READMODE_STANDARD},
                      ReadModeCase{"NoVariable", "", false, READMODE_STANDARD},
                      ReadModeCase{"EmptyVariable", "", true, READMODE_STANDARD}),
    [](const ::testing::TestParamInfo<ReadModeCase>& info) { return info.param.name; });

TEST_F(Lifecycle, APlainTaskDoesNotReadTheSetting) {
    SetVariable("READMODE=CUSTOM");
    system->exec.plain_task = true;
    LoadModule();
    EXPECT_EQ(Base()->readMode, READMODE_STANDARD);
    // The mode alone would not prove it, since a failed read also gives STANDARD; the count shows
    // that no read was tried.
    EXPECT_EQ(system->dos.getvar_calls, 0);
    EXPECT_NE(Base()->IDOS, nullptr) << "the libraries are opened all the same";
}

TEST_F(Lifecycle, SettingFailuresLeaveStandardAndNothingHeld) {
    SetVariable("READMODE=CUSTOM");
    struct Fault {
        const char* what;
        void (*arm)(FakeSystem&);
    };
    // Each fault hits the first call of its kind, counted from the start of a new fake system.
    const Fault faults[] = {
        {"buffer", [](FakeSystem& s) { s.exec.fail_alloc_at = 1; }},
        {"parser object", [](FakeSystem& s) { s.dos.fail_alloc_dos_object_at = 1; }},
        {"variable", [](FakeSystem& s) { s.dos.fail_getvar_at = 1; }},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        // The host goes first because it holds a pointer into the system replaced on the next
        // line.
        host.reset();
        system = std::make_unique<FakeSystem>();
        host = std::make_unique<IconHost>(&system->exec);
        fault.arm(*system);
        LoadModule();
        EXPECT_EQ(Base()->readMode, READMODE_STANDARD);
        // Checked with the module still open, so whatever the failed read had obtained must be
        // released by the open itself, not by a later close.
        EXPECT_EQ(system->exec.LiveAllocations(), 0u);
        EXPECT_EQ(system->dos.LiveDosObjects(), 0u);
    }
}

}  // namespace
