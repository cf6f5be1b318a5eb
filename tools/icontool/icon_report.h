// What `info` tells about one icon, as one JSON object; the text summary is
// drawn from the same object so both forms always agree.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "tool_session.h"

using Json = nlohmann::ordered_json;

/// Whether a report carries the hashes of the pixels, palettes and planes.
/// They are most of the cost of a report, and only the JSON form shows them.
enum class ReportHashes { Include, Leave };

/// The report of a loaded icon. file is the icon file's name. With
/// ReportHashes::Leave the keys pixelsSha256, paletteSha256 and planar are
/// not in it.
Json DescribeIcon(ToolSession& session, DiskObject* icon, const std::string& file,
                  ReportHashes hashes = ReportHashes::Include);
/// The report of an icon that did not load: every field null but file and error.
Json DescribeFailure(const std::string& file, int32_t code);

/// One line of JSON; strings that are not UTF-8 are replaced, never thrown on.
std::string JsonLine(const Json& report);
/// The readable multi-line summary; it needs no hashes.
std::string TextSummary(const Json& report);

/// Icon strings are the platform's 8-bit text: kept as they are when they
/// are UTF-8 already, else read as ISO-8859-1.
std::string IconText(const char* text);
