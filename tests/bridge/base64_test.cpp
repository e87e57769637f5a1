#include <gtest/gtest.h>

#include <string>

#include "base/base64.hpp"

namespace {

struct Case {
  std::string in;
  std::string want;  // decoded bytes, or the error text
  bool ok;
};

class Base64Test : public ::testing::TestWithParam<Case> {};

TEST_P(Base64Test, DecodesOrNamesTheFirstIllegalByte) {
  const Case& c = GetParam();
  auto out = base::DecodeBase64(c.in);
  if (c.ok) {
    ASSERT_TRUE(out) << out.error().What();
    EXPECT_EQ(std::string(out->begin(), out->end()), c.want);
  } else {
    ASSERT_FALSE(out) << "decoded " << out->size() << " bytes";
    EXPECT_EQ(out.error().What(), c.want);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Base64Test,
    ::testing::Values(
        Case{"", "", true}, Case{"QQ==", "A", true}, Case{"QUI=", "AB", true}, Case{"QUJD", "ABC", true},
        Case{"QUJDRA==", "ABCD", true}, Case{"+/8=", std::string("\xfb\xff", 2), true},
        Case{"AAEC", std::string("\x00\x01\x02", 3), true},
        Case{"QUJD\r\nRA==\n", "ABCD", true},                        // line breaks are skipped
        Case{"QQ=\n=", "A", true},                                     // also inside the padding
        Case{"Q", "illegal base64 data at input byte 0", false},       // a quantum cut short
        Case{"QUJDRA", "illegal base64 data at input byte 4", false},  // padding missing
        Case{"QU!D", "illegal base64 data at input byte 2", false},    // not in the alphabet
        Case{"QU-_", "illegal base64 data at input byte 2", false},    // the URL alphabet is not ours
        Case{"QUJ D", "illegal base64 data at input byte 3", false},   // blanks are not skipped
        Case{"=", "illegal base64 data at input byte 0", false},
        Case{"Q===", "illegal base64 data at input byte 1", false},    // padding too early
        Case{"QQ=", "illegal base64 data at input byte 3", false},     // one "=" of two
        Case{"QQ=A", "illegal base64 data at input byte 2", false},
        Case{"QQ==QQ==", "illegal base64 data at input byte 4", false},  // data after the padding
        Case{"QUI=x", "illegal base64 data at input byte 4", false},
        Case{std::string("QQ\0=", 4), "illegal base64 data at input byte 2", false}));

}  // namespace
