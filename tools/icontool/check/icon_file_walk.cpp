/*
 * Splits a file's bytes into PNG datastreams and lists each one's chunks with their stored and
 * computed CRCs, without judging them. WalkIconFile tests the signature, walks a first stream from
 * offset 0 and looks for a second only where the first reached its end chunk. WalkStream steps a
 * ChunkCursor through one stream and turns the cursor's stop into ended or cutShort.
 */
#include "check/icon_file_walk.h"

#include "format/chunk_cursor.h"
#include "format/icon_file.h"
#include "format/png_chunks.h"

namespace {

bool SignatureAt(const std::vector<uint8_t>& file, size_t at) {
    // The comparison comes first: with at past the size, the subtraction would wrap to a huge
    // length.
    return at <= file.size() && IsPngSignature(file.data() + at, static_cast<uint32_t>(file.size() - at));
}

WalkedStream WalkStream(const std::vector<uint8_t>& file, size_t start) {
    WalkedStream stream;
    stream.start = start;
    stream.end = start + kPngSignatureSize;
    auto size = static_cast<uint32_t>(file.size());
    ChunkCursor cursor(file.data(), size, static_cast<uint32_t>(stream.end));
    for (Chunk chunk; cursor.Next(&chunk);) {
        WalkedChunk walked;
        walked.offset = chunk.offset;
        walked.length = chunk.length;
        walked.type.assign(reinterpret_cast<const char*>(chunk.type), 4);
        walked.storedCrc = StoredChunkCrc(file.data(), chunk);
        walked.computedCrc = ComputedChunkCrc(file.data(), chunk);
        stream.chunks.push_back(walked);
        stream.end = chunk.End();
    }
    WalkStop stop = cursor.Stopped();
    stream.ended = stop.why == WalkEnd::DatastreamEnd;
    // A chunk that runs past the file, or bytes too few for one: cut short.
    if (stop.why == WalkEnd::CutShort || (stop.why == WalkEnd::OutOfData && stop.offset < size)) {
        stream.cutShort = true;
        stream.cutOffset = stop.offset;
        // Only a CutShort stop comes with a declared length.
        stream.cutLength = stop.why == WalkEnd::CutShort ? stop.declaredLength : 0;
    }
    return stream;
}

}  // namespace

bool ValidChunkType(const std::string& type) {
    return type.size() == 4 && IsValidChunkType(reinterpret_cast<const uint8_t*>(type.data()));
}

WalkedFile WalkIconFile(const std::vector<uint8_t>& file) {
    WalkedFile walked;
    walked.size = file.size();
    // Larger files are refused before they are read (format/icon_limits.h).
    walked.signature = file.size() <= UINT32_MAX && SignatureAt(file, 0);
    if (!walked.signature) return walked;
    walked.streams.push_back(WalkStream(file, 0));
    walked.trailingStart = walked.streams.back().end;
    if (walked.streams.back().ended && SignatureAt(file, walked.trailingStart)) {
        walked.streams.push_back(WalkStream(file, walked.trailingStart));
        walked.trailingStart = walked.streams.back().end;
    }
    // The unfinished chunk is told by cutOffset, so its bytes must not count as trailing too.
    if (walked.streams.back().cutShort) walked.trailingStart = file.size();
    return walked;
}
