// The dos of the tool's own platform stand-in: the read mode of the run, and
// the image files of `create` served from memory.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "files/memory_file_dos.h"

/// `create` hands the module ordinary PNG files to read as an icon. They are
/// served from memory under a name of their own rather than copied into a
/// file, so that no run, however it ends, leaves a copy behind.
class ToolDOS : public MemoryFileDOS {
public:
    ~ToolDOS() override;

    /// From now on, opening name for reading reads bytes (until
    /// StopServing(name)); several names may be served at once, from
    /// several threads. Returns 0 or the platform error number.
    int32_t ServeBytes(const std::string& name, const uint8_t* bytes, size_t size);
    int32_t ServeBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        return ServeBytes(name, bytes.data(), bytes.size());
    }
    void StopServing(const std::string& name);
    void StopServing();
    /// A path the system opens the bytes served under name by
    /// ("/proc/self/fd/N"), for what reads files itself; name when none are.
    std::string ServedPath(const std::string& name);

    BPTR Open(const char* name, int32_t mode) override;

private:
    std::mutex lock_;
    std::map<std::string, int> served_;  // name -> memory file
};
