/*
 * Converts icon names and type numbers to text and back, and makes strings printable on a
 * terminal. Both directions of the type conversion share one table. Printable returns plain ASCII
 * at once; for other text IsUtf8 decides which of two readings the whole string gets.
 */
#include "text/icon_names.h"

#include <array>
#include <charconv>
#include <strings.h>

#include "format/icon_file.h"
#include "platform/icon.h"

namespace {

// The order is the numbering: the entry at index i names type i + 1, so "tool" is 3.
constexpr std::array<const char*, 7> kTypeNames = {
    "disk", "drawer", "tool", "project", "trashcan", "device", "kickstart",
};

}  // namespace

std::string IconFileName(const std::string& name) {
    // The length is tested first, since for a shorter name the subtraction would wrap and point
    // outside the string.
    if (name.size() >= kIconSuffixLength &&
        strcasecmp(name.c_str() + name.size() - kIconSuffixLength, ".info") == 0) {
        return name;
    }
    return name + ".info";
}

const char* IconTypeName(uint32_t type) {
    if (type < 1 || type > kTypeNames.size()) return nullptr;
    return kTypeNames[type - 1];
}

std::optional<uint8_t> ParseIconType(const std::string& text) {
    for (size_t i = 0; i < kTypeNames.size(); ++i) {
        if (strcasecmp(text.c_str(), kTypeNames[i]) == 0) return static_cast<uint8_t>(i + 1);
    }
    unsigned value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    // The number must fill the whole text: "3x" stops early, and "" or "-1" does not parse as
    // unsigned.
    if (error != std::errc() || stop != end || value < 1 || value > kTypeNames.size()) {
        return std::nullopt;
    }
    return static_cast<uint8_t>(value);
}

bool IsUtf8(const std::string& text) {
    size_t i = 0;
    size_t n = text.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t follow;
        if (c < 0x80) {
            follow = 0;
        } else if (c >= 0xc2 && c <= 0xdf) {
            follow = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
            follow = 2;
        } else if (c >= 0xf0 && c <= 0xf4) {
            follow = 3;
        } else {
            return false;
        }
        if (follow > n - i - 1) return false;
        for (size_t k = 1; k <= follow; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
        }
        i += follow + 1;
    }
    return true;
}

bool IsPrintableAsIs(std::string_view text) {
    for (char c : text) {
        // Unsigned wrap lets one comparison test both ends: 0x09 becomes a huge number, 0x7f gives
        // 0x5f, and only 0x20 to 0x7e pass.
        if (static_cast<unsigned char>(c) - 0x20u >= 0x5fu) return false;
    }
    return true;
}

std::string Printable(const std::string& text) {
    if (IsPrintableAsIs(text)) return text;
    static const char kHex[] = "0123456789abcdef";
    auto escape = [](std::string& out, unsigned char code) {
        out += "\\x";
        out += kHex[code >> 4];
        out += kHex[code & 0xf];
    };
    // Decided once for the whole string: a single malformed byte makes every high byte count as
    // ISO-8859-1.
    bool utf8 = IsUtf8(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // IsUtf8 has ensured that a byte follows 0xc2. That lead byte is dropped: c2 9b becomes
        // "\x9b".
        if (utf8 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
            escape(out, static_cast<unsigned char>(text[++i]));  // U+0080 to U+009F
        } else if (c < 0x20 || c == 0x7f || (!utf8 && c >= 0x80 && c < 0xa0)) {
            escape(out, c);
        } else if (!utf8 && c >= 0xa0) {
            // An ISO-8859-1 letter, in UTF-8 as the rest of the output is.
            out += static_cast<char>(0xc0 | (c >> 6));
            // For 0xe9 the two bytes are c3 and a9.
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
