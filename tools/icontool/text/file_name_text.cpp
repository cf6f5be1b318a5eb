#include "text/file_name_text.h"

#include <cstdint>
#include <cstring>

#include "text/byte_words.h"

namespace {

/// The length of the well-formed UTF-8 character at text[at] (shortest
/// form, no surrogate, at most U+10FFFF), or 0 when the byte there starts none.
size_t CharacterLength(std::string_view text, size_t at) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[at + k]); };
    uint8_t first = byte(0);
    if (first < 0x80) return 1;
    size_t length = first >= 0xc2 && first <= 0xdf   ? 2
                    : first >= 0xe0 && first <= 0xef ? 3
                    : first >= 0xf0 && first <= 0xf4 ? 4
                                                     : 0;
    if (length == 0 || text.size() - at < length) return 0;
    // The second byte's range is narrower after these first bytes: it rules
    // out overlong forms, surrogates and code points past U+10FFFF.
    uint8_t low = first == 0xe0 ? 0xa0 : first == 0xf0 ? 0x90 : 0x80;
    uint8_t high = first == 0xed ? 0x9f : first == 0xf4 ? 0x8f : 0xbf;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t k = 2; k < length; ++k) {
        if ((byte(k) & 0xc0) != 0x80) return 0;
    }
    return length;
}

void Escape(std::string& out, uint8_t code) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[code >> 4];
    out += kHex[code & 0xf];
}

/// True for the bytes that stand for themselves in every form: printable
/// ASCII but the backslash, and the space where spaces are not escaped.
bool IsPlainByte(uint8_t byte, bool escapeSpace) {
    return byte >= 0x20 && byte < 0x7f && byte != '\\' && !(escapeSpace && byte == ' ');
}

/// Where the run of plain bytes that starts at text[at] ends. Eight bytes
/// are tested at once while all of them are plain, byte by byte after.
size_t PlainRunEnd(std::string_view text, size_t at, bool escapeSpace) {
    using namespace byte_words;
    while (text.size() - at >= 8) {
        uint64_t word = Load(text.data() + at);
        uint64_t odd = FromDelete(word) | Below(word, 0x20) | Equal(word, '\\');
        if (escapeSpace) odd |= Equal(word, ' ');
        if (odd != 0) break;
        at += 8;
    }
    while (at < text.size() && IsPlainByte(static_cast<uint8_t>(text[at]), escapeSpace)) ++at;
    return at;
}

std::string Shown(std::string_view name, bool escapeSpace) {
    // Nearly every name is plain ASCII: one scan, one copy.
    size_t at = PlainRunEnd(name, 0, escapeSpace);
    if (at == name.size()) return std::string(name);
    std::string out;
    out.reserve(name.size() + 12);
    out.append(name.substr(0, at));
    while (at < name.size()) {
        size_t plainEnd = PlainRunEnd(name, at, escapeSpace);
        if (plainEnd != at) {
            out.append(name.substr(at, plainEnd - at));
            at = plainEnd;
            continue;
        }
        auto first = static_cast<uint8_t>(name[at]);
        size_t length = CharacterLength(name, at);
        bool c1 = first == 0xc2 && length == 2 && static_cast<uint8_t>(name[at + 1]) < 0xa0;
        bool escaped = length == 0 || c1 || first < 0x20 || first == 0x7f || first == '\\' ||
                       (escapeSpace && first == ' ');
        if (!escaped) {
            out.append(name.substr(at, length));
            at += length;
            continue;
        }
        // Byte by byte, so that the escapes give back exactly these bytes.
        size_t count = length == 0 ? 1 : length;
        for (size_t k = 0; k < count; ++k) Escape(out, static_cast<uint8_t>(name[at + k]));
        at += count;
    }
    return out;
}

}  // namespace

std::string ShownFileName(std::string_view name) { return Shown(name, false); }

std::string ShownFileWord(std::string_view name) { return Shown(name, true); }

bool IsWellFormedUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        size_t length = CharacterLength(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

bool FileNameShowsAsItself(std::string_view name) { return PlainRunEnd(name, 0, false) == name.size(); }

bool FileWordShowsAsItself(std::string_view name) { return PlainRunEnd(name, 0, true) == name.size(); }
