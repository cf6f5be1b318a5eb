// One change of an icon at a time: set, move and create read, change and
// write an icon with nothing in between, so two runs on one icon would
// lose one of the changes.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <string>

/// How long a change waits for the lock of its icon while another process
/// holds it, unless --wait says otherwise.
constexpr std::chrono::milliseconds kDefaultLockWait{10000};

/// The name of the lock file of the file named part, in a directory whose
/// entries may be nameMax bytes long: ".<part>.lock", or, when that does not
/// fit, part cut short (never inside a UTF-8 sequence) with "-" and 16 hex
/// digits of a hash of the whole of part. The same part always gives the
/// same name, so that every run on one icon takes one lock.
std::string LockFileName(const std::string& part, long nameMax);

/// An advisory lock on a lock file beside the icon file (beside the file
/// its links finally name), held from before the icon is read until after
/// the new file is renamed over it. Readers take none: a save replaces the
/// icon in one step. Every step works in one descriptor of the icon's
/// directory and never through a link. The holder removes the lock file
/// when it lets go; one left by a run that was killed is taken over and
/// removed by the next change of that icon, except in a sticky directory
/// when it is another user's.
class IconLock {
public:
    IconLock() = default;
    ~IconLock();
    IconLock(const IconLock&) = delete;
    IconLock& operator=(const IconLock&) = delete;

    /// Takes the lock of iconFile. While another process holds it, says so
    /// once on standard error and tries again until wait has passed (0:
    /// not at all). Returns 0, or the platform error number, with *cause
    /// telling why when the file system's words would not (202: held, or
    /// another user's in a sticky directory). An icon that is no ordinary
    /// file gets no lock (the save refuses it) and 0.
    int32_t Acquire(const std::string& iconFile, std::chrono::milliseconds wait, std::string* cause);

    /// The icon file as the module is handed it while the lock is held:
    /// through the lock's directory descriptor (/proc/self/fd/N/<entry>),
    /// so that the read, the save and the lock all work in the one directory
    /// the lock examined, whatever is renamed or swapped on the path
    /// meanwhile. iconFile itself when no lock is held or /proc is missing.
    std::string HeldIconName(const std::string& iconFile) const;

private:
    enum class Try { Taken, Held, Gone, Failed };
    Try TryOnce(int32_t* error, std::string* cause);
    /// The lock file as messages name it, made the first time one does.
    std::string ShownLockPath() const;
    /// The directory iconFile's name reaches when it holds, under the last
    /// part (stored in *part), an ordinary file or nothing; -1 otherwise,
    /// when the name's links must be followed first.
    static int OpenPlainDirectory(const std::string& iconFile, std::string* part);
    /// Names the lock file after the longest entry the directory takes.
    void AskNameLimit();

    int directoryFd_ = -1;
    bool sticky_ = false;
    int fd_ = -1;
    struct stat held_ {};  // the lock file taken
    bool nameLimitAsked_ = false;
    bool lockOnIcon_ = false;        // the icon file itself is locked: its directory takes no lock file
    std::string name_;               // the lock file's entry in the directory
    std::string iconEntry_;          // the icon file's entry in the directory
    struct stat directory_ {};       // what directoryFd_ stood for when it was opened
    std::string givenIconFile_;      // the icon file as it was named
    std::string iconPath_;           // the icon file, links followed
    mutable std::string shownPath_;  // the lock file as messages name it, once one did
};
