/*
 * Turns a loaded icon into an IconReport and writes such a report as a JSON line, a summary of
 * several lines or one brief line. DescribeIcon is the step that reads the DiskObject; the writers
 * work from the report, which lets a command free the icon before printing. Icon text becomes
 * UTF-8 on the way in, through IconText, while escaping for JSON or a terminal waits for the
 * writers. Values that are unset stay empty optionals until a writer turns them into null or
 * "none".
 */
#include "report/icon_report.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "text/digest.h"
#include "text/icon_names.h"
#include "text/record_words.h"

namespace {

// A null pointer becomes unset, while an empty string stays a value, so the two remain distinct in
// the report.
std::optional<std::string> TextOrNone(const char* text) {
    if (text == nullptr) return std::nullopt;
    return IconText(text);
}

// The library marks a missing coordinate with a reserved value; it is taken out here, so no writer
// can print it as a number. Each axis is judged alone.
std::optional<int32_t> Coordinate(int32_t value) {
    if (value == NO_ICON_POSITION) return std::nullopt;
    return value;
}

// Copies the numbers out of the drawer data, so the facts do not point into the icon.
std::optional<DrawerFacts> DrawerOf(const DrawerData* drawer) {
    if (drawer == nullptr) return std::nullopt;
    const NewWindow& box = drawer->dd_NewWindow;
    return DrawerFacts{box.LeftEdge,        box.TopEdge,         box.Width,        box.Height,
                       drawer->dd_CurrentX, drawer->dd_CurrentY, drawer->dd_Flags, drawer->dd_ViewModes};
}

// With ReportHashes::Leave neither pixels nor palette are read, and both digests stay empty.
ImageFacts ImageOf(const IconImage& image, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                   ReportHashes hashes) {
    ImageFacts facts{width, height, bytesPerPixel, image.paletteSize, image.transparentColor, {}, {}};
    if (hashes == ReportHashes::Leave) return facts;
    // The cast comes first so that the whole product is computed as size_t; multiplied as uint32_t
    // it could wrap before being widened.
    size_t pixelBytes = static_cast<size_t>(width) * height * bytesPerPixel;
    facts.pixelsSha256 = Sha256Hex(image.pixels, pixelBytes);
    // A palette entry is three bytes, so 256 colours hash 768 bytes. Without a palette the digest
    // stays unset, which is not the same as the digest of no bytes.
    if (image.palette != nullptr && image.paletteSize != 0) {
        facts.paletteSha256 = Sha256Hex(image.palette, static_cast<size_t>(image.paletteSize) * 3);
    }
    return facts;
}

/// The planes of a gadget image as the hash sees them: the bits past the
/// image width at the end of each row are left undefined by the module, so
/// they are cleared here and the hash depends on the picture alone.
std::optional<std::string> PlanarHash(const void* render) {
    const auto* image = static_cast<const Image*>(render);
    // The sizes are signed in the structure, so they are tested before the casts below: a negative
    // width turned into size_t would become a huge one.
    if (image == nullptr || image->ImageData == nullptr || image->Width <= 0 || image->Height <= 0 ||
        image->Depth <= 0 || image->Depth > 8) {
        return std::nullopt;
    }
    size_t width = static_cast<size_t>(image->Width);
    // Each row of a plane fills whole 16-bit words: a width of 20 gives (20 + 15) / 16 = 2 words,
    // so 4 bytes.
    size_t rowBytes = (width + 15) / 16 * 2;
    size_t rows = static_cast<size_t>(image->Height) * static_cast<size_t>(image->Depth);
    const auto* source = reinterpret_cast<const uint8_t*>(image->ImageData);
    // The clearing is done on a copy, which leaves the icon's own planes as they were loaded.
    std::vector<uint8_t> planes(source, source + rowBytes * rows);
    for (size_t row = 0; row < rows; ++row) {
        uint8_t* line = planes.data() + row * rowBytes;
        // The leftmost pixel is the highest bit of a byte. At width 20 with 4-byte rows, bits 20
        // to 31 are cleared: the first is in byte 2 with the mask 0x80 >> 4 = 0x08, which keeps
        // pixels 16 to 19 in the upper half.
        for (size_t x = width; x < rowBytes * 8; ++x) {
            line[x / 8] = static_cast<uint8_t>(line[x / 8] & ~(0x80u >> (x % 8)));
        }
    }
    return Sha256Hex(planes.data(), planes.size());
}

// The span refers to chunks held elsewhere, so the name, size and location of each are copied into
// the list, in the order the session gives them.
std::vector<KeptChunkFacts> KeptChunks(ToolSession& session, DiskObject* icon) {
    std::vector<KeptChunkFacts> list;
    std::span<const SavedChunk> kept = session.KeptChunks(icon);
    list.reserve(kept.size());
    for (const SavedChunk& chunk : kept) {
        // The name's four bytes, up to a zero among them.
        const auto* name = reinterpret_cast<const char*>(chunk.name);
        list.push_back({IconText(std::string_view(name, strnlen(name, 4))), chunk.size, chunk.location});
    }
    return list;
}

/// The text summary's lines, built in one string: labels padded to one
/// column, values as they come. A summary is built for every icon of a
/// batch, so every piece is written in line into room made once: pieces of
/// known length are copied by a few stores, numbers written in place, and
/// no piece is first made a string of its own.
#define SUMMARY_INLINE __attribute__((always_inline))
// The rule between calls is that at_ lies between text_.data() and end_, and end_ is the end of
// text_. Both pointers refer into this object's own string, so they must be set again whenever it
// is resized, and the object is filled where it was made.
class SummaryText {
public:
    SummaryText() {
        // Resized rather than reserved: the pieces are stored through at_, and only bytes within
        // the string's size may be written that way.
        text_.resize(kFirstRoom);
        at_ = text_.data();
        end_ = at_ + text_.size();
    }

