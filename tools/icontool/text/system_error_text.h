// The system's own words for an errno value, as Linux tools print them.
#pragma once

#include <string>

/// strerror's text with its first letter in lower case, as it reads after a
/// colon: "permission denied", "no space left on device".
std::string SystemErrorText(int error);
