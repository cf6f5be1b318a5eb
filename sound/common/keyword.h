#pragma once

namespace warbler {

/// Upper-cases a to z in place; every other byte, 128 and above included,
/// stays as it is.
void UpperCaseInPlace(char* text) noexcept;

/// Upper-cases the argument in place, then compares it whole with an
/// upper-case keyword.
bool MatchKeyword(char* argument, const char* keyword) noexcept;

}  // namespace warbler
