/*
 * Cuts padding off text fields by shortening a view; bytes are copied only into the final string,
 * empty for all-padding input.
 */
#include "ddd/primitives/ia5.hpp"

namespace primitives {

std::span<const std::uint8_t> TrimPadding(std::span<const std::uint8_t> b) {
  std::size_t n = b.size();
  while (n > 0 && (b[n - 1] == 0x00 || b[n - 1] == 0x20)) --n;
  return b.first(n);
}

std::string IA5String(std::span<const std::uint8_t> b) {
  auto t = TrimPadding(b);
  return std::string(reinterpret_cast<const char*>(t.data()), t.size());
}

}  // namespace primitives
