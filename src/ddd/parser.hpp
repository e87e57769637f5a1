// ParseCard: the one entry point of the card file decoder.
#pragma once

#include <cstdint>
#include <span>

#include "base/error.hpp"
#include "ddd/model.hpp"

namespace ddd {

// The shared error value for an empty input ("ddd: empty input"); compare
// with err.Is(ErrEmptyInput()).
const base::Error& ErrEmptyInput();

// Decodes one driver-card download file. A broken frame fails the whole file
// ("ddd: parse card: <framing error>"); the failure of a single element is
// kept as text in Card::DecodeErrors and the walk goes on.
base::Result<Card> ParseCard(std::span<const std::uint8_t> data);

}  // namespace ddd
