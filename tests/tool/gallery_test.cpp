// icontool gallery as a file: one self-contained page whose policy lets in
// only its own script and style, every icon string escaped, failures shown
// in place. What the page does in a browser is tested in tests/browser/.
#include <algorithm>
#include <filesystem>
#include <type_traits>

#include "gallery/gallery_html.h"
#include "png_bytes.h"
#include "support/png_builder.h"
#include "tool_fixture.h"

namespace {

using Gallery = ToolFixture;

// A string from outside cannot become markup but through escaping: only
// literals convert, and names are literals too.
static_assert(!std::is_constructible_v<Markup, std::string>);
// is_constructible also counts explicit constructors, so these asserts rule out a conversion
// written as Markup(text) as well as a silent one.
static_assert(!std::is_constructible_v<Markup, std::string_view>);
static_assert(!std::is_constructible_v<Markup, const char*>);
static_assert(!std::is_constructible_v<Literal, std::string>);
// A string literal is an array and a const char* has lost its length, so the two can be told
// apart. A constructor taking the pointer would also accept text built at run time.
static_assert(!std::is_constructible_v<Literal, const char*>);
static_assert(!std::is_constructible_v<AttributeName, std::string>);
static_assert(!std::is_constructible_v<AttributeName, const char*>);

TEST(GalleryMarkup, TextAndAttributeValuesAreEscapedWhereverTheyGo) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    // The "&amp;" case pins that text which already looks escaped is escaped again, so the reader
    // sees what the icon holds. Control bytes turn into a visible backslash, x and two hex digits.
    // The NUL case passes its length of 4, since a string built from the bare literal would stop
    // before the NUL.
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
        // The same escaped form is expected on its own, as an element's text and inside a quoted
        // attribute, so one table covers all three ways in.
        EXPECT_EQ(Markup::Text(c.text).Html(), c.escaped);
        EXPECT_EQ(Element("p").Text(c.text).Done().Html(), "<p>" + c.escaped + "</p>");
        EXPECT_EQ(Element("a").Attr("title", c.text).Done().Html(), "<a title=\"" + c.escaped + "\"></a>");
    }
}

// Plain bytes are passed over eight at a time: every byte value at every
// place around those steps is escaped as a byte on its own would be.
TEST(GalleryMarkup, EveryByteIsEscapedWhereverItStandsInALongText) {
    // The yardstick is the escape of a one-byte string, which is too short to fill a step of
    // eight.
    auto alone = [](unsigned char byte) {
        std::string one(1, static_cast<char>(byte));
        return Markup::Text(one).Html();
    };
    for (unsigned value = 0; value < 256; ++value) {
        auto byte = static_cast<unsigned char>(value);
        // Nineteen bytes make two steps of eight and a tail of three. The places 7, 8, 15 and 16
        // lie on either side of the step boundaries, and 16 to 18 in the tail.
        for (size_t at = 0; at < 19; ++at) {
            std::string text(19, 'a');
            text[at] = static_cast<char>(byte);
            std::string expected = std::string(at, 'a') + alone(byte) + std::string(18 - at, 'a');
            // ASSERT stops at the first mismatch; with 256 values at 19 places, one broken rule
            // could otherwise print thousands of failures.
            ASSERT_EQ(Markup::Text(text).Html(), expected) << "byte " << value << " at " << at;
        }
    }
}

