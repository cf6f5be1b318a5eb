/*
 * Judges one icon file by walking its raw bytes chunk by chunk and by loading the same bytes in
 * the STANDARD and CUSTOM read modes. Check drives it: it reads the file once, reports on the
 * structure, loads the icon, and then compares what the loaded icon holds with what the walk
 * found, to tell what a save would drop or convert. Helpers add to one Findings list, which is
 * sorted by severity when taken. Their order matters, because the later ones need a loaded icon
 * and the session that loaded it, and both icons are freed only at the end.
 */
#include "check/icon_check.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "run/failure_cause.h"
#include "format/attribute_chunk.h"
#include "format/big_endian.h"
#include "format/icon_limits.h"
#include "format/icon_types.h"
#include "format/png_chunks.h"
#include "format/read_mode_agreement.h"
#include "text/header_words.h"
#include "check/icon_file_walk.h"
#include "text/icon_names.h"
#include "platform/types.h"
#include "files/memory_file_dos.h"
#include "files/png_input.h"

namespace {

/// Positions past these are on no screen a drawer window opens on.
constexpr int32_t kFarLeft = -4096;
// The range is half open: -4096 and 16383 still pass, -4097 and 16384 are reported.
constexpr int32_t kFarRight = 16384;

// The result has eight digits at least, zero padded, so 255 becomes 0x000000ff; its ten characters
// and the zero byte fit the buffer.
std::string Hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

/// Collects the findings of one icon, sorted by severity at the end.
class Findings {
public:
    void Add(Severity severity, const char* code, std::string message) {
        list_.push_back({severity, code, std::move(message)});
    }
    // The severities are declared from Error to Note, so ascending order puts errors first; the
    // stable sort keeps findings of one severity in the order they were added. The list is moved
    // out, so take it once, after the last Add.
    std::vector<Finding> Take() {
        std::stable_sort(list_.begin(), list_.end(),
                         [](const Finding& a, const Finding& b) { return a.severity < b.severity; });
        return std::move(list_);
    }

private:
    std::vector<Finding> list_;
};

/// The image header of a datastream whose first chunk is a whole IHDR.
bool HeaderOf(const std::vector<uint8_t>& file, const WalkedStream& stream, ImageHeader* header) {
    // A stream without chunks has no offset to read from; *header is then left as the caller set
    // it.
    if (stream.chunks.empty()) return false;
    size_t offset = stream.chunks[0].offset;
    return ReadImageHeader(file.data() + offset, file.size() - offset, header);
}

std::string StreamName(size_t index) { return index == 0 ? "the first datastream" : "the second datastream"; }

// The pointer leads into the string itself, so it is good only while that string lives unchanged.
const uint8_t* TypeBytes(const std::string& type) { return reinterpret_cast<const uint8_t*>(type.data()); }

/// Chunk type bytes as they can be printed: letters as they are, others escaped.
std::string TypeText(const std::string& type) { return Printable(type); }

// Needs no loaded icon, so it runs before the loads and its findings stand even when both of them
// fail.
void CheckStructure(const std::vector<uint8_t>& file, const WalkedFile& walked, Findings* findings) {
    for (size_t s = 0; s < walked.streams.size(); ++s) {
        const WalkedStream& stream = walked.streams[s];
        ImageHeader header;
        // The tests form a chain, each relying on the one before: the type, then the length, then
        // the values, then the side limit. A stream therefore gets at most one finding about its
        // header, and header is read only after HeaderOf has filled it.
        if (stream.chunks.empty() || stream.chunks.front().type != kHeaderChunk) {
            findings->Add(Severity::Error, "no-ihdr", StreamName(s) + " does not begin with its IHDR chunk");
        } else if (!HeaderOf(file, stream, &header)) {
            findings->Add(Severity::Error, "header",
                          "the IHDR chunk of " + StreamName(s) + " is not " +
                              std::to_string(kImageHeaderDataSize) + " bytes long");
        } else if (std::string defect = HeaderDefect(header); !defect.empty()) {
            findings->Add(Severity::Error, "header",
                          "the image header of " + StreamName(s) + " is invalid: " + defect);
        } else if (ExceedsImageSide(header)) {
            std::string most = std::to_string(kMaxImageSide);
            findings->Add(Severity::Error, "size",
                          StreamName(s) + " is " + std::to_string(header.width) + " x " +
                              std::to_string(header.height) + "; icons are at most " + most + " x " + most +
                              " pixels");
        }
        size_t imageData = 0;
        for (const WalkedChunk& chunk : stream.chunks) {
            std::string where = TypeText(chunk.type) + " chunk at offset " + std::to_string(chunk.offset);
            // The type and CRC tests are independent, so one chunk can give two findings.
            if (!ValidChunkType(chunk.type)) {
                findings->Add(Severity::Error, "chunk-type",
                              "the chunk at offset " + std::to_string(chunk.offset) +
                                  " has a type that is not four letters: " + TypeText(chunk.type));
            }
            if (!chunk.CrcMatches()) {
                // libpng stops at a bad CRC in a critical chunk and warns at
                // one in an ancillary chunk; the CUSTOM read mode checks none.
                findings->Add(chunk.Critical() ? Severity::Error : Severity::Warning, "crc",
                              "CRC error in the " + where + ": stored " + Hex32(chunk.storedCrc) +
                                  ", computed " + Hex32(chunk.computedCrc));
            }
            if (chunk.type == kImageDataChunk) ++imageData;
        }
        if (stream.cutShort) {
            // A PNG chunk spends 12 bytes on its length, type and CRC, so these are taken off what
            // is left. In a file of 100 bytes with the cut chunk at offset 70, 30 bytes remain and
            // 18 are reported as left for data. With fewer than 12 remaining, std::min makes the
            // result 0 where the unsigned subtraction would wrap round. A cutLength of 0 selects
            // the wording without numbers of data bytes.
            std::string message =
                stream.cutLength != 0
                    ? "the chunk at offset " + std::to_string(stream.cutOffset) + " declares " +
                          std::to_string(stream.cutLength) + " bytes of data, more than the " +
                          std::to_string(walked.size - stream.cutOffset -
                                         std::min<size_t>(12, walked.size - stream.cutOffset)) +
                          " the file has left"
                    : "the file ends inside a chunk at offset " + std::to_string(stream.cutOffset);
            // A cut stream is not reported for its absent IEND as well: that follows from the cut.
            findings->Add(Severity::Error, "chunk-length", message + " (" + StreamName(s) + " is cut short)");
        } else if (!stream.ended) {
            findings->Add(Severity::Error, "no-iend", StreamName(s) + " ends without its IEND chunk");
        }
        // In a cut stream the image data may lie in the part that is gone, so its absence is
        // reported only for streams that were not cut.
        if (imageData == 0 && !stream.cutShort) {
            findings->Add(Severity::Error, "no-idat", StreamName(s) + " has no image data (IDAT)");
        }
    }
    // A trailingStart equal to the size means nothing follows. With 1000 bytes and a start of 988
    // the finding speaks of 12 bytes from offset 988.
    if (walked.trailingStart < walked.size) {
        size_t count = walked.size - walked.trailingStart;
        findings->Add(Severity::Warning, "trailing-bytes",
                      std::to_string(count) + " bytes from offset " + std::to_string(walked.trailingStart) +
                          " follow the last datastream and are no PNG datastream: a load ignores them and a "
                          "save drops them");
    }
}

/// The attribute chunks of the first datastream, in file order.
std::vector<const WalkedChunk*> AttributeChunks(const WalkedFile& walked) {
    // The pointers lead into walked, which must outlive the result and keep its chunk lists
    // unchanged.
    std::vector<const WalkedChunk*> chunks;
    if (walked.streams.empty()) return chunks;
    for (const WalkedChunk& chunk : walked.streams[0].chunks) {
        if (chunk.type == ICON_ATTRIBUTE_CHUNK) chunks.push_back(&chunk);
    }
    return chunks;
}

// Checks the icOn chunk for three things: attributes the readers skip, attributes the icon's type
// does not keep, and a damaged end. The middle one needs the type from the loaded icon and is
// passed over when icon is null.
void CheckAttributes(const std::vector<uint8_t>& file, const WalkedFile& walked, const DiskObject* icon,
                     Findings* findings) {
    std::vector<const WalkedChunk*> chunks = AttributeChunks(walked);
    if (chunks.empty()) {
        findings->Add(
            Severity::Note, "no-attributes",
            "no icOn chunk: the icon has the default attributes, its type taken from the file system");
        return;
    }
    if (chunks.size() > 1) {
        // Which one counts has differed between the read modes: the
        // finding says only that they need not agree.
        std::string offsets;
        // The offsets are joined with commas, as in "33, 70".
        for (const WalkedChunk* chunk : chunks)
            offsets += (offsets.empty() ? "" : ", ") + std::to_string(chunk->offset);
        findings->Add(
            Severity::Warning, "several-attribute-chunks",
            std::to_string(chunks.size()) + " icOn chunks (at offsets " + offsets +
                "): only one counts, the read modes need not take the same one, and a save keeps one");
    }
    // Only the first icOn chunk is examined further; the early return above guarantees there is
    // one.
    const WalkedChunk& chunk = *chunks.front();
    const uint8_t* data = chunk.Data(file);
    uint32_t size = chunk.length;
    uint8_t type = icon != nullptr ? icon->do_Type : 0;
    std::vector<std::string> dropped;
    // This is the start of the attribute in hand, while next already points past it, so messages
    // can give the right byte. When NextAttribute refuses to go on, it remains at the first
    // attribute that could not be read, which the code after the loop depends on.
    size_t at = 0;
    Attribute attribute{};
    for (size_t next = 0; NextAttribute(data, size, &next, &attribute); at = next) {
        std::string where = Hex32(attribute.id) + " at byte " + std::to_string(at) + " of the icOn chunk";
        if (IsStringAttribute(attribute.id)) {
            if (attribute.id == ICONATTR_DefaultTool && icon != nullptr && !KeepsDefaultTool(type)) {
                dropped.push_back("a default tool (kept only by projects)");
            }
        } else if (!IsKnownAttribute(attribute.id)) {
            findings->Add(Severity::Note, "attribute-unknown",
                          "unknown attribute " + where + ": the readers skip it and a save drops it");
        } else if (IsDrawerAttribute(attribute.id) && icon != nullptr && !HasDrawerWindow(type)) {
            // An icon may carry several drawer attributes; the group is named once, however many
            // there are.
            if (std::find(dropped.begin(), dropped.end(), "drawer window attributes") == dropped.end()) {
                dropped.push_back("drawer window attributes");
            }
        }
    }
    // An identifier takes four bytes, so it is read only when that many are left. With fewer the
    // text stays empty, and the message for a cut identifier does without it.
    std::string where =
        size - at >= 4 ? Hex32(ReadBE32(data + at)) + " at byte " + std::to_string(at) + " of the icOn chunk"
                       : "";
    // The loop ends alike at a clean end and at damage, so the cause is worked out here from the
    // position where it stopped.
    switch (AttributeStopAt(data, size, at)) {
        case AttributeStop::End:
            break;
        // With a chunk of 10 bytes and a stop at byte 8, the message says the chunk ends 2 bytes
        // into an identifier.
        case AttributeStop::CutIdentifier:
            findings->Add(Severity::Warning, "attribute-cut",
                          "the icOn chunk ends " + std::to_string(size - at) +
                              " bytes into an attribute identifier at byte " + std::to_string(at) +
                              ": the readers ignore them");
            break;
        case AttributeStop::UnendedString:
            findings->Add(Severity::Warning, "attribute-cut",
                          "the string attribute " + where +
                              " has no zero byte before the chunk's end: the "
                              "readers ignore it");
            break;
        // The identifier's four bytes are taken off first: in a chunk of 22 bytes with the stop at
        // byte 16, 6 bytes are left, so 2 of the 4 value bytes are there.
        case AttributeStop::CutValue:
            findings->Add(Severity::Warning, "attribute-cut",
                          "the attribute " + where + " is cut short by the chunk's end (" +
                              std::to_string(size - at - 4) +
                              " of its 4 value bytes): the readers ignore it");
            break;
    }
    // Entries are added only with a loaded icon, so type is that icon's own here and not the 0
    // that stands in for a null icon.
    if (!dropped.empty()) {
        std::string what;
        for (const std::string& item : dropped) what += (what.empty() ? "" : " and ") + item;
        // A type without a name gives null, which must not reach std::string; the number is shown
        // instead.
        const char* name = IconTypeName(type);
        findings->Add(Severity::Warning, "attribute-dropped",
                      "the icon is a " +
                          std::string(name != nullptr ? name : "icon of type " + std::to_string(type)) +
                          ", whose type drops " + what + ": a save leaves them out");
    }
}

/// A file above the file limit, in the module's words: its load refuses it
/// unread.
Failure TooLargeInModulesWords(ToolSession& session, const std::string& name, const std::string& file) {
    int32_t code = 0;
    std::string cause;
    // The load is made for its cause text. An icon that comes back after all is freed at once, and
    // the failure is explained as ERROR_OBJECT_TOO_LARGE whatever code the load gave.
    if (DiskObject* icon = session.Host().LoadIcon(name.c_str(), &code, &cause); icon != nullptr) {
        session.Icons().FreeIcon(icon);
    }
    return ExplainLoadFailure(name, file, ERROR_OBJECT_TOO_LARGE, false, cause);
}

/// What a load in one read mode gave.
struct ModeResult {
    DiskObject* icon = nullptr;
    int32_t error = 0;
    std::string cause;  // the module's words for the failure
};

std::string LoadFailureText(const std::string& mode, const Failure& failure) {
    std::string text = "the " + mode + " read mode cannot read it: error " + std::to_string(failure.code) +
                       " (" + DosErrorName(failure.code) + ")";
    // Without a cause the text ends after the error name, with no dangling colon.
    if (!failure.cause.empty()) text += ": " + failure.cause;
    return text;
}

/// The written form of an icon's image: colour type 6 or 3, and the words.
struct WrittenForm {
    uint8_t colourType = kColourRgbAlpha;
    uint32_t paletteCount = 0;
    std::string text;
};

WrittenForm WrittenFormOf(IconLibrary& icons, DiskObject* icon) {
    WrittenForm form;
    // The form starts out as RGBA, so a direct colour image needs only its text; every other
    // format is treated as a palette.
    if (icons.ImageDataFormat(icon) == IDFMT_DIRECTMAPPED) {
        form.text = "8-bit RGBA";
        return form;
    }
    IconImage image = icons.Image(icon, 1);
    form.colourType = kColourPalette;
    form.paletteCount = image.paletteSize;
    form.text = "8-bit palette of " + std::to_string(image.paletteSize) + " colours";
    // A negative index means no transparent colour, while 0 is a real one: 16 colours with index 0
    // give "8-bit palette of 16 colours, colour 0 transparent".
    if (image.transparentColor >= 0)
        form.text += ", colour " + std::to_string(image.transparentColor) + " transparent";
    return form;
}

/// Whether a kept bKGD, sBIT or hIST chunk still describes the image as a
/// save writes it (PNG 11.3.5.1, 11.3.3.4, 11.3.5.2): its layout follows
/// the colour type, its values the sample depth (a palette's entries are
/// 8-bit whatever the depth), a histogram and a background index the
/// palette. Empty when it fits.
std::string Misfit(const WalkedChunk& chunk, const std::vector<uint8_t>& file, const ImageHeader& header,
                   const WrittenForm& written) {
    bool palette = written.colourType == kColourPalette;
    std::string misfit = "describes the file's " + ImageFormText(header) +
                         " image and the image is written as " + written.text;
    // Chunks whose layout does not depend on the image form fit in any case.
    if (!IsLayoutChunk(TypeBytes(chunk.type))) return "";
    // A histogram holds two bytes per palette entry, so 32 bytes fit a written palette of 16
    // colours and no other count. It is settled here, before the colour type and depth tests,
    // because the number of entries is all that matters to it.
    if (chunk.type == kHistogramChunk) {
        if (!palette || chunk.length / 2 != written.paletteCount) return misfit;
        return "";
    }
    if (header.colourType != written.colourType) return misfit;
    // The written image has 8-bit samples, so values made for another depth would be on the wrong
    // scale. Palettes are exempt, their entries being 8-bit at every depth.
    if (!palette && header.depth != 8) return misfit;
    // A palette background is a single index byte. With 16 colours written, index 15 still fits
    // and index 16 does not.
    if (palette && chunk.type == kBackgroundChunk && chunk.length == 1 &&
        chunk.Data(file)[0] >= written.paletteCount) {
        return "names colour " + std::to_string(chunk.Data(file)[0]) + " and the image is written as " +
               written.text;
    }
    return "";
}

// Pairs the non-image chunks of the first datastream with those the loaded icon kept. One without
// a partner is lost in a save, and a layout chunk whose partner differs is converted. The icon
// must come from the same library as icons, and keptChunks must stay valid throughout, since the
// map points into it.
void CheckKeptChunks(IconLibrary& icons, DiskObject* icon, std::span<const SavedChunk> keptChunks,
                     uint32_t budget, const std::vector<uint8_t>& file, const WalkedFile& walked,
                     Findings* findings) {
    if (walked.streams.empty()) return;
    const WalkedStream& first = walked.streams[0];
    // Kept chunks by name, to tell which of the file's are kept: by size as
    // well, but for the chunks a load converts, whose size may change.
    std::multimap<std::string, const SavedChunk*> kept;
    for (const SavedChunk& chunk : keptChunks) {
        // The name is four bytes, so its length is given rather than sought by a zero byte.
        kept.emplace(std::string(reinterpret_cast<const char*>(chunk.name), 4), &chunk);
    }
    ImageHeader header;
    bool haveHeader = HeaderOf(file, first, &header);
    WrittenForm written = WrittenFormOf(icons, icon);
    for (const WalkedChunk& chunk : first.chunks) {
        const std::string& type = chunk.type;
        if (IsImageChunk(TypeBytes(type))) continue;
        std::string what = TypeText(type) + " (" + std::to_string(chunk.length) + " bytes, offset " +
                           std::to_string(chunk.offset) + ")";
        bool layout = IsLayoutChunk(TypeBytes(type));
        auto it = kept.end();
        // The first entry that fits is taken, and it is erased further down, so that one kept
        // chunk answers for one chunk of the file. With two tEXt chunks of 20 bytes and one of
        // them kept, the first finds its partner and the second is reported as dropped.
        for (auto [at, end] = kept.equal_range(type); at != end; ++at) {
            if (layout || at->second->size == chunk.length) {
                it = at;
                break;
            }
        }
        // Without a readable header there is nothing to compare with, and the messages below fall
        // back to their general wording.
        std::string misfit = haveHeader ? Misfit(chunk, file, header, written) : "";
        if (it == kept.end()) {
            if (type == ICON_ATTRIBUTE_CHUNK)
                continue;  // the one kept is rewritten; several-attribute-chunks says the rest
            // A layout chunk that was not kept is put down to its fit, any other chunk to the
            // budget.
            if (layout) {
                findings->Add(Severity::Warning, "chunk-misfit",
                              what + " " + (misfit.empty() ? "does not fit the image as written" : misfit) +
                                  ": a save leaves it out");
            } else {
                findings->Add(Severity::Warning, "chunk-dropped",
                              what + " is past the budget of " + std::to_string(budget) +
                                  " bytes of kept chunks per image: a save drops it");
            }
            continue;
        }
        // The pointer is fetched before the entry goes; erasing it removes only the map's pointer,
        // not the chunk in keptChunks.
        const SavedChunk* saved = it->second;
        kept.erase(it);
        // The sizes are compared first, so memcmp runs only over equal lengths; an empty chunk
        // skips it, as its data pointer need not be valid.
        bool converted =
            layout && (saved->size != chunk.length ||
                       (chunk.length != 0 && std::memcmp(saved->data, chunk.Data(file), chunk.length) != 0));
        if (converted) {
            findings->Add(
                Severity::Warning, "chunk-misfit",
                what + " " +
                    (misfit.empty() ? "describes the file's image, not the image as written" : misfit) +
                    ": a save converts it (" + std::to_string(saved->size) + " bytes)");
        }
    }
    if (haveHeader) {
        std::string form = ImageFormText(header);
        // The file's own form is added only when it differs in depth, interlacing or colour type:
        // a 4-bit palette image is mentioned, a plain 8-bit one of the written colour type is not.
        bool same = header.depth == 8 && header.interlace == 0 && header.colourType == written.colourType;
        findings->Add(
            Severity::Note, "written-form",
            "a save writes the image as " + written.text + (same ? "" : ", where the file holds " + form));
    }
}

}  // namespace

