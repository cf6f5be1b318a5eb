// icontool create, set and move: what is stored comes back, what is not
// asked for stays byte for byte, and a failed change leaves the icon alone.
#include <filesystem>

#include "png_bytes.h"
#include "support/png_builder.h"
#include "tool_fixture.h"

namespace {

// Adds two helpers to the shared fixture, one that reads an icon's JSON report and one that lists
// the chunks an edit must keep. The tests run the tool on scratch icons, then compare report,
// chunks or raw bytes with what was there before.
class EditTest : public ToolFixture {
protected:
    // Runs the tool's own info command and parses its output. Unless that output is exactly one
    // report, the caller gets an empty Json, so its comparisons with expected values fail instead
    // of reading past the end of a list.
    Json Info(const std::string& icon) {
        ToolRun run = Run({"info", "--json", icon});
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<Json> lines = JsonLines(run.out);
        return lines.size() == 1 ? lines[0] : Json();
    }

    /// Bytes of every chunk of the first datastream but the image's own and
    /// the attribute chunk, in order.
    static std::vector<std::pair<std::string, Bytes>> OtherChunks(const Bytes& file) {
        // Type and data are kept but offsets are not: icOn may change length in an edit, and the
        // chunks behind it then shift without having changed.
        std::vector<std::pair<std::string, Bytes>> chunks;
        for (const FileChunk& chunk : FileChunks(file)) {
            if (chunk.stream != 0) continue;
            // A type on this list sends the goto past the emplace_back to the end of the outer
            // loop's body; a plain continue here would only go on to the next name.
            for (const char* own : {"IHDR", "PLTE", "tRNS", "IDAT", "IEND", "icOn"}) {
                if (chunk.type == own) goto next;
            }
            chunks.emplace_back(chunk.type, ChunkData(file, chunk));
        next:;
        }
        return chunks;
    }
};

// One icon to create. Fields of the report that expected doesn't name are not compared, so a case
// lists just what its options should bring about.
struct CreateCase {
    const char* name;
    const char* image;     // example PNG under png/
    const char* selected;  // or null
    std::vector<std::string> options;
    Json expected;  // fields of the report
};

TEST_F(EditTest, CreateThenInfoRoundTripsEveryOption) {
    // The cases cover given values as well as derived ones. Type may be a name in either case or a
    // number; without it, a default tool gives type 4, a drawer window type 2, and neither gives
    // 3. A stack of 100 comes back as 4096, the value also reported when no stack is given, while
    // 9000 and 70000 come back as they are.
    const CreateCase cases[] = {
        {"project",
         "TwoImage.png",
         "TwoImage-selected.png",
         {"--type", "project", "--default-tool", "Work:Ed", "--tooltype", "A=1", "--tooltype", "",
          "--tooltype", "(B)", "--tool-window", "CON:0/0/400/100/Out", "--stack", "9000", "--position",
          "5,-6", "--frameless"},
         {{"type", 4},
          {"typeName", "project"},
          {"defaultTool", "Work:Ed"},
          {"toolTypes", {"A=1", "", "(B)"}},
          {"toolWindow", "CON:0/0/400/100/Out"},
          {"stackSize", 9000},
          {"position", {{"x", 5}, {"y", -6}}},
          {"drawer", nullptr},
          {"frameless", true}}},
        {"drawer",
         "Drawer.png",
         nullptr,
         {"--type", "drawer", "--drawer", "-10,20,300,150", "--position", "0,0"},
         {{"type", 2},
          {"typeName", "drawer"},
          {"frameless", false},
          {"position", {{"x", 0}, {"y", 0}}},
          {"drawer",
           {{"left", -10},
            {"top", 20},
            {"width", 300},
            {"height", 150},
            {"currentX", 0},
            {"currentY", 0},
            {"flags", 0},
            {"viewModes", 0}}}}},
        {"trashcan by number",
         "Project.png",
         nullptr,
         {"--type", "5", "--drawer", "1,2,3,4"},
         {{"type", 5},
          {"typeName", "trashcan"},
          {"drawer",
           {{"left", 1},
            {"top", 2},
            {"width", 3},
            {"height", 4},
            {"currentX", 0},
            {"currentY", 0},
            {"flags", 0},
            {"viewModes", 0}}}}},
        {"disk", "Tool.png", nullptr, {"--type", "DISK"}, {{"type", 1}, {"typeName", "disk"}}},
        {"device",
         "Tool.png",
         nullptr,
         {"--type", "device", "--stack", "70000"},
         {{"type", 6}, {"typeName", "device"}, {"stackSize", 70000}, {"drawer", nullptr}}},
        {"kickstart", "Tool.png", nullptr, {"--type", "kickstart"}, {{"type", 7}, {"typeName", "kickstart"}}},
        {"plain tool",
         "Tool.png",
         nullptr,
         {},
         {{"type", 3},
          {"typeName", "tool"},
          {"defaultTool", nullptr},
          {"toolTypes", Json::array()},
          {"toolWindow", nullptr},
          {"stackSize", 4096},
          {"position", {{"x", nullptr}, {"y", nullptr}}},
          {"drawer", nullptr},
          {"frameless", false},
          {"keptChunks", {{{"name", "icOn"}, {"size", 16}, {"location", 13}}}}}},
        {"a default tool makes a project",
         "Tool.png",
         nullptr,
         {"--default-tool", "C:Run"},
         {{"type", 4}, {"defaultTool", "C:Run"}}},
        {"a window makes a drawer", "Tool.png", nullptr, {"--drawer", "0,0,100,100"}, {{"type", 2}}},
        {"small stack", "Tool.png", nullptr, {"--stack", "100"}, {{"stackSize", 4096}}},
    };
    for (const CreateCase& test : cases) {
        SCOPED_TRACE(test.name);
        std::string icon = Scratch("Made");
        // Every case creates the same path, so the icon of the case before has to go first;
        // otherwise create would run over an existing file. Removing a missing file is no error,
        // which covers the first case.
        std::filesystem::remove(icon + ".info");
        std::vector<std::string> args = {"create", icon, "--image",
                                         Example(std::string("png/") + test.image)};
        // The options follow the image arguments, and --selected is passed only when the case has
        // a second image. The image count expected further down depends on the same pointer.
        if (test.selected) {
            args.push_back("--selected");
            args.push_back(Example(std::string("png/") + test.selected));
        }
        args.insert(args.end(), test.options.begin(), test.options.end());
        ToolRun run = Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        Json report = Info(icon);
        // Walks the expected fields rather than the report, so a field added to the report later
        // doesn't break these cases.
        for (const auto& item : test.expected.items()) {
            EXPECT_EQ(report[item.key()], item.value()) << item.key();
        }
        // The images are the PNG files' pixels, as the module read them.
        std::string stem = std::string(test.image).substr(0, std::string(test.image).find('.'));
        // The part of the image name before the first dot picks the example icon to compare with:
        // TwoImage.png leads to TwoImage.info. The selected PNG is checked against image 2 of that
        // same icon.
        const ExampleIcon& source = ExampleNamed(stem + ".info");
        // Must stop the test on a mismatch, since the loop below takes its bound from the report
        // and would pass over a missing image in silence.
        ASSERT_EQ(report["images"].size(), test.selected ? 2u : 1u);
        // ExamplePixels counts images from 1 and the JSON array from 0, hence the index which - 1.
        for (size_t which = 1; which <= report["images"].size(); ++which) {
            EXPECT_EQ(report["images"][which - 1]["pixelsSha256"],
                      Sha256(ExamplePixels(source, static_cast<int>(which))));
        }
    }
    // Checked once after all cases: no run may leave a working file in the temporary directory.
    EXPECT_TRUE(std::filesystem::is_empty(TempDirectory()));
}

// Two ways for create to fail on its input. Both must exit with status 2, name the PNG at fault
// rather than the icon, and leave the temporary directory empty.
TEST_F(EditTest, CreateRefusesASelectedImageThatDoesNotMatch) {
    std::string icon = Scratch("Mixed");
    ToolRun run = Run(
        {"create", icon, "--image", Example("png/TwoImage.png"), "--selected", Example("png/Project.png")});
    EXPECT_EQ(run.status, 2);
    // rfind with position 0 is a prefix test: it yields 0 only if the error begins with this text.
    // The path expected is that of the selected image, the one that doesn't fit.
    EXPECT_EQ(run.err.rfind(Example("png/Project.png") + ": error 212 (object wrong type)", 0), 0u)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(icon + ".info"));

