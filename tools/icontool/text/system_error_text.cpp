#include "text/system_error_text.h"

#include <cctype>
#include <cstring>

std::string SystemErrorText(int error) {
    char buffer[128];
    // The GNU strerror_r returns its text, which need not be in buffer.
    std::string text = ::strerror_r(error, buffer, sizeof buffer);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}
