// The limits on what an icon file holds, through the tool: at each limit
// create, set and move succeed and the icon reads back; one past it they fail
// with 207 naming the limit, and the icon stays byte for byte as it was. And
// check says of a file at and past each limit what a load says.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/png_builder.h"
#include "tool_fixture.h"

namespace {

using testpng::Attributes;

// The limits as README gives them.
constexpr size_t kMostToolTypes = 16384;
constexpr size_t kMostStringBytes = 16 << 20;
constexpr size_t kMostFileBytes = 64 << 20;
constexpr uint32_t kMostSide = 256;

/// A chunk of no meaning, to make files of any size.
constexpr char kFiller[] = "fiLl";

/// A tool without position, with these further attributes.
Attributes ToolAttributes() { return Attributes().Number(ICONATTR_Type, 3).Number(ICONATTR_StackSize, 4096); }

Attributes WithToolTypes(Attributes attributes, size_t count) {
    for (size_t i = 0; i < count; ++i) attributes.String(ICONATTR_ToolType, "T");
    return attributes;
}

/// Two tool types whose strings take `bytes`, each with its zero byte.
Attributes WithStringBytes(Attributes attributes, size_t bytes) {
    attributes.String(ICONATTR_ToolType, std::string(bytes / 2 - 1, 'a'));
    attributes.String(ICONATTR_ToolType, std::string(bytes - bytes / 2 - 1, 'b'));
    return attributes;
}

/// A 2 x 2 icon file with the attributes, and a filler chunk after the image
/// data that makes it `total` bytes long when given.
Bytes IconWith(const Bytes& attributes, size_t total = 0) {
    auto build = [&](size_t filler) {
        testpng::PngStream stream;
        stream.Header(2, 2, 8, 6).Add("icOn", attributes).ImageData({Bytes(8, 0x40), Bytes(8, 0x80)}, 4);
        if (total != 0) stream.Add(kFiller, Bytes(filler, 'f'));
        return Bytes(stream.End());
    };
    if (total == 0) return build(0);
    size_t rest = build(0).size();
    EXPECT_GE(total, rest);
    return build(total - rest);
}

std::string Grouped(size_t value) {
    std::string digits = std::to_string(value);
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string ToolTypesText(size_t count) {
    return Grouped(count) + " tool types; an icon holds at most 16,384";
}
std::string StringsText(size_t bytes) {
    return Grouped(bytes) +
           " bytes of strings (tool types, default tool and tool window); an icon holds at most "
           "16,777,216 (16 MiB)";
}
std::string FileText(const std::string& how, size_t bytes) {
    return how + " " + Grouped(bytes) + " bytes; an icon file holds at most 67,108,864 (64 MiB)";
}

class Limits : public ToolFixture {
protected:
    Json Info(const std::string& icon) {
        ToolRun run = Run({"info", "--json", icon});
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<Json> lines = JsonLines(run.out);
        return lines.size() == 1 ? lines[0] : Json();
    }
    std::string TooLarge(const std::string& cause) const {
        return Scratch("I.info") + ": error 207 (object too large): " + cause + "\n";
    }
};

struct EditCase {
    const char* what;
    Bytes before;  // the icon file there before; empty: none
    std::vector<std::string> args;
    std::string refusal;  // the cause of a 207; empty: the command succeeds
};

TEST_F(Limits, CreateSetAndMoveAtEachLimitAndOnePast) {
    std::vector<std::string> create = {"create", Scratch("I"), "--image", Example("png/Tool.png")};
    WriteFile(Scratch("I.png"), ReadFile(Example("png/Tool.png")));
    std::string directory = std::filesystem::path(Scratch("I.info")).parent_path().string();
    std::vector<std::string> createFrom = {"create", "--from", Scratch("I.png"), "-d", directory};
    auto withToolTypeOptions = [&](size_t count, std::vector<std::string> args) {
        for (size_t i = 0; i < count; ++i) args.insert(args.end(), {"--tooltype", "T"});
        return args;
    };
    Bytes small = ReadFile(Example("Tool.info"));
    // "CON:" is stored as its 4 bytes, 7 padding spaces and a zero: 12 bytes.
    const size_t toolWindow = 12;
    // Both positions asked for: 16 bytes more in the attribute chunk.
    const size_t position = 16;
    const std::vector<EditCase> cases = {
        {"create with 16,384 tool types", small, withToolTypeOptions(kMostToolTypes, create), ""},
        {"create with 16,385 tool types", small, withToolTypeOptions(kMostToolTypes + 1, create),
         ToolTypesText(kMostToolTypes + 1)},
        {"create --from with 16,384 tool types", small, withToolTypeOptions(kMostToolTypes, createFrom), ""},
        {"create --from with 16,385 tool types", small, withToolTypeOptions(kMostToolTypes + 1, createFrom),
         ToolTypesText(kMostToolTypes + 1)},
        {"set adds the 16,384th tool type",
         IconWith(WithToolTypes(ToolAttributes(), kMostToolTypes - 1)),
         {"set", Scratch("I"), "--tooltype", "T"},
         ""},
        {"set adds the 16,385th tool type",
         IconWith(WithToolTypes(ToolAttributes(), kMostToolTypes)),
         {"set", Scratch("I"), "--tooltype", "T"},
         ToolTypesText(kMostToolTypes + 1)},
        {"set fills the strings up",
         IconWith(WithStringBytes(ToolAttributes(), kMostStringBytes - toolWindow)),
         {"set", Scratch("I"), "--tool-window", "CON:"},
         ""},
        {"set passes the strings by a byte",
         IconWith(WithStringBytes(ToolAttributes(), kMostStringBytes - toolWindow + 1)),
         {"set", Scratch("I"), "--tool-window", "CON:"},
         StringsText(kMostStringBytes + 1)},
        {"move grows the file to the limit",
         IconWith(ToolAttributes(), kMostFileBytes - position),
         {"move", Scratch("I"), "10,20"},
         ""},
        {"move grows the file a byte past it",
         IconWith(ToolAttributes(), kMostFileBytes - position + 1),
         {"move", Scratch("I"), "10,20"},
         FileText("the icon file would be", kMostFileBytes + 1)},
        {"move of an icon already past the tool types",
         IconWith(WithToolTypes(ToolAttributes(), kMostToolTypes + 1)),
         {"move", Scratch("I"), "10,20"},
         "its icOn chunk holds " + ToolTypesText(kMostToolTypes + 1)},
        {"move of an icon already past the strings",
         IconWith(WithStringBytes(ToolAttributes(), kMostStringBytes + 1)),
         {"move", Scratch("I"), "10,20"},
         "its icOn chunk holds " + StringsText(kMostStringBytes + 1)},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Scratch("I.info"), c.before);
        ToolRun run = Run(c.args);
        if (c.refusal.empty()) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, TooLarge(c.refusal));
            EXPECT_TRUE(ReadFile(Scratch("I.info")) == c.before) << "the icon is kept byte for byte";
        }
        // An icon that was already past a limit stays as it was; any other
        // loads either way: nothing a load refuses was written.
        if (c.refusal.rfind("its icOn chunk holds ", 0) == 0) continue;
        Json info = Info(Scratch("I"));
        if (!c.refusal.empty()) continue;
        if (c.args[0] == "move") {
            EXPECT_EQ(info["position"], Json({{"x", 10}, {"y", 20}}));
            EXPECT_EQ(ReadFile(Scratch("I.info")).size(), kMostFileBytes);
        } else if (c.args[2] == "--tool-window") {
            EXPECT_EQ(info["toolWindow"], "CON:");
            EXPECT_EQ(info["toolTypes"].size(), 2u);
        } else {
            EXPECT_EQ(info["toolTypes"].size(), kMostToolTypes);
        }
    }
}

