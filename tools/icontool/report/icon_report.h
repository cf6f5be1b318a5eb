// What `info` tells about one icon. The JSON line and the text summary are
// both drawn from the same IconReport, so the two forms always agree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "run/tool_session.h"

using Json = nlohmann::ordered_json;

/// Whether a report carries the hashes of the pixels, palettes and planes.
/// They are most of the cost of a report, and only the JSON form shows them.
enum class ReportHashes { Include, Leave };

struct ImageFacts {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerPixel = 0;
    uint32_t paletteCount = 0;
    int32_t transparentIndex = -1;
    std::string pixelsSha256;
    std::optional<std::string> paletteSha256;  // none without a palette
};

struct DrawerFacts {
    int16_t left = 0;
    int16_t top = 0;
    int16_t width = 0;
    int16_t height = 0;
    int32_t currentX = 0;
    int32_t currentY = 0;
    uint32_t flags = 0;
    uint16_t viewModes = 0;
};

struct KeptChunkFacts {
    std::string name;
    size_t size = 0;
    uint8_t location = 0;
};

/// A loaded icon as `info` shows it. Strings are UTF-8 (see IconText).
struct IconReport {
    std::string file;
    std::string format;
    const char* readMode = "";
    uint8_t type = 0;
    const char* typeName = nullptr;  // null for a number outside the known types
    std::optional<std::string> defaultTool;
    std::vector<std::string> toolTypes;
    std::optional<std::string> toolWindow;
    int32_t stackSize = 0;
    std::optional<int32_t> x;
    std::optional<int32_t> y;
    std::optional<DrawerFacts> drawer;
    bool frameless = false;
    uint16_t gadgetWidth = 0;
    uint16_t gadgetHeight = 0;
    uint16_t gadgetFlags = 0;
    bool direct = false;
    std::vector<ImageFacts> images;
    /// With ReportHashes::Leave the image hashes are empty and these stay unset.
    bool hashed = false;
    std::optional<std::string> planarNormal;
    std::optional<std::string> planarSelected;
    std::vector<KeptChunkFacts> keptChunks;
};

/// The report of a loaded icon. file is the icon file's name.
IconReport DescribeIcon(ToolSession& session, DiskObject* icon, std::string file, ReportHashes hashes);

/// The JSON object of an icon that did not load: every field null but file
/// and error, which is {code, message, cause}; cause is null when none is known.
Json FailureJson(const std::string& file, int32_t code, const std::string& cause = "");

/// One line of JSON; strings that are not UTF-8 are replaced, never thrown on.
std::string JsonLine(const Json& report);
/// The report's JSON line and its newline, written straight from the report
/// (a line is made for every icon of a batch); without hashes the keys
/// pixelsSha256, paletteSha256 and planar are left out.
std::string ReportJsonLine(const IconReport& report);
/// The readable multi-line summary; it needs no hashes.
std::string TextSummary(const IconReport& report);
/// One line of words without spaces, as `identify` prints: file, format,
/// type, size, image form, images, position and kept chunks, e.g.
/// "Tool.info PNG tool 32x32 direct images=2 position=20,30 chunks=icOn:64".
std::string BriefLine(const IconReport& report);

/// Icon strings are the platform's 8-bit text: kept as they are when they
/// are UTF-8 already, else read as ISO-8859-1.
std::string IconText(std::string_view text);
std::string IconText(const char* text);
