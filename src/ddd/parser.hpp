// ParseCard: the one entry point of the card file decoder.
#pragma once

#include <cstdint>
#include <span>

#include "base/error.hpp"
#include "ddd/model.hpp"
#include "ddd/tlv.hpp"

namespace ddd {

// The shared error value for an empty input ("ddd: empty input"); compare
// with err.Is(ErrEmptyInput()).
const base::Error& ErrEmptyInput();

// Decodes one driver-card download file. A broken frame fails the whole file
// ("ddd: parse card: <framing error>"); the failure of a single element is
// kept as text in Card::DecodeErrors and the walk goes on. An element that
// decodes around damage (an activity ring with unreadable stretches) keeps
// what it read and adds a text there for each thing it lost.
base::Result<Card> ParseCard(std::span<const std::uint8_t> data);

// Decodes one data element into `card`, under the field of its identifier and
// generation. Unknown identifiers are ignored. On failure the card is left as
// it was and the error reads "<element name> (gen N): <cause>".
base::Result<void> dispatchCardEF(Card& card, std::uint16_t id, tlv::Type type,
                                  std::span<const std::uint8_t> value);

}  // namespace ddd
