/*
 * Splits an icon file into one or two PNG datastreams and records where each chunk lies, with its
 * stored and computed CRC. WalkIconFile checks the signature and has WalkStream step from chunk to
 * chunk until IEND, a chunk that does not fit, or the end of the file. A CRC mismatch is recorded
 * but does not stop the walk.
 */
#include "icon_file_walk.h"

#include <zlib.h>

#include <cstring>

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

uint32_t BigEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

bool SignatureAt(const std::vector<uint8_t>& file, size_t at) {
    return file.size() >= at + sizeof kSignature &&
           std::memcmp(file.data() + at, kSignature, sizeof kSignature) == 0;
}

WalkedStream WalkStream(const std::vector<uint8_t>& file, size_t start) {
    WalkedStream stream;
    stream.start = start;
    size_t at = start + sizeof kSignature;
    stream.end = at;
    // A chunk takes 12 bytes besides its data: length, type and CRC, four each. The offset never
    // passes the file's size, so the subtraction cannot wrap.
    while (file.size() - at >= 12) {
        uint32_t length = BigEndian32(file.data() + at);
        // Chunk lengths are below 2^31 (PNG 5.3); one past the file's end
        // stops the walk there.
        if (length > 0x7fffffffu || length > file.size() - at - 12) {
            stream.cutShort = true;
            stream.cutOffset = at;
            stream.cutLength = length;
            return stream;
        }
        WalkedChunk chunk;
        chunk.offset = at;
        chunk.length = length;
        chunk.type.assign(reinterpret_cast<const char*>(file.data() + at + 4), 4);
        chunk.storedCrc = BigEndian32(file.data() + at + 8 + length);
        // The CRC covers the type and the data but not the length field, hence the start at 4 and
        // the 4 extra bytes.
        chunk.computedCrc = static_cast<uint32_t>(crc32(0, file.data() + at + 4, length + 4));
        stream.chunks.push_back(chunk);
        at += 12 + static_cast<size_t>(length);
        stream.end = at;
        if (chunk.type == "IEND") {
            stream.ended = true;
            return stream;
        }
    }
    // Fewer than 12 bytes are left without an IEND, too few for a chunk, so no declared length is
    // reported.
    if (at < file.size()) {
        stream.cutShort = true;
        stream.cutOffset = at;
        stream.cutLength = 0;
    }
    return stream;
}

}  // namespace

bool ValidChunkType(const std::string& type) {
    if (type.size() != 4) return false;
    for (char c : type) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

WalkedFile WalkIconFile(const std::vector<uint8_t>& file) {
    WalkedFile walked;
    walked.size = file.size();
    walked.signature = SignatureAt(file, 0);
    if (!walked.signature) return walked;
    walked.streams.push_back(WalkStream(file, 0));
    walked.trailingStart = walked.streams.back().end;
    if (walked.streams.back().ended && SignatureAt(file, walked.trailingStart)) {
        walked.streams.push_back(WalkStream(file, walked.trailingStart));
        walked.trailingStart = walked.streams.back().end;
    }
    // The rest of a cut stream counts as part of it, so no trailing bytes remain.
    if (walked.streams.back().cutShort) walked.trailingStart = file.size();
    return walked;
}
