#include "run/icon_batch.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/icon_names.h"
#include "platform/linux_dos.h"
#include "text/system_error_text.h"

namespace {

constexpr char kNoIcons[] = "no icons in this directory";
constexpr char kNoPngs[] = "no PNG files in this directory";

/// True when name ends in suffix, in any case.
bool EndsIn(const std::string& name, const char* suffix) {
    size_t length = std::strlen(suffix);
    return name.size() >= length && strcasecmp(name.c_str() + name.size() - length, suffix) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Join(const std::string& directory, const std::string& entry) {
    if (!directory.empty() && directory.back() == '/') return directory + entry;
    return directory + "/" + entry;
}

/// What one directory holds that a batch cares about, each list in byte
/// order of the names.
struct Listing {
    std::vector<std::string> files;        // icons, or the PNG files of create --from
    std::vector<std::string> directories;  // not links to directories
    int error = 0;                         // errno of opening or reading it
};

Listing List(const std::string& directory, const char* suffix) {
    Listing listing;
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
        listing.error = errno;
        return listing;
    }
    int dirFd = ::dirfd(dir);
    while (true) {
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            listing.error = errno;
            break;
        }
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        // Links to icon files count as icons; links to directories are not
        // followed, so that a loop of links cannot make the walk endless.
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            listing.directories.push_back(Join(directory, name));
            continue;
        }
        if (S_ISLNK(st.st_mode) && ::fstatat(dirFd, name.c_str(), &st, 0) != 0) continue;
        if (S_ISREG(st.st_mode) && EndsIn(name, suffix)) listing.files.push_back(Join(directory, name));
    }
    ::closedir(dir);
    std::sort(listing.files.begin(), listing.files.end());
    std::sort(listing.directories.begin(), listing.directories.end());
    return listing;
}

BatchItem Failed(const std::string& name, int error, std::string cause) {
    return BatchItem{name, DosErrorFromErrno(error), std::move(cause), false, {}};
}

/// Appends the files of directory whose names end in suffix (and, when
/// recursive, those of the tree below it); answers how many it added.
size_t AddDirectory(const std::string& root, const std::string& directory, const char* suffix, bool recursive,
                    std::vector<BatchItem>* items) {
    Listing listing = List(directory, suffix);
    size_t added = listing.files.size();
    size_t skip = root.size() + (root.back() == '/' ? 0 : 1);
    // Room for the whole directory at once: growing by doubling while a
    // large one is added would hold the old and the new array together, and
    // the freed one stays in the process for the icons (see info).
    size_t needed = items->size() + listing.files.size() + 1;
    if (needed > items->capacity()) items->reserve(std::max(needed, 2 * items->capacity()));
    for (std::string& file : listing.files) {
        std::string relative = file.substr(skip);
        items->push_back(BatchItem{std::move(file), 0, {}, false, std::move(relative)});
    }
    if (listing.error != 0) {
        items->push_back(Failed(Join(directory, ""), listing.error, SystemErrorText(listing.error)));
    }
    if (recursive) {
        for (const std::string& sub : listing.directories) {
            added += AddDirectory(root, sub, suffix, true, items);
        }
    }
    return added;
}

}  // namespace

std::string BatchItem::File() const { return standardInput ? "-" : IsIcon() ? IconFileName(name) : name; }

std::string BatchItem::MessageFile() const { return standardInput ? "standard input" : File(); }

std::vector<BatchItem> ExpandIconArguments(const std::vector<std::string>& arguments,
                                           const BatchRules& rules) {
    std::vector<BatchItem> items;
    items.reserve(arguments.size());
    for (const std::string& argument : arguments) {
        if (argument == "-") {
            items.push_back(BatchItem{argument, 0, {}, false, {}, true});
            continue;
        }
        bool slash = !argument.empty() && argument.back() == '/';
        bool contents = false;
        if (slash) {
            contents = true;
        } else if (IsDirectory(argument)) {
            contents = rules.recursive || !IsRegularFile(IconFileName(argument));
        }
        if (!contents) {
            items.push_back(BatchItem{argument, 0, {}, false, {}});
            continue;
        }
        if (!IsDirectory(argument)) {
            // "Work/" where Work is not a directory: say what it is instead.
            struct stat st;
            int error = ::stat(argument.c_str(), &st) == 0 ? ENOTDIR : errno;
            items.push_back(
                Failed(argument, error, error == ENOENT ? "no such directory" : SystemErrorText(error)));
            continue;
        }
        size_t before = items.size();
        if (AddDirectory(argument, argument, ".info", rules.recursive, &items) == 0 &&
            items.size() == before) {
            items.push_back(BatchItem{argument,
                                      ERROR_OBJECT_NOT_FOUND,
                                      rules.recursive ? std::string(kNoIcons) + " or below it" : kNoIcons,
                                      true,
                                      {}});
        }
    }
    return items;
}

std::vector<BatchItem> ExpandPngArguments(const std::vector<std::string>& arguments,
                                          const BatchRules& rules) {
    std::vector<BatchItem> items;
    items.reserve(arguments.size());
    for (const std::string& argument : arguments) {
        if (!IsDirectory(argument)) {
            items.push_back(BatchItem{argument, 0, {}, false, {}});
            continue;
        }
        size_t before = items.size();
        if (AddDirectory(argument, argument, ".png", rules.recursive, &items) == 0 &&
            items.size() == before) {
            items.push_back(BatchItem{argument,
                                      ERROR_OBJECT_NOT_FOUND,
                                      rules.recursive ? std::string(kNoPngs) + " or below it" : kNoPngs,
                                      true,
                                      {}});
        }
    }
    return items;
}
