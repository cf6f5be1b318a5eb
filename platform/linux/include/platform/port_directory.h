#pragma once
// Where public ports live on this system, and how a port name becomes a file.

#include <string>
#include <string_view>

// Inner workings of exec's ports: hidden from the host library's exports.
namespace tessel {

/// The per-user directory of public ports: "warbler" inside $XDG_RUNTIME_DIR
/// or /run/user/<uid>, else "warbler-<uid>" inside the temporary directory.
/// It must be a real directory (not a symbolic link) owned by this user with
/// no access for group or others; otherwise there is none and the result is
/// empty, with errno saying why (EACCES for a directory that is not private,
/// ENOTDIR for something else under the name). With create set it is made
/// with mode 0700 when missing.
[[gnu::visibility("hidden")]] std::string PortDirectory(bool create);

/// A file name for the port name that is safe to join to the directory: only
/// letters, digits, '_' and '-' stay, every other byte becomes %XX, so there
/// is no '/', no '.' and no way out of the directory. A name whose socket path
/// would not fit in a sockaddr_un gets a hash of the name instead; the full
/// name travels with each message and is checked by the receiver.
[[gnu::visibility("hidden")]] std::string PortFileName(std::string_view directory, std::string_view name);

/// Checks an existing directory the way PortDirectory does.
[[gnu::visibility("hidden")]] bool IsPrivateDirectory(const std::string& directory);

}  // namespace tessel

using tessel::IsPrivateDirectory;
using tessel::PortDirectory;
using tessel::PortFileName;
