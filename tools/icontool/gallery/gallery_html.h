// The gallery page's markup. Markup is trusted HTML: it is made only from
// string literals of the tool and from text that went through escaping, so
// a string from an icon cannot reach the page as markup by mistake. Element
// and attribute names are literals, checked while compiling (no event
// handler or style attribute can be written).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

/// A name or a fixed piece of markup written in the tool's source.
class Literal {
public:
    template <size_t N>
    consteval Literal(const char (&text)[N]) : text_(text, N - 1) {}  // NOLINT: literals convert

    consteval Literal(const char* text, size_t size) : text_(text, size) {}

    constexpr std::string_view View() const { return text_; }

private:
    std::string_view text_;
};

/// A fixed piece of markup: "<i>none</i>"_html.
consteval Literal operator""_html(const char* text, size_t size) { return Literal(text, size); }

/// An attribute name: a literal that is neither an event handler ("on...")
/// nor a style attribute, which the page's policy would refuse anyway.
class AttributeName {
public:
    template <size_t N>
    consteval AttributeName(const char (&text)[N]) : text_(text, N - 1) {  // NOLINT: literals convert
        if (text_.size() >= 2 && text_[0] == 'o' && text_[1] == 'n') throw "no event handler attributes";
        if (text_ == "style") throw "no style attributes";
        for (char c : text_)
            if (!((c >= 'a' && c <= 'z') || c == '-')) throw "attribute names are lower case words";
    }

    constexpr std::string_view View() const { return text_; }

private:
    std::string_view text_;
};

/// Trusted markup.
class Markup {
public:
    Markup() = default;
    Markup(Literal fixed) : html_(fixed.View()) {}  // NOLINT: the tool's own markup converts

    /// Text for element content or an attribute value, escaped.
    static Markup Text(std::string_view text);
    /// A number as text.
    static Markup Number(int64_t value);

    Markup& operator+=(const Markup& more) {
        html_ += more.html_;
        return *this;
    }
    friend Markup operator+(Markup a, const Markup& b) { return a += b; }

    bool Empty() const { return html_.empty(); }
    size_t Size() const { return html_.size(); }
    const std::string& Html() const { return html_; }
    std::string Release() { return std::move(html_); }

private:
    friend class Element;
    std::string html_;
};

/// One element: attributes first, then its content; Done() closes it.
///   Element("p").Attr("class", "path").Text(file).Done()
class Element {
public:
    explicit Element(Literal name);

    Element& Attr(AttributeName name, std::string_view value);
    Element& Attr(AttributeName name, int64_t value);
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> &&
             !std::is_same_v<T, char>) Element& Attr(AttributeName name, T value) {
        return Attr(name, static_cast<int64_t>(value));
    }
    /// A boolean attribute such as hidden.
    Element& Flag(AttributeName name);

    Element& Add(const Markup& content);
    Element& Text(std::string_view text) { return Add(Markup::Text(text)); }

    /// The element with its end tag.
    Markup Done();
    /// An element without content or end tag (img, input).
    Markup Void();
    /// An element whose end tag HTML lets the next one imply (li, dt, dd).
    Markup Open();

private:
    void EndStartTag();

    std::string_view name_;
    Markup out_;
    bool started_ = false;
};

/// Standard base64 with padding.
std::string Base64(const uint8_t* bytes, size_t size);
std::string Base64(std::string_view bytes);

/// "data:image/png;base64,...", or empty for no bytes.
std::string PngDataUrl(std::string_view png);

/// The source expression "'sha256-...'" that lets exactly this inline
/// script or style run under the page's content security policy.
std::string CspHashSource(std::string_view text);