    // Here the normal image itself is missing, and the whole message is compared, including its
    // line end.
    ToolRun missing = Run({"create", icon, "--image", Scratch("none.png")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err,
              Scratch("none.png") + ": error 205 (object not found): no such file or directory\n");
    EXPECT_TRUE(std::filesystem::is_empty(TempDirectory()));
}

// One edit of an example icon. Expected holds the fields that change and also some that must
// survive, such as the position in the first case, where only the stack and a tool type are asked
// for.
struct SetCase {
    const char* name;
    const char* icon;
    std::vector<std::string> options;
    Json expected;
};

TEST_F(EditTest, SetChangesWhatIsAskedAndKeepsChunksAndImages) {
    // Some rules show only in the values. Setting a window box replaces four numbers and keeps
    // currentX, currentY, flags and viewModes, which create sets to 0. Removing "pubscreen" takes
    // out PUBSCREEN whatever its case, and new tool types go after those kept, in the order given.
    // An empty tool window reads back as null, and the position "none" as two nulls.
    const SetCase cases[] = {
        {"stack and a tool type",
         "Drawer.info",
         {"--stack", "20000", "--tooltype", "NEW=1"},
         {{"stackSize", 20000}, {"toolTypes", {"NEW=1"}}, {"position", {{"x", 200}, {"y", 8}}}}},
        {"window box",
         "Drawer.info",
         {"--drawer", "1,2,30,40"},
         {{"drawer",
           {{"left", 1},
            {"top", 2},
            {"width", 30},
            {"height", 40},
            {"currentX", 5},
            {"currentY", 7},
            {"flags", 2},
            {"viewModes", 2}}}}},
        {"tool types",
         "Project.info",
         {"--remove-tooltype", "pubscreen", "--tooltype", "PUBSCREEN=Other", "--tooltype", "X"},
         {{"toolTypes", {"(DONOTWAIT)", "SIZE=12", "PUBSCREEN=Other", "X"}},
          {"defaultTool", "Work:Tools/Viewer"}}},
        {"clear tool types",
         "Project.info",
         {"--clear-tooltypes", "--tooltype", "ONLY"},
         {{"toolTypes", {"ONLY"}}}},
        {"default tool",
         "Project.info",
         {"--default-tool", "Work:Other", "--position", "none"},
         {{"defaultTool", "Work:Other"}, {"position", {{"x", nullptr}, {"y", nullptr}}}}},
        {"frame back",
         "TwoImage.info",
         {"--no-frameless", "--tool-window", "CON:"},
         {{"frameless", false}, {"toolWindow", "CON:"}, {"toolTypes", {"ICONIFIED"}}}},
        {"window removed",
         "Tool.info",
         {"--tool-window", "", "--frameless", "--type", "tool"},
         {{"toolWindow", nullptr}, {"frameless", true}, {"stackSize", 16384}}},
    };
    for (const SetCase& test : cases) {
        SCOPED_TRACE(test.name);
        std::string icon = CopyExample(test.icon);
        // Bytes and report have to be taken before the run, because set rewrites this very file.
        Bytes before = ReadFile(icon);
        Json old = Info(icon);
        std::vector<std::string> args = {"set", icon};
        args.insert(args.end(), test.options.begin(), test.options.end());
        ToolRun run = Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        Bytes after = ReadFile(icon);
        Json report = Info(icon);
        for (const auto& item : test.expected.items())
            EXPECT_EQ(report[item.key()], item.value()) << item.key();
        EXPECT_EQ(report["images"], old["images"]);
        EXPECT_EQ(report["planar"], old["planar"]);
        // Compares type, data and order of the chunks that set has no business with, so a dropped,
        // reordered or altered one shows here.
        EXPECT_EQ(OtherChunks(after), OtherChunks(before));
        // The sizes must agree before the loop indexes both lists. Only names are compared after
        // that, since an edit may change the size of icOn and the place of what follows.
        ASSERT_EQ(report["keptChunks"].size(), old["keptChunks"].size());
        for (size_t i = 0; i < old["keptChunks"].size(); ++i) {
            EXPECT_EQ(report["keptChunks"][i]["name"], old["keptChunks"][i]["name"]);
        }
    }
}

// Splits the file into the bytes before icOn, icOn itself and the bytes after it. The outer parts
// must be identical, and icOn must be identical once the position is taken out of both copies.
TEST_F(EditTest, MoveChangesOnlyThePositionBytes) {
    struct Case {
        const char* icon;
        const char* position;
        Json expected;
    };
    const Case cases[] = {
        {"Tool.info", "7,-8", {{"x", 7}, {"y", -8}}},
        {"Drawer.info", "0,1000", {{"x", 0}, {"y", 1000}}},
        {"Project.info", "none", {{"x", nullptr}, {"y", nullptr}}},
        {"TwoImage.info", "3,4", {{"x", 3}, {"y", 4}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.icon);
        std::string icon = CopyExample(test.icon);
        Bytes before = ReadFile(icon);
        ToolRun run = Run({"move", icon, test.position});
        ASSERT_EQ(run.status, 0) << run.err;
        Bytes after = ReadFile(icon);
        EXPECT_EQ(Info(icon)["position"], test.expected);

        // Both lists are kept in variables because the chunk pointers found in them are used until
        // the end of the case.
        std::vector<FileChunk> oldChunks = FileChunks(before);
        std::vector<FileChunk> newChunks = FileChunks(after);
        const FileChunk* oldAttributes = FindChunk(oldChunks, "icOn");
        const FileChunk* newAttributes = FindChunk(newChunks, "icOn");
        ASSERT_NE(oldAttributes, nullptr);
        ASSERT_NE(newAttributes, nullptr);
        // This has to hold before the next comparison: it shows that as many bytes precede icOn as
        // before, so reading that many from the new file stays within it.
        ASSERT_EQ(oldAttributes->offset, newAttributes->offset);
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + static_cast<long>(oldAttributes->offset),
                               after.begin()));
        // Each tail starts at the end of its own icOn chunk, so the comparison still lines up if
        // storing or clearing a position changes the chunk's length.
        EXPECT_EQ(Bytes(before.begin() + static_cast<long>(oldAttributes->End()), before.end()),
                  Bytes(after.begin() + static_cast<long>(newAttributes->End()), after.end()));
        EXPECT_EQ(WithoutPosition(ChunkData(after, *newAttributes)),
                  WithoutPosition(ChunkData(before, *oldAttributes)));
    }
}