TEST(GalleryMarkup, ElementsNestAndCloseAsTheyAreBuilt) {
    // Open() leaves the end tag off, as HTML allows for li, while Done() writes it. The literal's
    // <i> stays markup, and the same characters given to Text() come out escaped.
    Markup list = Element("ul")
                      .Attr("class", "x")
                      .Add(Element("li").Add("<i>none</i>"_html).Open())
                      .Add(Element("li").Text("<i>").Open())
                      .Done();
    EXPECT_EQ(list.Html(), "<ul class=\"x\"><li><i>none</i><li>&lt;i&gt;</ul>");
    // A number is written as a quoted value, a flag as its bare name, and Void() ends the element
    // without an end tag.
    EXPECT_EQ(Element("img").Attr("width", 48).Flag("hidden").Void().Html(), "<img width=\"48\" hidden>");
    // Joining pieces with + leaves them as they are: the "<" is escaped once, when it becomes
    // Markup, and not again in the sum.
    EXPECT_EQ(("a"_html + Markup::Text("<") + Markup::Number(-3)).Html(), "a&lt;-3");
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

/// What a content security policy hash source names: base64 of SHA-256.
std::string Sha256Base64(const std::string& text) {
    std::string hex = ToolFixture::Sha256(Bytes(text.begin(), text.end()));
    unsigned char digest[32];
    // The digest arrives as hex, two digits a byte, so byte i is read from place 2 * i: byte 1
    // from digits 2 and 3.
    for (size_t i = 0; i < sizeof digest; ++i) digest[i] = std::stoi(hex.substr(2 * i, 2), nullptr, 16);
    const unsigned length = sizeof digest;
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Three bytes become four digits. The 32 bytes give ten full groups and a last one of two
    // bytes, so the result is 44 characters long and ends in a single "=".
    for (unsigned int i = 0; i < length; i += 3) {
        uint32_t group = digest[i] << 16 | (i + 1 < length ? digest[i + 1] << 8 : 0) |
                         (i + 2 < length ? digest[i + 2] : 0);
        // The group holds at most 24 bits, so its top six need no mask; the lower digits do.
        out += kDigits[group >> 18];
        out += kDigits[(group >> 12) & 63];
        out += i + 1 < length ? kDigits[(group >> 6) & 63] : '=';
        out += i + 2 < length ? kDigits[group & 63] : '=';
    }
    return out;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    // The search goes on after the end of each match, so overlapping matches count once. The part
    // must not be empty, or the search would stay where it is.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

/// The text of the one element of this name.
std::string Inline(const std::string& page, const std::string& element) {
    // The start tag is matched with its ">", so an element with attributes is not found and the
    // result is empty.
    size_t start = page.find("<" + element + ">");
    size_t end = page.find("</" + element + ">", start);
    if (start == std::string::npos || end == std::string::npos) return {};
    // Skips the name and its two angle brackets, 8 characters for "script". What is left is the
    // exact text between the tags, which the policy's hashes are taken over.
    start += element.size() + 2;
    return page.substr(start, end - start);
}

/// Whether markup holds an attribute such as ` onclick=` or ` onerror =`:
/// white space, "on", letters, optional white space, "=".
bool HasEventHandler(const std::string& markup) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    // Adding 3 to i, rather than taking 3 from the size, keeps markup shorter than four characters
    // from wrapping the unsigned bound.
    for (size_t i = 0; i + 3 < markup.size(); ++i) {
        if (!space(markup[i]) || markup.compare(i + 1, 2, "on") != 0) continue;
        size_t j = i + 3;
        size_t letters = j;
        while (j < markup.size() && markup[j] >= 'a' && markup[j] <= 'z') ++j;
        // At least one letter must follow "on", so " on top" is passed over here. In " onclick=" j
        // runs from 3 to 8, where the "=" stands.
        if (j == letters) continue;
        while (j < markup.size() && space(markup[j])) ++j;
        // The "=" tells an attribute from prose: " only one" gets past the letters and the space,
        // but then meets an "o".
        if (j < markup.size() && markup[j] == '=') return true;
    }
    return false;
}

/// The bytes of the data URL of the element with this id.
Bytes EmbeddedPng(const std::string& page, const std::string& id) {
    // The id and the src must stand next to each other in this order; otherwise the result is
    // empty, which the first test that uses it asserts against.
    const std::string start = "id=\"" + id + "\" src=\"data:image/png;base64,";
    size_t at = page.find(start);
    if (at == std::string::npos) return {};
    at += start.size();
    Bytes out;
    uint32_t group = 0;
    int bits = 0;
    for (; at < page.size() && page[at] != '"'; ++at) {
        const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        size_t value = digits.find(page[at]);
        // "=" is not among the digits and is skipped. The bits still waiting at the end are fewer
        // than eight and are dropped.
        if (value == std::string::npos) continue;  // padding
        // Only the low bits of the group are still waiting; older ones are cut off by the cast
        // below or shifted out at the top. For "iV" the digits 34 and 21 make 2197, and with 12
        // bits held, 2197 >> 4 is 137, or 0x89, the first byte of a PNG.
        group = group << 6 | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(group >> bits));
        }
    }
    return out;
}

/// The first image data chunk of the first datastream.
Bytes FirstImageData(const Bytes& png) {
    std::vector<FileChunk> chunks = FileChunks(png);
    const FileChunk* data = FindChunk(chunks, "IDAT");
    return data != nullptr ? ChunkData(png, *data) : Bytes{};
}