const char* SeverityName(Severity severity) {
    switch (severity) {
        case Severity::Error:
            return "error";
        case Severity::Warning:
            return "warning";
        case Severity::Note:
            return "note";
    }
    return "note";
}

bool IconChecker::Open(std::string* error) {
    // The second session must take the mode session_ does not have, since Standard() and Custom()
    // tell the two apart by the mode of session_ alone.
    if (!other_.Open(session_.IsCustomReadMode() ? ReadModeChoice::Standard : ReadModeChoice::Custom,
                     error)) {
        return false;
    }
    // One load stands for both modes only where both keep chunks to one bound.
    uint32_t limit = Standard().ChunkLimit();
    // A chunkLimit_ of 0 turns the shared load off, and Check then loads the icon in each mode.
    chunkLimit_ = limit == Custom().ChunkLimit() ? limit : 0;
    return true;
}

// An unreadable file or a missing signature ends the check early with that one finding, as there
// are no chunks to judge. Past that point the findings accumulate, even when both loads fail.
// Concurrent calls work on their own locals and share the two sessions and the copies_ counter.
std::vector<Finding> IconChecker::Check(const std::string& name) {
    Findings findings;
    // An icon served from memory is read, and its failures explained, from there.
    std::string file = session_.Dos().ServedPath(IconFileName(name));
    std::vector<uint8_t> bytes;
    // An icon file is read up to the module's own file limit, and what is
    // larger is told in the module's words.
    if (int error = ReadPngInput(file, &bytes, kMaxIconFileBytes); error != 0) {
        // A missing file and one above the limit are explained as load failures with their dos
        // error codes; other errno values are translated as they are.
        Failure failure = error == ENOENT  ? ExplainLoadFailure(name, file, ERROR_OBJECT_NOT_FOUND, false)
                          : error == EFBIG ? TooLargeInModulesWords(Standard(), name, file)
                                           : FailureFromErrno(error);
        findings.Add(Severity::Error, "unreadable",
                     "cannot read it: error " + std::to_string(failure.code) + " (" +
                         DosErrorName(failure.code) + ")" +
                         (failure.cause.empty() ? "" : ": " + failure.cause));
        return findings.Take();
    }
    WalkedFile walked = WalkIconFile(bytes);
    if (!walked.signature) {
        findings.Add(Severity::Error, "signature",
                     bytes.empty() ? "the file is empty" : "no PNG signature at the start: not a PNG file");
        return findings.Take();
    }
    CheckStructure(bytes, walked, &findings);

    // Both loads read the bytes read above, not the file once more.
    std::string fileName = IconFileName(name);
    // Both objects are named locals, so the bytes are served until Check returns. They are
    // declared after bytes and so destroyed before it; bytes must not be resized in between.
    MemoryFileDOS::Serving standardServing(Standard().Dos(), fileName, bytes.data(), bytes.size());
    MemoryFileDOS::Serving customServing(Custom().Dos(), fileName, bytes.data(), bytes.size());
    ModeResult standard, custom;
    // This load comes first because its result helps decide whether the STANDARD load is needed at
    // all.
    custom.icon = Custom().Host().LoadIcon(name.c_str(), &custom.error, &custom.cause);
    // Where both modes take the file alike, the CUSTOM load stands for both.
    bool shared = chunkLimit_ != 0 && custom.icon != nullptr &&
                  ReadModesTakeAlike(bytes.data(), static_cast<uint32_t>(bytes.size()), chunkLimit_) &&
                  (walked.streams.size() < 2 || Custom().Icons().HasImage2(custom.icon));
    // When shared, standard.icon stays null although the mode reads the file, so later code must
    // not take that null alone for a failure. A second datastream that the CUSTOM load did not
    // accept rules sharing out.
    if (!shared) standard.icon = Standard().Host().LoadIcon(name.c_str(), &standard.error, &standard.cause);
    auto cause = [&](const ModeResult& result, bool customMode) {
        // The module's words name the fault; the finding names the mode.
        Failure failure = ExplainLoadFailure(name, file, result.error, customMode, result.cause);
        const std::string refusal = "the CUSTOM read mode does not take";
        // The finding opens with the mode already, so the first mention of it in the cause is
        // shortened and the rest of the sentence stays.
        if (size_t at = failure.cause.find(refusal); at != std::string::npos) {
            failure.cause.replace(at, refusal.size(), "it does not take");
        }
        return failure;
    };
    bool standardRead = shared || standard.icon != nullptr;
    if (!standardRead) {
        findings.Add(Severity::Error, "standard-read", LoadFailureText("STANDARD", cause(standard, false)));
    }
    if (custom.icon == nullptr) {
        // Failing in this mode alone is a warning, as the icon still loads in the other; when
        // neither reads it, it is an error.
        findings.Add(standardRead ? Severity::Warning : Severity::Error, "custom-read",
                     LoadFailureText("CUSTOM", cause(custom, true)));
    }
    // Session and icon are chosen by the same test, so the icon is always handed to the session
    // that loaded it. CUSTOM is used when its load stands for both or when STANDARD failed.
    ToolSession& used = standard.icon != nullptr ? Standard() : Custom();
    DiskObject* icon = standard.icon != nullptr ? standard.icon : custom.icon;
    if (standardRead && custom.icon != nullptr) {
        findings.Add(Severity::Note, "read-modes", "both read modes read it");
    }

    // The icon is null only when neither mode read the file; what the structure check and the
    // loads reported is then the whole result.
    if (icon != nullptr) {
        IconLibrary& icons = used.Icons();
        CheckAttributes(bytes, walked, icon, &findings);
        if (icon->do_CurrentX != NO_ICON_POSITION || icon->do_CurrentY != NO_ICON_POSITION) {
            // NO_ICON_POSITION means that a coordinate is not set, so it is exempt from the range.
            // With x at 20000 and y unset the finding reads "20000,none".
            auto far = [](int32_t v) { return v != NO_ICON_POSITION && (v < kFarLeft || v >= kFarRight); };
            if (far(icon->do_CurrentX) || far(icon->do_CurrentY)) {
                auto text = [](int32_t v) {
                    return v == NO_ICON_POSITION ? std::string("none") : std::to_string(v);
                };
                findings.Add(Severity::Warning, "position-far",
                             "the position " + text(icon->do_CurrentX) + "," + text(icon->do_CurrentY) +
                                 " is far outside any screen: the icon would never be seen in its drawer");
            }
        }
        CheckKeptChunks(icons, icon, used.KeptChunks(icon), used.ChunkLimit(), bytes, walked, &findings);

        if (walked.streams.size() == 2) {
            const WalkedStream& second = walked.streams[1];
            // The size is the distance from start to end: 5000 to 8200 gives 3200 bytes.
            std::string where = "the second datastream (offset " + std::to_string(second.start) + ", " +
                                std::to_string(second.end - second.start) + " bytes)";
            if (icons.HasImage2(icon)) {
                findings.Add(Severity::Note, "selected-image",
                             where + " is the selected image, " + std::to_string(icons.Width(icon)) + " x " +
                                 std::to_string(icons.Height(icon)));
                std::string extra;
                // Only types are listed, in file order and once per chunk, so a type that occurs
                // twice is named twice.
                for (const WalkedChunk& chunk : second.chunks) {
                    const std::string& type = chunk.type;
                    if (!IsImageChunk(TypeBytes(type))) extra += (extra.empty() ? "" : ", ") + TypeText(type);
                }
                if (!extra.empty()) {
                    findings.Add(Severity::Warning, "second-stream-chunks",
                                 where + " carries chunks besides its image (" + extra +
                                     "): a load ignores them and a save drops them");
                }
            } else {
                // Why the module passed it over: load it alone, as a file of its own.
                // Served from memory, never copied to a file.
                std::string copy =
                    "<icontool memory>/second-" + std::to_string(copies_.fetch_add(1)) + ".info";
                // This wording stands when the copy cannot be served and nothing more can be
                // learned.
                std::string why = "does not decode";
                // The counter gives each copy a name of its own, so parallel checks neither read
                // nor stop one another's copy.
                if (used.Dos().ServeBytes(copy, bytes.data() + second.start, second.end - second.start) ==
                    0) {
                    int32_t error = 0;
                    std::string alonesCause;
                    // The load goes through the same session as the icon, so that size and format
                    // are compared under one read mode.
                    DiskObject* alone = used.Host().LoadIcon(copy.c_str(), &error, &alonesCause);
                    if (alone == nullptr) {
                        why = "does not decode: error " + std::to_string(error) + " (" + DosErrorName(error) +
                              ")" + (alonesCause.empty() ? "" : ": " + alonesCause);
                    } else if (icons.Width(alone) != icons.Width(icon) ||
                               icons.Height(alone) != icons.Height(icon)) {
                        // Size is compared before format, so an image that differs in both is
                        // reported for its size.
                        why = "is " + std::to_string(icons.Width(alone)) + " x " +
                              std::to_string(icons.Height(alone)) + " and the first image " +
                              std::to_string(icons.Width(icon)) + " x " + std::to_string(icons.Height(icon));
                    } else if (icons.ImageDataFormat(alone) != icons.ImageDataFormat(icon)) {
                        // The formats are known to differ here and are told apart only as direct
                        // colour or palette, so the one flag settles the words for both images.
                        bool direct = icons.ImageDataFormat(alone) == IDFMT_DIRECTMAPPED;
                        why = std::string("decodes to ") + (direct ? "direct colour" : "a palette") +
                              " and the first image to " + (direct ? "a palette" : "direct colour");
                    }
                    // The trial icon is freed before its bytes stop being served; a failed load
                    // leaves nothing to free.
                    if (alone != nullptr) icons.FreeIcon(alone);
                    used.Dos().StopServing(copy);
                }
                findings.Add(
                    Severity::Warning, "second-image",
                    where + " " + why + ": the icon has no selected image of its own, and a save drops it");
            }
        }
    }
    // Each icon goes back to the library that loaded it, and only now, because the checks above
    // still used it and its kept chunks. After a shared load standard.icon is null, so the one
    // icon is freed once.
    if (standard.icon != nullptr) Standard().Icons().FreeIcon(standard.icon);
    if (custom.icon != nullptr) Custom().Icons().FreeIcon(custom.icon);
    return findings.Take();
}
