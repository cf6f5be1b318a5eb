// The words of a failure: what a load or save found wrong, written where
// it is found, so that no caller has to read the bytes again to say why.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/icon_limits.h"
#include "tessel/tessel.h"

/// One method call's record of why it failed. It lives on the call's own
/// stack (the codec context points at it), never in shared state, so calls
/// on many tasks at once cannot mix their causes. A fixed buffer: noting a
/// cause allocates nothing and cannot fail.
struct FailureCause {
    char text[IMA_ERROR_CAUSE_SIZE];
};

void ClearCause(FailureCause* cause);
bool HasCause(const FailureCause* cause);
/// Replaces the cause with the formatted text, cut to the buffer; bytes
/// outside printable ASCII become '?'. A null record takes nothing.
void NoteCause(FailureCause* cause, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// A chunk type as it may be printed: its four bytes, '?' for any that is
/// not printable ASCII.
struct ChunkTypeText {
    char text[5];
};
ChunkTypeText ChunkTypeOf(const uint8_t* type);

/// "16,385 tool types; an icon holds at most 16,384", after lead ("its icOn
/// chunk holds "); for the file limit "the file is 67,108,865 bytes; ..."
/// with fileText ("the file is") before the amount.
void NoteLimitCause(FailureCause* cause, const char* lead, const LimitExcess& excess, const char* fileText);

/// Puts the place in front of a cause that says only what (the PNG
/// library's message): the chunk of the datastream starting at `from` in
/// which the read stopped at `pos`, "IDAT chunk at offset 57: incorrect
/// data check". A message that begins with the chunk's type says it once.
void PlaceCause(FailureCause* cause, const uint8_t* data, uint32_t size, uint32_t from, uint32_t pos);
