// SHA-256 of a byte range, as lower-case hex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

std::string Sha256Hex(const uint8_t* bytes, size_t size);
