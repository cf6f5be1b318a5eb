// Every twin gives what its method gives for the same items inline.
#include "support/module_fixture.h"
#include "support/tags.h"

namespace {

// Loads the module before each test, so that a test can call through Main() at once.
class Twins : public ModuleFixture {
protected:
    // GoogleTest runs only the most derived SetUp, so the fixture's own has to be called here, and
    // before the module is loaded.
    void SetUp() override {
        ModuleFixture::SetUp();
        LoadModule();
    }
};

TEST_F(Twins, ModuleQueryTagsAnswersAsModuleQuery) {
    const char* const* names = nullptr;
    uint32_t q = 0;
    // Starts at -1 so that the 0 expected below proves the call wrote it.
    int32_t error = -1;
    TesselIFace* m = Main();
    // The result counts the queries answered: the format names and the one flag make 2, and the
    // error code item adds nothing.
    EXPECT_EQ(m->ModuleQueryTags(m, nullptr, IMA_FormatNames, &names, IMA_Query0E, &q, IMA_ErrorCode, &error,
                                 TAG_DONE),
              2u);
    EXPECT_STREQ(names[0], "PNG");
    EXPECT_EQ(error, 0);
    // A null icon interface is refused with an error of its own. The zero is a uintptr_t so that
    // it has the width of a pointer, not of an int.
    EXPECT_EQ(m->ModuleQueryTags(m, nullptr, IMA_ErrorCode, &error, IMA_IconIFace, uintptr_t{0}, TAG_DONE),
              0u);
    EXPECT_EQ(error, ERROR_INVALID_RESIDENT_LIBRARY);
}

TEST_F(Twins, LongListsAndContinuationsAreGathered) {
    TesselIFace* m = Main();
    uint32_t q[40] = {};
    // Forty query items inline, more than one gathering chunk holds.
    auto answer = [&](auto... extra) {
        return m->ModuleQueryTags(
            m, nullptr, IMA_Query0E, &q[0], IMA_Query0E, &q[1], IMA_Query0E, &q[2], IMA_Query0E, &q[3],
            IMA_Query0E, &q[4], IMA_Query0E, &q[5], IMA_Query0E, &q[6], IMA_Query0E, &q[7], IMA_Query0E,
            &q[8], IMA_Query0E, &q[9], IMA_Query0E, &q[10], IMA_Query0E, &q[11], IMA_Query0E, &q[12],
            IMA_Query0E, &q[13], IMA_Query0E, &q[14], IMA_Query0E, &q[15], IMA_Query0E, &q[16], IMA_Query0E,
            &q[17], IMA_Query0E, &q[18], IMA_Query0E, &q[19], IMA_Query0E, &q[20], IMA_Query0E, &q[21],
            IMA_Query0E, &q[22], IMA_Query0E, &q[23], IMA_Query0E, &q[24], IMA_Query0E, &q[25], IMA_Query0E,
            &q[26], IMA_Query0E, &q[27], IMA_Query0E, &q[28], IMA_Query0E, &q[29], IMA_Query0E, &q[30],
            IMA_Query0E, &q[31], IMA_Query0E, &q[32], IMA_Query0E, &q[33], IMA_Query0E, &q[34], IMA_Query0E,
            &q[35], IMA_Query0E, &q[36], IMA_Query0E, &q[37], IMA_Query0E, &q[38], extra...);
    };
    EXPECT_EQ(answer(IMA_Query0E, &q[39], TAG_DONE), 40u);
    // A query lost or paired with the wrong pointer between chunks would leave a 0 here.
    for (uint32_t v : q) EXPECT_EQ(v, 1u);

    uint32_t more = 0;
    std::vector<TagItem> rest = Tags({{IMA_Query12, TagData(&more)}});
    // The list now goes on in an array: 39 inline queries and the one in rest make 40 again.
    EXPECT_EQ(answer(TAG_MORE, rest.data()), 40u);
    EXPECT_EQ(more, 1u);
}

TEST_F(Twins, EveryMethodTwinMatchesItsMethod) {
    TesselIFace* m = Main();
    DiskObject* icon = Icons().NewIcon();
    FreeList* list = Icons().FreeListOf(icon);
    int32_t e1 = -1, e2 = -1;

    // The tags hold addresses, so later calls can reuse the array: the plain methods report in e1,
    // the twins in e2.
    auto tags1 = Tags({{IMA_FreeList, TagData(list)}, {IMA_ErrorCode, TagData(&e1)}});
    EXPECT_EQ(m->AttachPrivate(m, icon, tags1.data()),
              m->AttachPrivateTags(m, icon, IMA_FreeList, list, IMA_ErrorCode, &e2, TAG_DONE));
    EXPECT_EQ(e1, e2);

    ModulePrivate* d1 = m->DuplicatePrivate(m, icon, tags1.data());
    ModulePrivate* d2 = m->DuplicatePrivateTags(m, icon, IMA_FreeList, list, IMA_ErrorCode, &e2, TAG_DONE);
    ASSERT_NE(d1, nullptr);
    ASSERT_NE(d2, nullptr);
    EXPECT_EQ(d1->owner, d2->owner);

    // The twin takes the private data off, so the two detach calls after it find nothing and must
    // both say so.
    m->DetachPrivateTags(m, icon, IMA_FreeList, list, IMA_ErrorCode, &e2, TAG_DONE);
    EXPECT_EQ(e2, 0);
    EXPECT_EQ(Icons().ModulePrivatePointer(icon), nullptr);
    m->DetachPrivate(m, icon, tags1.data());
    m->DetachPrivateTags(m, icon, IMA_FreeList, list, IMA_ErrorCode, &e2, TAG_DONE);
    EXPECT_EQ(e1, ERROR_OBJECT_NOT_FOUND);
    EXPECT_EQ(e2, ERROR_OBJECT_NOT_FOUND);

    std::string missing = Scratch("missing");
    DiskObject* l1 = m->LoadIcon(m, missing.c_str(), icon, tags1.data());
    DiskObject* l2 =
        m->LoadIconTags(m, missing.c_str(), icon, IMA_FreeList, list, IMA_ErrorCode, &e2, TAG_DONE);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(e1, e2);
    EXPECT_NE(e1, 0);

    // Without a free list both forms of the save are refused, whatever the path.
    auto noList = Tags({{IMA_ErrorCode, TagData(&e1)}});
    EXPECT_EQ(m->SaveIcon(m, missing.c_str(), icon, noList.data()),
              m->SaveIconTags(m, missing.c_str(), icon, IMA_ErrorCode, &e2, TAG_DONE));
    EXPECT_EQ(e1, ERROR_REQUIRED_ARG_MISSING);
    EXPECT_EQ(e2, ERROR_REQUIRED_ARG_MISSING);

    EXPECT_EQ(m->ReservedMethod(m, 1, 2, tags1.data()), 0u);
    EXPECT_EQ(m->ReservedMethodTags(m, 0xFFFFFFFF, 7, IMA_ErrorCode, &e2, TAG_DONE), 0u);
}

}  // namespace