    // Values start in column 18, after two spaces and a field of 16. "type:" gets 11 spaces of
    // padding and "selected image:" just one. A label of 16 characters or more is written without
    // padding, since the subtraction for the padding would have nothing left and the array no
    // room.
    SUMMARY_INLINE SummaryText& Label(std::string_view label) {
        constexpr size_t kColumn = 16;
        if (label.size() >= kColumn) return Put("  ", 2).Put(label.data(), label.size());
        char padded[2 + kColumn] = {' ', ' '};
        std::memcpy(padded + 2, label.data(), label.size());
        std::memset(padded + 2 + label.size(), ' ', kColumn - label.size());
        return Put(padded, sizeof padded);
    }
    SUMMARY_INLINE SummaryText& Indent() { return Put("    ", 4); }
    SUMMARY_INLINE SummaryText& operator<<(std::string_view value) { return Put(value.data(), value.size()); }
    SUMMARY_INLINE SummaryText& operator<<(const char* value) { return *this << std::string_view(value); }
    SUMMARY_INLINE SummaryText& operator<<(const std::string& value) {
        return Put(value.data(), value.size());
    }
    // There are just these two integer widths, so a narrower number has to be widened by the
    // caller, as in int64_t{value}; passing an int32_t directly would be ambiguous between them.
    // The braces also refuse a conversion that could lose digits.
    SUMMARY_INLINE SummaryText& operator<<(int64_t value) { return Number(value); }
    SUMMARY_INLINE SummaryText& operator<<(uint64_t value) { return Number(value); }
    /// The text, with terminal controls escaped as Printable does.
    SummaryText& Shown(const std::string& value) {
        // The test spares the usual text a temporary string; Printable is called only when
        // something needs escaping.
        if (IsPrintableAsIs(value)) return *this << value;
        return *this << Printable(value);
    }
    /// A file name as ShownFileName gives it, or as ShownFileWord does.
    SummaryText& FileName(const std::string& name) {
        if (FileNameShowsAsItself(name)) return *this << name;
        return *this << ShownFileName(name);
    }
    SummaryText& FileWord(const std::string& name) {
        if (FileWordShowsAsItself(name)) return *this << name;
        return *this << ShownFileWord(name);
    }
    // Writes value unescaped and so suits fixed words such as "yes" or "none". Text from an icon
    // goes through the overload for optional strings, which escapes it.
    SUMMARY_INLINE SummaryText& Line(std::string_view label, const char* value) {
        return Label(label) << value << "\n";
    }
    /// The value, or "none" when it is unset.
    SummaryText& Line(std::string_view label, const std::optional<std::string>& value) {
        Label(label);
        if (value) {
            Shown(*value);
        } else {
            *this << "none";
        }
        return *this << "\n";
    }
    /// The coordinate, or "none" when it is unset.
    SUMMARY_INLINE SummaryText& NumberOrNone(const std::optional<int32_t>& value) {
        if (!value) return *this << "none";
        return *this << int64_t{*value};
    }

