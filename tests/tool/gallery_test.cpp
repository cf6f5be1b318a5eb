// icontool gallery as a file: one self-contained page whose policy lets in
// only its own script and style, every icon string escaped, failures shown
// in place. What the page does in a browser is tested in tests/browser/.
#include <filesystem>
#include <type_traits>

#include "gallery/gallery_html.h"
#include "tool_fixture.h"

namespace {

using Gallery = ToolFixture;

// A string from outside cannot become markup but through escaping: only
// literals convert, and names are literals too.
static_assert(!std::is_constructible_v<Markup, std::string>);
static_assert(!std::is_constructible_v<Markup, std::string_view>);
static_assert(!std::is_constructible_v<Markup, const char*>);
static_assert(!std::is_constructible_v<Literal, std::string>);
static_assert(!std::is_constructible_v<Literal, const char*>);
static_assert(!std::is_constructible_v<AttributeName, std::string>);
static_assert(!std::is_constructible_v<AttributeName, const char*>);

TEST(GalleryMarkup, TextAndAttributeValuesAreEscapedWhereverTheyGo) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        {"plain words", "plain words"},
        {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
        {"\" onclick=\"x", "&quot; onclick=&quot;x"},
        {"' autofocus='", "&#39; autofocus=&#39;"},
        {"&amp;", "&amp;amp;"},
        {"</noscript>", "&lt;/noscript&gt;"},
        {"tab\there\x1b[1m\x7f", "tab\\x09here\\x1b[1m\\x7f"},
        {std::string("nul\0", 4), "nul\\x00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Markup::Text(c.text).Html(), c.escaped);
        EXPECT_EQ(Element("p").Text(c.text).Done().Html(), "<p>" + c.escaped + "</p>");
        EXPECT_EQ(Element("a").Attr("title", c.text).Done().Html(), "<a title=\"" + c.escaped + "\"></a>");
    }
}

TEST(GalleryMarkup, ElementsNestAndCloseAsTheyAreBuilt) {
    Markup list = Element("ul")
                      .Attr("class", "x")
                      .Add(Element("li").Add("<i>none</i>"_html).Open())
                      .Add(Element("li").Text("<i>").Open())
                      .Done();
    EXPECT_EQ(list.Html(), "<ul class=\"x\"><li><i>none</i><li>&lt;i&gt;</ul>");
    EXPECT_EQ(Element("img").Attr("width", 48).Flag("hidden").Void().Html(), "<img width=\"48\" hidden>");
    EXPECT_EQ(("a"_html + Markup::Text("<") + Markup::Number(-3)).Html(), "a&lt;-3");
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

/// What a content security policy hash source names: base64 of SHA-256.
std::string Sha256Base64(const std::string& text) {
    std::string hex = ToolFixture::Sha256(Bytes(text.begin(), text.end()));
    unsigned char digest[32];
    for (size_t i = 0; i < sizeof digest; ++i) digest[i] = std::stoi(hex.substr(2 * i, 2), nullptr, 16);
    const unsigned length = sizeof digest;
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (unsigned int i = 0; i < length; i += 3) {
        uint32_t group = digest[i] << 16 | (i + 1 < length ? digest[i + 1] << 8 : 0) |
                         (i + 2 < length ? digest[i + 2] : 0);
        out += kDigits[group >> 18];
        out += kDigits[(group >> 12) & 63];
        out += i + 1 < length ? kDigits[(group >> 6) & 63] : '=';
        out += i + 2 < length ? kDigits[group & 63] : '=';
    }
    return out;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

/// The text of the one element of this name.
std::string Inline(const std::string& page, const std::string& element) {
    size_t start = page.find("<" + element + ">");
    size_t end = page.find("</" + element + ">", start);
    if (start == std::string::npos || end == std::string::npos) return {};
    start += element.size() + 2;
    return page.substr(start, end - start);
}

/// Whether markup holds an attribute such as ` onclick=` or ` onerror =`:
/// white space, "on", letters, optional white space, "=".
bool HasEventHandler(const std::string& markup) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    for (size_t i = 0; i + 3 < markup.size(); ++i) {
        if (!space(markup[i]) || markup.compare(i + 1, 2, "on") != 0) continue;
        size_t j = i + 3;
        size_t letters = j;
        while (j < markup.size() && markup[j] >= 'a' && markup[j] <= 'z') ++j;
        if (j == letters) continue;
        while (j < markup.size() && space(markup[j])) ++j;
        if (j < markup.size() && markup[j] == '=') return true;
    }
    return false;
}

TEST_F(Gallery, ThePolicyLetsInOnlyThePagesOwnScriptAndStyleAndNothingIsFetched) {
    std::string out = Scratch("gallery.html");
    ToolRun run = Run({"gallery", Example(""), "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string page = Text(ReadFile(out));
    const std::string policyStart = "http-equiv=\"Content-Security-Policy\" content=\"";
    size_t at = page.find(policyStart);
    ASSERT_NE(at, std::string::npos);
    at += policyStart.size();
    std::string rules = page.substr(at, page.find('"', at) - at);
    EXPECT_NE(rules.find("default-src 'none'"), std::string::npos) << rules;
    EXPECT_NE(rules.find("img-src data:;"), std::string::npos) << rules;
    EXPECT_NE(rules.find("script-src 'sha256-" + Sha256Base64(Inline(page, "script")) + "'"),
              std::string::npos);
    EXPECT_NE(rules.find("style-src 'sha256-" + Sha256Base64(Inline(page, "style")) + "'"),
              std::string::npos);
    EXPECT_EQ(Count(page, "<script"), 1u);
    EXPECT_EQ(Count(page, "<style"), 1u);
    EXPECT_EQ(Count(page, " style=\""), 0u);
    std::string markup = page;
    for (const char* element : {"script", "style"})
        markup.erase(markup.find(Inline(page, element)), Inline(page, element).size());
    EXPECT_FALSE(HasEventHandler(markup)) << "an event handler";
    for (const char* remote : {"http:", "https:", "//", "url("}) {
        EXPECT_EQ(Count(page, std::string("src=\"") + remote), 0u) << remote;
    }
    EXPECT_EQ(Count(page, "<article class=\"card\""), ExampleIcons().size());
}

TEST_F(Gallery, EveryStringOfAHostileIconIsEscaped) {
    const std::vector<std::string> hostile = {
        "<img src=x onerror=alert(1)>",
        "</noscript><script>alert(2)</script>",
        "\" onclick=\"alert(3)",
        "</style></article><b>",
        "'&amp;'",
    };
    std::string icon = Scratch("\"><i>Name");
    std::vector<std::string> args = {
        "create",         icon,       "--image",       Example("png/Project.png"),
        "--default-tool", hostile[1], "--tool-window", hostile[3]};
    for (const std::string& entry : hostile) args.insert(args.end(), {"--tooltype", entry});
    ASSERT_EQ(Run(args).status, 0);
    std::string out = Scratch("gallery.html");
    ToolRun run = Run({"gallery", icon, "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string page = Text(ReadFile(out));
    for (const std::string& entry : hostile) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(Count(page, entry), 0u);
    }
    EXPECT_EQ(Count(page, "\"><i>Name"), 0u);
    EXPECT_GT(Count(page, "&lt;img src=x onerror=alert(1)&gt;"), 0u);
    EXPECT_GT(Count(page, "&#39;&amp;amp;&#39;"), 0u);
    // A noscript body the script unpacks must end where the page ended it.
    EXPECT_EQ(Count(page, "<noscript"), Count(page, "</noscript>"));
    EXPECT_EQ(Count(page, "<script"), 1u);
}

TEST_F(Gallery, AnIconThatFailsShowsItsErrorAndTheRunFails) {
    std::string broken = Scratch("Broken.info");
    WriteFile(broken, Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    std::string out = Scratch("gallery.html");
    ToolRun run = Run({"gallery", Example("Tool"), broken, Scratch("Missing"), "-o", out});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("Broken.info: error"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Missing.info: error 205"), std::string::npos) << run.err;
    std::string page = Text(ReadFile(out));
    EXPECT_EQ(Count(page, "<article class=\"card failed\""), 2u);
    EXPECT_EQ(Count(page, "<article class=\"card\""), 1u);
    EXPECT_NE(page.find("error 205 (object not found)"), std::string::npos);
}

TEST_F(Gallery, APageThatCannotBeWrittenLeavesNothingBehind) {
    std::string out = Scratch("no-such-directory/gallery.html");
    ToolRun run = Run({"gallery", Example("Tool"), "-o", out});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("gallery.html: error"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(out).parent_path()));
}

}  // namespace
