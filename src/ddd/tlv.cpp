/*
 * Reads one framed element at a given offset, checking header and value against the bytes left
 * before making a view of the value.
 */
#include "ddd/tlv.hpp"

#include <fmt/format.h>

namespace tlv {

const base::Error& EndOfInput() {
  static const base::Error err = base::Error::Sentinel("tlv: end of input");
  return err;
}

base::Result<Element> Read(std::span<const std::uint8_t> data, std::size_t offset) {
  // This comes first so that the subtraction below cannot wrap.
  if (offset >= data.size()) return EndOfInput();
  std::size_t left = data.size() - offset;
  if (left < kHeaderSize) {
    return base::Error(fmt::format("tlv: truncated header at offset {} (need {} bytes, have {})",
                                   offset, kHeaderSize, left));
  }
  const std::uint8_t* h = data.data() + offset;
  Element el;
  el.id = static_cast<std::uint16_t>(h[0] << 8 | h[1]);
  el.type = Type{h[2]};
  // Big-endian: 01 02 is 258 bytes. Zero is allowed and gives an empty value with five bytes
  // consumed.
  std::size_t length = static_cast<std::size_t>(h[3] << 8 | h[4]);
  left -= kHeaderSize;
  if (left < length) {
    return base::Error(fmt::format("tlv: truncated value at offset {} (need {} bytes, have {})",
                                   offset, length, left));
  }
  el.value = data.subspan(offset + kHeaderSize, length);
  el.consumed = kHeaderSize + length;
  return el;
}

}  // namespace tlv