    std::string Take() {
        // The string's size includes the spare room, so it is cut back to what was written.
        // Afterwards the pointers are null and nothing more may be added.
        text_.resize(static_cast<size_t>(at_ - text_.data()));
        at_ = end_ = nullptr;
        return std::move(text_);
    }

private:
    static constexpr size_t kFirstRoom = 1024;

    SUMMARY_INLINE SummaryText& Put(const char* data, size_t size) {
        if (static_cast<size_t>(end_ - at_) < size) Grow(size);
        std::memcpy(at_, data, size);
        at_ += size;
        return *this;
    }
    void Grow(size_t size) {
        // The offset is taken before the resize, which may move the buffer and leave at_ pointing
        // into the old one. Doubling keeps repeated growth cheap, and a large piece gets what it
        // needs: with 1024 bytes, 1000 of them used, a piece of 3000 makes the size 4000, not
        // 2048.
        size_t used = static_cast<size_t>(at_ - text_.data());
        text_.resize(std::max(text_.size() * 2, used + size));
        at_ = text_.data() + used;
        end_ = text_.data() + text_.size();
    }
    template <typename T>
    SUMMARY_INLINE SummaryText& Number(T value) {
        // A 64-bit number takes at most 20 characters, sign included, so with 24 to write into
        // to_chars cannot run out of room and its error code need not be read.
        constexpr size_t kDigits = 24;
        if (static_cast<size_t>(end_ - at_) < kDigits) Grow(kDigits);
        at_ = std::to_chars(at_, at_ + kDigits, value).ptr;
        return *this;
    }

    std::string text_;  // written up to at_, the rest up to end_ room for more
    char* at_ = nullptr;
    char* end_ = nullptr;
};
#undef SUMMARY_INLINE

}  // namespace

std::string IconText(std::string_view text) {
    // Nearly all icon text is ASCII, which is UTF-8 as it stands.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::string(text);
    }
    std::string bytes(text);
    // Text that is already well-formed UTF-8 is kept, even if its bytes could also be read as
    // single characters: C3 A9 stays one letter.
    if (IsUtf8(bytes)) return bytes;
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // Other text is taken as Latin-1, where the byte is the code point, so each byte from
            // 0x80 up becomes two. For 0xE9, 0xC0 | 3 gives C3 and 0x80 | 0x29 gives A9.
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

std::string IconText(const char* text) { return IconText(std::string_view(text)); }

// The icon must stay loaded during the call and is still the caller's to free afterwards. Hashing
// is the costly part, as it reads every pixel, so it is done only when asked for.
IconReport DescribeIcon(ToolSession& session, DiskObject* icon, std::string file, ReportHashes hashes) {
    IconLibrary& icons = session.Icons();
    IconReport report;
    report.file = std::move(file);
    report.format = session.FormatName();
    report.readMode = session.ReadModeName();
    report.type = icon->do_Type;
    report.typeName = IconTypeName(icon->do_Type);
    report.defaultTool = TextOrNone(icon->do_DefaultTool);
    // The list ends at a null entry, and an icon without tool types may have no list at all; both
    // cases end the loop.
    for (char** entry = icon->do_ToolTypes; entry != nullptr && *entry != nullptr; ++entry) {
        report.toolTypes.push_back(IconText(*entry));
    }
    report.toolWindow = TextOrNone(icon->do_ToolWindow);
    report.stackSize = icon->do_StackSize;
    report.x = Coordinate(icon->do_CurrentX);
    report.y = Coordinate(icon->do_CurrentY);
    report.drawer = DrawerOf(icon->do_DrawerData);
    report.frameless = icons.Frameless(icon);
    const Gadget& gadget = icon->do_Gadget;
    report.gadgetWidth = gadget.Width;
    report.gadgetHeight = gadget.Height;
    report.gadgetFlags = gadget.Flags;
    // Decides how the pixels are read below: four bytes each when direct, otherwise one byte as a
    // palette index.
    report.direct = icons.ImageDataFormat(icon) == IDFMT_DIRECTMAPPED;
    uint32_t width = icons.Width(icon);
    uint32_t height = icons.Height(icon);
    uint32_t bytesPerPixel = report.direct ? 4 : 1;
    report.images.reserve(2);
    report.images.push_back(ImageOf(icons.Image(icon, 1), width, height, bytesPerPixel, hashes));
    // The second image is asked for only when there is one, so the length of images tells the
    // writers how many the icon has. Both entries share one width and height.
    if (icons.HasImage2(icon)) {
        report.images.push_back(ImageOf(icons.Image(icon, 2), width, height, bytesPerPixel, hashes));
    }
    // Kept in the report so that a writer can tell hashes that were not asked for from planes that
    // could not be hashed: the former are left out of the JSON, the latter are null.
    report.hashed = hashes == ReportHashes::Include;
    if (report.hashed) {
        report.planarNormal = PlanarHash(gadget.GadgetRender);
        report.planarSelected = PlanarHash(gadget.SelectRender);
    }
    report.keptChunks = KeptChunks(session, icon);
    return report;
}

