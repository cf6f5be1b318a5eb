// A private directory of this run for the copies the module reads: it reads
// icons by name, so bytes the tool holds (a PNG file's, one datastream of an
// icon) become a file there first. Removed with what is left in it.
#pragma once

#include <string>

class ScratchDirectory {
public:
    ScratchDirectory() = default;
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    /// Makes the directory under $TMPDIR (else /tmp); 0 or errno.
    int Make();
    /// The path of a file named leaf in it. Threads use leaves of their own
    /// (an item's index in the name), so none shares a copy.
    std::string File(const std::string& leaf) const { return path_ + "/" + leaf; }

private:
    std::string path_;
};

/// Writes bytes into a new file at path (never over an existing one);
/// 0 or errno.
int WriteNewFile(const std::string& path, const void* bytes, size_t size);
