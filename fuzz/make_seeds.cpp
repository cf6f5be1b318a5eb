// Writes the fuzz targets' own seeds: make_seeds DIR fills DIR/icons with
// icon files, DIR/images with descriptions of images for the read-mode
// comparison, DIR/attributes with attribute chunk data and DIR/configuration
// with texts of the read-mode variable. The icons are saved by the module
// through the host (one and two images, palette-mapped and direct colour,
// every icon type's attributes), then varied chunk by chunk into layouts the
// module's writer does not make: attribute chunks elsewhere or twice, image
// data split, grey and RGB images with transparency, a bad CRC, a second
// datastream of another size or colour class, trailing bytes.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "iconhost/icon_host.h"
#include "platform/system.h"
#include "support/png_builder.h"
#include "tessel/icon_attributes.h"

namespace {

namespace fs = std::filesystem;
using testpng::Bytes;

using testpng::AppendBE32;
using testpng::Attributes;
using testpng::ReadBE32;

// Writes the bytes as a whole new file, in binary mode so that no byte is translated. A file that
// cannot be opened also ends up at the check below, since writing to a failed stream leaves it
// failed.
void Save(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// A file that cannot be opened gives an empty result rather than an error, unlike Save, which ends
// the program.
Bytes Load(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Datastreams as lists of chunks (PNG standard, 5.3).

struct RawChunk {
    // A chunk without its length and CRC: Join works both out from the type and data, so these can
    // be edited freely.
    std::string type;
    Bytes data;
    // Makes Join store the complement of the right CRC.
    bool badCrc = false;
};
using Chunks = std::vector<RawChunk>;

/// The chunks of the datastream at `start`, up to its IEND; *end is just past it.
Chunks Parse(const Bytes& file, size_t start = 0, size_t* end = nullptr) {
    // Only type and data are taken over and badCrc stays false, so joining the result again gives
    // every chunk a matching CRC, whatever the file held.
    Chunks chunks;
    for (const testpng::ParsedChunk& chunk : testpng::ParseChunks(file, start, end)) {
        chunks.push_back({chunk.type, chunk.data});
    }
    return chunks;
}

// The inverse of Parse: the signature, then the chunks in list order. Nothing is added or sorted,
// so the list must bring its own IHDR and IEND, and an odd order is written as it stands.
Bytes Join(const Chunks& chunks) {
    Bytes out = testpng::Signature();
    for (const RawChunk& chunk : chunks) {
        // For badCrc the complement is written, which differs from the right value in every bit
        // and so can never match by chance.
        uint32_t crc = testpng::ChunkCrc(chunk.type, chunk.data);
        Bytes bytes = testpng::RawChunk(chunk.type, chunk.data, static_cast<uint32_t>(chunk.data.size()),
                                        chunk.badCrc ? ~crc : crc);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// Takes the first part by value, so the caller's bytes stay as they were and can go into further
// files.
Bytes Concat(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Gives the index of the first chunk of the type, or chunks.size() if there is none. Moved and
// MakeIcons index with the result unchecked, so there the chunk must exist; MakeAttributes tests
// for it.
size_t Find(const Chunks& chunks, const std::string& type) {
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].type == type) return i;
    }
    return chunks.size();
}

/// Moves the chunk of the given type to position `to` (counted before the move).
Chunks Moved(Chunks chunks, const std::string& type, size_t to) {
    // The chunk must be in the list; otherwise the next line would read past its end.
    size_t from = Find(chunks, type);
    RawChunk chunk = chunks[from];
    chunks.erase(chunks.begin() + static_cast<long>(from));
    // Erasing moved the later chunks down by one. Moving from 2 to 5, the old position 5 is now 4;
    // moving from 3 to 1, nothing before the target has shifted.
    if (to > from) --to;
    chunks.insert(chunks.begin() + static_cast<long>(to), chunk);
    return chunks;
}

/// The image data joined again and cut into `parts` IDAT chunks.
Chunks SplitImageData(const Chunks& chunks, size_t parts) {
    Chunks out;
    Bytes joined;
    // The size of the list stands for "no IDAT met yet"; a real position in `out` is smaller, as
    // at least the IDAT itself has not been copied there.
    size_t at = chunks.size();
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].type != "IDAT") {
            out.push_back(chunks[i]);
            continue;
        }
        // Remembers where the first IDAT stood among the chunks that are kept, so that the new
        // ones go back to the same place and stay consecutive, as the PNG standard requires.
        if (at == chunks.size()) at = out.size();
        joined.insert(joined.end(), chunks[i].data.begin(), chunks[i].data.end());
    }
    // Rounded up so that nothing is left over: 100 bytes in 3 parts give pieces of 34, 34 and 32.
    // Very short data can give fewer parts: 4 bytes in 3 parts make two pieces of 2. `parts` must
    // not be 0.
    size_t piece = (joined.size() + parts - 1) / parts;
    Chunks data;
    // A decoder reads the IDAT chunks as one continuous stream, so the cuts may fall anywhere.
    // Without image data the piece size is 0, but the loop is then not entered.
    for (size_t from = 0; from < joined.size(); from += piece) {
        size_t to = std::min(joined.size(), from + piece);
        data.push_back({"IDAT", Bytes(joined.begin() + static_cast<long>(from),
                                      joined.begin() + static_cast<long>(to))});
    }
    out.insert(out.begin() + static_cast<long>(at), data.begin(), data.end());
    return out;
}