// Names the members a successful report has and sets them to null, so a reader of the lines can
// look up the same keys whether or not the icon loaded.
Json FailureJson(const std::string& file, int32_t code, const std::string& cause) {
    Json report;
    report["file"] = ShownFileName(file);
    for (const char* key :
         {"format", "readMode", "type", "typeName", "defaultTool", "toolTypes", "toolWindow", "stackSize",
          "position", "drawer", "frameless", "gadget", "imageFormat", "images", "planar", "keptChunks"}) {
        report[key] = nullptr;
    }
    // An empty cause is written as null, so a reader has one form to test for when no cause is
    // known.
    report["error"] = Json{{"code", code},
                           {"message", DosErrorName(code)},
                           {"cause", cause.empty() ? Json(nullptr) : Json(cause)}};
    return report;
}

std::string JsonLine(const Json& report) {
    // The indent of -1 keeps everything on one line, false leaves characters beyond ASCII as
    // UTF-8, and the replace handler puts U+FFFD for malformed bytes where the default would
    // throw.
    std::string line = report.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The library escapes only C0 controls. DEL and C1 (U+0080 to U+009F, in
    // the dumped UTF-8 the pairs C2 80 to C2 9F, found only inside strings)
    // are escaped too, so that the line is as safe on a terminal as the text.
    std::string safe;
    safe.reserve(line.size());
    static const char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < line.size(); ++i) {
        auto c = static_cast<unsigned char>(line[i]);
        // The bound on i comes before the look at the next byte. C2 A9 is a printable character
        // and passes, as its second byte is not below A0.
        bool c1 = c == 0xc2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) < 0xa0;
        if (!c1 && c != 0x7f) {
            safe += static_cast<char>(c);
            continue;
        }
        unsigned char code = c1 ? static_cast<unsigned char>(line[++i]) : c;
        safe += "\\u00";
        safe += kHex[code >> 4];
        safe += kHex[code & 0xf];
    }
    return safe;
}

namespace {

/// A JSON line as JsonLine gives it: no spaces, members in the order given,
/// strings escaped as the library escapes them (quote, backslash, C0
/// controls) and as JsonLine then does (DEL, C1), written piece by piece
/// into one string; a string that is not well-formed UTF-8 goes through the
/// library, which replaces what is not.
class JsonText {
public:
    JsonText() { text_.reserve(kFirstRoom); }

