/*
 * Folds ASCII letters to upper case in place and compares whole words, so "Debug" matches "DEBUG"
 * but "DEBUGS" does not.
 */
#include "sound/common/keyword.h"

#include <cstring>

namespace warbler {

void UpperCaseInPlace(char* text) noexcept {
    for (; *text != '\0'; ++text) {
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
    }
}

bool MatchKeyword(char* argument, const char* keyword) noexcept {
    UpperCaseInPlace(argument);
    return std::strcmp(argument, keyword) == 0;
}

}  // namespace warbler
