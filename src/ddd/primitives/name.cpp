#include "ddd/primitives/name.hpp"

#include <fmt/format.h>
#include <iconv.h>

#include <array>
#include <mutex>

#include "ddd/primitives/ia5.hpp"

namespace primitives {

namespace {

// UTF-8 of one character of a code page (at most 3 bytes: all of ISO 8859
// lies in the Basic Multilingual Plane).
struct Glyph {
  char utf8[3];
  std::uint8_t len;
};
using CodePageTable = std::array<Glyph, 256>;

constexpr int kCodePages = 16;

Glyph encodeUTF8(char32_t c) {
  Glyph g{};
  if (c < 0x80) {
    g.utf8[0] = static_cast<char>(c);
    g.len = 1;
  } else if (c < 0x800) {
    g.utf8[0] = static_cast<char>(0xC0 | (c >> 6));
    g.utf8[1] = static_cast<char>(0x80 | (c & 0x3F));
    g.len = 2;
  } else {
    g.utf8[0] = static_cast<char>(0xE0 | (c >> 12));
    g.utf8[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    g.utf8[2] = static_cast<char>(0x80 | (c & 0x3F));
    g.len = 3;
  }
  return g;
}

CodePageTable latin1Table() {
  CodePageTable t{};
  for (int b = 0; b < 256; ++b) t[b] = encodeUTF8(static_cast<char32_t>(b));
  return t;
}

// The table of ISO/IEC 8859-<part>, through iconv; Latin-1 when iconv does not
// know the part.
CodePageTable tableFor(int part) {
  std::string charset = fmt::format("ISO-8859-{}", part);
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return latin1Table();
  CodePageTable t{};
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    char out[8];
    char* inp = &in;
    char* outp = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    bool converted = iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<std::size_t>(-1);
    std::size_t n = sizeof out - outLeft;
    if (!converted || n == 0 || n > 3) {
      t[b] = encodeUTF8(0xFFFD);  // a byte this part leaves undefined
      continue;
    }
    Glyph g{};
    for (std::size_t i = 0; i < n; ++i) g.utf8[i] = out[i];
    g.len = static_cast<std::uint8_t>(n);
    t[b] = g;
  }
  iconv_close(cd);
  return t;
}

// Each part's table is built from iconv the first time a text of that code
// page is read; std::call_once makes that safe from any thread.
const CodePageTable& tableForCodePage(std::uint8_t codePage) {
  static const CodePageTable latin1 = latin1Table();
  static std::array<CodePageTable, kCodePages + 1> parts;  // index = part; 0 unused
  static std::array<std::once_flag, kCodePages + 1> built;
  if (codePage == 0 || codePage > kCodePages) return latin1;
  std::call_once(built[codePage], [codePage] { parts[codePage] = tableFor(codePage); });
  return parts[codePage];
}

}  // namespace

std::string CodePageString(std::uint8_t codePage, std::span<const std::uint8_t> text) {
  auto bytes = TrimPadding(text);
  std::string out;
  if (codePage == 0) {
    out.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return out;
  }
  const CodePageTable& table = tableForCodePage(codePage);
  out.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    if (byte < 0x80) {  // every part of ISO 8859 keeps ASCII as it is
      out.push_back(static_cast<char>(byte));
    } else {
      const Glyph& g = table[byte];
      out.append(g.utf8, g.len);
    }
  }
  return out;
}

base::Result<std::string> Name(std::span<const std::uint8_t> b) {
  constexpr std::size_t kNameSize = 36;
  if (b.size() < kNameSize) {
    return base::Error(fmt::format("primitives: Name needs {} bytes, got {}", kNameSize, b.size()));
  }
  return CodePageString(b[0], b.subspan(1, kNameSize - 1));
}

base::Result<HolderNames> HolderName(std::span<const std::uint8_t> b) {
  constexpr std::size_t kHolderNameSize = 72;
  if (b.size() < kHolderNameSize) {
    return base::Error(
        fmt::format("primitives: HolderName needs {} bytes, got {}", kHolderNameSize, b.size()));
  }
  auto surname = Name(b.subspan(0, 36));
  if (!surname) return base::Wrap("primitives: HolderName surname", surname.error());
  auto firstNames = Name(b.subspan(36, 36));
  if (!firstNames) return base::Wrap("primitives: HolderName firstNames", firstNames.error());
  return HolderNames{std::move(*surname), std::move(*firstNames)};
}

}  // namespace primitives
