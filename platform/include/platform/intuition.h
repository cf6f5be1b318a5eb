// The intuition interface. The sound player opens intuition.library and
// releases it without calling anything in it, so the interface is empty.
#pragma once

#include "platform/types.h"

class IntuitionIFace : public Interface {
public:
    virtual ~IntuitionIFace() = default;
};
