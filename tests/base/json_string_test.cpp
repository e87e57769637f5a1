// JSON strings as every writer of ours spells them, held against the texts
// nlohmann::json's dump gives for the same bytes (with U+FFFD for what is not
// UTF-8), in both charsets.
#include "base/json_string.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>
#include <string>

namespace base {
namespace {

// Starts from an empty string, since AppendJsonString adds to what is there.
std::string written(std::string_view text, JsonCharset charset) {
  std::string out;
  AppendJsonString(out, text, charset);
  return out;
}

// The reference text, on one line (-1 means no indentation). The replace handler is needed because
// dump throws on invalid UTF-8 by default.
std::string nlohmannText(const std::string& text, JsonCharset charset) {
  return nlohmann::json(text).dump(-1, ' ', charset == JsonCharset::Ascii, nlohmann::json::error_handler_t::replace);
}

// Printable bytes in a hex form for failure messages.
std::string hex(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
    out += ' ';
  }
  return out;
}

TEST(JsonString, WrittenAsTheTableSays) {
  // Both expected texts are written out, so an error shared with the library's dump would still
  // show up.
  struct Case {
    const char* what;
    std::string text;
    const char* utf8;
    const char* ascii;
  };
  // In ASCII a code point above U+FFFF becomes a surrogate pair: U+1F69A less 0x10000 is 0xF69A,
  // whose upper bits give d83d and whose lower ten give de9a. For bad input, a valid beginning
  // that is cut off counts once (E2 82 before "z" gives one U+FFFD), while bytes that can begin
  // nothing valid count singly, so C0 AF gives two.
  const Case cases[] = {
      {"empty", "", R"("")", R"("")"},
      {"plain", "2024-03-01T06:30:00Z", R"("2024-03-01T06:30:00Z")", R"("2024-03-01T06:30:00Z")"},
      {"quote and backslash", "a\"b\\c/d", R"("a\"b\\c/d")", R"("a\"b\\c/d")"},
      {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
      {"other controls", std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")", R"("\u0000\u0001\u001f")"},
      {"DEL", "\x7f", "\"\x7f\"", R"("\u007f")"},
      {"two-byte", "Zo\xc3\xab", "\"Zo\xc3\xab\"", R"("Zo\u00eb")"},
      {"line separator", "\xe2\x80\xa8", "\"\xe2\x80\xa8\"", R"("\u2028")"},
      {"four-byte", "\xf0\x9f\x9a\x9a", "\"\xf0\x9f\x9a\x9a\"", R"("\ud83d\ude9a")"},
      {"highest code point", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\"", R"("\udbff\udfff")"},
      {"lone bad byte", "M\xfcller", "\"M\xef\xbf\xbdller\"", R"("M\ufffdller")"},
      {"cut off by a letter", "\xe2\x82z", "\"\xef\xbf\xbdz\"", R"("\ufffdz")"},
      {"cut off at the end", "a\xf0\x9f\x9a", "\"a\xef\xbf\xbd\"", R"("a\ufffd")"},
      {"overlong", "\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\"", R"("\ufffd\ufffd")"},
      {"surrogate", "\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"", R"("\ufffd\ufffd\ufffd")"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"",
       R"("\ufffd\ufffd\ufffd\ufffd")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(written(c.text, JsonCharset::Utf8), c.utf8) << c.what;
    EXPECT_EQ(written(c.text, JsonCharset::Ascii), c.ascii) << c.what;
    // Ties the table to the library as well, so a wrong expectation cannot pass unnoticed.
    EXPECT_EQ(written(c.text, JsonCharset::Utf8), nlohmannText(c.text, JsonCharset::Utf8)) << c.what;
    EXPECT_EQ(written(c.text, JsonCharset::Ascii), nlohmannText(c.text, JsonCharset::Ascii)) << c.what;
  }
}

// Random texts built from the bytes where UTF-8 has its edges, so that cut
// off, overlong and out-of-range sequences meet each other in every order.
TEST(JsonString, SameAsNlohmannForAnyBytes) {
  const unsigned char edges[] = {0x00, 0x08, 0x1f, 0x20, '"', '\\', 'a', 0x7f, 0x80, 0x8f, 0x90, 0x9f,
                                 0xa0, 0xbf, 0xc0, 0xc1, 0xc2, 0xdf, 0xe0, 0xe1, 0xec, 0xed, 0xee, 0xef,
                                 0xf0, 0xf1, 0xf3, 0xf4, 0xf5, 0xff};
  // The fixed seed makes a failing text come up again on the next run.
  std::mt19937 rng(20240301);
  // Both limits are inclusive, hence the - 1 for the last index. Length 0 also tests the empty
  // text.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof edges - 1), length(0, 12);
  for (int i = 0; i < 20000; ++i) {
    std::string text(length(rng), '\0');
    for (char& c : text) c = static_cast<char>(edges[pick(rng)]);
    for (auto charset : {JsonCharset::Utf8, JsonCharset::Ascii}) {
      // Stops at the first difference instead of reporting thousands, and shows the bytes in hex
      // because they may not be printable.
      ASSERT_EQ(written(text, charset), nlohmannText(text, charset)) << hex(text);
    }
  }
}

}  // namespace
}  // namespace base
