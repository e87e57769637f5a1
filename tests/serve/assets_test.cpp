/*
 * Checks path lookup over the embedded files, comparing addresses because a hit is the table entry
 * itself and a miss is null.
 */
#include <gtest/gtest.h>

#include <string>

#include "serve/assets.hpp"

namespace {

TEST(AssetsTest, IndexIsFoundAtTheRootAndUnsafePathsNever) {
  const assets::Asset* index = assets::Find("/");
  ASSERT_NE(index, nullptr);
  EXPECT_STREQ(index->path, "/index.html");
  EXPECT_STREQ(index->mime, "text/html; charset=utf-8");
  EXPECT_NE(index->Bytes().find("<html"), std::string_view::npos);
  EXPECT_EQ(assets::Find("/index.html?x=1#top"), index);
  EXPECT_EQ(assets::Find(""), index);

  // "/assets/../index.html" would name a real file if dot segments were resolved, so null shows
  // they aren't.
  for (const char* bad : {"index.html", "/../index.html", "/assets/../index.html", "/assets\\x.js", "/nope.js"}) {
    EXPECT_EQ(assets::Find(bad), nullptr) << bad;
  }
  // Every embedded file is found by its own path and has a MIME type.
  for (std::size_t i = 0; i < assets::kEmbeddedCount; ++i) {
    const assets::Asset& a = assets::kEmbedded[i];
    // Two entries sharing a path would fail here, since one lookup returns one address.
    EXPECT_EQ(assets::Find(a.path), &a) << a.path;
    EXPECT_NE(std::string(a.mime), "") << a.path;
  }
}

}  // namespace