/// A datastream of 8-bit samples, unfiltered rows, with `extra` chunks
/// before the image data.
Bytes SimpleDatastream(uint32_t width, uint32_t height, uint8_t colourType, const Bytes& samples,
                       const Chunks& extra, const Chunks& after = {}) {
    // Bytes per pixel: 3 for RGB, 4 for RGB with alpha, and 1 otherwise, which fits grey (0) and
    // palette indices (3). `samples` must hold width * height * channels bytes.
    size_t channels = colourType == 2 ? 3 : colourType == 6 ? 4 : 1;
    Bytes raw;
    for (uint32_t y = 0; y < height; ++y) {
        // Each row starts with its filter type, 0 for none. A 7x5 grey image thus becomes 5 * (1 +
        // 7) = 40 bytes before compression.
        raw.push_back(0);
        const uint8_t* row = samples.data() + y * width * channels;
        raw.insert(raw.end(), row, row + width * channels);
    }
    Bytes packed = testpng::Deflate(raw, 9);
    Bytes header = testpng::HeaderData(width, height, 8, colourType);
    // IHDR has to come first and IEND last; `extra` and `after` go in unchecked on either side of
    // the image data, which lets callers place a chunk where the standard forbids it.
    Chunks chunks = {{"IHDR", header}};
    chunks.insert(chunks.end(), extra.begin(), extra.end());
    chunks.push_back({"IDAT", packed});
    chunks.insert(chunks.end(), after.begin(), after.end());
    chunks.push_back({"IEND", {}});
    return Join(chunks);
}

// Pseudo-random bytes from a linear congruential generator. The same seed gives the same bytes, so
// a new run writes the same samples again.
Bytes Samples(size_t count, uint32_t seed) {
    Bytes out(count);
    for (size_t i = 0; i < count; ++i) {
        // The unsigned arithmetic wraps at 32 bits by definition. The byte is taken from bits 16
        // to 23 because the low bits of such a generator repeat after a short period. Seed 1 gives
        // 1103527590 and so the byte 198.
        seed = seed * 1103515245u + 12345u;
        out[i] = static_cast<uint8_t>(seed >> 16);
    }
    return out;
}

/// Grey samples of only a few levels, so that one can be made transparent.
Bytes Levels(size_t count, std::initializer_list<uint8_t> levels) {
    // The i / 3 term shifts the pattern after every third sample, so that rows are not plain
    // stripes: levels 10, 200, 90 come out as 10, 200, 90, 200, 90, 10, 90. The list must not be
    // empty.
    Bytes out(count);
    for (size_t i = 0; i < count; ++i) out[i] = *(levels.begin() + (i * 7 + i / 3) % levels.size());
    return out;
}

