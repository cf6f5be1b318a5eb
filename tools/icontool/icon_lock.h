// One change of an icon at a time: set, move and create read, change and
// write an icon with nothing in between, so two runs on one icon would
// lose one of the changes.
#pragma once

#include <cstdint>
#include <string>

/// An advisory lock on a lock file beside the icon file (beside the file
/// its links finally name), ".<file name>.lock", held from before the icon
/// is read until after the new file is renamed over it. Readers take none:
/// a save replaces the icon in one step. The holder removes the lock file
/// when it lets go; one left by a run that was killed is taken over and
/// removed by the next change of that icon.
class IconLock {
public:
    IconLock() = default;
    ~IconLock();
    IconLock(const IconLock&) = delete;
    IconLock& operator=(const IconLock&) = delete;

    /// Waits for the lock of iconFile. Returns 0, or the platform error
    /// number when the lock file cannot be had. An icon that is no ordinary
    /// file gets no lock (the save refuses it) and 0.
    int32_t Acquire(const std::string& iconFile);

private:
    int fd_ = -1;
    std::string path_;
};
