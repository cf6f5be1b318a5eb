// The fixture of the built-in decoder's tests: a pass over a file, and what
// it left in the context.
#pragma once

#include <string>
#include <vector>

#include "custom_fixture.h"
#include "format/attribute_chunk.h"
#include "load/decoders.h"

/// What a pass left in the context.
struct Decoded {
    // Stays -1 if no decoder was run. A pass that succeeds gives 0.
    int32_t result = -1;
    uint32_t imagePos = 0;
    uint32_t width = 0, height = 0;
    int32_t bytesPerPixel = 0;
    testpng::Bytes pixels, palette;
    // -1 means that no palette index is transparent.
    int32_t transparentIndex = -1;
    // A copy of one kept chunk. The context and its buffers are gone by the time a test looks at
    // it.
    struct Kept {
        std::string name;
        testpng::Bytes data;
        uint8_t location;
        bool operator==(const Kept&) const = default;
    };
    std::vector<Kept> chunks;
};

class DecodeCustomTest : public PartsFixture {
protected:
    using Decoder = int32_t (*)(CodecContext*, const char*, uint32_t*);

    // Decodes with a fresh context and returns copies of the result. With start 0 one pass is
    // made. UINT32_MAX makes a second pass from where the first left imagePos, and any other value
    // a second pass from that offset.
    Decoded DecodeFile(const std::string& path, Decoder decoder = DecodePngImageCustom, uint32_t start = 0) {
        Decoded out;
        CodecContext* context = NewContext();
        if (context == nullptr) {
            // The ASSERT macros need a function returning void, so the failure is recorded and the
            // empty result returned.
            ADD_FAILURE() << "no context";
            return out;
        }
        out.imagePos = 0;
        out.result = decoder(context, path.c_str(), &out.imagePos);
        if (out.result == 0 && start != 0) {
            // The later datastream, from the same file copy.
            ReleaseImage(context);
            out.imagePos = start == UINT32_MAX ? out.imagePos : start;
            out.result = decoder(context, path.c_str(), &out.imagePos);
        }
        // Must come before the context is disposed of, because that frees the buffers copied here.
        if (out.result == 0) Capture(context, &out);
        // Row pointers and file belong to one pass and must be gone whether it succeeded or
        // failed.
        EXPECT_EQ(context->rowPointers, nullptr);
        EXPECT_EQ(context->file, 0);
        // A failed pass must leave no partial image and no file copy behind.
        if (out.result != 0) {
            EXPECT_EQ(context->pixels, nullptr);
            EXPECT_EQ(context->palette, nullptr);
            EXPECT_EQ(context->chunks, nullptr);
            EXPECT_EQ(context->fileData, nullptr);
        }
        DisposeCodecContext(&base, context);
        return out;
    }
    Decoded Decode(const testpng::Bytes& file, Decoder decoder = DecodePngImageCustom, uint32_t start = 0) {
        return DecodeFile(WriteScratch("icon.info", file), decoder, start);
    }
    static void Capture(const CodecContext* c, Decoded* out) {
        out->width = c->width;
        out->height = c->height;
        out->bytesPerPixel = c->bytesPerPixel;
        // Widening the first factor makes the whole product size_t, not 32 bits.
        size_t n = size_t{c->width} * c->height * static_cast<size_t>(c->bytesPerPixel);
        out->pixels.assign(c->pixels, c->pixels + n);
        // Three bytes for each palette entry.
        if (c->palette != nullptr) out->palette.assign(c->palette, c->palette + c->paletteCount * 3);
        out->transparentIndex = c->transparentIndex;
        for (uint32_t i = 0; i < c->chunkCount; ++i) {
            const SavedChunk& s = c->chunks[i];
            out->chunks.push_back({reinterpret_cast<const char*>(s.name),
                                   s.data ? testpng::Bytes(s.data, s.data + s.size) : testpng::Bytes{},
                                   s.location});
        }
    }
};

inline testpng::Bytes Rgb(std::initializer_list<uint8_t> bytes) { return testpng::Bytes(bytes); }
