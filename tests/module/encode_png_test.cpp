// Writing one image as one PNG datastream: header, palette, transparency,
// byte order, kept chunks and their places, appending, failures.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <vector>

#include "custom_fixture.h"
#include "save/encoder.h"

namespace {

using testpng::Bytes;
using testpng::ParsedChunk;

// Encodes images held in a CodecContext to a scratch file and checks the bytes that come out. The
// tests set up a palette or direct colour image, add kept chunks where needed, and call Encode,
// which opens the file, lends it to the context for one EncodePngImage call and closes it again.
// The result is read back in two ways: split into chunks, for order, content and CRCs, and decoded
// by libpng, for the pixels. The last test repeats one encoding with each kind of call failing in
// turn.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Types(const std::vector<ParsedChunk>& chunks) {
    std::vector<std::string> types;
    for (const ParsedChunk& c : chunks) types.push_back(c.type);
    return types;
}

// Returns the first match, or null if there is none. The pointer leads into the given vector, so
// the vector has to be kept as long as the result is used.
const ParsedChunk* Find(const std::vector<ParsedChunk>& chunks, const std::string& type) {
    for (const ParsedChunk& c : chunks) {
        if (c.type == type) return &c;
    }
    return nullptr;
}

/// The image data of a datastream, inflated (filter bytes included).
Bytes Inflated(const std::vector<ParsedChunk>& chunks) {
    Bytes z;
    for (const ParsedChunk& c : chunks) {
        // The IDAT chunks carry one zlib stream between them, so they are joined before inflating.
        if (c.type == "IDAT") z.insert(z.end(), c.data.begin(), c.data.end());
    }
    Bytes out(1 << 20);
    // Goes in as the room available and comes back as the bytes written. Data above 1 MiB would
    // fail the check below.
    uLongf size = out.size();
    EXPECT_EQ(uncompress(out.data(), &size, z.data(), z.size()), Z_OK);
    out.resize(size);
    return out;
}

/// A datastream decoded by the PNG library as it stands: palette indexes or
/// red, green, blue, alpha samples, rows back to back.
struct Decoded {
    uint32_t width = 0, height = 0;
    // Stays -1 if the library gives up before the header is read.
    int colourType = -1;
    Bytes pixels;
};

// Where libpng's next read starts. Starting at an offset lets the second datastream of a file be
// decoded by itself.
struct MemoryReader {
    const Bytes* bytes;
    size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // png_error does not return. It jumps back to the setjmp in Decode, so the copy below is not
    // reached with too few bytes.
    if (reader->pos + length > reader->bytes->size()) png_error(png, "short");
    std::memcpy(out, reader->bytes->data() + reader->pos, length);
    reader->pos += length;
}

