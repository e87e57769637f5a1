/*
 * Takes the first width in the caller's order that fits: 210 bytes with 10, 21 and 22 gives 10.
 * Zero bytes fail.
 */
#include "ddd/card/ring.hpp"

#include <fmt/ranges.h>

namespace card {

base::Result<std::size_t> pickRecordWidth(std::size_t count, std::initializer_list<std::size_t> widths) {
  for (std::size_t w : widths) {
    if (w > 0 && count % w == 0 && count / w >= 1) return w;
  }
  return base::Error(fmt::format("array length {} does not divide evenly by any expected record width [{}]",
                                 count, fmt::join(widths, " ")));
}

}  // namespace card