// A set that fails leaves the icon as it was, still open to every command:
// nothing needs repairing.
TEST_F(Limits, ARefusedSetLeavesAnIconThatStillTakesChanges) {
    Bytes full = IconWith(WithToolTypes(ToolAttributes(), kMostToolTypes));
    WriteFile(Scratch("I.info"), full);
    EXPECT_EQ(Run({"set", Scratch("I"), "--tooltype", "ONE=MORE"}).status, 2);
    EXPECT_TRUE(ReadFile(Scratch("I.info")) == full);
    ToolRun replaced = Run({"set", Scratch("I"), "--remove-tooltype", "T", "--tooltype", "ONE=MORE"});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(Info(Scratch("I"))["toolTypes"], Json({"ONE=MORE"}));
}

// A position-only save copies the file's other bytes: a first datastream
// whose CRCs do not hold gets a full save instead, whose CRCs all hold.
TEST_F(Limits, MoveOfAFileWithADamagedHeaderCrcWritesSoundCrcs) {
    Bytes file = IconWith(ToolAttributes());
    file[8 + 8 + 13] ^= 0xFF;  // the IHDR chunk's CRC
    WriteFile(Scratch("I.info"), file);
    ToolRun run = Run({"move", "--read-mode", "custom", Scratch("I"), "3,4"});
    EXPECT_EQ(run.status, 0) << run.err;
    Bytes after = ReadFile(Scratch("I.info"));
    std::vector<testpng::ParsedChunk> chunks = testpng::ParseChunks(after);
    ASSERT_FALSE(chunks.empty());
    for (const testpng::ParsedChunk& chunk : chunks) EXPECT_TRUE(chunk.crcOk) << chunk.type;
    EXPECT_EQ(Info(Scratch("I"))["position"], Json({{"x", 3}, {"y", 4}}));
}

