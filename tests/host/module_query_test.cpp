// ModuleQuery's answers, its stop rule and its error reporting.
#include <cstring>

#include "support/module_fixture.h"
#include "support/tags.h"

namespace {

// The module is loaded before each test, so the tests start from a fresh base and can ask at once.
// Ask passes the caller's own array on, so an error tag can point back into it.
class Query : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        LoadModule();
    }
    uint32_t Ask(const std::vector<TagItem>& tags, DiskObject* icon = nullptr) {
        return Main()->ModuleQuery(Main(), icon, tags.data());
    }
};

TEST_F(Query, AnEmptyListAnswersNothing) {
    // Both results start with values the module must overwrite. This shows that success is written
    // out as 0 and null, and that the two error tags do not count as answers.
    int32_t error = -1;
    const TagItem* errorTag = reinterpret_cast<const TagItem*>(1);
    EXPECT_EQ(Ask(Tags({{IMA_ErrorCode, TagData(&error)}, {IMA_ErrorTag, TagData(&errorTag)}})), 0u);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(errorTag, nullptr);
}

TEST_F(Query, CountsOnlyQueryTags) {
    const char* const* names = nullptr;
    const char* const* descriptions = nullptr;
    // q10 starts at 7 because its answer is 0; the others start at 0 because theirs is 1. Each
    // variable therefore shows whether it was written.
    uint32_t q0e = 0, q0f = 0, q10 = 7, q12 = 0;
    EXPECT_EQ(Ask(Tags({{IMA_FormatNames, TagData(&names)},
                        {IMA_FormatDescriptions, TagData(&descriptions)},
                        {IMA_Query0E, TagData(&q0e)},
                        {0x80440099, 0},
                        {TAG_USER | 5, 0}})),
              3u);
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names[0], "PNG");
    // The name and description lists end with a null pointer, which is how a caller finds their
    // length.
    EXPECT_EQ(names[1], nullptr);
    ASSERT_NE(descriptions, nullptr);
    EXPECT_STREQ(descriptions[0], "Portable Network Graphics");
    EXPECT_EQ(descriptions[1], nullptr);

    EXPECT_EQ(Ask(Tags({{IMA_Query0E, TagData(&q0e)},
                        {IMA_Query0F, TagData(&q0f)},
                        {IMA_Query10, TagData(&q10)},
                        {IMA_Query12, TagData(&q12)}})),
              4u);
    EXPECT_EQ(q0e, 1u);
    EXPECT_EQ(q0f, 1u);
    EXPECT_EQ(q10, 0u);
    EXPECT_EQ(q12, 1u);
}

TEST_F(Query, NullIconLibraryIsRefusedWith122) {
    IconIFace* before = Base()->IIcon;
    int32_t error = 0;
    // The refused pointer must not replace the one in the base, which is compared below.
    std::vector<TagItem> tags = Tags({{IMA_ErrorCode, TagData(&error)}, {IMA_IconIFace, 0}});
    EXPECT_EQ(Ask(tags), 0u);
    EXPECT_EQ(error, ERROR_INVALID_RESIDENT_LIBRARY);
    EXPECT_EQ(Base()->IIcon, before);

    const TagItem* errorTag = nullptr;
    tags = Tags({{IMA_IconIFace, 0}, {IMA_ErrorTag, TagData(&errorTag)}});
    EXPECT_EQ(Ask(tags), 0u);
    // The error tag is the address of the failing item in the caller's array. The list is held in
    // a variable so that this address is still valid here.
    EXPECT_EQ(errorTag, &tags[0]);
}

TEST_F(Query, WithoutErrorTagsAFailingItemIsPassedOver) {
    const char* const* names = nullptr;
    // The null library fails and is not counted, but the next item is still answered, hence 1.
    EXPECT_EQ(Ask(Tags({{IMA_IconBase, 0}, {IMA_FormatNames, TagData(&names)}})), 1u);
    EXPECT_NE(names, nullptr);
}

TEST_F(Query, WithAnErrorTagTheFirstFailureEndsTheWalk) {
    for (Tag errorTagKind : {IMA_ErrorCode, IMA_ErrorTag}) {
        SCOPED_TRACE(errorTagKind);
        int32_t error = 0;
        const TagItem* errorTag = nullptr;
        uintptr_t where = errorTagKind == IMA_ErrorCode ? TagData(&error) : TagData(&errorTag);
        const char* const* names = nullptr;
        // The error tag stands last, behind the failing item and the one after it. It still stops
        // the walk at the first item, so the module must look for error tags before it begins
        // answering.
        std::vector<TagItem> tags =
            Tags({{IMA_IconBase, 0}, {IMA_FormatNames, TagData(&names)}, {errorTagKind, where}});
        EXPECT_EQ(Ask(tags), 0u);
        EXPECT_EQ(names, nullptr);
        if (errorTagKind == IMA_ErrorCode) {
            EXPECT_EQ(error, ERROR_INVALID_RESIDENT_LIBRARY);
        } else {
            EXPECT_EQ(errorTag, &tags[0]);
        }
    }
}

