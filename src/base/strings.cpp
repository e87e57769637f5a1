/*
 * ReadUTF8 decides what counts as a UTF-8 character; Quote and SanitizeUTF8 ask it through
 * utf8SeqLen, which turns an invalid result into 0. Both then treat the bad byte alone and step
 * one byte on, while a caller that uses the reported length can skip the broken part whole.
 */
#include "base/strings.hpp"

#include <fmt/format.h>

namespace base {

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when invalid.
size_t utf8SeqLen(std::string_view s, size_t i) {
  const UTF8Character ch = ReadUTF8(s, i);
  return ch.valid ? ch.length : 0;
}

}  // namespace

// The lead byte gives the length and the top bits, and each later byte adds six: E2 82 AC goes
// 0x2, 0x82, 0x20AC.
UTF8Character ReadUTF8(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t n = 0;
  std::uint32_t cp = 0;
  // The second byte's range excludes overlong forms, surrogates and code
  // points above U+10FFFF; every later byte is 0x80..0xBF.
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
    // The default length of 1 lets a caller that steps by length get past this byte.
    return {};  // a byte that never begins a character
  }
  for (std::size_t k = 1; k < n; ++k) {
    if (i + k >= s.size()) return {0, k, false};
    const auto c = static_cast<unsigned char>(s[i + k]);
    // The offending byte is not counted, because it may begin a character itself: E2 82 41 gives
    // length 2, and 41 can be read next.
    if (c < lo || c > hi) return {0, k, false};
    cp = (cp << 6) | (c & 0x3Fu);
    lo = 0x80, hi = 0xBF;
  }
  return {cp, n, true};
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8SeqLen(text, i);
    auto c = static_cast<unsigned char>(text[i]);
    if (n == 0) {
      out += fmt::format("\\x{:02x}", c);
      ++i;
      continue;
    }
    if (n == 1) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\v': out += "\\v"; break;
        default:
          if (c < 0x20 || c == 0x7F) {
            out += fmt::format("\\x{:02x}", c);
          } else {
            out += static_cast<char>(c);
          }
      }
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  out += '"';
  return out;
}

std::string ToLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of multibyte characters are 0x80 or above, so they pass unchanged whatever the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string SanitizeUTF8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8SeqLen(text, i);
    if (n == 0) {
      // One replacement per byte: E2 82 41 becomes two U+FFFD and then A.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace base
