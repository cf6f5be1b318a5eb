/*
 * Splits paths at the last slash as plain text, without asking the file system.
 */
#include "text/path_parts.h"

std::string LastPart(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryPart(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Stem(const std::string& path) {
    std::string part = LastPart(path);
    size_t dot = part.rfind('.');
    // Only the last dot counts: "a.tar.gz" gives "a.tar", while ".info" stays whole.
    if (dot != std::string::npos && dot != 0) part.resize(dot);
    return part;
}
