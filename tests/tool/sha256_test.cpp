// The tool's own SHA-256: the published test vectors, then lengths around
// the block and padding boundaries, fed whole and in uneven pieces, against
// sha256sum.
#include "text/sha256.h"

#include <string>

#include "tool_fixture.h"

namespace {

std::string Hex(const Sha256Digest& digest) {
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t byte : digest) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0xf];
    }
    return hex;
}

std::string HexOf(const std::string& text) {
    return Hex(Sha256Of(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TEST(Sha256, PublishedVectors) {
    EXPECT_EQ(Hex(Sha256Of(nullptr, 0)), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(HexOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(HexOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // A million 'a' in pieces of 997 bytes, so that most pieces straddle blocks.
    Sha256 sha;
    const std::string piece(997, 'a');
    size_t left = 1000000;
    for (; left >= piece.size(); left -= piece.size()) {
        sha.Update(reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
    }
    sha.Update(reinterpret_cast<const uint8_t*>(piece.data()), left);
    EXPECT_EQ(Hex(sha.Finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, AgreesWithSha256sumAcrossBlockBoundaries) {
    for (size_t size : {1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 65537}) {
        Bytes bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + size);
        std::string expected = ToolFixture::Sha256(bytes);
        EXPECT_EQ(Hex(Sha256Of(bytes.data(), size)), expected) << size << " bytes whole";
        // Pieces of 1, 2, 3, ... bytes.
        Sha256 sha;
        for (size_t at = 0, step = 1; at < size; at += step, ++step) {
            sha.Update(bytes.data() + at, std::min(step, size - at));
        }
        EXPECT_EQ(Hex(sha.Finish()), expected) << size << " bytes in pieces";
    }
}

// Where the processor has SHA instructions the tests above check them; the
// plain C++ rounds must give the same digests, block runs of every length
// and single blocks alike.
TEST(Sha256, PortableRoundsAgreeWithTheDefault) {
    for (size_t size : {0, 1, 55, 56, 63, 64, 65, 128, 129, 191, 192, 1000, 65537}) {
        Bytes bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 151 + size);
        Sha256 portable(Sha256Engine::Portable);
        portable.Update(bytes.data(), size);
        EXPECT_EQ(Hex(portable.Finish()), Hex(Sha256Of(bytes.data(), size))) << size << " bytes";
    }
    Sha256 portable(Sha256Engine::Portable);
    portable.Update(reinterpret_cast<const uint8_t*>("abc"), 3);
    EXPECT_EQ(Hex(portable.Finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
