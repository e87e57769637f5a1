// Element framing of a card download file: a flat run of elements, each a
// five-byte header (2-byte identifier, 1-byte type, 2-byte length, all
// big-endian) followed by its value. Values are handed on as views into the
// input, never copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "base/error.hpp"

namespace tlv {

// The element type byte: 0 and 2 are data of generation 1 and 2, 1 and 3 their
// signatures; any other value is neither.
struct Type {
  std::uint8_t value = 0;

  bool IsData() const { return value == 0 || value == 2; }
  bool IsSignature() const { return value == 1 || value == 3; }
  // 1 or 2, and 0 for a type that is neither data nor signature.
  int Generation() const {
    switch (value) {
      case 0:
      case 1:
        return 1;
      case 2:
      case 3:
        return 2;
      default:
        return 0;
    }
  }
};

inline constexpr std::size_t kHeaderSize = 5;

struct Element {
  std::uint16_t id = 0;
  Type type;
  std::span<const std::uint8_t> value;  // a view of the input
  std::size_t consumed = 0;             // header plus value
};

// Returned by Read at the exact end of the input: not a failure, the end.
const base::Error& EndOfInput();

// Reads the element whose header starts at `offset`.
base::Result<Element> Read(std::span<const std::uint8_t> data, std::size_t offset);

// Calls visit(id, type, value) for every element in file order. Ends with
// success at the end of the input; gives the first framing failure or the
// first failure of the visitor unchanged.
template <class Visitor>
base::Result<void> Walk(std::span<const std::uint8_t> data, Visitor&& visit) {
  std::size_t offset = 0;
  while (offset < data.size()) {
    auto el = Read(data, offset);
    if (!el) return el.error();
    if (auto r = visit(el->id, el->type, el->value); !r) return r.error();
    offset += el->consumed;
  }
  return base::Ok();
}

}  // namespace tlv
