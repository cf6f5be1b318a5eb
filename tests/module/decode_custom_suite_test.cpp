// The built-in decoder against the library decoder on the PNG suite.
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decode_custom_fixture.h"

namespace {

using testpng::Attributes;
using testpng::Bytes;
using testpng::PngStream;

// The PNG suite: what this pass supports decodes as the library decoder
// decodes it, apart from the two stated differences; the rest is refused.

Bytes ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Supported(const Bytes& file) {
    if (file.size() < 33) return false;
    const uint8_t* h = file.data() + 16;
    return h[8] == 8 && (h[9] == 0 || h[9] == 2 || h[9] == 3 || h[9] == 6) && h[12] == 0;
}

TEST_F(DecodeCustomTest, AgreesWithTheLibraryDecoderOnTheSuite) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(TESSEL_PNGSUITE_DIR)) {
        if (entry.path().extension() == ".png") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_GT(files.size(), 100u);
    int compared = 0;
    for (const auto& path : files) {
        std::string name = path.filename().string();
        SCOPED_TRACE(name);
        Bytes bytes = ReadAll(path);
        Decoded custom = DecodeFile(path.string());
        if (name[0] == 'x') {
            // Only a fault of a CRC goes unnoticed.
            EXPECT_EQ(custom.result, name == "xhdn0g08.png" ? 0 : ERROR_OBJECT_WRONG_TYPE);
            continue;
        }
        Decoded standard = DecodeFile(path.string(), DecodePngImage);
        if (!Supported(bytes)) {
            EXPECT_EQ(custom.result, ERROR_OBJECT_WRONG_TYPE);
            EXPECT_EQ(standard.result, 0) << "the library decoder takes it";
            continue;
        }
        ASSERT_EQ(standard.result, 0);
        ASSERT_EQ(custom.result, 0);
        ++compared;
        EXPECT_EQ(custom.width, standard.width);
        EXPECT_EQ(custom.height, standard.height);
        EXPECT_EQ(custom.imagePos, standard.imagePos);
        uint8_t colourType = bytes[25];
        if (colourType == 3 && standard.bytesPerPixel == 4) {
            // Partial palette alpha: the library shows it in direct colour;
            // this pass keeps the indexes and drops the alpha.
            ASSERT_EQ(custom.bytesPerPixel, 1);
            EXPECT_EQ(custom.transparentIndex, -1);
            for (size_t p = 0; p < custom.pixels.size(); ++p) {
                size_t index = custom.pixels[p];
                ASSERT_LT(index * 3 + 2, custom.palette.size());
                ASSERT_EQ(Bytes(custom.palette.begin() + index * 3, custom.palette.begin() + index * 3 + 3),
                          Bytes(standard.pixels.begin() + p * 4 + 1, standard.pixels.begin() + p * 4 + 4))
                    << "pixel " << p;
            }
            continue;
        }
        if (colourType == 6) {
            // A clear pixel loses its colour here.
            for (size_t p = 0; p < standard.pixels.size(); p += 4) {
                if (standard.pixels[p] == 0) std::fill_n(standard.pixels.begin() + p, 4, 0);
            }
        }
        EXPECT_EQ(custom.bytesPerPixel, standard.bytesPerPixel);
        EXPECT_EQ(custom.pixels, standard.pixels);
        EXPECT_EQ(custom.palette, standard.palette);
        EXPECT_EQ(custom.transparentIndex, standard.transparentIndex);
    }
    EXPECT_EQ(compared, 51) << "8-bit, not interlaced, colour types 0, 2, 3, 6";

    // The file whose only fault is its header's CRC gives the image of the
    // intact file it was made from.
    Decoded faulty = DecodeFile(std::string(TESSEL_PNGSUITE_DIR) + "/xhdn0g08.png");
    Decoded intact = DecodeFile(std::string(TESSEL_PNGSUITE_DIR) + "/basn0g08.png");
    ASSERT_EQ(faulty.result, 0);
    EXPECT_EQ(faulty.pixels, intact.pixels);
    EXPECT_EQ(faulty.palette, intact.palette);
}

}  // namespace
