// Strings in JSON texts, written one way everywhere: by the decoder's card
// JSON, by the store's records and by the bridge's answers.
#pragma once

#include <string>
#include <string_view>

namespace base {

// The characters a JSON text holds as they are.
enum class JsonCharset {
  Utf8,   // all but quotes, backslashes and control characters
  Ascii,  // only printable ASCII, so that the text can stand inside a script
};

// Appends `text` to `out` as a JSON string in double quotes.
//
// Quotes, backslashes and the controls \b \f \n \r \t are written with a
// backslash, other control characters as \u00XX; in Ascii every character
// from U+007F up is a \uXXXX escape too (a UTF-16 pair above U+FFFF). Hex
// digits are lower case. Text that is not UTF-8 is written as U+FFFD: one
// for a byte that cannot begin a character, one for a character that breaks
// off (the byte that broke it is read again). These are exactly the texts
// nlohmann::json's dump writes with error_handler_t::replace.
void AppendJsonString(std::string& out, std::string_view text, JsonCharset charset);

}  // namespace base
