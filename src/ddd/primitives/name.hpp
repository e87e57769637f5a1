// Texts with a code page: one byte naming the part of ISO/IEC 8859 the text
// is written in, then the text bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/error.hpp"

namespace primitives {

// The text bytes, without trailing NUL/space padding, as UTF-8. Code pages 1
// to 16 read the bytes as ISO/IEC 8859-1 to 8859-16 (a part this system cannot
// convert, such as the never-published 8859-12, reads as 8859-1; a byte the
// part leaves undefined becomes U+FFFD). Code page 0 passes the bytes through
// unconverted; every other value reads as 8859-1.
std::string CodePageString(std::uint8_t codePage, std::span<const std::uint8_t> text);

// 36 bytes: code page, then 35 text bytes.
base::Result<std::string> Name(std::span<const std::uint8_t> b);

struct HolderNames {
  std::string Surname;
  std::string FirstNames;
};

// 72 bytes: the surname Name, then the first names Name.
base::Result<HolderNames> HolderName(std::span<const std::uint8_t> b);

}  // namespace primitives
