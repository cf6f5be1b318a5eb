/*
 * Composes the text that tells why a load or save failed. The other functions write through
 * NoteCause, and each new note replaces the one before. PlaceCause reworks a cause already noted,
 * so it has to run after the failure was recorded, and just once, or the place would be put in
 * front twice.
 */
#include "codec/failure_cause.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "format/chunk_cursor.h"

namespace {

/// 16384 as "16,384".
void Grouped(uint64_t value, char* out, size_t size) {
    char digits[32];
    int count = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
    size_t at = 0;
    for (int i = 0; i < count && at + 1 < size; ++i) {
        // A comma goes in where the digits left are a multiple of three: for 16384 that is at i =
        // 2, with 3 of 5 left, giving "16,384". The size test keeps room for the comma, a digit
        // and the terminator.
        if (i != 0 && (count - i) % 3 == 0 && at + 2 < size) out[at++] = ',';
        out[at++] = digits[i];
    }
    out[at] = '\0';
}

/// " (16 MiB)" for a whole number of MiB, else nothing.
void InMebibytes(uint64_t bytes, char* out, size_t size) {
    out[0] = '\0';
    // 16,777,216 gives " (16 MiB)", while one byte more gives nothing, so the figure is never a
    // rounded one.
    if (bytes % (1u << 20) == 0)
        std::snprintf(out, size, " (%llu MiB)", static_cast<unsigned long long>(bytes >> 20));
}

// Bytes from 0x80 up fail whether char is signed or not: they are either negative or above 0x7e.
bool Printable(char c) { return c >= 0x20 && c < 0x7f; }

}  // namespace

void ClearCause(FailureCause* cause) {
    if (cause != nullptr) cause->text[0] = '\0';
}

bool HasCause(const FailureCause* cause) { return cause != nullptr && cause->text[0] != '\0'; }

void NoteCause(FailureCause* cause, const char* format, ...) {
    if (cause == nullptr) return;
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(cause->text, sizeof cause->text, format, args);
    va_end(args);
    if (written < 0) cause->text[0] = '\0';
    for (char* c = cause->text; *c != '\0'; ++c) {
        if (!Printable(*c)) *c = '?';
    }
}

ChunkTypeText ChunkTypeOf(const uint8_t* type) {
    // Clearing all five bytes supplies the terminator, as the loop fills just four.
    ChunkTypeText text{};
    for (int i = 0; i < 4; ++i) {
        char c = static_cast<char>(type[i]);
        text.text[i] = Printable(c) ? c : '?';
    }
    return text;
}

void NoteLimitCause(FailureCause* cause, const char* lead, const LimitExcess& excess, const char* fileText) {
    char amount[32], most[32], mebibytes[24];
    Grouped(excess.amount, amount, sizeof amount);
    Grouped(excess.most, most, sizeof most);
    InMebibytes(excess.most, mebibytes, sizeof mebibytes);
    switch (excess.limit) {
        case IconLimit::ToolTypes:
            NoteCause(cause, "%s%s tool types; an icon holds at most %s", lead, amount, most);
            break;
        case IconLimit::StringBytes:
            NoteCause(
                cause,
                "%s%s bytes of strings (tool types, default tool and tool window); an icon holds at most "
                "%s%s",
                lead, amount, most, mebibytes);
            break;
        case IconLimit::FileBytes:
            NoteCause(cause, "%s%s %s bytes; an icon file holds at most %s%s", lead, fileText, amount, most,
                      mebibytes);
            break;
        case IconLimit::None:
            break;
    }
}

void PlaceCause(FailureCause* cause, const uint8_t* data, uint32_t size, uint32_t from, uint32_t pos) {
    if (!HasCause(cause) || data == nullptr || from >= size) return;
    char message[sizeof cause->text];
    // NoteCause writes into cause->text, so the old words must be copied out before they can be an
    // argument to it.
    std::memcpy(message, cause->text, sizeof message);
    // The last byte the library took lies in the chunk it stopped in.
    uint64_t target = pos > from ? pos - 1 : from;
    uint64_t at = from;
    while (at < size) {
        // The bytes left cannot hold a length and a type, so neither is read and the place is
        // given without a type.
        if (size - at < kChunkHeaderSize) {
            NoteCause(cause, "the chunk at offset %llu: %s", static_cast<unsigned long long>(at), message);
            return;
        }
        // The sum is made in 64 bits, so a damaged length near 4 GiB cannot wrap; at grows with
        // each step and the walk ends.
        uint64_t end = at + kChunkOverhead + ReadBE32(data + at);
        if (target < end) {
            ChunkTypeText type = ChunkTypeOf(data + at + 4);
            const char* said = message;
            // "IDAT: incorrect data check" loses its first six characters, as the type is printed
            // in front anyway. The type text holds no zero byte, so a match of four proves that
            // said[4] can be read.
            if (std::strncmp(said, type.text, 4) == 0 && said[4] == ':' && said[5] == ' ') said += 6;
            NoteCause(cause, "%s chunk at offset %llu: %s", type.text, static_cast<unsigned long long>(at),
                      said);
            return;
        }
        at = end;
    }
}
