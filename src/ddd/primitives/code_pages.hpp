// The UTF-8 of the upper half (bytes 0x80-0xFF) of each part of ISO/IEC 8859,
// as tables made when the program is built (gen_code_pages.cpp), so reading a
// name needs no character-set modules at run time.
#pragma once

#include <cstdint>

namespace primitives {

// UTF-8 of one character of a code page (at most 3 bytes: all of ISO 8859
// lies in the Basic Multilingual Plane).
struct Glyph {
  char utf8[3];
  std::uint8_t len;
};

inline constexpr int kCodePageParts = 16;

// kCodePageUpperHalf[part][byte - 0x80] for parts 1..16; row 0 is unused. A
// byte a part leaves undefined is U+FFFD; a part the build's character sets
// did not know is Latin-1.
extern const Glyph kCodePageUpperHalf[kCodePageParts + 1][128];

}  // namespace primitives