TEST_F(Gallery, ThePageCarriesAnIconsOwnImageDataWhereItShowsTheSamePixels) {
    std::vector<Bytes> rows, wideRows;
    for (uint32_t y = 0; y < 16; ++y) {
        Bytes row, wide;
        for (uint32_t x = 0; x < 16; ++x) {
            // The first column is fully transparent yet keeps its colour samples. The other
            // columns have alpha from 255 in the top row down to 135 in the last.
            Bytes pixel = {static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16), 90,
                           static_cast<uint8_t>(x == 0 ? 0 : 255 - y * 8)};
            row.insert(row.end(), pixel.begin(), pixel.end());
            // PNG stores 16-bit samples high byte first, so the 8-bit sample is the high byte and
            // y the low one.
            for (uint8_t sample : pixel) wide.insert(wide.end(), {sample, static_cast<uint8_t>(y)});
        }
        rows.push_back(row);
        wideRows.push_back(wide);
    }
    Bytes attributes = testpng::Attributes().Number(ICONATTR_Type, 3).String(ICONATTR_ToolType, "KIND=tool");
    auto icon = [&](const std::vector<std::pair<std::string, Bytes>>& before, uint8_t depth) {
        testpng::PngStream stream;
        stream.Header(16, 16, depth, 6);
        for (const auto& [type, data] : before) stream.Add(type, data);
        // depth / 2 is the size of a pixel in bytes, four samples of depth / 8 each: 4 at depth 8
        // and 8 at depth 16.
        stream.ImageData(depth == 8 ? rows : wideRows, depth / 2, {4});
        return testpng::IconFile(stream.Add(ICON_ATTRIBUTE_CHUNK, attributes).End());
    };
    const struct {
        const char* name;
        Bytes file;
        bool carried;
    } cases[] = {
        {"Plain", icon({{"tEXt", {'k', 0, 'v'}}}, 8), true},
        {"Gamma", icon({{"gAMA", {0, 0, 0xB1, 0x8F}}}, 8), true},
        {"Wide", icon({}, 16), false},
    };
    std::vector<std::string> args = {"gallery"};
    for (const auto& c : cases) {
        WriteFile(Scratch(std::string(c.name) + ".info"), c.file);
        // The files are written with ".info" but named to the tool without it.
        args.push_back(Scratch(c.name));
    }
    std::string out = Scratch("gallery.html");
    args.insert(args.end(), {"-o", out});
    ToolRun run = Run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string page = Text(ReadFile(out));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The ids follow the order of the arguments: c0n is Plain, c1n Gamma and c2n Wide.
        Bytes png = EmbeddedPng(page, "c" + std::to_string(i) + "n");
        ASSERT_FALSE(png.empty());
        std::vector<std::string> types;
        for (const FileChunk& chunk : FileChunks(png)) types.push_back(chunk.type);
        for (const char* left : {"icOn", "tEXt", "gAMA"})
            EXPECT_EQ(std::count(types.begin(), types.end(), left), 0) << left;
        // Comparing two truth values checks both directions: the 8-bit icons must keep their
        // compressed bytes, and the 16-bit one must not.
        EXPECT_EQ(FirstImageData(png) == FirstImageData(cases[i].file), cases[i].carried);
        // The pixels export writes of the icon, which the module decoded.
        std::string exported = Scratch(std::string(cases[i].name) + ".png");
        ASSERT_EQ(Run({"export", Scratch(cases[i].name), "-o", exported}).status, 0);
        std::string shown = Scratch(std::string(cases[i].name) + "-shown.png");
        WriteFile(shown, png);
        RgbaImage expected, seen;
        ASSERT_TRUE(ReadRgbaPng(exported, &expected));
        ASSERT_TRUE(ReadRgbaPng(shown, &seen));
        EXPECT_EQ(seen.pixels, expected.pixels);
    }
}

