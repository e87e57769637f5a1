// Standard Base64 (RFC 4648 alphabet, with "=" padding), decoded strictly:
// the first byte that cannot belong to a valid encoding is reported by its
// offset. Line breaks (CR, LF) are skipped, as standard decoders do.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace base {

// "illegal base64 data at input byte N" on failure.
Result<std::vector<std::uint8_t>> DecodeBase64(std::string_view text);

}  // namespace base
