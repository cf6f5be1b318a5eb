// Every file of the PNG suite through the library-based read pass, checked
// against an independent decoder: the image form the pass picks, every
// pixel, the kept chunks with their locations; and every corrupt file of the
// suite refused with nothing left behind.
#include <spng.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "load/decoders.h"
#include "module/custom_fixture.h"

namespace {

namespace fs = std::filesystem;

// Listed while the test program starts, so a missing folder must not throw:
// it leaves the lists empty and SuiteFolder.IsPresent says what is wrong.
std::vector<std::string> SuiteFiles(bool corrupt) {
    std::vector<std::string> names;
    std::error_code error;
    // With an error_code the constructor reports a missing folder through error instead of
    // throwing.
    fs::directory_iterator entries(TESSEL_PNGSUITE_DIR, error);
    if (error) return names;
    for (const auto& entry : entries) {
        std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".png") continue;
        // The suite's corrupt files start with 'x', so the comparison keeps those when corrupt is
        // true and the others when it is false.
        if ((name[0] == 'x') == corrupt) names.push_back(name);
    }
    // Directory order is unspecified; sorting keeps the order of the tests the same from run to
    // run.
    std::sort(names.begin(), names.end());
    return names;
}

testpng::Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string SuitePath(const std::string& name) { return (fs::path(TESSEL_PNGSUITE_DIR) / name).string(); }

/// What the independent decoder makes of a file.
struct Oracle {
    spng_ihdr header{};
    bool hasTransparency = false;
    spng_trns transparency{};
    std::vector<uint8_t> rgba;   // 8 bits per sample, transparency applied
    // Holds samples for depths 8 and 16 only; for smaller depths it stays empty.
    std::vector<uint16_t> grey;  // raw grey samples (grey images only)
};

bool DecodeWithOracle(const testpng::Bytes& file, Oracle* out) {
    // The first pass gives RGBA with transparency applied; grey images then need a second pass in
    // a fresh context for their raw samples. A refused step in either pass makes the result false.
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, file.data(), file.size());
    bool ok = spng_get_ihdr(ctx, &out->header) == 0;
    // A file without a tRNS chunk also gives a non-zero result here, so this sets the flag alone
    // and does not fail the decode.
    out->hasTransparency = ok && spng_get_trns(ctx, &out->transparency) == 0;
    size_t size = 0;
    ok = ok && spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0;
    if (ok) {
        out->rgba.resize(size);
        ok = spng_decode_image(ctx, out->rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
    }
    spng_ctx_free(ctx);
    if (!ok || out->header.color_type != SPNG_COLOR_TYPE_GRAYSCALE) return ok;

    // Raw samples of grey images, for the transparency rule of 16-bit ones.
    ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, file.data(), file.size());
    std::vector<uint8_t> raw;
    ok = spng_decoded_image_size(ctx, SPNG_FMT_PNG, &size) == 0;
    if (ok) {
        raw.resize(size);
        ok = spng_decode_image(ctx, raw.data(), size, SPNG_FMT_PNG, 0) == 0;
    }
    spng_ctx_free(ctx);
    uint32_t count = out->header.width * out->header.height;
    // Below 8 bits several pixels share a byte, so raw cannot be indexed by pixel.
    if (!ok || out->header.bit_depth < 8) return ok;
    for (uint32_t i = 0; i < count; ++i) {
        if (out->header.bit_depth == 16) {
            uint16_t sample;
            std::memcpy(&sample, raw.data() + 2 * i, 2);  // host order
            out->grey.push_back(sample);
        } else {
            out->grey.push_back(raw[i]);
        }
    }
    return ok;
}

/// The form the pass must give: 1 palette-mapped, 4 direct colour.
int ExpectedBytesPerPixel(const Oracle& oracle) {
    const spng_ihdr& h = oracle.header;
    switch (h.color_type) {
        case SPNG_COLOR_TYPE_GRAYSCALE:
            // Grey is expected at one byte per pixel, 16-bit grey included; only grey of 1, 2 or 4
            // bits with transparency becomes direct colour.
            return h.bit_depth < 8 && oracle.hasTransparency ? 4 : 1;
        case SPNG_COLOR_TYPE_INDEXED:
            if (oracle.hasTransparency) {
                for (uint32_t i = 0; i < oracle.transparency.n_type3_entries; ++i) {
                    uint8_t a = oracle.transparency.type3_alpha[i];
                    // Alpha of 0 or 255 still fits a palette with a transparent index; a single
                    // entry in between, such as 128, calls for direct colour.
                    if (a != 0 && a != 255) return 4;
                }
            }
            return 1;
        default:
            return 4;
    }
}