TEST_F(Gallery, APageTooHeavyWithTheFilesOwnImageDataEncodesItAgain) {
    // A smooth picture: its rows left unfiltered and compressed at the
    // fastest level weigh many times what the page's own encoding makes.
    std::vector<testpng::Bytes> rows;
    for (uint32_t y = 0; y < 128; ++y) {
        Bytes row;
        // The largest sample is 254, so nothing wraps and neighbouring pixels differ by small,
        // steady steps.
        for (uint32_t x = 0; x < 128; ++x)
            row.insert(row.end(), {static_cast<uint8_t>(x * 2), static_cast<uint8_t>(y * 2),
                                   static_cast<uint8_t>(x + y), 255});
        rows.push_back(row);
    }
    Bytes attributes = testpng::Attributes().Number(ICONATTR_Type, 3);
    auto icon = [&](int level, uint8_t filter) {
        // Filter 1 stores the difference from the pixel to the left, here 2, 0, 1, 0 all along a
        // row, which compresses very well. Filter 0 stores the samples as they are.
        Bytes filtered = testpng::FilterRows(rows, 4, {filter});
        return testpng::IconFile(testpng::PngStream()
                                     .Header(128, 128, 8, 6)
                                     .CompressedData(testpng::Deflate(filtered, level))
                                     .Add(ICON_ATTRIBUTE_CHUNK, attributes)
                                     .End());
    };
    // Small files well compressed: the page's script alone outweighs the
    // limit, so encoding cannot bring it there and the files' data stays.
    const struct {
        const char* name;
        Bytes file;
        bool carried;
    } cases[] = {
        {"Light", icon(9, 1), true},
        {"Heavy", icon(1, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"gallery"};
        uint64_t files = 0;
        for (int i = 0; i < 2; ++i) {
            std::string name = Scratch(c.name + std::to_string(i));
            WriteFile(name + ".info", c.file);
            files += c.file.size();
            args.push_back(name);
        }
        std::string out = Scratch(std::string(c.name) + ".html");
        args.insert(args.end(), {"-o", out});
        ToolRun run = Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        Bytes page = ReadFile(out);
        // Base64 alone makes data a third larger, so a limit of one and a half times the files
        // leaves little room beside carried data. The light page is not held to it, for the reason
        // given above.
        if (!c.carried) {
            EXPECT_LE(page.size(), files * 3 / 2);
        }
        for (int i = 0; i < 2; ++i) {
            Bytes png = EmbeddedPng(Text(page), "c" + std::to_string(i) + "n");
            EXPECT_EQ(FirstImageData(png) == FirstImageData(c.file), c.carried);
            std::string shown = Scratch("shown.png"), exported = Scratch("exported.png");
            WriteFile(shown, png);
            ASSERT_EQ(Run({"export", Scratch(c.name + std::to_string(i)), "-o", exported}).status, 0);
            RgbaImage expected, seen;
            ASSERT_TRUE(ReadRgbaPng(exported, &expected));
            ASSERT_TRUE(ReadRgbaPng(shown, &seen));
            EXPECT_EQ(seen.pixels, expected.pixels);
        }
    }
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
    // The rules end at the next double quote, which works because the policy's own keywords and
    // hashes stand in single quotes.
    std::string rules = page.substr(at, page.find('"', at) - at);
    EXPECT_NE(rules.find("default-src 'none'"), std::string::npos) << rules;
    EXPECT_NE(rules.find("img-src data:;"), std::string::npos) << rules;
    // A browser hashes the exact text between the tags, white space included, so a single changed
    // byte would keep the script from running.
    EXPECT_NE(rules.find("script-src 'sha256-" + Sha256Base64(Inline(page, "script")) + "'"),
              std::string::npos);
    EXPECT_NE(rules.find("style-src 'sha256-" + Sha256Base64(Inline(page, "style")) + "'"),
              std::string::npos);
    // Leaving out the ">" counts tags with attributes too, which Inline() would miss.
    EXPECT_EQ(Count(page, "<script"), 1u);
    EXPECT_EQ(Count(page, "<style"), 1u);
    // The policy's hash covers the style element; a style attribute would be blocked by it.
    EXPECT_EQ(Count(page, " style=\""), 0u);
    // The bodies of the script and the style are cut out first, since code in them may look like
    // an event handler without being markup.
    std::string markup = page;
    for (const char* element : {"script", "style"})
        markup.erase(markup.find(Inline(page, element)), Inline(page, element).size());
    EXPECT_FALSE(HasEventHandler(markup)) << "an event handler";
    for (const char* remote : {"http:", "https:", "//", "url("}) {
        EXPECT_EQ(Count(page, std::string("src=\"") + remote), 0u) << remote;
    }
    // The gallery was given the examples' directory, so there must be one card for each icon in
    // it.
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
    // The icon's name is hostile as well: it would close an attribute and its tag if it were
    // written as it is.
    std::string icon = Scratch("\"><i>Name");
    std::vector<std::string> args = {
        "create",         icon,       "--image",       Example("png/Project.png"),
        "--default-tool", hostile[1], "--tool-window", hostile[3]};
    // All five strings go in as tool types, and two of them also as the default tool and the tool
    // window.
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
    // A page that simply dropped the strings would pass the counts of zero above; these two show
    // that they are there, in escaped form.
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
    // One bad icon is enough for status 2, but the page is still written, with the good icon
    // beside the two failures.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("Broken.info: error"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Missing.info: error 205"), std::string::npos) << run.err;
    std::string page = Text(ReadFile(out));
    EXPECT_EQ(Count(page, "<article class=\"card failed\""), 2u);
    // The closing quote after "card" keeps the failed cards out of this count.
    EXPECT_EQ(Count(page, "<article class=\"card\""), 1u);
    EXPECT_NE(page.find("error 205 (object not found)"), std::string::npos);
}

TEST_F(Gallery, APageThatCannotBeWrittenLeavesNothingBehind) {
    std::string out = Scratch("no-such-directory/gallery.html");
    ToolRun run = Run({"gallery", Example("Tool"), "-o", out});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("gallery.html: error"), std::string::npos) << run.err;
    // The missing directory must not have been created on the way to the failure.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(out).parent_path()));
}

}  // namespace