    // Adds the piece without a comma or escaping and leaves the comma state alone.
    JsonText& Raw(std::string_view piece) {
        text_.append(piece);
        return *this;
    }
    /// The name of the next member, after a comma unless it is the first.
    JsonText& Key(std::string_view name) {
        // The name is copied unescaped, so it must be plain text without quotes, backslashes or
        // controls.
        Separate();
        text_ += '"';
        text_.append(name);
        text_.append("\":");
        first_ = true;  // the value follows the colon without a comma
        return *this;
    }
    // A bracket opens a value, so it takes a comma like any other element; after it the count
    // starts afresh for the members inside.
    JsonText& Open(char bracket) {
        Separate();
        text_ += bracket;
        first_ = true;
        return *this;
    }
    JsonText& Close(char bracket) {
        text_ += bracket;
        // The closed object or list is now itself an element of what surrounds it, so the next
        // piece needs a comma even when nothing stood between the brackets.
        first_ = false;
        return *this;
    }
    JsonText& Null() { return Value("null"); }
    JsonText& Bool(bool value) { return Value(value ? "true" : "false"); }
    JsonText& Number(int64_t value) {
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        return Value(std::string_view(digits, static_cast<size_t>(end - digits)));
    }
    JsonText& String(std::string_view value) {
        Separate();
        if (!IsWellFormedUtf8(value)) {
            // The library replaces what is not UTF-8; such strings are rare.
            text_.append(JsonLine(Json(std::string(value))));
            return *this;
        }
        static const char kHex[] = "0123456789abcdef";
        text_ += '"';
        // Plain bytes are not copied one by one: the run since the last escape is appended in one
        // piece when the next escape, or the end, is reached.
        size_t plain = 0;  // start of the bytes not yet copied
        for (size_t i = 0; i < value.size(); ++i) {
            auto c = static_cast<unsigned char>(value[i]);
            // The same test as in JsonLine, so that both ways of writing a string escape the same
            // characters.
            bool c1 = c == 0xc2 && i + 1 < value.size() && static_cast<unsigned char>(value[i + 1]) < 0xa0;
            if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7f && !c1) continue;
            text_.append(value.substr(plain, i - plain));
            const char* named = c == '"'    ? "\\\""
                                : c == '\\' ? "\\\\"
                                : c == '\b' ? "\\b"
                                : c == '\f' ? "\\f"
                                : c == '\n' ? "\\n"
                                : c == '\r' ? "\\r"
                                : c == '\t' ? "\\t"
                                            : nullptr;
            if (named != nullptr) {
                text_.append(named);
            } else {
                unsigned char code = c1 ? static_cast<unsigned char>(value[++i]) : c;
                text_.append("\\u00");
                text_ += kHex[code >> 4];
                text_ += kHex[code & 0xf];
            }
            // Since i already stands on the last byte of what was escaped, the next run starts
            // behind a whole C1 pair as well as behind a single byte.
            plain = i + 1;
        }
        text_.append(value.substr(plain));
        text_ += '"';
        return *this;
    }
    JsonText& StringOrNull(const std::optional<std::string>& value) {
        return value ? String(*value) : Null();
    }
    JsonText& NumberOrNull(const std::optional<int32_t>& value) { return value ? Number(*value) : Null(); }

    std::string Take() { return std::move(text_); }

private:
    static constexpr size_t kFirstRoom = 1024;

    // Called before each element. In {"a":1,"b":2} the bracket sets first_, so "a" gets no comma;
    // Key sets it again for the value 1, which clears it, and "b" is then preceded by a comma.
    void Separate() {
        if (!first_) text_ += ',';
        first_ = false;
    }
    JsonText& Value(std::string_view literal) {
        Separate();
        text_.append(literal);
        return *this;
    }

    std::string text_;
    // True where the next piece needs no comma: at the very start, after an opening bracket and
    // after a key.
    bool first_ = true;
};

}  // namespace

