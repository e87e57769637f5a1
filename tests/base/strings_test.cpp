/*
 * Checks the quoting of text for messages, where UTF-8 letters stay readable and control bytes
 * become escapes, and the replacement of invalid UTF-8 by U+FFFD.
 */
#include "base/strings.hpp"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Strings, QuoteEscapesLikeMessagesExpect) {
  EXPECT_EQ(Quote("0001_init.sql"), "\"0001_init.sql\"");
  EXPECT_EQ(Quote("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\"");
  EXPECT_EQ(Quote("\x01"), "\"\\x01\"");
  EXPECT_EQ(Quote("Łódź"), "\"Łódź\"");
}

TEST(Strings, SanitizeReplacesEachBadByte) {
  EXPECT_EQ(SanitizeUTF8("ok"), "ok");
  EXPECT_EQ(SanitizeUTF8("a\xE9z"), "a\xEF\xBF\xBDz");
  // A lead byte without its continuation is bad by itself.
  EXPECT_EQ(SanitizeUTF8("\xC3"), "\xEF\xBF\xBD");          // cut short
  EXPECT_EQ(SanitizeUTF8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong
  EXPECT_EQ(SanitizeUTF8("Ωμέγα"), "Ωμέγα");
}

}  // namespace
}  // namespace base