/// A tool type cut short: its identifier and text, without the zero byte.
Bytes ToolTypeWithoutItsEnd(const std::string& text) {
    // MakeAttributes puts this last in its chunk data, so that the text runs right up to the end
    // of the data with nothing after it to end it.
    Bytes out;
    AppendBE32(out, ICONATTR_ToolType);
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// Icons made by the module.

struct ImageRecipe {
    // One image for Maker to store. Nothing checks the sizes: `pixels` needs width * height bytes
    // with a palette and four times that without one.
    uint32_t width, height;
    Bytes pixels;   // one byte per pixel, or alpha, red, green, blue
    Bytes palette;  // red, green, blue triplets; empty for direct colour
    // A palette index, or -1 for none. It is not used for direct colour, where the alpha bytes
    // carry the transparency.
    int32_t transparent = -1;
};

// What Maker puts into an icon. The format, width and height are taken from `first` alone, so
// `second` must have the same size and the same kind of pixels. `second` and `drawer` are borrowed
// and must live until Make returns.
struct IconRecipe {
    uint8_t type;
    ImageRecipe first;
    const ImageRecipe* second = nullptr;
    int32_t x = NO_ICON_POSITION, y = NO_ICON_POSITION;
    int32_t stack = 4096;
    const char* defaultTool = nullptr;
    const char* toolWindow = nullptr;
    std::vector<std::string> toolTypes{};
    const DrawerData* drawer = nullptr;
    bool frameless = false;
};

// Holds the loaded module and turns recipes into files saved by it. One instance serves any number
// of icons, as Make keeps nothing between calls.
class Maker {
public:
    Maker() {
        if (!host_.Load("tessel", TESSEL_FUZZ_MODULE_DIR)) {
            std::fprintf(stderr, "make_seeds: %s\n", host_.Error().c_str());
            std::exit(1);
        }
    }

    // Builds an icon record in memory, lets the module save it at `path`, and returns the bytes of
    // that file for MakeIcons to take apart.
    Bytes Make(const fs::path& path, const IconRecipe& recipe) {
        IconLibrary& icons = host_.Icons();
        DiskObject* icon = icons.NewIcon();
        // The blocks attached to the icon below are drawn from its own free list and are not freed
        // one by one; FreeIcon is the single release at the end.
        FreeList* list = icons.FreeListOf(icon);
        bool direct = recipe.first.palette.empty();
        // Size and format are set once for both images, since SetImage passes bare pixel pointers.
        // TAG_DONE must close the argument list, or the call would read on past the last argument.
        icons.IconControl(icon, ICONCTRLA_SetImageDataFormat,
                          direct ? IDFMT_DIRECTMAPPED : IDFMT_PALETTEMAPPED, ICONCTRLA_SetWidth,
                          recipe.first.width, ICONCTRLA_SetHeight, recipe.first.height,
                          ICONCTRLA_SetFrameless, recipe.frameless ? 1 : 0, TAG_DONE);
        SetImage(icon, list, recipe.first, 1);
        if (recipe.second != nullptr) SetImage(icon, list, *recipe.second, 2);
        icon->do_Type = recipe.type;
        icon->do_CurrentX = recipe.x;
        icon->do_CurrentY = recipe.y;
        icon->do_StackSize = recipe.stack;
        icon->do_DefaultTool = Copy(list, recipe.defaultTool);
        icon->do_ToolWindow = Copy(list, recipe.toolWindow);
        // An array of string pointers ended by a null pointer: one slot more than there are
        // strings, left null by MEMF_CLEAR. Three tool types take four slots.
        if (!recipe.toolTypes.empty()) {
            auto** types = static_cast<char**>(
                icons.FreeAlloc(list, (recipe.toolTypes.size() + 1) * sizeof(char*), MEMF_CLEAR));
            // An empty string is copied to a block of one zero byte, not to a null pointer, so it
            // counts as a tool type and does not end the array early.
            for (size_t i = 0; i < recipe.toolTypes.size(); ++i)
                types[i] = Copy(list, recipe.toolTypes[i].c_str());
            icon->do_ToolTypes = types;
        }
        // The record is copied into the icon's own list, so the icon never points at the caller's
        // structure. Without one, a disk, drawer or trashcan is saved with no drawer record set
        // here.
        if (recipe.drawer != nullptr) {
            auto* drawer = static_cast<DrawerData*>(icons.FreeAlloc(list, sizeof(DrawerData), MEMF_CLEAR));
            *drawer = *recipe.drawer;
            icon->do_DrawerData = drawer;
        }
        int32_t error = 0;
        // `false` asks for a full save rather than storing just the position.
        if (!host_.SaveIcon(path.c_str(), icon, false, &error)) {
            std::fprintf(stderr, "make_seeds: cannot save %s: error %d\n", path.c_str(), error);
            std::exit(1);
        }
        icons.FreeIcon(icon);
        return Load(path);
    }

private:
    // Null stays null, which leaves the field without a text. The extra byte, cleared by
    // MEMF_CLEAR, is the terminator, as only the characters themselves are copied.
    char* Copy(FreeList* list, const char* text) {
        if (text == nullptr) return nullptr;
        size_t length = std::strlen(text);
        auto* copy =
            static_cast<char*>(host_.Icons().FreeAlloc(list, static_cast<uint32_t>(length + 1), MEMF_CLEAR));
        std::memcpy(copy, text, length);
        return copy;
    }

    // Memory need not be cleared here because all of it is overwritten at once.
    uint8_t* Block(FreeList* list, const Bytes& bytes) {
        auto* block = static_cast<uint8_t*>(
            host_.Icons().FreeAlloc(list, static_cast<uint32_t>(bytes.size()), MEMF_ANY));
        std::memcpy(block, bytes.data(), bytes.size());
        return block;
    }

    // Make must have set format, width and height first: no size is passed along with the pixels.
    void SetImage(DiskObject* icon, FreeList* list, const ImageRecipe& image, int which) {
        IconLibrary& icons = host_.Icons();
        icons.IconControl(icon, which == 1 ? ICONCTRLA_SetImageData1 : ICONCTRLA_SetImageData2,
                          Block(list, image.pixels), TAG_DONE);
        if (image.palette.empty()) return;
        // The palette size is counted in entries, not bytes: 15 bytes are 5 colours.
        icons.IconControl(icon, which == 1 ? ICONCTRLA_SetPalette1 : ICONCTRLA_SetPalette2,
                          Block(list, image.palette),
                          which == 1 ? ICONCTRLA_SetPaletteSize1 : ICONCTRLA_SetPaletteSize2,
                          static_cast<uint32_t>(image.palette.size() / 3),
                          which == 1 ? ICONCTRLA_SetTransparentColor1 : ICONCTRLA_SetTransparentColor2,
                          image.transparent, TAG_DONE);
    }

    // Declared before host_, which keeps a pointer to its exec: members are destroyed in reverse
    // order, so the system outlives the host.
    StandardSystem system_;
    IconHost host_{&system_.exec};
};

ImageRecipe Direct(uint32_t width, uint32_t height, uint32_t seed) {
    Bytes pixels = Samples(size_t{width} * height * 4, seed);
    // Steps over the alpha bytes. The pattern repeats after 12 bytes, or three pixels: alpha 0 at
    // p = 0, 255 at p = 4, and the generated value at p = 8.
    for (size_t p = 0; p < pixels.size(); p += 4) {
        // Opaque, clear and half-clear pixels all occur.
        pixels[p] = p % 12 == 0 ? 0 : p % 12 == 4 ? 255 : pixels[p];
    }
    return {width, height, pixels, {}, -1};
}

ImageRecipe Mapped(uint32_t width, uint32_t height, uint32_t colours, int32_t transparent, uint32_t seed) {
    Bytes pixels = Samples(size_t{width} * height, seed);
    // Reduces the samples to valid palette indices: with 5 colours, 198 becomes 3. `colours` must
    // be from 1 to 256, as an index is one byte.
    for (uint8_t& p : pixels) p = static_cast<uint8_t>(p % colours);
    return {width, height, pixels, Samples(colours * 3, seed + 1), transparent};
}

void MakeIcons(const fs::path& dir) {
    Maker maker;
    // The size differs from the 8x8 of the other direct-colour images on purpose: the file with a
    // second image of another size is put together from the two.
    const ImageRecipe toolImage = Direct(12, 10, 1);
    const ImageRecipe directA = Direct(8, 8, 2), directB = Direct(8, 8, 3);
    const ImageRecipe mappedA = Mapped(8, 8, 5, 2, 4), mappedB = Mapped(8, 8, 5, 2, 5);
    const ImageRecipe drawerImage = Mapped(6, 6, 3, -1, 6);
    DrawerData drawer{};
    drawer.dd_NewWindow.LeftEdge = 10;
    drawer.dd_NewWindow.TopEdge = 20;
    drawer.dd_NewWindow.Width = 300;
    drawer.dd_NewWindow.Height = 150;
    drawer.dd_CurrentX = -4;
    drawer.dd_CurrentY = 8;
    drawer.dd_Flags = DDFLAGS_SHOWALL;
    drawer.dd_ViewModes = DDVM_BYDATE;

    IconRecipe tool{WBTOOL, toolImage};
    tool.x = 5;
    tool.y = 7;
    tool.stack = 8192;
    tool.toolWindow = "CON:0/0/200/100/Tool";
    Bytes toolFile = maker.Make(dir / "tool-direct.info", tool);

    IconRecipe twoDirect{WBTOOL, directA, &directB};
    twoDirect.frameless = true;
    twoDirect.toolTypes = {"SIZE=12", "", "DONOTWAIT"};
    // Only x is given, so y stays at NO_ICON_POSITION.
    twoDirect.x = -20;
    Bytes twoDirectFile = maker.Make(dir / "two-direct.info", twoDirect);

    // Its images have transparent colour 2, and a variant below replaces the contents of the tRNS
    // chunk, which must therefore be in the saved file.
    IconRecipe project{WBPROJECT, mappedA, &mappedB};
    project.defaultTool = "SYS:Utilities/MultiView";
    project.toolTypes = {"PUBSCREEN=Workbench"};
    Bytes projectFile = maker.Make(dir / "project-palette.info", project);

    IconRecipe drawerIcon{WBDRAWER, drawerImage};
    drawerIcon.drawer = &drawer;
    Bytes drawerFile = maker.Make(dir / "drawer-palette.info", drawerIcon);

    // At 0, 0, which is a position of its own and not the same as NO_ICON_POSITION. No drawer
    // record is given although the type is a disk.
    IconRecipe disk{WBDISK, directA, &directB};
    disk.x = 0;
    disk.y = 0;
    maker.Make(dir / "disk-direct.info", disk);

    IconRecipe garbage{WBGARBAGE, drawerImage};
    maker.Make(dir / "trashcan-palette.info", garbage);

    // Layouts the writer does not make.
    size_t projectEnd = 0;
    // Parsing stops at the first IEND, so projectEnd is where the second image's datastream
    // begins; that part is kept as raw bytes and appended unchanged.
    Chunks projectFirst = Parse(projectFile, 0, &projectEnd);
    Bytes projectSecond(projectFile.begin() + static_cast<long>(projectEnd), projectFile.end());

    Chunks twoAttributes = projectFirst;
    // Its type differs from that of the project's own chunk, so the result of a load shows which
    // of the two was used.
    Bytes early = Attributes().Number(ICONATTR_CurrentX, 3).Number(ICONATTR_Type, WBTOOL).bytes();
    // Position 1 is directly behind IHDR, so this chunk comes before the one the module wrote.
    twoAttributes.insert(twoAttributes.begin() + 1, {"icOn", early});
    Save(dir / "two-attribute-chunks.info", Concat(Join(twoAttributes), projectSecond));

    Chunks drawerChunks = Parse(drawerFile);
    Save(dir / "attributes-after-header.info", Join(Moved(drawerChunks, "icOn", 1)));
    Chunks badCrc = drawerChunks;
    // Only the attribute chunk is damaged; the image chunks around it still have matching CRCs.
    badCrc[Find(badCrc, "icOn")].badCrc = true;
    Save(dir / "attributes-bad-crc.info", Join(badCrc));

    Save(dir / "data-in-three-chunks.info", Join(SplitImageData(Parse(toolFile), 3)));
    Chunks badData = Parse(toolFile);
    badData[Find(badData, "IDAT")].badCrc = true;
    Save(dir / "data-bad-crc.info", Join(badData));

    size_t directEnd = 0;
    Chunks directFirst = Parse(twoDirectFile, 0, &directEnd);
    Bytes trailing = Join(directFirst);
    // 13 bytes that do not start with a PNG signature, placed after the first image alone; the
    // icon's second image is dropped.
    trailing.insert(trailing.end(), {'t', 'r', 'a', 'i', 'l', 0, 0, 0, 0, 1, 2, 3, 4});
    Save(dir / "trailing-bytes.info", trailing);
    Save(dir / "second-of-another-size.info", Concat(toolFile, Join(directFirst)));
    // Both images are 8x8, so only the colour class differs: palette-mapped first, direct colour
    // second.
    Save(dir / "second-of-another-class.info", Concat(Join(projectFirst), Join(directFirst)));

    Chunks partial = projectFirst;
    // One alpha for each of the five colours: entries 0 and 3 opaque, 2 clear, and 1 and 4 partly
    // transparent, which a single transparent index cannot express.
    partial[Find(partial, "tRNS")].data = {255, 128, 0, 255, 64};
    Save(dir / "palette-partial-alpha.info", Concat(Join(partial), projectSecond));

    // Grey and RGB images, which the writer never makes.
    const RawChunk attributes = projectFirst[Find(projectFirst, "icOn")];
    // The levels 200 and 90 occur in both images. The tRNS data {0, 200} is one 16-bit big-endian
    // sample, so it makes every pixel of level 200 clear; the second image does the same with 90.
    Bytes greyA = Levels(7 * 5, {10, 200, 90}), greyB = Levels(7 * 5, {200, 90, 40});
    Save(dir / "grey-two-images.info",
         Concat(SimpleDatastream(7, 5, 0, greyA, {{"tRNS", {0, 200}}, attributes}),
                SimpleDatastream(7, 5, 0, greyB, {{"tRNS", {0, 90}}})));
    // The PNG standard wants tRNS before the image data; here it follows it.
    Save(dir / "grey-transparency-after-data.info",
         SimpleDatastream(7, 5, 0, greyA, {attributes}, {{"tRNS", {0, 200}}}));
    Bytes rgbA = Samples(5 * 5 * 3, 7), rgbB = Samples(5 * 5 * 3, 8);
    // The colour of the second pixel, bytes 3 to 5, each widened to 16 bits with a high byte of 0.
    // At least that pixel is then transparent. The second image gets no tRNS.
    Bytes key = {0, rgbA[3], 0, rgbA[4], 0, rgbA[5]};
    Save(dir / "rgb-two-images.info", Concat(SimpleDatastream(5, 5, 2, rgbA, {attributes, {"tRNS", key}}),
                                             SimpleDatastream(5, 5, 2, rgbB, {})));
    // The standard allows one tRNS chunk. The first names a colour that occurs in the image; the
    // file also has no attribute chunk.
    Save(dir / "rgb-two-transparency-chunks.info",
         SimpleDatastream(5, 5, 2, rgbA, {{"tRNS", key}, {"tRNS", {0, 1, 0, 2, 0, 3}}}));
}

// Reads icons that MakeIcons saved, so it must run after it.
void MakeAttributes(const fs::path& icons, const fs::path& dir) {
    int n = 0;
    for (const char* name : {"tool-direct.info", "two-direct.info", "project-palette.info",
                             "drawer-palette.info", "disk-direct.info"}) {
        Chunks chunks = Parse(Load(icons / name));
        size_t at = Find(chunks, "icOn");
        // The counter goes up only when a chunk is found, so the file numbers have no gaps.
        if (at < chunks.size()) Save(dir / ("saved-" + std::to_string(++n)), chunks[at].data);
    }
    // Data at the edges of what a reader must handle: 0xFFFFFFF6 is -10 as a signed value,
    // 0x80000000 the lowest 32-bit number, 0x102 a type too large for one byte, and a stack of 100
    // lies below the minimum of 4096. Others repeat an attribute, give blank texts, or set drawer
    // values without a type.
    const Bytes crafted[] = {
        Attributes()
            .Number(ICONATTR_CurrentX, 0xFFFFFFF6)
            .Number(ICONATTR_CurrentY, 0x80000000)
            .Number(ICONATTR_Type, 0x102)
            .Number(ICONATTR_StackSize, 100)
            .Number(ICONATTR_Frameless, 7)
            .bytes(),
        Attributes().Number(ICONATTR_DrawerShow, 5).Number(ICONATTR_DrawerLeft, 10).bytes(),
        Attributes()
            .Number(ICONATTR_DrawerShow, 0)
            .Number(ICONATTR_DrawerSort, 3)
            .Number(ICONATTR_DrawerTop, 0x12345678)
            .Number(ICONATTR_DrawerWidth, 0xFFFF)
            .Number(ICONATTR_DrawerHeight, 1)
            .Number(ICONATTR_DrawerCurrentX, 9)
            .Number(ICONATTR_DrawerCurrentY, 0xFFFFFFFF)
            .Number(ICONATTR_DrawerFlags, 3)
            .Number(ICONATTR_DrawerViewModes, 0x10003)
            .bytes(),
        Attributes()
            .Number(ICONATTR_Type, WBPROJECT)
            .String(ICONATTR_DefaultTool, "   ")
            .String(ICONATTR_ToolWindow, "CON:    ")
            .String(ICONATTR_ToolType, "A")
            .String(ICONATTR_ToolType, "")
            .bytes(),
        Attributes().Number(ICONATTR_Type, 8).Number(0x80001099, 1).Raw(ToolTypeWithoutItsEnd("cut")).bytes(),
        Attributes()
            .Number(ICONATTR_StackSize, 1)
            .Number(ICONATTR_StackSize, 2)
            .String(ICONATTR_DefaultTool, "Tool")
            .bytes(),
    };
    int c = 0;
    for (const Bytes& bytes : crafted) Save(dir / ("crafted-" + std::to_string(++c)), bytes);
}

/// Descriptions of images for the read-mode comparison: width - 1, height - 1,
/// flags (colour type, tRNS, PLTE, split data, stored, twice), palette
/// entries - 1, palette tRNS entries - 1, then the bytes the image is made of.
void MakeImageDescriptions(const fs::path& dir) {
    struct Description {
        // Sizes and counts are stored less one, so that 1 to 256 fit in a byte: {9, 9, 0x06, 3, 1}
        // is 10x10 with 4 palette entries and 2 transparency entries.
        uint8_t width, height, flags, entries, transparent;
    };
    const Description descriptions[] = {
        {0, 0, 0x00, 0, 0},  {16, 4, 0x04, 0, 0},  {6, 6, 0x05, 0, 0},     {31, 2, 0x0D, 0, 0},
        {9, 9, 0x06, 3, 1},  {9, 9, 0x06, 15, 15}, {255, 1, 0x02, 255, 0}, {4, 4, 0x03, 0, 0},
        {12, 7, 0x53, 0, 0}, {7, 12, 0x62, 7, 3},  {3, 3, 0x30, 0, 0},     {40, 20, 0x41, 0, 0},
    };
    int n = 0;
    for (const Description& d : descriptions) {
        Bytes bytes = {d.width, d.height, d.flags, d.entries, d.transparent};
        // Palette, transparency and rows; every row's filter type comes from these too.
        Bytes rest = Samples(size_t{d.width + 1u} * (d.height + 1u) + 64, 100 + n);
        // The seed uses n before it is increased, so image-1 is made from seed 100 and each file
        // gets different bytes. A 1x1 image has 1 + 64 of them after its 5 leading bytes.
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        Save(dir / ("image-" + std::to_string(++n)), bytes);
    }
}

void MakeConfiguration(const fs::path& dir) {
    // Varies case, separators, quoting, spaces and line ends, and leaves out the name or the
    // value. The padded text is 112 + 15 = 127 characters long. The one with a zero byte inside
    // needs its length of 20 given, since a plain literal would end at that byte.
    const std::string texts[] = {
        "READMODE=CUSTOM",
        "READMODE=custom\n",
        "readmode CUSTOM",
        "READMODE\nCUSTOM\n",
        "READMODE=\"CUSTOM\"",
        "READMODE=STANDARD",
        "READMODE=FAST",
        "CUSTOM",
        "MODE=CUSTOM",
        "READMODE",
        "READMODE=\"CUS*\"TOM\" ",
        "  READMODE   CUSTOM  \n\n",
        std::string(112, ' ') + "READMODE=CUSTOM",
        std::string("READMODE=CUSTOM\0junk", 20),
        "",
        "\n",
    };
    int n = 0;
    for (const std::string& text : texts) {
        // Copied by iterators, so an embedded zero byte reaches the file too.
        Save(dir / ("text-" + std::to_string(++n)), Bytes(text.begin(), text.end()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 1;
    }
    fs::path root = argv[1];
    // Deletes the given directory with everything in it, so that no seed of an earlier run
    // remains. DIR must not hold anything worth keeping.
    fs::remove_all(root);
    for (const char* sub : {"icons", "images", "attributes", "configuration"}) {
        // Needed before the first Save, which does not create directories.
        fs::create_directories(root / sub);
    }
    // No setting of the user may change what the module writes.
    setenv("TESSEL_ENV_DIR", (root / "no-env").c_str(), 1);
    // The variable must be set before this call, as the module is loaded and used in here. The
    // directory it names is not created.
    MakeIcons(root / "icons");
    MakeImageDescriptions(root / "images");
    MakeAttributes(root / "icons", root / "attributes");
    MakeConfiguration(root / "configuration");
    return 0;
}
