/*
 * Writes quoted JSON strings in one pass: runs of plain characters are copied whole, other ASCII
 * bytes go through appendAsciiByte, and the rest is decoded by ReadUTF8. The charsets differ only
 * in how DEL, non-ASCII characters and the replacement for broken bytes come out.
 */
#include "base/json_string.hpp"

#include <cstdint>

#include "base/strings.hpp"

namespace base {

namespace {

// A byte that stands for itself in a JSON string of either charset.
bool plain(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

// Writes one UTF-16 unit; four hex digits hold 16 bits, so a larger code point must be split
// first.
void appendEscape(std::string& out, std::uint32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char text[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF],
                        kHex[unit & 0xF]};
  out.append(text, sizeof text);
}

void appendAsciiByte(std::string& out, unsigned char c, JsonCharset charset) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default:
      if (c < 0x20 || charset == JsonCharset::Ascii) {
        appendEscape(out, c);
      } else {
        out += static_cast<char>(c);  // DEL in UTF-8 text
      }
  }
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text, JsonCharset charset) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    while (run < text.size() && plain(static_cast<unsigned char>(text[run]))) ++run;
    out.append(text.data() + i, run - i);
    i = run;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      appendAsciiByte(out, c, charset);
      ++i;
      continue;
    }
    const UTF8Character ch = ReadUTF8(text, i);
    if (!ch.valid) {
      out += charset == JsonCharset::Ascii ? "\\ufffd" : "\xEF\xBF\xBD";
    } else if (charset == JsonCharset::Utf8) {
      out.append(text.data() + i, ch.length);
    } else if (ch.codePoint <= 0xFFFF) {
      appendEscape(out, ch.codePoint);
    } else {
      // 0xD7C0 is 0xD800 less 0x40, which takes the 0x10000 offset off in the same step: U+1F600
      // gives D7C0 + 7D = d83d, then DC00 + 200 = de00.
      appendEscape(out, 0xD7C0 + (ch.codePoint >> 10));
      appendEscape(out, 0xDC00 + (ch.codePoint & 0x3FF));
    }
    // At least 1 even for broken input, so the loop moves on.
    i += ch.length;
  }
  out += '"';
}

}  // namespace base
