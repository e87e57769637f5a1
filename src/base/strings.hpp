// Small text helpers shared by messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// The text in double quotes with backslash escapes for quotes, backslashes and
// control characters, as messages print a name with %q.
std::string Quote(std::string_view text);

// ASCII lower case.
std::string ToLower(std::string_view text);

// Replaces every byte sequence that is not valid UTF-8 with U+FFFD.
std::string SanitizeUTF8(std::string_view text);

// One character read from UTF-8: its code point and length in bytes, or,
// when the bytes are not a character, how many of them are the broken part
// (1 for a byte that cannot begin a character; for a character that breaks
// off, the bytes before the one that broke it).
struct UTF8Character {
  std::uint32_t codePoint = 0;
  std::size_t length = 1;
  bool valid = false;
};

// The character that starts at text[i] (i < text.size()). Overlong forms,
// surrogates and code points above U+10FFFF are not characters.
UTF8Character ReadUTF8(std::string_view text, std::size_t i);

}  // namespace base