/// The chunks a pass keeps from one datastream with the given budget: every
/// chunk but the five the library reads, "icOn" always, others while they
/// fit; each with the location bits of where it stood.
std::vector<testpng::ParsedChunk> ExpectedKept(const testpng::Bytes& file, uint32_t limit,
                                               std::vector<uint8_t>* locations) {
    std::vector<testpng::ParsedChunk> kept;
    uint32_t total = 0;
    uint8_t location = 0;
    for (const auto& chunk : testpng::ParseChunks(file)) {
        const std::string& t = chunk.type;
        if (t == "IHDR") {
            // Assigned, while the later bits are or-ed in: a chunk between PLTE and IDAT carries
            // the header and palette bits together.
            location = CHUNK_AFTER_HEADER;
            continue;
        }
        if (t == "PLTE") {
            location |= CHUNK_AFTER_PALETTE;
            continue;
        }
        if (t == "IDAT") {
            location |= CHUNK_IMAGE_DATA_MET | CHUNK_AFTER_IMAGE_DATA;
            continue;
        }
        if (t == "IEND" || t == "tRNS") continue;
        // Added first and taken back if the chunk does not fit. With a limit of 100 and lengths
        // 60, 50 and 40, the total goes to 60, then to 110 and back to 60, then to 100, so the
        // first and third are kept. An "icOn" chunk stays whatever the total, but its length still
        // counts against the chunks after it.
        total += chunk.length;
        if (t != "icOn" && total > limit) {
            total -= chunk.length;
            continue;
        }
        kept.push_back(chunk);
        // Runs in step with kept: the same index gives a chunk and its location.
        locations->push_back(location);
    }
    return kept;
}

class PngSuite : public PartsFixture, public ::testing::WithParamInterface<std::string> {};
// A type of its own, so that the corrupt files get their own tests and parameter list on the same
// fixture.
class PngSuiteCorrupt : public PngSuite {};

TEST_P(PngSuite, DecodesAsTheOracleDoes) {
    const std::string path = SuitePath(GetParam());
    testpng::Bytes file = ReadFileBytes(path);
    Oracle oracle;
    ASSERT_TRUE(DecodeWithOracle(file, &oracle)) << "the oracle refuses " << GetParam();

    // Taken before the context is made and compared after it is disposed of, so a block left
    // behind by either step shows up.
    size_t blocksBefore = icons.BlocksOn(freeList);
    CodecContext* context = NewContext();
    ASSERT_NE(context, nullptr);
    uint32_t imagePos = 0;
    ASSERT_EQ(DecodePngImage(context, path.c_str(), &imagePos), 0);

    const spng_ihdr& h = oracle.header;
    EXPECT_EQ(context->width, h.width);
    EXPECT_EQ(context->height, h.height);
    EXPECT_EQ(context->bytesPerPixel, ExpectedBytesPerPixel(oracle));
    EXPECT_EQ(imagePos, file.size()) << "readPos is just past IEND";
    EXPECT_EQ(context->file, 0);
    EXPECT_EQ(context->rowPointers, nullptr);
    EXPECT_NE(context->fileData, nullptr);

    bool paletteMapped = context->bytesPerPixel == 1;
    if (paletteMapped) {
        // Fatal checks, because the pixel loop below reads the palette through this pointer.
        ASSERT_NE(context->palette, nullptr);
        ASSERT_GT(context->paletteCount, 0u);
    } else if (h.color_type != SPNG_COLOR_TYPE_INDEXED) {
        EXPECT_EQ(context->palette, nullptr) << "a suggested palette is dropped";
    }

    // 16-bit grey transparency matches on the high byte alone.
    bool greyByHighByte =
        h.color_type == SPNG_COLOR_TYPE_GRAYSCALE && h.bit_depth == 16 && oracle.hasTransparency;
    uint32_t count = h.width * h.height;
    int mismatches = 0;
    // Stops after five mismatches, so that a wholly wrong image does not flood the log.
    for (uint32_t i = 0; i < count && mismatches < 5; ++i) {
        uint8_t got[4];
        if (paletteMapped) {
            uint32_t index = context->pixels[i];
            // Has to be fatal: the copy below would read past the palette with an index out of
            // range.
            ASSERT_LT(index, context->paletteCount) << "pixel " << i;
            std::memcpy(got, context->palette + 3 * index, 3);
            // The index is compared as signed, so a negative transparentIndex matches no pixel and
            // all of them count as opaque.
            got[3] = static_cast<int32_t>(index) == context->transparentIndex ? 0 : 255;
        } else {
            const uint8_t* p = context->pixels + 4 * i;
            // Direct-colour pixels hold alpha first; the bytes are put into the oracle's order of
            // red, green, blue, alpha.
            got[0] = p[1], got[1] = p[2], got[2] = p[3], got[3] = p[0];
        }
        uint8_t want[4];
        std::memcpy(want, oracle.rgba.data() + 4 * i, 4);
        if (greyByHighByte) {
            // With a transparent grey of 0x1234, a sample of 0x12FF must come out transparent too,
            // as both have the high byte 0x12. The oracle's own alpha is replaced for this reason.
            want[3] = (oracle.grey[i] >> 8) == (oracle.transparency.gray >> 8) ? 0 : 255;
        }
        // The colour of a fully transparent pixel is free (merged entries).
        bool same = want[3] == 0 ? got[3] == 0 : std::memcmp(got, want, 4) == 0;
        if (!same) {
            ++mismatches;
            ADD_FAILURE() << GetParam() << " pixel " << i << ": got " << int(got[0]) << "," << int(got[1])
                          << "," << int(got[2]) << "," << int(got[3]) << " want " << int(want[0]) << ","
                          << int(want[1]) << "," << int(want[2]) << "," << int(want[3]);
        }
    }

    std::vector<uint8_t> locations;
    auto kept = ExpectedKept(file, DEFAULT_CHUNK_LIMIT, &locations);
    // Fatal on a difference, since the loop uses one index for both lists.
    ASSERT_EQ(context->chunkCount, kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        const SavedChunk& chunk = context->chunks[i];
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.name)), kept[i].type);
        EXPECT_EQ(chunk.size, kept[i].length);
        EXPECT_EQ(chunk.location, locations[i]) << kept[i].type;
        // An empty chunk has no bytes to compare, so its data pointer is left alone.
        if (chunk.size != 0) {
            EXPECT_TRUE(std::equal(kept[i].data.begin(), kept[i].data.end(), chunk.data));
        }
    }

    DisposeCodecContext(&base, context);
    EXPECT_EQ(icons.BlocksOn(freeList), blocksBefore) << "library memory given back";
}