struct AgreeCase {
    const char* what;
    Bytes file;
    std::string cause;  // what a load says past the limit; empty: within it
};

// check reads what the module reads, and says of what it refuses the same.
TEST_F(Limits, CheckAndTheModuleAgreeAtEachLimit) {
    const std::vector<AgreeCase> cases = {
        {"16,384 tool types", IconWith(WithToolTypes(ToolAttributes(), kMostToolTypes)), ""},
        {"16,385 tool types", IconWith(WithToolTypes(ToolAttributes(), kMostToolTypes + 1)),
         "its icOn chunk holds " + ToolTypesText(kMostToolTypes + 1)},
        {"16 MiB of strings", IconWith(WithStringBytes(ToolAttributes(), kMostStringBytes)), ""},
        {"a byte more", IconWith(WithStringBytes(ToolAttributes(), kMostStringBytes + 1)),
         "its icOn chunk holds " + StringsText(kMostStringBytes + 1)},
        {"a file of 64 MiB", IconWith(ToolAttributes(), kMostFileBytes), ""},
        // Between the PNG input limit and the file limit: an icon all the same.
        {"a file of 32 MiB", IconWith(ToolAttributes(), kMostFileBytes / 2), ""},
        {"a byte more", IconWith(ToolAttributes(), kMostFileBytes + 1),
         FileText("the file is", kMostFileBytes + 1)},
    };
    for (const AgreeCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Scratch("I.info"), c.file);
        ToolRun info = Run({"info", Scratch("I")});
        ToolRun check = Run({"check", "--json", Scratch("I")});
        std::vector<Json> lines = JsonLines(check.out);
        ASSERT_EQ(lines.size(), 1u) << check.err;
        std::vector<std::string> errors;
        for (const Json& finding : lines[0]["findings"]) {
            if (finding["severity"] == "error") errors.push_back(finding["message"]);
        }
        if (c.cause.empty()) {
            EXPECT_EQ(info.status, 0) << info.err;
            EXPECT_EQ(errors, std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(info.status, 2);
        EXPECT_EQ(info.err, TooLarge(c.cause));
        ASSERT_FALSE(errors.empty());
        for (const std::string& error : errors) {
            std::string said = "error 207 (object too large): " + c.cause;
            EXPECT_EQ(error.substr(error.size() - std::min(error.size(), said.size())), said) << error;
        }
    }
}

// The image side: check's own finding, each read mode's load and check's
// words for each agree at the side and one past it, across and down.
TEST_F(Limits, CheckAndBothReadModesAgreeOnTheImageSide) {
    const struct {
        uint32_t width, height;
    } cases[] = {
        {kMostSide, kMostSide}, {kMostSide, 1}, {1, kMostSide}, {kMostSide + 1, 1}, {1, kMostSide + 1}};
    for (const auto& c : cases) {
        std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
        SCOPED_TRACE(size);
        bool past = c.width > kMostSide || c.height > kMostSide;
        Bytes row(size_t{c.width} * 4, 0x80);
        WriteFile(Scratch("I.info"),
                  testpng::SimplePng(c.width, c.height, 8, 6, std::vector<Bytes>(c.height, row)));
        std::string cause = "the image is " + size + "; icons are at most 256 x 256 pixels";
        for (const char* mode : {"standard", "custom"}) {
            ToolRun info = Run({"info", "--read-mode", mode, Scratch("I")});
            EXPECT_EQ(info.status, past ? 2 : 0) << mode << info.err;
            if (past) {
                EXPECT_EQ(info.err, TooLarge(cause)) << mode;
            }
        }
        ToolRun check = Run({"check", "--json", Scratch("I")});
        std::vector<Json> lines = JsonLines(check.out);
        ASSERT_EQ(lines.size(), 1u) << check.err;
        std::map<std::string, std::string> errors;
        for (const Json& finding : lines[0]["findings"]) {
            if (finding["severity"] == "error") errors[finding["code"]] = finding["message"];
        }
        if (!past) {
            EXPECT_EQ(errors, (std::map<std::string, std::string>{}));
            continue;
        }
        EXPECT_EQ(errors["size"], "the first datastream is " + size + "; icons are at most 256 x 256 pixels");
        for (const char* read : {"standard-read", "custom-read"}) {
            EXPECT_NE(errors[read].find("error 207 (object too large): " + cause), std::string::npos)
                << errors[read];
        }
    }
}

}  // namespace
