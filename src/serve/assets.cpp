/*
 * Reduces a request path to a bare file path, then looks for an exact, case-sensitive match in the
 * embedded table; the pointer returned refers to that table, so callers don't free it.
 */
#include "serve/assets.hpp"

namespace assets {

const Asset* Find(std::string_view urlPath) {
  // The cut comes before the empty test, so "/?token=x" becomes "/" and then "/index.html".
  if (auto cut = urlPath.find_first_of("?#"); cut != std::string_view::npos) urlPath = urlPath.substr(0, cut);
  if (urlPath.empty() || urlPath == "/") urlPath = "/index.html";
  if (urlPath.front() != '/' || urlPath.find("..") != std::string_view::npos ||
      urlPath.find('\\') != std::string_view::npos || urlPath.find('\0') != std::string_view::npos) {
    return nullptr;
  }
  for (std::size_t i = 0; i < kEmbeddedCount; ++i) {
    if (urlPath == kEmbedded[i].path) return &kEmbedded[i];
  }
  return nullptr;
}

bool IsFallback() { return kEmbeddedIsFallback; }

}  // namespace assets
