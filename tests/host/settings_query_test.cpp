// The queries through which a caller reads the module's settings: the read
// mode its first open took and the chunk limit in force.
#include <optional>
#include <string>

#include "support/module_fixture.h"
#include "support/tags.h"

namespace {

// Sets the module up through a variable and a query tag, then asks for both settings and compares
// the answers with expected values and with the fields in the module's base. Ask returns how many
// items were answered, and the tests check that count along with the values.
class SettingsQuery : public ModuleFixture {
protected:
    uint32_t Ask(const std::vector<TagItem>& tags) {
        return Main()->ModuleQuery(Main(), nullptr, tags.data());
    }
    /// Both settings in one query; the count of answers is checked too.
    std::pair<uint32_t, uint32_t> Settings() {
        // Both start at 99, a value no test expects, so an answer that was never written shows up.
        uint32_t mode = 99, limit = 99;
        EXPECT_EQ(Ask(Tags({{IMA_GetReadMode, TagData(&mode)}, {IMA_GetChunkLimit, TagData(&limit)}})), 2u);
        return {mode, limit};
    }
};

// The limit is optional so that setting it to 0 differs from not setting it at all.
struct SettingsCase {
    const char* name;
    std::optional<std::string> variable;
    std::optional<uint32_t> limitSet;
    uint32_t readMode, chunkLimit;
};

class SettingsAnswers : public SettingsQuery, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsAnswers, AreWhatTheModuleHolds) {
    const SettingsCase& c = GetParam();
    // The variable has to be set before loading, because the mode is read when the module is
    // opened.
    if (c.variable) SetVariable(*c.variable);
    LoadModule();
    if (c.limitSet) {
        ASSERT_EQ(Ask(Tags({{IMA_ChunkLimit, *c.limitSet}})), 1u);
    }
    EXPECT_EQ(Settings(), std::make_pair(c.readMode, c.chunkLimit));
    EXPECT_EQ(Settings(), std::make_pair(Base()->readMode, Base()->chunkLimit)) << "read, not remembered";
}

// The lower-case "custom" must work like "CUSTOM", and the largest limit must come back unclamped.
// Names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsAnswers,
    ::testing::Values(
        SettingsCase{"Defaults", std::nullopt, std::nullopt, READMODE_STANDARD, DEFAULT_CHUNK_LIMIT},
        SettingsCase{"Custom", "READMODE=CUSTOM", std::nullopt, READMODE_CUSTOM, DEFAULT_CHUNK_LIMIT},
        SettingsCase{"ZeroLimit", "READMODE=custom", 0u, READMODE_CUSTOM, 0u},
        SettingsCase{"LargeLimit", "READMODE=STANDARD", 0xFFFFFFFFu, READMODE_STANDARD, 0xFFFFFFFFu}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsQuery, AReopenReadsTheModeAgainAndKeepsTheLimit) {
    SetVariable("READMODE=CUSTOM");
    LoadModule();
    ASSERT_EQ(Ask(Tags({{IMA_ChunkLimit, 7}})), 1u);
    EXPECT_EQ(Settings(), std::make_pair(READMODE_CUSTOM, 7u));
    SetVariable("READMODE=STANDARD");
    Library* base = host->Base();
    system->exec.CloseLibrary(base);
    // Getting the same base back is what lets the limit of 7 outlive the close, while the mode is
    // read afresh.
    ASSERT_EQ(system->exec.OpenLibrary("tessel", 0), base);
    EXPECT_EQ(Settings(), std::make_pair(READMODE_STANDARD, 7u));
}

TEST_F(SettingsQuery, AMissingAddressIsRefusedWith116) {
    LoadModule();
    for (Tag tag : {IMA_GetReadMode, IMA_GetChunkLimit}) {
        SCOPED_TRACE(tag);
        int32_t error = 0;
        const TagItem* errorTag = nullptr;
        std::vector<TagItem> tags =
            Tags({{tag, 0}, {IMA_ErrorCode, TagData(&error)}, {IMA_ErrorTag, TagData(&errorTag)}});
        EXPECT_EQ(Ask(tags), 0u);
        EXPECT_EQ(error, ERROR_REQUIRED_ARG_MISSING);
        // The error points at the caller's own item, not a copy, so the list is kept in a named
        // vector.
        EXPECT_EQ(errorTag, &tags[0]);

        // Without error tags the item is passed over and the walk goes on.
        uint32_t limit = 0;
        // Only the second item counts, even when both carry the same tag.
        EXPECT_EQ(Ask(Tags({{tag, 0}, {IMA_GetChunkLimit, TagData(&limit)}})), 1u);
        EXPECT_EQ(limit, DEFAULT_CHUNK_LIMIT);
    }
}

}  // namespace
