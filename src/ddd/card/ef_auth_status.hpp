// EF_Places_Authentication (0x0526) and EF_GNSS_Places_Authentication
// (0x0527): whether each stored place or GNSS position was authenticated.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "ddd/card/records.hpp"

namespace card {

base::Result<std::vector<AuthStatusEntry>> DecodeAuthStatus(std::span<const std::uint8_t> value);

}  // namespace card
