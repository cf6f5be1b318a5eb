/*
 * Prints failures and usage errors to stderr; a failure reads "name: error 205 (its name)",
 * followed by ": " and the detail when there is one.
 */
#include "exit_status.h"

#include <cstdio>

#include "icon_names.h"
#include "platform/types.h"

void ReportFailure(const std::string& file, int32_t code, const std::string& detail) {
    std::string line = Printable(file) + ": error " + std::to_string(code) + " (" + DosErrorName(code) + ")";
    if (!detail.empty()) line += ": " + detail;
    std::fprintf(stderr, "%s\n", line.c_str());
}

void ReportUsage(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "icontool %s: %s\n", command.c_str(), message.c_str());
}