Decoded Decode(const Bytes& bytes, size_t start = 0) {
    Decoded result;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{&bytes, start};
    // An error inside libpng lands here a second time with a value other than 0. The block is then
    // skipped and an incomplete result returned, which shows up in the caller's comparison.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &reader, ReadFromMemory);
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        result.width = png_get_image_width(png, info);
        result.height = png_get_image_height(png, info);
        result.colourType = png_get_color_type(png, info);
        png_bytepp rows = png_get_rows(png, info);
        size_t rowBytes = png_get_rowbytes(png, info);
        for (uint32_t y = 0; y < result.height; ++y) {
            // The rows belong to the info structure and go with it below, so they are copied out
            // first.
            result.pixels.insert(result.pixels.end(), rows[y], rows[y] + rowBytes);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

class EncodePngTest : public ContextFixture {
protected:
    void SetUp() override {
        ContextFixture::SetUp();
        path = (scratch / "icon.info").string();
    }

    // Copies the bytes to a block on the icon's free list, where ReleaseImage can free it.
    uint8_t* Block(const Bytes& bytes) {
        auto* block = static_cast<uint8_t*>(
            icons.FreeAlloc(freeList, static_cast<uint32_t>(bytes.size()), MEMF_SHARED));
        std::memcpy(block, bytes.data(), bytes.size());
        return block;
    }
    /// A palette image of the given indexes and colours; the context owns both.
    void SetPaletteImage(uint32_t width, uint32_t height, const Bytes& indexes, uint32_t colours,
                         int32_t transparent = -1) {
        Bytes palette;
        for (uint32_t i = 0; i < colours; ++i) {
            // The three samples of an entry differ in how they run, so swapped or shifted entries
            // show: entry 3 is 48, 3, 252.
            palette.insert(palette.end(), {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(i),
                                           static_cast<uint8_t>(255 - i)});
        }
        context->bytesPerPixel = 1;
        context->width = width;
        context->height = height;
        context->pixels = Block(indexes);
        // With no colours there is still a palette block, so a refusal comes from the count and
        // not from a missing palette.
        context->palette = colours != 0 ? Block(palette) : Block({0, 0, 0});
        context->paletteCount = colours;
        context->transparentIndex = transparent;
    }
    // Pixels are four bytes each, alpha first.
    void SetDirectImage(uint32_t width, uint32_t height, const Bytes& argb) {
        context->bytesPerPixel = 4;
        context->width = width;
        context->height = height;
        context->pixels = Block(argb);
    }
    void AddChunk(const char* name, uint8_t location, const Bytes& data) {
        SavedChunk record = ChunkRecord(name, data.data(), data.size(), location);
        ASSERT_TRUE(AppendSavedChunks(context, &record, 1));
    }
    /// Encodes into path as a save does: into a file the caller opened
    /// (created anew for the first stream, else for update), closed after.
    int32_t Encode(uint32_t* position = nullptr) {
        // Position 0 or none means the first stream, for which the file is made anew. Any other
        // position opens it with its present content, which the new stream must follow.
        bool first = position == nullptr || *position == 0;
        BPTR file = system.dos.Open(path.c_str(), first ? MODE_NEWFILE : MODE_READWRITE);
        if (file == 0) return system.dos.IoErr();
        system.dos.SetVBuf(file, nullptr, BUF_FULL, 32768);
        context->file = file;
        // The encoder takes only a file marked as the caller's and otherwise returns
        // ERROR_REQUIRED_ARG_MISSING.
        context->notOwned |= NotOwnedFile;
        int32_t error = EncodePngImage(context, position);
        // Taken back out before the file is closed, so a later release of the context does not
        // meet a closed file.
        context->file = 0;
        context->notOwned &= ~NotOwnedFile;
        system.dos.Close(file);
        return error;
    }

    std::string path;
};

// Runs through the colours over and over: 5 indexes of 3 colours are 0, 1, 2, 0, 1.
Bytes Indexes(uint32_t count, uint32_t colours) {
    Bytes out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(i % colours));
    return out;
}

TEST_F(EncodePngTest, PaletteImageComesBackAsWritten) {
    Bytes indexes = Indexes(7 * 5, 16);
    SetPaletteImage(7, 5, indexes, 16);
    ASSERT_EQ(Encode(), 0);
    Bytes file = ReadBytes(path);
    auto chunks = testpng::ParseChunks(file);
    EXPECT_EQ(Types(chunks), (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
    EXPECT_EQ(chunks[0].data, testpng::HeaderData(7, 5, 8, 3));
    // 16 entries of three bytes make 48.
    EXPECT_EQ(chunks[1].data, Bytes(context->palette, context->palette + 48));
    Decoded decoded = Decode(file);
    EXPECT_EQ(decoded.colourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(decoded.pixels, indexes);
    for (const ParsedChunk& c : chunks) EXPECT_TRUE(c.crcOk) << c.type;
}

struct TransparencyCase {
    int32_t index;
    bool written;
};

TEST_F(EncodePngTest, TransparentIndexGivesOneZeroAmongOpaqueValues) {
    // With 16 colours, 0 to 15 are real entries. 16 is one past the last, and negative values mean
    // none, so these give no tRNS.
    const TransparencyCase cases[] = {{0, true},   {15, true},  {7, true},
                                      {-1, false}, {16, false}, {-5, false}};
    for (const TransparencyCase& c : cases) {
        SCOPED_TRACE(c.index);
        ReleaseImage(context);
        SetPaletteImage(4, 4, Indexes(16, 16), 16, c.index);
        ASSERT_EQ(Encode(), 0);
        auto chunks = testpng::ParseChunks(ReadBytes(path));
        const ParsedChunk* trns = Find(chunks, "tRNS");
        // Stops the test on a mismatch, so the pointer is not null when it is used below.
        ASSERT_EQ(trns != nullptr, c.written);
        if (!c.written) continue;
        // One value for each palette entry, also when the transparent one is early: index 7 gives
        // seven times 255, a 0, then eight times 255.
        Bytes expected(16, 255);
        expected[static_cast<size_t>(c.index)] = 0;
        EXPECT_EQ(trns->data, expected);
        EXPECT_EQ(Types(chunks), (std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}));
    }
}

TEST_F(EncodePngTest, NoMemoryForTransparencyWritesTheImageWithout) {
    SetPaletteImage(2, 2, {0, 1, 1, 0}, 2, 0);
    system.exec.fail_alloc_at = system.exec.alloc_calls + 1;  // the alpha values come first
    // The lost transparency is not reported as an error. The save succeeds and only the tRNS chunk
    // is left out.
    ASSERT_EQ(Encode(), 0);
    auto chunks = testpng::ParseChunks(ReadBytes(path));
    EXPECT_EQ(Find(chunks, "tRNS"), nullptr);
    EXPECT_EQ(Decode(ReadBytes(path)).pixels, (Bytes{0, 1, 1, 0}));
}

TEST_F(EncodePngTest, AlphaFirstPixelsAreWrittenAlphaLastWithoutTouchingThem) {
    Bytes argb = {0x80, 0x10, 0x20, 0x30};
    SetDirectImage(1, 1, argb);
    ASSERT_EQ(Encode(), 0);
    auto chunks = testpng::ParseChunks(ReadBytes(path));
    EXPECT_EQ(chunks[0].data, testpng::HeaderData(1, 1, 8, 6));
    // One pixel in the first row: every filter type leaves the bytes as they are.
    Bytes raw = Inflated(chunks);
    // One filter byte and the four samples of the single pixel.
    ASSERT_EQ(raw.size(), 5u);
    EXPECT_EQ(Bytes(raw.begin() + 1, raw.end()), (Bytes{0x10, 0x20, 0x30, 0x80}));
    // The swap to alpha last must not happen in the context's own buffer, which is still the
    // caller's image.
    EXPECT_EQ(Bytes(context->pixels, context->pixels + 4), argb);

    // A larger image decodes to the same samples, swapped pixel by pixel.
    ReleaseImage(context);
    Bytes big;
    // A fixed seed gives the same image in every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 13 * 9 * 4; ++i) big.push_back(static_cast<uint8_t>(random()));
    SetDirectImage(13, 9, big);
    ASSERT_EQ(Encode(), 0);
    Decoded decoded = Decode(ReadBytes(path));
    ASSERT_EQ(decoded.pixels.size(), big.size());
    for (size_t p = 0; p < big.size(); p += 4) {
        ASSERT_EQ(
            (Bytes{decoded.pixels[p], decoded.pixels[p + 1], decoded.pixels[p + 2], decoded.pixels[p + 3]}),
            (Bytes{big[p + 1], big[p + 2], big[p + 3], big[p]}))
            << "pixel " << p / 4;
    }
    EXPECT_EQ(Bytes(context->pixels, context->pixels + big.size()), big);
}

TEST_F(EncodePngTest, ImageDataChunksHoldAtMost32768Bytes) {
    Bytes noise;
    std::mt19937 random(11);
    // Random bytes hardly compress, so the 262144 bytes of samples give several full chunks of
    // 32768.
    for (int i = 0; i < 256 * 256 * 4; ++i) noise.push_back(static_cast<uint8_t>(random()));
    SetDirectImage(256, 256, noise);
    ASSERT_EQ(Encode(), 0);
    auto chunks = testpng::ParseChunks(ReadBytes(path));
    std::vector<uint32_t> sizes;
    for (const ParsedChunk& c : chunks) {
        if (c.type == "IDAT") sizes.push_back(c.length);
    }
    // Also makes sure that back() and the size less one below are valid.
    ASSERT_GT(sizes.size(), 2u);
    // Each chunk but the last is filled completely before the next begins.
    for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 32768u);
    EXPECT_LE(sizes.back(), 32768u);
}

TEST_F(EncodePngTest, SameImageGivesTheSameBytesEveryTime) {
    Bytes noise;
    std::mt19937 random(3);
    for (int i = 0; i < 40 * 30 * 4; ++i) noise.push_back(static_cast<uint8_t>(random() & 0xF0));
    SetDirectImage(40, 30, noise);
    Bytes chunkData = {1, 2, 3};
    AddChunk("tEXt", 0x01, chunkData);
    ASSERT_EQ(Encode(), 0);
    Bytes first = ReadBytes(path);
    // The second run starts the file anew from the same context, so it also shows that encoding
    // leaves the image and its chunks fit for use again.
    ASSERT_EQ(Encode(), 0);
    EXPECT_EQ(ReadBytes(path), first);
}

struct PlaceCase {
    const char* name;
    uint8_t location;
};

// Runs the same twelve chunks through a palette image and a direct one. 0x01 alone puts a chunk
// ahead of the palette, 0x02 or 0x03 between palette and image data, and a value with 0x08 after
// the image data. 0x04, 0x05 and 0x07 lack 0x08 and are dropped, as is 0x00, so eight of the
// twelve are written.
TEST_F(EncodePngTest, KeptChunksGoWhereTheirLocationSays) {
    // List order is kept within a place; 0 and image-data-met without the
    // after-image-data bit are not written; bits that pass two places' tests
    // (0x08 alone, 0x0A) give one copy, after the image data.
    const PlaceCase list[] = {
        {"aaAa", 0x0F}, {"bbBb", 0x01}, {"ccCc", 0x03}, {"ddDd", 0x00}, {"eeEe", 0x01}, {"ffFf", 0x0D},
        {"ggGg", 0x04}, {"hhHh", 0x07}, {"iiIi", 0x02}, {"jjJJ", 0x08}, {"kkKk", 0x05}, {"llLl", 0x0A},
    };
    std::vector<Bytes> data;
    // Chunk i carries i + 1 bytes of value i, so length and content both tell which record was
    // written.
    for (size_t i = 0; i < std::size(list); ++i) data.push_back(Bytes(i + 1, static_cast<uint8_t>(i)));
    struct ImageCase {
        bool palette;
        std::vector<std::string> expected;
    };
    const ImageCase images[] = {
        {true,
         {"IHDR", "bbBb", "eeEe", "PLTE", "tRNS", "ccCc", "iiIi", "IDAT", "aaAa", "ffFf", "jjJJ", "llLl",
          "IEND"}},
        {false, {"IHDR", "bbBb", "eeEe", "ccCc", "iiIi", "IDAT", "aaAa", "ffFf", "jjJJ", "llLl", "IEND"}},
    };
    for (const ImageCase& image : images) {
        SCOPED_TRACE(image.palette ? "palette" : "direct");
        ReleaseImage(context);
        if (image.palette) {
            SetPaletteImage(3, 3, Indexes(9, 4), 4, 1);
        } else {
            // 3 by 3 pixels of four bytes are 36. Without a palette there is neither PLTE nor
            // tRNS, but the kept chunks stay in the same order.
            SetDirectImage(3, 3, Bytes(36, 0x7F));
        }
        for (size_t i = 0; i < std::size(list); ++i) AddChunk(list[i].name, list[i].location, data[i]);
        ASSERT_EQ(Encode(), 0);
        auto chunks = testpng::ParseChunks(ReadBytes(path));
        EXPECT_EQ(Types(chunks), image.expected);
        for (size_t i = 0; i < std::size(list); ++i) {
            // A dropped chunk is simply passed over here, since the comparison of types has
            // already checked which ones are present.
            if (const ParsedChunk* c = Find(chunks, list[i].name)) {
                EXPECT_EQ(c->data, data[i]) << list[i].name;
                EXPECT_TRUE(c->crcOk);
            }
        }
    }
}

TEST_F(EncodePngTest, EmptyAndUnsafeToCopyChunksAreWrittenToo) {
    SetDirectImage(1, 1, {255, 1, 2, 3});
    // No data is not a reason to leave a chunk out: it is written with length 0.
    AddChunk("prIV", 0x01, {});
    // The capital letters mark a critical chunk that is unsafe to copy. Its location alone decides
    // that it is written.
    AddChunk("CRIT", 0x0D, {9, 9});
    ASSERT_EQ(Encode(), 0);
    auto chunks = testpng::ParseChunks(ReadBytes(path));
    EXPECT_EQ(Types(chunks), (std::vector<std::string>{"IHDR", "prIV", "IDAT", "CRIT", "IEND"}));
    EXPECT_EQ(chunks[1].length, 0u);
}

TEST_F(EncodePngTest, SecondStreamFollowsTheFirstWithNothingBetween) {
    SetPaletteImage(5, 4, Indexes(20, 3), 3, 2);
    AddChunk("icOn", 0x0F, {0x80, 0x00, 0x10, 0x0F, 0, 0, 0, 3});
    // The encoder moves this to the end of the stream it wrote, and the second call takes it as
    // the place to start.
    uint32_t position = 0;
    ASSERT_EQ(Encode(&position), 0);
    Bytes first = ReadBytes(path);
    EXPECT_EQ(position, first.size());

    // Drops the kept chunk and the transparent index with the pixels, which is why the second
    // stream has neither icOn nor tRNS.
    ReleaseImage(context);
    Bytes second = Indexes(20, 2);
    SetPaletteImage(5, 4, second, 2);
    uint32_t secondStart = position;
    ASSERT_EQ(Encode(&position), 0);
    Bytes file = ReadBytes(path);
    EXPECT_EQ(position, file.size());
    ASSERT_GT(file.size(), first.size());
    EXPECT_EQ(Bytes(file.begin(), file.begin() + secondStart), first);
    size_t end = 0;
    auto stream1 = testpng::ParseChunks(file, 0, &end);
    // The parser stops at the first IEND, so this shows that the second stream begins on the very
    // next byte.
    EXPECT_EQ(end, secondStart);
    EXPECT_EQ(stream1.back().type, "IEND");
    auto stream2 = testpng::ParseChunks(file, secondStart, &end);
    EXPECT_EQ(end, file.size());
    EXPECT_EQ(Types(stream2), (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
    // libpng checks for a signature first, so decoding from here also shows that the second stream
    // has its own.
    EXPECT_EQ(Decode(file, secondStart).pixels, second);
}

struct RefusedCase {
    const char* what;
    uint32_t width, height, colours;
};

TEST_F(EncodePngTest, InvalidHeaderValuesFailWithNothingOfTheStreamWritten) {
    const RefusedCase cases[] = {
        {"width 0", 0, 4, 4},
        {"height 0", 4, 0, 4},
        {"no colours", 2, 2, 0},
        {"257 colours", 2, 2, 257},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        ReleaseImage(context);
        // The pixels are there in every row, so only the size or the colour count can be the
        // reason for the refusal. 256 colours is the most a one-byte index can reach.
        SetPaletteImage(c.width, c.height, Bytes(16, 0), c.colours);
        EXPECT_EQ(Encode(), ERROR_OBJECT_WRONG_TYPE);
        // The file exists because the helper created it. Not even a signature may be in it.
        EXPECT_EQ(ReadBytes(path).size(), 0u);

        // Appended behind a stream, the file keeps exactly that stream.
        WriteScratch("icon.info", {1, 2, 3, 4, 5, 6, 7, 8, 9});
        // Any position other than 0 makes the helper open the file for update, so the nine bytes
        // stand in for a first stream.
        uint32_t position = 9;
        EXPECT_EQ(Encode(&position), ERROR_OBJECT_WRONG_TYPE);
        // The position moves only on success, so a caller still knows where the valid part ends.
        EXPECT_EQ(position, 9u);
        EXPECT_EQ(ReadBytes(path), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    }
    ReleaseImage(context);
    SetDirectImage(0, 3, Bytes(4, 0));
    EXPECT_EQ(Encode(), ERROR_OBJECT_WRONG_TYPE);
    EXPECT_EQ(ReadBytes(path).size(), 0u);
}

TEST_F(EncodePngTest, MissingImageDataIsRefusedBeforeTheFileIsTouched) {
    SetPaletteImage(2, 2, Bytes(4, 0), 2);
    // Freed before the pointer is cleared, as nothing would lead to the block afterwards.
    icons.FreeFree(freeList, context->palette);
    context->palette = nullptr;
    EXPECT_EQ(Encode(), ERROR_OBJECT_WRONG_TYPE);
    ReleaseImage(context);
    // ReleaseImage has set the pixels to null, so this is an image with a valid size but no data.
    context->bytesPerPixel = 4;
    context->width = context->height = 2;
    EXPECT_EQ(Encode(), ERROR_OBJECT_WRONG_TYPE);
    EXPECT_EQ(ReadBytes(path).size(), 0u);
    // The helper opens the file, but the refusal comes before any seek or write of the encoder.
    EXPECT_EQ(system.dos.seek_calls, 0);
    EXPECT_EQ(system.dos.write_calls, 0);
}

TEST_F(EncodePngTest, WritesOnlyIntoTheCallersOpenFileAndNeverSyncsIt) {
    SetDirectImage(1, 1, Bytes(4, 0));
    // No file, or one that is not marked the caller's: refused.
    EXPECT_EQ(EncodePngImage(context, nullptr), ERROR_REQUIRED_ARG_MISSING);
    BPTR file = system.dos.Open(path.c_str(), MODE_NEWFILE);
    ASSERT_NE(file, 0);
    context->file = file;
    // The file is open now, but without NotOwnedFile it is refused like a missing one.
    EXPECT_EQ(EncodePngImage(context, nullptr), ERROR_REQUIRED_ARG_MISSING);
    system.dos.Close(file);
    // Keeps the context from closing the file a second time.
    context->file = 0;
    // Both streams of a save: no open, no sync of its own.
    system.dos.ResetCounts();
    uint32_t position = 0;
    ASSERT_EQ(Encode(&position), 0);
    SetDirectImage(1, 1, Bytes(4, 0));
    ASSERT_EQ(Encode(&position), 0);
    EXPECT_EQ(system.dos.open_calls, 2) << "the helper's own";
    EXPECT_EQ(system.dos.sync_calls, 0);
}

/// Runs the encoder with the Nth call of one kind failing, for N = 1, 2, ...
/// until a run no longer reaches the fault; every failing run must report
/// what the table says and leave nothing behind.
TEST_F(EncodePngTest, EveryFailureIsReportedAndLeavesNothing) {
    // One kind of failing call: arm sets the fault for the nth call from now, reached tells
    // whether the run got that far, and allowed lists the results a run that met it may return.
    struct Fault {
        const char* what;
        std::function<void(int)> arm;
        std::function<bool()> reached;
        std::vector<int32_t> allowed;
    };
    // The lambdas hold these by reference, so arm counts from the values taken just before each
    // run. With 7 calls made so far, n = 2 makes the 9th fail.
    int firstAlloc = 0, firstFree = 0, firstWrite = 0, firstSeek = 0;
    const Fault faults[] = {
        {"AllocVec",
         [&](int n) { system.exec.fail_alloc_at = firstAlloc + n; },
         [&] { return system.exec.alloc_calls >= system.exec.fail_alloc_at; },
         {0, ERROR_NO_FREE_STORE}},
        {"FreeAlloc",
         [&](int n) { icons.fail_free_alloc_at = firstFree + n; },
         [&] { return icons.free_alloc_calls >= icons.fail_free_alloc_at; },
         {ERROR_NO_FREE_STORE, ERROR_OBJECT_WRONG_TYPE}},
        {"Write",
         [&](int n) { system.dos.fail_write_at = firstWrite + n; },
         [&] { return system.dos.write_calls >= system.dos.fail_write_at; },
         {ERROR_OBJECT_WRONG_TYPE}},
        {"short Write",
         [&](int n) { system.dos.short_write_at = firstWrite + n; },
         [&] { return system.dos.write_calls >= system.dos.short_write_at; },
         {ERROR_OBJECT_WRONG_TYPE}},
        {"Seek",
         [&](int n) { system.dos.fail_seek_at = firstSeek + n; },
         [&] { return system.dos.seek_calls >= system.dos.fail_seek_at; },
         {ERROR_SEEK_ERROR}},
    };
    for (const Fault& fault : faults) {
        // Normally left by the break below. The limit only keeps the loop finite if the fault were
        // met every time.
        for (int n = 1; n < 400; ++n) {
            SCOPED_TRACE(std::string(fault.what) + " " + std::to_string(n));
            // Builds the image anew for each run. This itself allocates from the free list, so it
            // comes before the counters are read.
            ReleaseImage(context);
            SetPaletteImage(20, 20, Indexes(400, 5), 5, 3);
            AddChunk("icOn", 0x0F, Bytes(24, 1));
            system.exec.fail_alloc_at = 0;
            icons.fail_free_alloc_at = 0;
            system.dos.fail_write_at = system.dos.short_write_at = system.dos.fail_seek_at = 0;
            firstAlloc = system.exec.alloc_calls;
            firstFree = icons.free_alloc_calls;
            firstWrite = system.dos.write_calls;
            firstSeek = system.dos.seek_calls;
            size_t blocks = icons.BlocksOn(freeList);
            fault.arm(n);
            int32_t error = Encode();
            // Asked before the faults are cleared, because with a limit of 0 the comparison would
            // be true for any run.
            bool reached = fault.reached();
            // Cleared at once, so that building the next image is not hit by a fault meant for the
            // encoder.
            system.exec.fail_alloc_at = 0;
            icons.fail_free_alloc_at = 0;
            system.dos.fail_write_at = system.dos.short_write_at = system.dos.fail_seek_at = 0;
            EXPECT_EQ(system.dos.OpenFiles(), 0u);
            EXPECT_EQ(system.exec.LiveAllocations(), 1u) << "only the context";
            // What the encoder took from the icon's free list while working must be returned, on
            // failure as well as on success.
            EXPECT_EQ(icons.BlocksOn(freeList), blocks) << "library memory left on the list";
            // This run made fewer calls than n, so it was undisturbed and must succeed. A larger n
            // would bring nothing new.
            if (!reached) {
                EXPECT_EQ(error, 0);
                break;
            }
            // A result of 0 is accepted for AllocVec alone, since a failed allocation of the alpha
            // values only costs the tRNS chunk.
            EXPECT_NE(std::find(fault.allowed.begin(), fault.allowed.end(), error), fault.allowed.end())
                << "error " << error;
        }
    }
}

}  // namespace