// The order of the calls is the order of the members. Each Key must be followed by exactly one
// value, and each Open by its Close, as JsonText checks neither. Members added here belong in
// FailureJson's list too.
std::string ReportJsonLine(const IconReport& report) {
    JsonText out;
    out.Open('{');
    out.Key("file").String(ShownFileName(report.file));
    out.Key("format").String(report.format);
    out.Key("readMode").String(report.readMode);
    out.Key("type").Number(report.type);
    out.Key("typeName");
    // A type without a name has a null pointer, which must not reach String: a string_view cannot
    // be made from it.
    if (report.typeName != nullptr) {
        out.String(report.typeName);
    } else {
        out.Null();
    }
    out.Key("defaultTool").StringOrNull(report.defaultTool);
    out.Key("toolTypes").Open('[');
    for (const std::string& entry : report.toolTypes) out.String(entry);
    out.Close(']');
    out.Key("toolWindow").StringOrNull(report.toolWindow);
    out.Key("stackSize").Number(report.stackSize);
    out.Key("position").Open('{');
    out.Key("x").NumberOrNull(report.x);
    out.Key("y").NumberOrNull(report.y);
    out.Close('}');
    out.Key("drawer");
    if (!report.drawer) {
        out.Null();
    } else {
        const DrawerFacts& drawer = *report.drawer;
        out.Open('{');
        out.Key("left").Number(drawer.left);
        out.Key("top").Number(drawer.top);
        out.Key("width").Number(drawer.width);
        out.Key("height").Number(drawer.height);
        out.Key("currentX").Number(drawer.currentX);
        out.Key("currentY").Number(drawer.currentY);
        out.Key("flags").Number(drawer.flags);
        out.Key("viewModes").Number(drawer.viewModes);
        out.Close('}');
    }
    out.Key("frameless").Bool(report.frameless);
    out.Key("gadget").Open('{');
    out.Key("width").Number(report.gadgetWidth);
    out.Key("height").Number(report.gadgetHeight);
    out.Key("flags").Number(report.gadgetFlags);
    out.Close('}');
    out.Key("imageFormat").String(report.direct ? "direct" : "palette");
    out.Key("images").Open('[');
    for (const ImageFacts& image : report.images) {
        out.Open('{');
        out.Key("width").Number(image.width);
        out.Key("height").Number(image.height);
        out.Key("bytesPerPixel").Number(image.bytesPerPixel);
        out.Key("paletteCount").Number(image.paletteCount);
        out.Key("transparentIndex").Number(image.transparentIndex);
        // Without hashing these members are absent rather than null; a null paletteSha256
        // therefore means that the image has no palette to hash.
        if (report.hashed) {
            out.Key("pixelsSha256").String(image.pixelsSha256);
            out.Key("paletteSha256").StringOrNull(image.paletteSha256);
        }
        out.Close('}');
    }
    out.Close(']');
    if (report.hashed) {
        out.Key("planar").Open('{');
        out.Key("normal").StringOrNull(report.planarNormal);
        out.Key("selected").StringOrNull(report.planarSelected);
        out.Close('}');
    }
    out.Key("keptChunks").Open('[');
    for (const KeptChunkFacts& chunk : report.keptChunks) {
        out.Open('{');
        out.Key("name").String(chunk.name);
        out.Key("size").Number(static_cast<int64_t>(chunk.size));
        out.Key("location").Number(chunk.location);
        out.Close('}');
    }
    out.Close(']');
    out.Key("error").Null();
    // The line end is part of the result here, whereas JsonLine leaves it to its caller.
    out.Close('}').Raw("\n");
    return out.Take();
}

