// ParseCard: the one entry point of the card file decoder.
#pragma once

#include <cstdint>
#include <span>

#include "base/error.hpp"
#include "ddd/model.hpp"
#include "ddd/tlv.hpp"
#include "ddd/verify/verifier.hpp"

namespace ddd {

// The shared error value for an empty input ("ddd: empty input"); compare
// with err.Is(ErrEmptyInput()).
const base::Error& ErrEmptyInput();

// Decodes one driver-card download file. A broken frame fails the whole file
// ("ddd: parse card: <framing error>"); the failure of a single element is
// kept as text in Card::DecodeErrors and the walk goes on. An element that
// decodes around damage (an activity ring with unreadable stretches) keeps
// what it read and adds a text there for each thing it lost.
// The certificates and signatures are checked against the built-in and the
// user's trust anchors; the outcome fills Card::Verified and Card::Signature.
base::Result<Card> ParseCard(std::span<const std::uint8_t> data);

// ParseCard without the authenticity check: Verified and Signature stay
// false and empty.
base::Result<Card> DecodeCard(std::span<const std::uint8_t> data);

// A decoded card and the authenticity report behind its Verified and
// Signature fields.
struct VerifiedCard {
  Card card;
  verify::Report authenticity;
};

// ParseCard with the trust anchors given; `now` dates the expiry notes (zero:
// the clock).
base::Result<VerifiedCard> ParseAndVerifyCard(std::span<const std::uint8_t> data, const verify::TrustStore& trust,
                                              base::Time now = base::kZeroTime);

// Decodes one data element into `card`, under the field of its identifier and
// generation. Unknown identifiers are ignored. On failure the card is left as
// it was and the error reads "<element name> (gen N): <cause>".
base::Result<void> dispatchCardEF(Card& card, std::uint16_t id, tlv::Type type,
                                  std::span<const std::uint8_t> value);

}  // namespace ddd
