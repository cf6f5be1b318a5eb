// The icon file: its name, and the whole file brought into memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tessel/tessel.h"

constexpr uint32_t kPngSignatureSize = 8;
inline constexpr uint8_t kPngSignature[kPngSignatureSize] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

/// True when the first count bytes (at least 8) are the PNG signature.
bool IsPngSignature(const uint8_t* bytes, uint32_t count);

/// The icon file's name: the name itself when it already ends in ".info"
/// (in any case), else a copy with the suffix from the general allocator,
/// stored in *copy for the caller to free. Null when memory ran out. A
/// copy that fits in the caller's room (roomSize bytes) is made there
/// instead, and *copy stays null.
const char* FormIconFileName(ModuleBase* base, const char* name, char** copy, char* room = nullptr,
                             size_t roomSize = 0);
/// Whether the name ends in ".info", in any case.
bool HasIconSuffix(ModuleBase* base, const char* name);
constexpr uint32_t kIconSuffixLength = 5;

/// A whole icon file in memory, from the general allocator.
struct HeldFile {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    // Kept when the read is refused, so that the refusal can be told:
    int64_t measured = -1;     // the file's size, -1 when unknown
    bool noSignature = false;  // read whole, it does not start with the signature
};

/// Opens the file, reads all of it into *held and closes it; the data must
/// start with the PNG signature. Returns 0, or the error with nothing held:
/// IoErr of the open (205 when it gives none), 212 for a file that cannot
/// be measured or read whole, is no longer than a signature or holds none,
/// 207 for a file above the file limit of format/icon_limits.h (refused
/// unread), 103.
int32_t ReadIconFile(ModuleBase* base, const char* fileName, HeldFile* held);
/// The same read of a file the caller opened (and closes).
int32_t ReadOpenIconFile(ModuleBase* base, BPTR file, HeldFile* held);
/// Gives the data back; *held is empty after it.
void ReleaseIconFile(ModuleBase* base, HeldFile* held);
