/*
 * Writes one-line failure messages whose quoted part cannot steer the terminal. The quoted text is
 * first checked from end to end as UTF-8, and that single verdict then decides, byte by byte,
 * whether a value from 0x80 to 0x9F is a control character or part of a longer one.
 */
#include "sound/common/complaint.h"

namespace warbler {
namespace {

/// Length of the well-formed UTF-8 sequence at text, or 0 when there is none.
int Utf8Length(const unsigned char* text) noexcept {
    const unsigned char lead = text[0];
    int length = 0;
    unsigned char low = 0x80, high = 0xbf;  // bounds of the second byte
    // C0 and C1 could only begin overlong forms, so they return 0 through the last branch, as do
    // stray continuation bytes and F5 upwards.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;   // no overlong forms
        if (lead == 0xed) high = 0x9f;  // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    // The closing NUL fails these range tests, so a sequence cut short, such as E2 82 00, returns
    // 0 before anything past the NUL is read.
    if (text[1] < low || text[1] > high) return 0;
    for (int i = 2; i < length; ++i)
        if (text[i] < 0x80 || text[i] > 0xbf) return 0;
    return length;
}

bool IsUtf8(const unsigned char* text) noexcept {
    while (*text != '\0') {
        if (*text < 0x80) {
            ++text;
            continue;
        }
        const int length = Utf8Length(text);
        if (length == 0) return false;
        text += length;
    }
    return true;
}

void WriteEscape(std::FILE* out, unsigned char code) noexcept { std::fprintf(out, "\\x%02x", code); }

}  // namespace

void WritePrintable(std::FILE* out, const char* text) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const bool utf8 = IsUtf8(bytes);
    for (; *bytes != '\0'; ++bytes) {
        const unsigned char c = *bytes;
        // The lead byte is dropped and the second one consumed here, so C2 9B comes out as \x9b.
        if (utf8 && c == 0xc2 && bytes[1] < 0xa0) {
            WriteEscape(out, *++bytes);  // U+0080 to U+009F
        } else if (c < 0x20 || c == 0x7f || (!utf8 && c >= 0x80 && c < 0xa0)) {
            WriteEscape(out, c);
        } else {
            std::fputc(c, out);
        }
    }
}

void Complain(std::FILE* err, const char* program, const char* before, const char* quoted, const char* after,
              const char* reason) noexcept {
    std::fprintf(err, "%s: %s\"", program, before);
    WritePrintable(err, quoted);
    std::fprintf(err, "\"%s", after);
    if (reason != nullptr) std::fprintf(err, " (%s)", reason);
    std::fputc('\n', err);
    std::fflush(err);
}

}  // namespace warbler
