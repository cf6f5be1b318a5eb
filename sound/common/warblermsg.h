#pragma once
// What the player and the remote control agree on: the record and its texts.

#include <cstddef>
#include <type_traits>

#include "platform/exec.h"

namespace warbler {

/// The control message: the platform's message header, then the control
/// text. It has the layout of the ports' TextMessage, so PutMsg takes it as
/// it is and GetMsg's record reads as one.
struct Warblermsg {
    Message header;
    const char* soundMessage = nullptr;
};
static_assert(std::is_standard_layout_v<Warblermsg>);
static_assert(sizeof(Warblermsg) == sizeof(TextMessage));
static_assert(offsetof(Warblermsg, soundMessage) == offsetof(TextMessage, tm_Text));

inline constexpr char kStopText[] = "Coupe moi ce son!";
inline constexpr char kUpText[] = "Monte le son";
inline constexpr char kDownText[] = "Baisse le son";

}  // namespace warbler
