// Reading whole files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace base {

// Card downloads are tens of kilobytes; anything far larger is not one, and
// reading it whole (or a device that never ends) would only exhaust memory.
constexpr std::size_t kMaxCardFileSize = std::size_t{64} << 20;

// The whole file at `path`. On failure the error is the system's reason in
// lower case ("no such file or directory"), "not a regular file" for a FIFO,
// socket or device (found without blocking on it), or "file too large for a
// card file" past `limit` bytes; callers put the path in front.
Result<std::vector<std::uint8_t>> ReadFile(const std::string& path,
                                           std::size_t limit = kMaxCardFileSize);

// strerror(err) starting with a lower-case letter, like our other messages.
Error SystemError(int err);

}  // namespace base