// The report's own text may hold terminal controls, so file name, tools, tool types and chunk
// names go through FileName, Shown or the optional Line; fixed words and numbers are written
// directly.
std::string TextSummary(const IconReport& report) {
    SummaryText out;
    out.FileName(report.file) << "\n";
    out.Label("format:") << report.format << " (read mode " << report.readMode << ")\n";
    out.Label("type:") << (report.typeName ? report.typeName : "unknown") << " (" << int64_t{report.type}
                       << ")\n";
    out.Line("default tool:", report.defaultTool);
    if (report.toolTypes.empty()) {
        out.Line("tool types:", "none");
    } else {
        out.Label("tool types:") << uint64_t{report.toolTypes.size()} << "\n";
        for (const std::string& entry : report.toolTypes) out.Indent().Shown(entry) << "\n";
    }
    out.Line("tool window:", report.toolWindow);
    out.Label("stack size:") << int64_t{report.stackSize} << "\n";
    // The single "none" stands for both coordinates unset; if just x is unset, the line reads
    // "none, 12".
    if (!report.x && !report.y) {
        out.Line("position:", "none");
    } else {
        out.Label("position:").NumberOrNone(report.x) << ", ";
        out.NumberOrNone(report.y) << "\n";
    }
    if (!report.drawer) {
        out.Line("drawer:", "none");
    } else {
        const DrawerFacts& drawer = *report.drawer;
        out.Label("drawer window:") << int64_t{drawer.left} << ", " << int64_t{drawer.top} << ", "
                                    << int64_t{drawer.width} << " x " << int64_t{drawer.height} << "\n";
        out.Label("scroll offset:") << int64_t{drawer.currentX} << ", " << int64_t{drawer.currentY} << "\n";
        out.Label("drawer flags:") << uint64_t{drawer.flags} << " (" << DrawerFlagsName(drawer.flags)
                                   << ")\n";
        out.Label("view mode:") << uint64_t{drawer.viewModes} << " (" << ViewModeName(drawer.viewModes)
                                << ")\n";
    }
    out.Line("frameless:", report.frameless ? "yes" : "no");
    out.Label("gadget:") << int64_t{report.gadgetWidth} << " x " << int64_t{report.gadgetHeight} << ", flags "
                         << int64_t{report.gadgetFlags} << "\n";
    out.Label("image format:") << (report.direct ? "direct" : "palette") << ", "
                               << uint64_t{report.images.size()}
                               << (report.images.size() == 1 ? " image" : " images") << "\n";
    const char* names[] = {"normal image:", "selected image:"};
    // The second bound keeps i within the two labels of names, whatever the length of images.
    for (size_t i = 0; i < report.images.size() && i < 2; ++i) {
        const ImageFacts& image = report.images[i];
        out.Label(names[i]) << uint64_t{image.width} << " x " << uint64_t{image.height} << ", "
                            << uint64_t{image.bytesPerPixel}
                            << (image.bytesPerPixel == 1 ? " byte per pixel" : " bytes per pixel");
        // Palette size and transparent index mean something only for one-byte pixels, so a direct
        // image's line ends after the pixel size.
        if (image.bytesPerPixel == 1) {
            out << ", palette of " << uint64_t{image.paletteCount} << ", transparent index ";
            // A negative index stands for no transparent colour; 0 is a real palette entry and is
            // printed.
            if (image.transparentIndex < 0) {
                out << "none";
            } else {
                out << int64_t{image.transparentIndex};
            }
        }
        out << "\n";
    }
    if (report.keptChunks.empty()) {
        out.Line("kept chunks:", "none");
    } else {
        out.Label("kept chunks:") << uint64_t{report.keptChunks.size()} << "\n";
        for (const KeptChunkFacts& chunk : report.keptChunks) {
            out.Indent().Shown(chunk.name)
                << "  " << uint64_t{chunk.size} << " bytes, location " << uint64_t{chunk.location} << " ("
                << LocationText(chunk.location) << ")\n";
        }
    }
    return out.Take();
}

// Puts the icon on one line with its fields parted by single spaces, so the name is written with
// FileWord instead of the FileName used in the summary. The line may end in "48x48 palette
// images=2 position=none,12 chunks=none".
std::string BriefLine(const IconReport& report) {
    SummaryText out;
    out.FileWord(report.file) << " " << report.format << " ";
    if (report.typeName != nullptr) {
        out << report.typeName;
    } else {
        // An unnamed type stays one word that still carries its number: 9 gives "type9", where the
        // summary has "unknown (9)".
        out << "type" << int64_t{report.type};
    }
    // A report without images shows 0x0, which keeps the number of fields the same on every line.
    uint32_t width = report.images.empty() ? 0 : report.images[0].width;
    uint32_t height = report.images.empty() ? 0 : report.images[0].height;
    out << " " << uint64_t{width} << "x" << uint64_t{height} << " " << (report.direct ? "direct" : "palette")
        << " images=" << uint64_t{report.images.size()} << " position=";
    if (!report.x && !report.y) {
        out << "none";
    } else {
        out.NumberOrNone(report.x) << ",";
        out.NumberOrNone(report.y);
    }
    out << " chunks=";
    if (report.keptChunks.empty()) out << "none";
    for (size_t i = 0; i < report.keptChunks.size(); ++i) {
        // The comma goes before each chunk but the first, so two chunks read like
        // "name:12,other:40" with no space inside the field.
        out << (i == 0 ? "" : ",");
        out.Shown(report.keptChunks[i].name) << ":" << uint64_t{report.keptChunks[i].size};
    }
    out << "\n";
    return out.Take();
}
