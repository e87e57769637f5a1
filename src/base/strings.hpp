// Small text helpers shared by messages.
#pragma once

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

}  // namespace base
