/*
 * Checks that wrapped errors keep their cause: the text grows by a prefix per layer, while details
 * and sentinels stay reachable through Find and Is. Result is checked on top of this, built from
 * values and errors by implicit conversion.
 */
#include "base/error.hpp"

#include <gtest/gtest.h>

namespace base {
namespace {

const Error kEndOfInput = Error::Sentinel("end of input");

struct Offset {
  int at;
};

// Returns through both conversions of Result: from an Error and from a plain value.
Result<int> readThing(bool fail) {
  if (fail) return Wrap("read thing", kEndOfInput);
  return 7;
}

TEST(Error, WrapPrefixesAndKeepsTheCause) {
  auto inner = Error::WithDetail("tlv: truncated header at offset 4", Offset{4});
  auto outer = Wrap("decode card", Wrap("ddd: parse card", inner));
  EXPECT_EQ(outer.What(), "decode card: ddd: parse card: tlv: truncated header at offset 4");
  ASSERT_NE(outer.Find<Offset>(), nullptr);
  EXPECT_EQ(outer.Find<Offset>()->at, 4);
  EXPECT_TRUE(outer.Is(inner));
  EXPECT_FALSE(outer.Is(kEndOfInput));
  // Find goes by type: asking for one that no layer carries gives null.
  EXPECT_EQ(outer.Find<int>(), nullptr);
}

TEST(Error, SentinelsCompareByIdentityNotText) {
  Error lookalike("end of input");
  Error copy = kEndOfInput;
  EXPECT_TRUE(copy.Is(kEndOfInput));
  EXPECT_FALSE(lookalike.Is(kEndOfInput));
  // The match comes from the cause, not from the text that happens to contain the same words.
  EXPECT_TRUE(Error::WithCause("x: end of input", copy).Is(kEndOfInput));
}

TEST(Result, ErrorsConvertImplicitly) {
  auto ok = readThing(false);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 7);
  auto bad = readThing(true);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().What(), "read thing: end of input");
  EXPECT_TRUE(bad.error().Is(kEndOfInput));
  Result<void> v = Error("boom");
  EXPECT_FALSE(v);
  EXPECT_TRUE(Ok());
}

}  // namespace
}  // namespace base
