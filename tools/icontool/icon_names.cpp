/*
 * Converts between the names and numbers of icons and the text shown or typed for them;
 * IconTypeName and ParseIconType share kTypeNames, whose order is the type number less one.
 */
#include "icon_names.h"

#include <array>
#include <charconv>
#include <strings.h>

#include "platform/icon.h"

namespace {

constexpr std::array<const char*, 7> kTypeNames = {
    "disk", "drawer", "tool", "project", "trashcan", "device", "kickstart",
};

}  // namespace

std::string IconFileName(const std::string& name) {
    constexpr size_t kSuffix = 5;
    if (name.size() >= kSuffix && strcasecmp(name.c_str() + name.size() - kSuffix, ".info") == 0) {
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
    // The whole text must be a number: "3x" stops early, an empty text or "-1" is an error for an
    // unsigned value, and 0 and 8 are out of range.
    if (error != std::errc() || stop != end || value < 1 || value > kTypeNames.size()) {
        return std::nullopt;
    }
    return static_cast<uint8_t>(value);
}

bool HasDrawerWindow(uint8_t type) {
    return type == WBDISK || type == WBDRAWER || type == WBGARBAGE;
}

std::string Printable(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    // Unsigned, so that bytes from 0x80 up do not compare as negative; they pass unchanged, while
    // a newline becomes \x0a.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
