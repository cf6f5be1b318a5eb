#include "run/icon_batch.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "text/icon_names.h"
#include "platform/linux_dos.h"
#include "text/system_error_text.h"

namespace {

constexpr char kNoIcons[] = "no icons in this directory";
constexpr char kNoPngs[] = "no PNG files in this directory";

/// True when the name of length bytes ends in suffix, in any case.
bool EndsIn(const char* name, size_t length, const char* suffix) {
    size_t suffixLength = std::strlen(suffix);
    return length >= suffixLength && strcasecmp(name + length - suffixLength, suffix) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Join(const std::string& directory, std::string_view entry) {
    std::string path;
    path.reserve(directory.size() + 1 + entry.size());
    path += directory;
    if (path.empty() || path.back() != '/') path += '/';
    path += entry;
    return path;
}

/// What one directory holds that a batch cares about. The names of the
/// files wanted sit in one buffer, each ended by a NUL, rather than one
/// string each: a directory of many icons is listed before any is read,
/// and its listing is the largest thing the batch holds at that moment.
struct Listing {
    std::string names;                     // icons, or the PNG files of create --from
    std::vector<size_t> starts;            // where each name starts in names, in byte order
    std::vector<std::string> directories;  // not links to directories, in byte order
    int error = 0;                         // errno of opening or reading it

    std::string_view Name(size_t start) const { return {names.data() + start}; }
};

/// What an entry is, from the directory itself where the file system says
/// (most do: then a directory of icons costs no system call per entry),
/// else from its status. Links to icon files count as icons; links to
/// directories are not followed, so that a loop of links cannot make the
/// walk endless.
enum class EntryKind { Wanted, Directory, Other };

EntryKind KindOf(int dirFd, const dirent& entry, bool wantedName) {
    struct stat st;
    unsigned char type = entry.d_type;
    if (type == DT_UNKNOWN) {
        if (::fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
        type = IFTODT(st.st_mode);
    }
    switch (type) {
        case DT_DIR:
            return EntryKind::Directory;
        case DT_REG:
            return wantedName ? EntryKind::Wanted : EntryKind::Other;
        case DT_LNK:
            if (!wantedName || ::fstatat(dirFd, entry.d_name, &st, 0) != 0) return EntryKind::Other;
            return S_ISREG(st.st_mode) ? EntryKind::Wanted : EntryKind::Other;
        default:
            return EntryKind::Other;
    }
}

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
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        size_t length = std::strlen(name);
        switch (KindOf(dirFd, *entry, EndsIn(name, length, suffix))) {
            case EntryKind::Directory:
                listing.directories.push_back(Join(directory, {name, length}));
                break;
            case EntryKind::Wanted:
                listing.starts.push_back(listing.names.size());
                listing.names.append(name, length + 1);
                break;
            case EntryKind::Other:
                break;
        }
    }
    ::closedir(dir);
    // Byte order, as std::string compares: names hold no NUL.
    std::sort(listing.starts.begin(), listing.starts.end(), [&](size_t a, size_t b) {
        return std::strcmp(listing.names.data() + a, listing.names.data() + b) < 0;
    });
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
    size_t added = listing.starts.size();
    // Items are made only of a directory that opened, so the root is no
    // longer than a path the system takes (PATH_MAX).
    auto relativeAt = static_cast<uint32_t>(root.size() + (root.back() == '/' ? 0 : 1));
    // Room for the whole directory at once: growing by doubling while a
    // large one is added would hold the old and the new array together, and
    // the freed one stays in the process for the icons (see info).
    size_t needed = items->size() + listing.starts.size() + 1;
    if (needed > items->capacity()) items->reserve(std::max(needed, 2 * items->capacity()));
    for (size_t start : listing.starts) {
        items->push_back(BatchItem{Join(directory, listing.Name(start)), 0, {}, false, relativeAt});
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
