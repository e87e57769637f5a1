/*
 * Decodes Base64 in one pass, four characters to three bytes, through a reverse table built at
 * compile time. The index i runs over the raw input, line breaks included, so reported offsets
 * point into the caller's text. The output is handed over only once the input ends on a whole or
 * padded quantum.
 */
#include "base/base64.hpp"

#include <fmt/format.h>

#include <array>

namespace base {

namespace {

// Outside the 0..63 that alphabet characters map to, so one lookup both decodes and rejects.
constexpr std::uint8_t kInvalid = 0xff;

constexpr std::array<std::uint8_t, 256> makeTable() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kInvalid;
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return t;
}

constexpr auto kTable = makeTable();

Error illegalAt(std::size_t offset) { return Error(fmt::format("illegal base64 data at input byte {}", offset)); }

bool isLineBreak(char c) { return c == '\n' || c == '\r'; }

}  // namespace

Result<std::vector<std::uint8_t>> DecodeBase64(std::string_view in) {
  std::vector<std::uint8_t> out;
  out.reserve(in.size() / 4 * 3);
  std::size_t i = 0;
  for (;;) {
    // One quantum: four characters for three bytes.
    std::uint8_t six[4] = {};
    std::size_t n = 0;
    bool padded = false;
    while (n < 4) {
      if (i == in.size()) {
        if (n == 0) return out;
        // "TWFuTQ" stops with i = 6 and n = 2 and reports byte 4.
        return illegalAt(i - n);  // a quantum cut short, without its padding
      }
      char c = in[i++];
      std::uint8_t v = kTable[static_cast<unsigned char>(c)];
      if (v != kInvalid) {
        six[n++] = v;
        continue;
      }
      if (isLineBreak(c)) continue;
      // One character holds only six bits, less than a byte, so padding needs at least two before
      // it.
      if (c != '=' || n < 2) return illegalAt(i - 1);
      // Padding: "xx==" or "xxx=", and nothing but line breaks after it.
      if (n == 2) {
        while (i < in.size() && isLineBreak(in[i])) ++i;
        if (i == in.size()) return illegalAt(in.size());
        if (in[i] != '=') return illegalAt(i - 1);
        ++i;
      }
      while (i < in.size() && isLineBreak(in[i])) ++i;
      if (i < in.size()) return illegalAt(i);
      padded = true;
      break;
    }
    // "TWFu" gives 19, 22, 5, 46 and so 4D 61 6E; "TQ==" leaves the last two at zero and yields
    // only 4D.
    std::uint32_t bits = (std::uint32_t{six[0]} << 18) | (std::uint32_t{six[1]} << 12) | (std::uint32_t{six[2]} << 6) |
                         std::uint32_t{six[3]};
    out.push_back(static_cast<std::uint8_t>(bits >> 16));
    if (n >= 3) out.push_back(static_cast<std::uint8_t>(bits >> 8));
    if (n == 4) out.push_back(static_cast<std::uint8_t>(bits));
    if (padded) return out;
  }
}

}  // namespace base
