// Recognising a file again by its bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace importer {

// The SHA-256 digest of `data` as 64 lower-case hexadecimal digits.
std::string hashBytes(std::span<const std::uint8_t> data);

}  // namespace importer