TEST_P(PngSuiteCorrupt, FailsAsWrongTypeLeavingNothing) {
    const std::string path = SuitePath(GetParam());
    size_t blocksBefore = icons.BlocksOn(freeList);
    CodecContext* context = NewContext();
    ASSERT_NE(context, nullptr);
    uint32_t imagePos = 0;
    EXPECT_EQ(DecodePngImage(context, path.c_str(), &imagePos), ERROR_OBJECT_WRONG_TYPE);
    EXPECT_EQ(imagePos, 0u);
    EXPECT_EQ(context->file, 0);
    EXPECT_EQ(context->fileData, nullptr);
    EXPECT_EQ(context->rowPointers, nullptr);
    EXPECT_EQ(context->pixels, nullptr);
    EXPECT_EQ(context->palette, nullptr);
    EXPECT_EQ(context->chunks, nullptr);
    // Compared while the context still exists, so the failed decode must have given its blocks
    // back itself, without help from DisposeCodecContext.
    EXPECT_EQ(icons.BlocksOn(freeList), blocksBefore);
    DisposeCodecContext(&base, context);
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
    // Cuts the four characters of ".png", which SuiteFiles guarantees, because GoogleTest allows
    // no dot in a test name: "basn0g01.png" becomes "basn0g01".
    return info.param.substr(0, info.param.size() - 4);
}

TEST(SuiteFolder, IsPresent) {
    EXPECT_TRUE(fs::is_directory(TESSEL_PNGSUITE_DIR))
        << "the PNG test suite is missing: " << TESSEL_PNGSUITE_DIR;
    // The counts catch a folder that exists but is incomplete, which would otherwise just run
    // fewer tests.
    EXPECT_GT(SuiteFiles(false).size(), 100u);
    EXPECT_EQ(SuiteFiles(true).size(), 14u);
}

// With the folder missing both lists are empty; these two lines keep GoogleTest from failing the
// suites for having no parameters, so SuiteFolder.IsPresent is the test that reports it.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PngSuite);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PngSuiteCorrupt);
INSTANTIATE_TEST_SUITE_P(Valid, PngSuite, ::testing::ValuesIn(SuiteFiles(false)), TestName);
INSTANTIATE_TEST_SUITE_P(Corrupt, PngSuiteCorrupt, ::testing::ValuesIn(SuiteFiles(true)), TestName);

}  // namespace
