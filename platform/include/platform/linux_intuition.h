/*
 * Makes the empty intuition interface a Linux type, adding no members.
 */
#pragma once

#include "platform/intuition.h"

namespace tessel {

class LinuxIntuition : public IntuitionIFace {};

}  // namespace tessel

using tessel::LinuxIntuition;
