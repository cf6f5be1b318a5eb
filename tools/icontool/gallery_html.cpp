/*
 * Turns text and bytes into forms that can stand in the page: escaped text, base64, PNG data URLs
 * and policy hashes. The last two are both built on Base64.
 */
#include "gallery_html.h"

#include "sha256.h"

namespace {

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string EscapeHtml(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters below; as unsigned they go through unchanged, which keeps UTF-8
        // sequences whole.
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                // Tabs and line breaks are included, so a newline shows as \x0a.
                if (byte < 0x20 || byte == 0x7f) {
                    out += "\\x";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xf];
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string Base64(const uint8_t* bytes, size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        // Three bytes make 24 bits, read as four 6-bit digits from the top: "Man" gives "TWFu".
        uint32_t group = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kBase64Digits[group >> 18];
        out += kBase64Digits[(group >> 12) & 0x3f];
        out += kBase64Digits[(group >> 6) & 0x3f];
        out += kBase64Digits[group & 0x3f];
    }
    // A left-over byte fills two digits and two are padding, so "M" gives "TQ=="; two bytes fill
    // three, so "Ma" gives "TWE=".
    if (size - i == 1) {
        uint32_t group = uint32_t{bytes[i]} << 16;
        out += kBase64Digits[group >> 18];
        out += kBase64Digits[(group >> 12) & 0x3f];
        out += "==";
    } else if (size - i == 2) {
        uint32_t group = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8);
        out += kBase64Digits[group >> 18];
        out += kBase64Digits[(group >> 12) & 0x3f];
        out += kBase64Digits[(group >> 6) & 0x3f];
        out += '=';
    }
    return out;
}

std::string PngDataUrl(const uint8_t* bytes, size_t size) {
    // The card and drawer code take an empty URL to mean no picture, so a bare prefix must not be
    // returned.
    if (size == 0) return {};
    return "data:image/png;base64," + Base64(bytes, size);
}

std::string CspHashSource(std::string_view text) {
    // The digest's raw bytes are encoded, not its hex form. The text must be byte for byte what
    // stands between the tags, or the browser refuses it.
    Sha256Digest digest = Sha256Of(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return "'sha256-" + Base64(digest.data(), digest.size()) + "'";
}
