// Image data that inflates far past what the image needs: a load reads what
// the rows need and little more, counted in the bytes of image data the PNG
// library was handed, and still takes the chunks after the image data.
#include <zlib.h>

#include <string>
#include <vector>

#include "custom_fixture.h"
#include "load/decoders.h"
#include "codec/png_adapter.h"

namespace {

using testpng::Bytes;
using testpng::PngStream;

constexpr size_t kMiB = 1024 * 1024;
constexpr size_t kZeroMegabytes = 64;

void Compress(z_stream* z, const uint8_t* data, size_t size, int flush, Bytes* out) {
    z->next_in = const_cast<uint8_t*>(data);
    z->avail_in = static_cast<uInt>(size);
    uint8_t buffer[16384];
    do {
        z->next_out = buffer;
        z->avail_out = sizeof buffer;
        ASSERT_NE(deflate(z, flush), Z_STREAM_ERROR);
        out->insert(out->end(), buffer, buffer + (sizeof buffer - z->avail_out));
    } while (z->avail_out == 0);
}

/// A zlib stream of the filtered rows that goes on with kZeroMegabytes MiB
/// of zeros: one flushed segment of a MiB, repeated, costs about a kilobyte
/// each. *imagePart receives the bytes that hold the rows.
Bytes InflatingStream(const Bytes& filtered, size_t* imagePart) {
    z_stream z{};
    deflateInit(&z, 9);
    Bytes out;
    Compress(&z, filtered.data(), filtered.size(), Z_FULL_FLUSH, &out);
    *imagePart = out.size();
    Bytes zeros(kMiB, 0);
    Compress(&z, zeros.data(), zeros.size(), Z_FULL_FLUSH, &out);
    Bytes segment(out.begin() + static_cast<std::ptrdiff_t>(*imagePart), out.end());
    for (size_t i = 1; i < kZeroMegabytes; ++i) out.insert(out.end(), segment.begin(), segment.end());
    Compress(&z, nullptr, 0, Z_FINISH, &out);
    deflateEnd(&z);
    return out;
}

/// Bytes the first `count` bytes of a zlib stream inflate to.
size_t InflatedSize(const Bytes& stream, size_t count) {
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<uint8_t*>(stream.data());
    z.avail_in = static_cast<uInt>(std::min(count, stream.size()));
    std::vector<uint8_t> sink(1 << 16);
    size_t total = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = sink.data();
        z.avail_out = static_cast<uInt>(sink.size());
        result = inflate(&z, Z_NO_FLUSH);
        total += sink.size() - z.avail_out;
        if (z.avail_in == 0 && z.avail_out != 0) break;
    }
    inflateEnd(&z);
    return total;
}

class ImageDataBound : public ContextFixture {};

TEST_F(ImageDataBound, TheLoadReadsOnlyWhatTheRowsNeed) {
    struct Case {
        const char* name;
        uint32_t side;
        uint8_t interlace;
    } shapes[] = {{"16 x 16", 16, 0}, {"1 x 1 interlaced", 1, 1}};
    for (const Case& shape : shapes) {
        SCOPED_TRACE(shape.name);
        // Filter type 0 rows of one colour; a 1 x 1 interlaced image is one
        // row of the first pass and nothing in the others.
        Bytes row{0};
        for (uint32_t x = 0; x < shape.side; ++x) row.insert(row.end(), {10, 20, 30, 255});
        Bytes filtered;
        for (uint32_t y = 0; y < shape.side; ++y) filtered.insert(filtered.end(), row.begin(), row.end());
        size_t imagePart = 0;
        Bytes stream = InflatingStream(filtered, &imagePart);
        Bytes file = PngStream()
                         .Header(shape.side, shape.side, 8, 6, shape.interlace)
                         .CompressedData(stream, 8)
                         .Add("PLTE", {1, 2, 3})  // too late to count: ignored, as the library does
                         .Add("prVt", Bytes(10, 7))
                         .Add("icOn", Bytes(8, 0))
                         .End();
        std::string path = WriteScratch("bomb.info", file);

        uint32_t imagePos = 0;
        ASSERT_EQ(DecodePngImage(context, path.c_str(), &imagePos), 0);
        EXPECT_EQ(imagePos, file.size()) << "the pass ends just past IEND";
        Bytes pixels(context->pixels, context->pixels + 4 * shape.side * shape.side);
        Bytes expected;
        for (uint32_t p = 0; p < shape.side * shape.side; ++p)
            expected.insert(expected.end(), {255, 10, 20, 30});
        EXPECT_EQ(pixels, expected);

        // The rows' part, the library's read that held the last of it, and
        // one more read: a few kilobytes of the stream, not its megabytes.
        EXPECT_LE(context->imageDataRead, imagePart + 2 * kImageDataAfterRows);
        EXPECT_LT(InflatedSize(stream, context->imageDataRead), 4 * kMiB);
        EXPECT_GT(InflatedSize(stream, stream.size()), kZeroMegabytes * kMiB);

        ASSERT_EQ(context->chunkCount, 2u) << "the chunks after the image data are kept";
        EXPECT_EQ(std::string(reinterpret_cast<char*>(context->chunks[0].name)), "prVt");
        EXPECT_EQ(std::string(reinterpret_cast<char*>(context->chunks[1].name)), "icOn");
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(context->chunks[i].location,
                      CHUNK_AFTER_HEADER | CHUNK_IMAGE_DATA_MET | CHUNK_AFTER_IMAGE_DATA);
        }
        ReleaseAll(context);

        // The module's own decoder inflates into a block of the image's size
        // and refuses what does not fit it.
        imagePos = 0;
        EXPECT_EQ(DecodePngImageCustom(context, path.c_str(), &imagePos), ERROR_OBJECT_WRONG_TYPE);
    }
}

