/*
 * Builds markup by appending to one string per element, with text escaped on the way in and
 * literals copied as they are. Element leaves its start tag open for attributes, ends it when the
 * first content arrives, and hands its string over in Done, Open or Void, after which the element
 * is spent. The base64 functions turn pictures into data URLs and a digest into a policy source.
 */
#include "gallery/gallery_html.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "text/byte_words.h"
#include "text/sha256.h"

namespace {

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/// The bytes that do not stand for themselves: & < > " ' and the control
/// characters.
constexpr std::array<bool, 256> SpecialBytes() {
    // Bytes from 0x80 up are left plain, so UTF-8 sequences pass through whole.
    std::array<bool, 256> special{};
    for (unsigned byte = 0; byte < 0x20; ++byte) special[byte] = true;
    special[0x7f] = true;
    for (unsigned char c : {'&', '<', '>', '"', '\''}) special[c] = true;
    return special;
}

constexpr std::array<bool, 256> kSpecial = SpecialBytes();

/// Whether any of the eight bytes at bytes is special.
bool AnySpecialOfEight(const char* bytes) {
    using namespace byte_words;
    uint64_t word = Load(bytes);
    uint64_t found = Below(word, 0x20);
    // These bytes and the range below 0x20 must match SpecialBytes: a byte marked only in that
    // table would be skipped here with its word and reach the page unescaped.
    for (char c : {'\x7f', '&', '<', '>', '"', '\''}) found |= Equal(word, static_cast<uint8_t>(c));
    return found != 0;
}

/// Safe for element content and for quoted attribute values alike: & < > "
/// ' become character references, and control characters show as \xNN, as
/// the tool prints them elsewhere. Runs of other bytes are copied whole.
void AppendEscaped(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size() + text.size() / 8);
    size_t plain = 0;  // where the bytes not yet copied start
    for (size_t i = 0; i < text.size(); ++i) {
        // Eight plain bytes at a time (a data URL is thousands of them).
        while (i + 8 <= text.size() && !AnySpecialOfEight(text.data() + i)) i += 8;
        // The steps of eight can land exactly on the end, where there is no byte left to read.
        if (i == text.size()) break;
        auto byte = static_cast<unsigned char>(text[i]);
        // The word ahead holds a special byte, or fewer than eight bytes remain; this byte itself
        // may still be plain.
        if (!kSpecial[byte]) continue;
        // For "a<b" this copies "a" at i = 1 and moves plain to 2; the reference follows, and the
        // append after the loop brings "b".
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        switch (byte) {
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
                // A line feed becomes the four visible characters \x0a.
                out += "\\x";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xf];
        }
    }
    out.append(text.data() + plain, text.size() - plain);
}

}  // namespace

Markup Markup::Text(std::string_view text) {
    Markup markup;
    AppendEscaped(markup.html_, text);
    return markup;
}

Markup Markup::Number(int64_t value) {
    Markup markup;
    markup.html_ = std::to_string(value);
    return markup;
}

// The tag stays open, as in "<p", so that attributes can be appended.
Element::Element(Literal name) : name_(name.View()) {
    out_.html_ += '<';
    out_.html_ += name_;
}

// Call before any content: once the start tag has ended, the attribute would land in the element's
// text.
Element& Element::Attr(AttributeName name, std::string_view value) {
    out_.html_ += ' ';
    out_.html_ += name.View();
    out_.html_ += "=\"";
    AppendEscaped(out_.html_, value);
    out_.html_ += '"';
    return *this;
}

Element& Element::Attr(AttributeName name, int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion always fits.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.html_ += ' ';
    out_.html_ += name.View();
    out_.html_ += "=\"";
    out_.html_.append(digits, end);  // digits and a sign need no escaping
    out_.html_ += '"';
    return *this;
}

Element& Element::Flag(AttributeName name) {
    out_.html_ += ' ';
    out_.html_ += name.View();
    return *this;
}

// Runs before each piece of content and again at the end, but writes the bracket once.
void Element::EndStartTag() {
    if (!started_) out_.html_ += '>';
    started_ = true;
}

Element& Element::Add(const Markup& content) {
    EndStartTag();
    out_ += content;
    return *this;
}

Markup Element::Done() {
    // Needed for an element without content, which would otherwise lack its bracket: "<p" becomes
    // "<p></p>".
    EndStartTag();
    out_.html_ += "</";
    out_.html_ += name_;
    out_.html_ += '>';
    return std::move(out_);
}

Markup Element::Open() {
    EndStartTag();
    return std::move(out_);
}

Markup Element::Void() {
    out_.html_ += '>';
    return std::move(out_);
}

namespace {

// Appends to out, so that PngDataUrl can write the digits straight behind its prefix.
void AppendBase64(std::string& out, const uint8_t* bytes, size_t size) {
    size_t at = out.size();
    // Sized up front with each started group of three rounded up to four digits: 3 bytes take 4, 4
    // bytes take 8. The digits are then written through a pointer, so their number must match this
    // exactly.
    out.resize(at + (size + 2) / 3 * 4);
    char* digit = &out[at];
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        // "Man" is 0x4d616e, whose four six-bit parts 19, 22, 5 and 46 give "TWFu". The group has
        // 24 bits, so the top part needs no mask.
        uint32_t group = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        *digit++ = kBase64Digits[group >> 18];
        *digit++ = kBase64Digits[(group >> 12) & 0x3f];
        *digit++ = kBase64Digits[(group >> 6) & 0x3f];
        *digit++ = kBase64Digits[group & 0x3f];
    }
    // One byte over fills two digits, the second padded with zero bits: "M" gives "TQ==".
    if (size - i == 1) {
        uint32_t group = uint32_t{bytes[i]} << 16;
        *digit++ = kBase64Digits[group >> 18];
        *digit++ = kBase64Digits[(group >> 12) & 0x3f];
        *digit++ = '=';
        *digit++ = '=';
    } else if (size - i == 2) {
        // Two bytes over fill three digits: "Ma" gives "TWE=".
        uint32_t group = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8);
        *digit++ = kBase64Digits[group >> 18];
        *digit++ = kBase64Digits[(group >> 12) & 0x3f];
        *digit++ = kBase64Digits[(group >> 6) & 0x3f];
        *digit++ = '=';
    }
}

}  // namespace

std::string Base64(const uint8_t* bytes, size_t size) {
    std::string out;
    AppendBase64(out, bytes, size);
    return out;
}

std::string Base64(std::string_view bytes) {
    return Base64(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string PngDataUrl(std::string_view png) {
    // Without this, no picture would yield a bare prefix that looks like a URL.
    if (png.empty()) return {};
    static constexpr std::string_view kPrefix = "data:image/png;base64,";
    std::string url;
    url.reserve(kPrefix.size() + (png.size() + 2) / 3 * 4);
    url += kPrefix;
    AppendBase64(url, reinterpret_cast<const uint8_t*>(png.data()), png.size());
    return url;
}

std::string CspHashSource(std::string_view text) {
    // A browser hashes the exact bytes between the tags, so text must be what the page holds, line
    // breaks included.
    Sha256Digest digest = Sha256Of(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return "'sha256-" + Base64(digest.data(), digest.size()) + "'";
}
