/*
 * Tests the element reader from the smallest step up: classifying a type byte, reading one element
 * at an offset, then walking a whole buffer with a visitor. Expected offsets and sizes follow from
 * a five-byte header (id, type, length) with the value behind it. Errors are compared by exact
 * text, so rewording a message in the reader breaks these tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes.hpp"
#include "ddd/tlv.hpp"

namespace {

using ddd_test::Buf;
using ddd_test::Bytes;

TEST(TlvType, Operations) {
  struct Case {
    unsigned value;
    bool data, signature;
    int generation;
  };
  // Types 4 and 0x81 are neither data nor signature and report generation 0.
  const Case cases[] = {{0, true, false, 1}, {1, false, true, 1}, {2, true, false, 2},
                        {3, false, true, 2}, {4, false, false, 0}, {0x81, false, false, 0}};
  for (const auto& c : cases) {
    tlv::Type t{static_cast<std::uint8_t>(c.value)};
    EXPECT_EQ(t.IsData(), c.data) << c.value;
    EXPECT_EQ(t.IsSignature(), c.signature) << c.value;
    EXPECT_EQ(t.Generation(), c.generation) << c.value;
  }
}

TEST(TlvRead, ValueIsAViewOfTheInput) {
  Bytes in = Buf{}.element(0x0504, 2, Bytes{1, 2, 3});
  auto el = tlv::Read(in, 0);
  ASSERT_TRUE(el.has_value());
  EXPECT_EQ(el->id, 0x0504);
  EXPECT_EQ(el->type.value, 2);
  EXPECT_EQ(el->consumed, 8u);
  // The value must point into the input itself, just past the header, so it is usable only while
  // the input lives.
  EXPECT_EQ(el->value.data(), in.data() + 5);
  EXPECT_EQ(el->value.size(), 3u);

  // A read exactly at the end gives EndOfInput, which tells a finished buffer from a truncated
  // one.
  auto end = tlv::Read(in, in.size());
  ASSERT_FALSE(end.has_value());
  EXPECT_TRUE(end.error().Is(tlv::EndOfInput()));
}

TEST(TlvRead, Truncations) {
  struct Case {
    Bytes in;
    std::size_t offset;
    std::string error;
  };
  const Case cases[] = {
      {{0x05, 0x04, 0x00}, 0, "tlv: truncated header at offset 0 (need 5 bytes, have 3)"},
      {Buf{}.element(0x0520, 0, Bytes{}).raw({1, 2, 3, 4}), 5,
       "tlv: truncated header at offset 5 (need 5 bytes, have 4)"},
      {Buf{}.u16(0x0520).u8(0).u16(143).fill(100), 0,
       "tlv: truncated value at offset 0 (need 143 bytes, have 100)"},
      {Buf{}.u16(0x0520).u8(0).u16(0xFFFF), 0, "tlv: truncated value at offset 0 (need 65535 bytes, have 0)"},
  };
  for (const auto& c : cases) {
    auto el = tlv::Read(c.in, c.offset);
    ASSERT_FALSE(el.has_value()) << c.error;
    EXPECT_EQ(el.error().What(), c.error);
    EXPECT_FALSE(el.error().Is(tlv::EndOfInput()));
  }
}

TEST(TlvWalk, VisitsInOrderAndPassesFailuresOn) {
  Bytes in = Buf{}.element(0x0002, 0, Bytes{9}).element(0xC100, 1, Bytes{}).element(0x0504, 0x81, Bytes{7, 7});
  std::vector<std::pair<unsigned, unsigned>> seen;
  auto r = tlv::Walk(in, [&](std::uint16_t id, tlv::Type t, std::span<const std::uint8_t>) -> base::Result<void> {
    seen.emplace_back(id, t.value);
    return base::Ok();
  });
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(seen, (std::vector<std::pair<unsigned, unsigned>>{{0x0002, 0}, {0xC100, 1}, {0x0504, 0x81}}));

  base::Error stop("visitor says no");
  int calls = 0;
  r = tlv::Walk(in, [&](std::uint16_t, tlv::Type, std::span<const std::uint8_t>) -> base::Result<void> {
    // The third element must stay unvisited once the second call fails.
    return ++calls == 2 ? base::Result<void>(stop) : base::Ok();
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(stop));
  EXPECT_EQ(calls, 2);

  Bytes cut = in;
  // The first two elements take 6 and 5 bytes, so the shortened third starts at offset 11.
  cut.pop_back();
  r = tlv::Walk(cut, [](std::uint16_t, tlv::Type, std::span<const std::uint8_t>) { return base::Ok(); });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().What(), "tlv: truncated value at offset 11 (need 2 bytes, have 1)");
}

}  // namespace