TEST_F(ImageDataBound, ADatastreamBrokenAfterTheStopIsRefused) {
    Bytes filtered{0, 10, 20, 30, 255};
    size_t imagePart = 0;
    Bytes stream = InflatingStream(filtered, &imagePart);
    Bytes image = PngStream().Header(1, 1, 8, 6).CompressedData(stream, 4);
    struct Case {
        const char* name;
        Bytes tail;
    } cases[] = {
        {"no IEND", {}},
        {"IEND with a bad CRC", PngStream(false).AddBadCrc("IEND", {})},
        {"a header after the image data",
         PngStream(false).Add("IHDR", testpng::HeaderData(1, 1, 8, 6)).End()},
        {"an unknown critical chunk cut short",
         testpng::Truncate(PngStream(false).Add("CRIT", Bytes(20, 1)), 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = image;
        file.insert(file.end(), c.tail.begin(), c.tail.end());
        std::string path = WriteScratch("broken.info", file);
        uint32_t imagePos = 0;
        EXPECT_EQ(DecodePngImage(context, path.c_str(), &imagePos), ERROR_OBJECT_WRONG_TYPE);
        EXPECT_EQ(context->pixels, nullptr);
        EXPECT_EQ(context->fileData, nullptr);
    }
}

/// The file with the CRC of its `index`th IDAT chunk (counted from 0) in
/// the datastream at `start` flipped.
Bytes WithBadImageDataCrc(Bytes file, size_t start, int index) {
    for (const testpng::ParsedChunk& chunk : testpng::ParseChunks(file, start)) {
        if (chunk.type != "IDAT" || index-- != 0) continue;
        file[chunk.offset + 8 + chunk.length] ^= 0xFF;
        break;
    }
    return file;
}

// The library checks the CRC of each image data chunk it reads to its end;
// those it never reads, or reads only in part, because the read stops after
// the last row are checked from the file copy.
TEST_F(ImageDataBound, ImageDataPastTheStopHasItsCrcsChecked) {
    Bytes filtered{0, 10, 20, 30, 255};
    size_t imagePart = 0;
    Bytes stream = InflatingStream(filtered, &imagePart);
    Bytes image = PngStream().Header(1, 1, 8, 6).CompressedData(stream, 4).Add("prVt", {1}).End();
    ASSERT_GT(stream.size() / 4, imagePart + 2 * kImageDataAfterRows) << "the stop falls in the first chunk";
    const Bytes other = PngStream().Header(1, 1, 8, 6).ImageData({{10, 20, 30, 255}}, 4).End();
    struct Case {
        const char* name;
        int badChunk;  // -1: none
        int32_t error;
    } cases[] = {
        {"all CRCs good", -1, 0},
        {"the chunk the stop falls in", 0, ERROR_OBJECT_WRONG_TYPE},
        {"a middle chunk never read", 1, ERROR_OBJECT_WRONG_TYPE},
        {"another middle chunk", 2, ERROR_OBJECT_WRONG_TYPE},
        {"the last chunk", 3, ERROR_OBJECT_WRONG_TYPE},
    };
    for (const Case& c : cases) {
        for (bool second : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (second ? ", second datastream" : ", first datastream"));
            Bytes file = second ? testpng::IconFile(other, image) : image;
            file = WithBadImageDataCrc(file, second ? other.size() : 0, c.badChunk);
            std::string path = WriteScratch("crc.info", file);
            uint32_t imagePos = 0;
            EXPECT_EQ(DecodePngImage(context, path.c_str(), &imagePos), second ? 0 : c.error);
            if (second) {
                ReleaseImage(context);
                EXPECT_EQ(DecodePngImage(context, nullptr, &imagePos), c.error);
            }
            if (c.error == 0) {
                EXPECT_EQ(imagePos, file.size());
                EXPECT_LE(context->imageDataRead, imagePart + 2 * kImageDataAfterRows) << "no more inflating";
                ASSERT_EQ(context->chunkCount, 1u);
            } else {
                EXPECT_EQ(context->pixels, nullptr);
                EXPECT_EQ(context->chunks, nullptr);
            }
            ReleaseAll(context);
        }
    }
}

}  // namespace
