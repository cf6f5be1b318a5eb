#include "gallery/gallery_html.h"

#include "text/sha256.h"

namespace {

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/// Safe for element content and for quoted attribute values alike: & < > "
/// ' become character references, and control characters show as \xNN, as
/// the tool prints them elsewhere.
void AppendEscaped(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size() + text.size() / 8);
    for (char c : text) {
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
                if (byte < 0x20 || byte == 0x7f) {
                    out += "\\x";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xf];
                } else {
                    out += c;
                }
        }
    }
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

Element::Element(Literal name) : name_(name.View()) {
    out_.html_ += '<';
    out_.html_ += name_;
}

Element& Element::Attr(AttributeName name, std::string_view value) {
    out_.html_ += ' ';
    out_.html_ += name.View();
    out_.html_ += "=\"";
    AppendEscaped(out_.html_, value);
    out_.html_ += '"';
    return *this;
}

Element& Element::Attr(AttributeName name, int64_t value) { return Attr(name, std::to_string(value)); }

Element& Element::Flag(AttributeName name) {
    out_.html_ += ' ';
    out_.html_ += name.View();
    return *this;
}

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

std::string Base64(const uint8_t* bytes, size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        uint32_t group = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kBase64Digits[group >> 18];
        out += kBase64Digits[(group >> 12) & 0x3f];
        out += kBase64Digits[(group >> 6) & 0x3f];
        out += kBase64Digits[group & 0x3f];
    }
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

std::string Base64(std::string_view bytes) {
    return Base64(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string PngDataUrl(std::string_view png) {
    if (png.empty()) return {};
    return "data:image/png;base64," + Base64(png);
}

std::string CspHashSource(std::string_view text) {
    Sha256Digest digest = Sha256Of(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return "'sha256-" + Base64(digest.data(), digest.size()) + "'";
}
