// Template argument parsing over a buffer source.
#pragma once

#include "platform/dos.h"

/// Parses args->RDA_Source against the template. On success fills results and
/// returns args; on failure returns null and stores the error number.
RDArgs* ParseArgs(const char* templ, intptr_t* results, RDArgs* args, int32_t* error);
void ReleaseParsedArgs(RDArgs* args);
