#include "base/json_string.hpp"

#include <cstdint>

namespace base {

namespace {

// A byte that stands for itself in a JSON string of either charset.
bool plain(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

void appendEscape(std::string& out, std::uint32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char text[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF],
                        kHex[unit & 0xF]};
  out.append(text, sizeof text);
}

// One character read from UTF-8: its code point and length, or, when the
// bytes are not a character, how many of them one U+FFFD stands for.
struct Character {
  std::uint32_t codePoint = 0;
  std::size_t length = 1;
  bool valid = false;
};

// The character that starts at s[i], a byte of 0x80 or more. The ranges of
// the second byte exclude overlong forms, surrogates and code points above
// U+10FFFF; every later byte is 0x80..0xBF.
Character readCharacter(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  std::uint32_t cp = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, cp = lead & 0x0Fu;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, cp = lead & 0x07u;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return {};  // a byte that never begins a character
  }
  for (std::size_t k = 1; k < n; ++k) {
    if (i + k >= s.size()) return {0, k, false};
    const auto c = static_cast<unsigned char>(s[i + k]);
    if (c < lo || c > hi) return {0, k, false};
    cp = (cp << 6) | (c & 0x3Fu);
    lo = 0x80, hi = 0xBF;
  }
  return {cp, n, true};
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
    const Character ch = readCharacter(text, i);
    if (!ch.valid) {
      out += charset == JsonCharset::Ascii ? "\\ufffd" : "\xEF\xBF\xBD";
    } else if (charset == JsonCharset::Utf8) {
      out.append(text.data() + i, ch.length);
    } else if (ch.codePoint <= 0xFFFF) {
      appendEscape(out, ch.codePoint);
    } else {
      appendEscape(out, 0xD7C0 + (ch.codePoint >> 10));
      appendEscape(out, 0xDC00 + (ch.codePoint & 0x3FF));
    }
    i += ch.length;
  }
  out += '"';
}

}  // namespace base
