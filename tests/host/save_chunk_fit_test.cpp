// A save writes a kept chunk laid out by the image's form (bKGD, sBIT, hIST)
// only when it fits the image as written, whatever image the icon holds by
// then, and puts it where the PNG standard orders it; frames of an animation
// are never written; every other chunk goes where it was.
#include "host/save_fixture.h"

namespace {

// The bytes must stay alive until GivePrivate has copied them, because Kept stores only a pointer
// into data.
struct Given {
    const char* name;
    uint8_t location;
    Bytes data;
};

// In these cases location 0x01 puts an ordinary chunk before PLTE, 0x03 before IDAT and 0x08 after
// IDAT.
struct Case {
    const char* what;
    ImageSpec look;
    std::vector<Given> chunks;
    std::vector<std::string> written;  // chunk types of the saved datastream
};

ImageSpec Palette(uint32_t colours) {
    ImageSpec look;
    look.colours = colours;
    return look;
}

ImageSpec Direct() {
    ImageSpec look;
    look.direct = true;
    return look;
}

// Four 16-bit frequencies, high byte first: 1, 2, 3, 4. A hIST chunk needs one per palette entry,
// so these 8 bytes fit four colours but not two.
const Bytes kHistogram4 = {0, 1, 0, 2, 0, 3, 0, 4};

using SaveChunkFitTest = SaveFixture;

TEST_F(SaveChunkFitTest, WritesLayoutChunksOnlyWhereTheyFitTheWrittenImage) {
    // Each list in written includes icOn although no case supplies it, because the save adds the
    // attributes itself. Fit depends on length and value: a palette image takes three sBIT bytes
    // and a one-byte bKGD index, direct colour takes four and six. The background sample {1, 0} is
    // 256, one more than 8 bits can hold.
    const Case cases[] = {
        {"palette chunks that fit a palette of four",
         Palette(4),
         {{"sBIT", 0x01, {5, 6, 5}}, {"bKGD", 0x03, {3}}, {"hIST", 0x03, kHistogram4}},
         {"IHDR", "sBIT", "PLTE", "bKGD", "hIST", "IDAT", "icOn", "IEND"}},
        {"the palette now has two entries: index 3 and four frequencies no longer fit",
         Palette(2),
         {{"sBIT", 0x01, {5, 6, 5}}, {"bKGD", 0x03, {3}}, {"hIST", 0x03, kHistogram4}},
         {"IHDR", "sBIT", "PLTE", "IDAT", "icOn", "IEND"}},
        {"chunks of direct colour beside a palette",
         Palette(4),
         {{"sBIT", 0x01, {5, 6, 5, 8}}, {"bKGD", 0x03, {0, 1, 0, 2, 0, 3}}},
         {"IHDR", "PLTE", "IDAT", "icOn", "IEND"}},
        {"palette chunks beside direct colour, as earlier saves wrote them",
         Direct(),
         {{"sBIT", 0x01, {5, 6, 5}},
          {"bKGD", 0x03, {1}},
          {"hIST", 0x03, kHistogram4},
          {"tEXt", 0x03, {'a', 0, 'b'}}},
         {"IHDR", "tEXt", "IDAT", "icOn", "IEND"}},
        {"direct colour chunks that fit",
         Direct(),
         {{"sBIT", 0x01, {5, 6, 5, 8}}, {"bKGD", 0x01, {0, 1, 0, 2, 0, 3}}},
         {"IHDR", "sBIT", "bKGD", "IDAT", "icOn", "IEND"}},
        {"a background sample beyond 8 bits, significant bits beyond 8 or none",
         Direct(),
         {{"bKGD", 0x01, {1, 0, 0, 2, 0, 3}}, {"sBIT", 0x01, {5, 9, 5, 8}}, {"sBIT", 0x01, {5, 0, 5, 8}}},
         {"IHDR", "IDAT", "icOn", "IEND"}},
        {"frames of an animation",
         Direct(),
         {{"acTL", 0x01, {0, 0, 0, 2, 0, 0, 0, 0}},
          {"fcTL", 0x01, Bytes(26, 0)},
          {"fdAT", 0x08, {0, 0, 0, 1, 9}},
          {"tEXt", 0x08, {'a', 0, 'b'}}},
         {"IHDR", "IDAT", "tEXt", "icOn", "IEND"}},
        {"misplaced chunks move to where the standard orders them; others stay",
         Palette(4),
         {{"tEXt", 0x01, {'a', 0, 'b'}},
          {"bKGD", 0x01, {3}},
          {"sBIT", 0x03, {5, 6, 5}},
          {"hIST", 0x0F, kHistogram4},
          {"bKGD", 0x00, {2}}},
         {"IHDR", "tEXt", "sBIT", "PLTE", "bKGD", "hIST", "IDAT", "icOn", "IEND"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiskObject* icon = NewTestIcon(c.look);
        std::vector<SavedChunk> chunks;
        // Kept points into the case's own bytes, which live as long as the cases array;
        // GivePrivate then copies them to the icon's free list.
        for (const Given& g : c.chunks) chunks.push_back(Kept(g.name, g.location, g.data));
        GivePrivate(icon, chunks);
        // All cases save under one name, so each save after the first also replaces the file of
        // the case before.
        std::string name = Scratch("Fit");
        ASSERT_TRUE(Save(name, icon));
        // The whole sequence of types is compared, so a dropped chunk, an extra one and a wrong
        // position all show.
        EXPECT_EQ(Types(testpng::ParseChunks(ReadFile(name + ".info"))), c.written);
    }
}

}  // namespace
