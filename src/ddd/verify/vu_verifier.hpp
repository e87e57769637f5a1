// Authenticity of a vehicle unit's download: the overview's member-state and
// VU certificates up to a stored root, and each read block's signature with
// the VU's key. Generation 1: RSA certificates and PKCS #1 v1.5 signatures
// over SHA-1. Generation 2: card-verifiable certificates and ECDSA (r‖s,
// hash by curve size). A block is checked with the certificates of its own
// generation's overview.
//
//   auto read = ddd::vu::ReadVehicleUnit(bytes);
//   auto report = verify::VerifyVehicleUnit(*read, verify::DefaultTrustStore());
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/timefmt.hpp"
#include "ddd/verify/trust.hpp"
#include "ddd/vu/reader.hpp"

namespace verify {

struct VuBlockCheck {
  std::uint8_t trep = 0;
  std::size_t offset = 0;
  // true: its signature matches; false: it does not, or the block carries
  // none; absent: not checked (no usable key, a skipped block, or a block
  // that is never signed).
  std::optional<bool> verified;
};

struct VuReport {
  std::string verdict;               // the card verdicts: authentic, tampered, unknown-root, no-certificates, malformed
  std::vector<VuBlockCheck> blocks;  // one per block of the reading, same order
  std::vector<std::string> reasons;  // why the verdict is not "authentic"
  std::vector<std::string> notes;    // certificate expiry and skipped blocks, which leave the verdict as it is

  bool Authentic() const;
};

// `now` dates the expiry notes (zero: the clock).
VuReport VerifyVehicleUnit(const ddd::vu::Reading& reading, const TrustStore& trust, base::Time now = base::kZeroTime);

// "authentic", or the verdict with its reasons and notes.
std::string DescribeVu(const VuReport& report);

}  // namespace verify
