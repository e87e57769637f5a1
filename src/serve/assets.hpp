// The page's files, compiled into the program (frontend/dist at build time,
// or a small built-in page when the page has not been built). Both shells
// serve them: the window through its URI scheme, `serve` over HTTP.
#pragma once

#include <cstddef>
#include <string_view>

namespace assets {

struct Asset {
  const char* path;  // URL path, "/index.html", "/assets/index-1a2b.js"
  const char* mime;  // Content-Type
  const unsigned char* data;
  std::size_t size;

  std::string_view Bytes() const { return {reinterpret_cast<const char*>(data), size}; }
};

// The file at a URL path ("/" means "/index.html"; a query or fragment is
// ignored), or nullptr. Paths with "..", backslashes or NUL never match.
const Asset* Find(std::string_view urlPath);

// True when the built-in page is embedded because frontend/dist was absent.
bool IsFallback();

// Defined in the generated source.
extern const Asset kEmbedded[];
extern const std::size_t kEmbeddedCount;
extern const bool kEmbeddedIsFallback;

}  // namespace assets
