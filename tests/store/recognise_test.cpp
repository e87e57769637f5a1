// Telling a driver card from other files by its first bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "store/recognise.hpp"

namespace {

using importer::ContentKind;
using Bytes = std::vector<std::uint8_t>;

// The start of a card download: chip identification (0x0002, type 0, 25
// bytes) then the IC element (0x0005).
Bytes cardStart(std::uint8_t chipType = 0, std::uint16_t second = 0x0005) {
  // An element header is five bytes: a two-byte tag, a type and a two-byte length, high byte
  // first. Here the length 0x0019 is 25.
  Bytes b = {0x00, 0x02, chipType, 0x00, 0x19};
  b.resize(b.size() + 25, 0xAA);
  // The second header follows directly after the data of the first. Its tag is split high byte
  // first, so 0x0501 becomes 05 01, and its length is 8.
  for (std::uint8_t x : {std::uint8_t(second >> 8), std::uint8_t(second & 0xFF), std::uint8_t(0), std::uint8_t(0),
                         std::uint8_t(8)}) {
    b.push_back(x);
  }
  b.resize(b.size() + 8, 0x01);
  return b;
}

TEST(KindOfContent, FirstBytesDecide) {
  struct Case {
    const char* name;
    Bytes data;
    ContentKind want;
  };
  Bytes cutHeader = cardStart();
  // The first element takes 5 + 25 = 30 bytes. Keeping four more leaves the second header without
  // the low byte of its length.
  cutHeader.resize(30 + 4);  // the IC element's header breaks off
  // The decision needs both headers of a card but just two bytes of a vehicle unit. The codes
  // 0x06, 0x11 and 0x36 pin the gaps and the end of the accepted ones.
  const Case cases[] = {
      {"card", cardStart(), ContentKind::DriverCard},
      {"chip element of generation 2 type", cardStart(2), ContentKind::Unknown},
      {"chip element then something else", cardStart(0, 0x0501), ContentKind::Unknown},
      {"second header cut short", cutHeader, ContentKind::Unknown},
      {"chip header alone", Bytes{0x00, 0x02, 0x00, 0x00, 0x19}, ContentKind::Unknown},
      {"vehicle unit, generation 1 overview", Bytes{0x76, 0x01, 0x00}, ContentKind::VehicleUnit},
      {"vehicle unit, generation 1 technical data", Bytes{0x76, 0x05}, ContentKind::VehicleUnit},
      {"vehicle unit, generation 2", Bytes{0x76, 0x21, 0x00}, ContentKind::VehicleUnit},
      {"vehicle unit, generation 2 version 2", Bytes{0x76, 0x35, 0x00}, ContentKind::VehicleUnit},
      {"0x76 then an unknown code", Bytes{0x76, 0x06, 0x00}, ContentKind::Unknown},
      {"0x76 then 0x11", Bytes{0x76, 0x11, 0x00}, ContentKind::Unknown},
      {"0x76 then 0x36", Bytes{0x76, 0x36, 0x00}, ContentKind::Unknown},
      {"0x76 alone", Bytes{0x76}, ContentKind::Unknown},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, ContentKind::Unknown},
      {"empty", Bytes{}, ContentKind::Unknown},
  };
  // The name is printed on failure, since the bytes alone would not tell which case broke.
  for (const auto& c : cases) EXPECT_EQ(importer::KindOfContent(c.data), c.want) << c.name;
}

TEST(HasDownloadExtension, TheThreeExtensionsInAnyCase) {
  for (const char* yes : {"a.ddd", "B.DDD", "spain.TGD", "x.tgd", "card.C1B", "c.c1b", "C_1.Ddd"}) {
    EXPECT_TRUE(importer::HasDownloadExtension(yes)) << yes;
  }
  // Only the last extension counts, it must match in full, and a name that is nothing but the
  // extension is refused.
  for (const char* no : {"ddd", ".ddd", "notes.txt", "a.ddd.txt", "a.dd", "C_1", "a.tgdx"}) {
    EXPECT_FALSE(importer::HasDownloadExtension(no)) << no;
  }
}

}  // namespace