// move needs only the position: an icon whose image data no decoder takes,
// every CRC sound, is moved as a sound one is, its other bytes kept.
TEST_F(EditTest, MoveRewritesAnIconWhoseImagesCannotBeDecoded) {
    for (const char* example : {"Tool.info", "TwoImage.info"}) {
        SCOPED_TRACE(example);
        std::string sound = CopyExample(example);
        Bytes file = ReadFile(sound);
        std::vector<FileChunk> chunks = FileChunks(file);
        const FileChunk* data = FindChunk(chunks, "IDAT");
        ASSERT_NE(data, nullptr);
        // The filler is exactly as long as the data it replaces, so the length field and the
        // offsets in chunks stay valid for the damaged file.
        Bytes scrambled(data->length, 0x5A);
        std::copy(scrambled.begin(), scrambled.end(), file.begin() + static_cast<long>(data->DataOffset()));
        // A PNG CRC covers the chunk type and its data. With it recomputed, the chunk passes as
        // intact and only decoding can fail.
        uint32_t crc = testpng::ChunkCrc("IDAT", scrambled);
        // PNG stores the CRC with its high byte first: n = 0 shifts by 24, n = 3 by 0.
        for (int n = 0; n < 4; ++n)
            file[data->DataOffset() + data->length + n] = uint8_t(crc >> (24 - 8 * n));
        std::string damaged = Scratch("Damaged.info");
        WriteFile(damaged, file);
        // Proves the premise: info needs the images and fails. Without this, a file that still
        // decoded would make the test say nothing.
        ASSERT_EQ(Run({"info", damaged}).status, 2);

        // Both files get the same move, so the result for the sound one can serve as the model for
        // the damaged one.
        for (const std::string& icon : {sound, damaged}) {
            ToolRun run = Run({"move", icon, "12,-34"});
            ASSERT_EQ(run.status, 0) << run.err;
        }
        // The sound icon moved, with the damaged image data and its CRC.
        Bytes expected = ReadFile(sound);
        // The chunks are looked up again because the move may have changed the length of icOn and
        // so shifted the image data. For the damaged file's own bytes the earlier pointer still
        // holds, as file was not changed by the move.
        std::vector<FileChunk> movedChunks = FileChunks(expected);
        const FileChunk* moved = FindChunk(movedChunks, "IDAT");
        ASSERT_NE(moved, nullptr);
        std::copy(file.begin() + static_cast<long>(data->DataOffset()),
                  file.begin() + static_cast<long>(data->End()),
                  expected.begin() + static_cast<long>(moved->DataOffset()));
        EXPECT_EQ(ReadFile(damaged), expected);
        EXPECT_EQ(Info(sound)["position"], Json({{"x", 12}, {"y", -34}}));
    }
}

