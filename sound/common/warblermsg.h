#pragma once
// What the player and the remote control agree on: the record and its texts.

#include "platform/sound/exec.h"

namespace warbler {

inline constexpr char kStopText[] = "Coupe moi ce son!";
inline constexpr char kUpText[] = "Monte le son";
inline constexpr char kDownText[] = "Baisse le son";

}  // namespace warbler
