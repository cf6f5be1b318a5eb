#include "platform/port_directory.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tessel {
namespace {

bool IsAbsoluteSetting(const char* value) { return value != nullptr && value[0] == '/'; }

bool IsDirectory(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::uint64_t Fnv1a(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

bool IsPlain(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

bool IsPrivateDirectory(const std::string& directory) {
    struct stat st {};
    if (lstat(directory.c_str(), &st) != 0) return false;
    bool ok = S_ISDIR(st.st_mode);  // a symbolic link is not a directory under lstat
    if (!ok) {
        errno = ENOTDIR;
        return false;
    }
    ok = st.st_uid == geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0 &&
         (st.st_mode & S_IRWXU) == S_IRWXU;
    if (!ok) errno = EACCES;
    return ok;
}

std::string PortDirectory(bool create) {
    const uid_t uid = geteuid();
    std::string directory;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string userRun = "/run/user/" + std::to_string(uid);
    if (IsAbsoluteSetting(runtime)) {
        directory = std::string(runtime) + "/warbler";
    } else if (IsDirectory(userRun.c_str())) {
        directory = userRun + "/warbler";
    } else {
        const char* temp = std::getenv("TMPDIR");
        directory = std::string(IsAbsoluteSetting(temp) ? temp : "/tmp") + "/warbler-" + std::to_string(uid);
    }
    if (create) {
        if (mkdir(directory.c_str(), 0700) == 0) {
            // umask may have taken bits away; the directory is ours, so set them.
            chmod(directory.c_str(), 0700);
        } else if (errno != EEXIST) {
            return {};
        }
    }
    if (!IsPrivateDirectory(directory)) return {};
    return directory;
}

std::string PortFileName(std::string_view directory, std::string_view name) {
    std::string file;
    for (unsigned char c : name) {
        if (IsPlain(c)) {
            file += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            file += escaped;
        }
    }
    constexpr std::size_t kPathLimit = sizeof(sockaddr_un{}.sun_path) - 1;
    // ".lock" goes beside the socket; keep both within one path component's limit too.
    if (file.empty() || directory.size() + 1 + file.size() > kPathLimit || file.size() > 200) {
        // "%H" never comes out of the escaping above, so a hashed name cannot
        // meet an escaped one.
        char hashed[24];
        std::snprintf(hashed, sizeof hashed, "%%H%016llx", static_cast<unsigned long long>(Fnv1a(name)));
        file = hashed;
    }
    return file;
}

}  // namespace tessel
