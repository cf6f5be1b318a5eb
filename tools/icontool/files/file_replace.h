// Writing a file of the tool's own (an exported image) the way the module
// saves an icon: beside what the name finally stands for, renamed over it
// once complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {
class LinuxDOS;
}  // namespace tessel

/// What a path finally stands for, soft links followed: the file to replace
/// (or to make), or something that is no ordinary file.
struct OutputTarget {
    bool ordinary = true;  // false: a device, FIFO, socket or directory
    bool exists = false;
    std::string path;  // links followed; the path itself when nothing is there
};

/// Fills target for path. Returns 0 or the platform error number (205 for a
/// link that names nothing).
int32_t FindOutputTarget(const std::string& path, OutputTarget* target);

/// Puts bytes under path. An ordinary file (or none) is written under a
/// temporary name of its own beside the file the links finally name, with
/// that file's rights, owner and group (a new one gets those a new file
/// gets), synced, renamed over it, and the directory synced: a reader sees
/// the old file or the new, and a failure leaves the old one. Links stay
/// links. A device or a FIFO is written in place, never renamed over. A
/// file that may not be written fails with 223. Returns 0 or the platform
/// error number. Through a dos of the caller's when given (one that clears
/// each directory once for a batch), else one of its own.
int32_t ReplaceFileContents(const std::string& path, const std::vector<uint8_t>& bytes,
                            tessel::LinuxDOS* through = nullptr);