TEST_F(EditTest, FailedChangeLeavesTheIconAsItWas) {
    // The tool may write no file as long as the icon, so every save fails
    // part way; the icon must come through untouched, with nothing left
    // beside it.
    struct Case {
        const char* name;
        std::vector<std::string> args;  // "@" stands for the icon
    };
    const Case cases[] = {
        {"set", {"set", "@", "--stack", "9000"}},
        {"move", {"move", "@", "1,2"}},
        {"create over it", {"create", "@", "--image", Example("png/Drawer.png")}},
    };
    // Room for the image copy that create makes and for the messages, not
    // for the icon.
    long limit = static_cast<long>(ReadFile(Example("png/Drawer.png")).size()) + 16;
    // The test rests on this: if the icon fitted within the limit, the saves would succeed and no
    // failure would be tested.
    ASSERT_LT(limit, static_cast<long>(ReadFile(Example("Drawer.info")).size()));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh directory for each case, so that the file count at the end sees nothing left by
        // the case before.
        std::filesystem::remove_all(Scratch("icons"));
        std::filesystem::create_directory(Scratch("icons"));
        std::string icon = Scratch("icons/Drawer.info");
        WriteFile(icon, ReadFile(Example("Drawer.info")));
        Bytes before = ReadFile(icon);
        std::vector<std::string> args = test.args;
        // Replaces an argument that is exactly "@"; the other arguments, such as the image path,
        // pass through unchanged.
        for (std::string& arg : args) {
            if (arg == "@") arg = icon;
        }
        ToolRun run = Run(args, RunLimits{.fileSizeLimit = limit});
        EXPECT_EQ(run.status, 2) << run.err;
        // The error must name the icon, for create as well. That shows the run got as far as
        // saving and didn't fail on reading the PNG.
        EXPECT_EQ(run.err.rfind(icon + ": error ", 0), 0u) << run.err;
        EXPECT_EQ(ReadFile(icon), before);
        // One entry means the icon alone: a partly written file left beside it would make it two.
        size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Scratch("icons")))
            ++files;
        EXPECT_EQ(files, 1u);
    }
}

TEST_F(EditTest, ChangesToABrokenIconFailWithoutWriting) {
    std::string icon = Scratch("Broken.info");
    // Four bytes can't hold the eight-byte PNG signature, so both commands must fail on reading,
    // with the same message, and leave these bytes in place.
    Bytes broken = {'n', 'o', 'p', 'e'};
    WriteFile(icon, broken);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"set", icon, "--stack", "9000"},
                                                 std::vector<std::string>{"move", icon, "1,2"}}) {
        ToolRun run = Run(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, icon + ": error 212 (object wrong type): not a PNG file\n");
        EXPECT_EQ(ReadFile(icon), broken);
    }
}

}  // namespace