TEST_F(Query, IconFormatTellsTheModulesOwnIcons) {
    DiskObject* icon = Icons().NewIcon();
    FreeList* list = Icons().FreeListOf(icon);
    // Returns the number of answers together with the error code. The code starts at -1, so a 0
    // means that the module reported success.
    auto ask = [&](DiskObject* which, const char** format) {
        int32_t error = -1;
        uint32_t answered =
            Ask(Tags({{IMA_ErrorCode, TagData(&error)}, {IMA_IconFormat, TagData(format)}}), which);
        return std::make_pair(answered, error);
    };
    const char* format = nullptr;
    EXPECT_EQ(ask(icon, &format), std::make_pair(0u, ERROR_OBJECT_WRONG_TYPE)) << "no record";
    EXPECT_EQ(ask(nullptr, &format), std::make_pair(0u, ERROR_REQUIRED_ARG_MISSING));

    // This has the shape of a private record, but its owner is an address other than the module's
    // base. A record alone is not enough; its owner decides whose icon it is.
    struct {
        void* owner;
        void* chunks;
        uint32_t count;
    } foreign{&format, nullptr, 0};
    Icons().IconControl(icon, ICONCTRLA_SetModulePrivate, &foreign, TAG_DONE);
    EXPECT_EQ(ask(icon, &format), std::make_pair(0u, ERROR_OBJECT_WRONG_TYPE)) << "another module's";
    EXPECT_EQ(format, nullptr);

    auto attach = Tags({{IMA_FreeList, TagData(list)}});
    // Attaching puts the module's own record in place of the foreign one, after which the same
    // question is answered.
    ASSERT_EQ(Main()->AttachPrivate(Main(), icon, attach.data()), 1);
    EXPECT_EQ(ask(icon, &format), std::make_pair(1u, 0));
    EXPECT_STREQ(format, "PNG");
}

TEST_F(Query, ChunkLimitIsAnyValueAndOutlivesClosing) {
    EXPECT_EQ(Ask(Tags({{IMA_ChunkLimit, 0}})), 1u);
    EXPECT_EQ(Base()->chunkLimit, 0u);
    EXPECT_EQ(Ask(Tags({{IMA_ChunkLimit, 4096}})), 1u);
    // The base is remembered before closing, because the test compares it with what opening
    // returns. The library stays in memory in between, so the limit of 4096 survives.
    ModuleBase* base = Base();
    system->exec.CloseLibrary(&base->libNode);
    ASSERT_EQ(system->exec.OpenLibrary("tessel", 0), &base->libNode);
    EXPECT_EQ(base->chunkLimit, 4096u);
}

TEST_F(Query, GarbageOutsideTheNamespaceChangesNothing) {
    // A byte copy of the whole base, padding included, makes the later memcmp exact and catches a
    // change to any field.
    ModuleBase before;
    std::memcpy(&before, Base(), sizeof(before));
    int32_t error = -1;
    // TAG_SKIP with 1 passes over one further item, so the chunk limit after it must not be
    // applied. If it were, the base would differ from the copy.
    std::vector<TagItem> tags = Tags({{IMA_ErrorCode, TagData(&error)},
                                      {0x12345678, 0xDEADBEEF},
                                      {TAG_IGNORE, 0xFFFFFFFF},
                                      {TAG_SKIP, 1},
                                      {IMA_ChunkLimit, 1},  // skipped by TAG_SKIP
                                      {0x80440013, 0xFFFF},
                                      {0x80440000, 0x1}});
    EXPECT_EQ(Ask(tags), 0u);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(std::memcmp(&before, Base(), sizeof(before)), 0);
}

TEST_F(Query, ContinuationListsAreFollowed) {
    const char* const* names = nullptr;
    uint32_t q0e = 0;
    std::vector<TagItem> rest = Tags({{IMA_Query0E, TagData(&q0e)}});
    // TAG_MORE ends this list and continues in the other, so no TAG_DONE is needed here. One
    // answer from each list makes 2.
    std::vector<TagItem> tags = {{IMA_FormatNames, TagData(&names)}, {TAG_MORE, TagData(rest.data())}};
    EXPECT_EQ(Ask(tags), 2u);
    EXPECT_EQ(q0e, 1u);
}

}  // namespace
