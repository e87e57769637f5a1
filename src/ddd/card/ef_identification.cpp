/*
 * Reads card and holder identity from fixed offsets. The fields whose failure rejects the element
 * are decoded first, and the body is filled only once they have all succeeded, so a caller gets
 * either a complete body or an error naming the field.
 */
#include "ddd/card/ef_identification.hpp"

#include <fmt/format.h>

#include "ddd/primitives/datef.hpp"
#include "ddd/primitives/ia5.hpp"
#include "ddd/primitives/name.hpp"
#include "ddd/primitives/timereal.hpp"

namespace card {

namespace {

// The last field, two bytes of language at offset 141, ends exactly here.
constexpr std::size_t kIdentificationSize = 143;

// The issuing authority is informative only: an unreadable name is empty.
std::string decodeName(std::span<const std::uint8_t> b) {
  auto name = primitives::Name(b);
  return name ? std::move(*name) : std::string();
}

}  // namespace

base::Result<IdentificationBody> DecodeIdentification(std::span<const std::uint8_t> value) {
  // This one check keeps every fixed offset below in range. A longer body is accepted and its tail
  // ignored.
  if (value.size() < kIdentificationSize) {
    return base::Error(fmt::format("card: EF_Identification body too short: {} bytes (need {})",
                                   value.size(), kIdentificationSize));
  }
  // Three times lie back to back at 53, 57 and 61. A zero time gets no special treatment here,
  // unlike in the record decoders, where it marks an empty slot.
  auto issue = primitives::TimeReal(value.subspan(53, 4));
  if (!issue) return base::Wrap("card: EF_Identification issue date", issue.error());
  auto validityBegin = primitives::TimeReal(value.subspan(57, 4));
  if (!validityBegin) return base::Wrap("card: EF_Identification validity begin", validityBegin.error());
  auto expiry = primitives::TimeReal(value.subspan(61, 4));
  if (!expiry) return base::Wrap("card: EF_Identification expiry date", expiry.error());
  // The name block fills 65 to 136, right up to the birth date at 137.
  auto holder = primitives::HolderName(value.subspan(65, 72));
  if (!holder) return base::Wrap("card: EF_Identification holder name", holder.error());
  auto birth = primitives::Datef(value.subspan(137, 4));
  if (!birth) return base::Wrap("card: EF_Identification holder birth date", birth.error());

  IdentificationBody body;
  body.CardIssuingMemberState = value[0];
  body.CardNumber = primitives::IA5String(value.subspan(1, 16));
  body.CardIssuingAuthority = decodeName(value.subspan(17, 36));
  body.CardIssueDate = *issue;
  body.CardValidityBegin = *validityBegin;
  body.CardExpiryDate = *expiry;
  // The strings are moved out, so `holder` must not be read after this.
  body.HolderSurname = std::move(holder->Surname);
  body.HolderFirstNames = std::move(holder->FirstNames);
  body.HolderBirthDate = *birth;
  body.PreferredLang = primitives::IA5String(value.subspan(141, 2));
  return body;
}

}  // namespace card
