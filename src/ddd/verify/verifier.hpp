// Authenticity of a card download: the certificate chain of each generation
// in the file up to a stored root, the signature after every data element,
// and every element a download of that generation holds being there.
//
//   auto report = verify::VerifyCard(bytes, verify::DefaultTrustStore());
//   if (report && report->Authentic()) …
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/timefmt.hpp"
#include "ddd/verify/trust.hpp"

namespace verify {

// The verdicts, for one generation and for a whole file.
inline constexpr std::string_view kAuthentic = "authentic";            // chain to a stored root, every signature matches
inline constexpr std::string_view kTampered = "tampered";              // chain holds, a signed element does not match
inline constexpr std::string_view kIncomplete = "incomplete";          // an element of the download or its signature is missing
inline constexpr std::string_view kUnknownRoot = "unknown-root";       // the chain does not reach a stored root
inline constexpr std::string_view kNoCertificates = "no-certificates"; // signatures but no certificates
inline constexpr std::string_view kMalformed = "malformed";            // a certificate unreadable or not signed by its authority

struct GenerationReport {
  int generation = 0;
  std::string verdict;
  bool chainValid = false;              // the chain reaches a stored root
  std::vector<std::uint16_t> verified;  // elements whose signature matches
  std::vector<std::uint16_t> failed;    // elements whose signature does not match or is missing
  std::vector<std::uint16_t> unverifiable;  // signed elements without a usable key to check them
  std::vector<std::uint16_t> missing;       // elements a download of this generation holds that the file lacks
  std::vector<std::string> reasons;     // why the verdict is not "authentic"
  std::vector<std::string> notes;       // certificate expiry, which leaves the verdict as it is
};

struct Report {
  std::string verdict;  // "authentic" only when every generation present is
  std::vector<GenerationReport> generations;

  bool Authentic() const { return verdict == kAuthentic; }
};

// Verifies the download file `file` against `trust`. `now` dates the note on
// certificates that have expired since the download (zero: the clock).
// Fails only when the file's framing is broken.
base::Result<Report> VerifyCard(std::span<const std::uint8_t> file, const TrustStore& trust,
                                base::Time now = base::kZeroTime);

// The verdict in a user's words, for lines and notifications: "authentic
// download", "signatures do not match: the file was altered", ...; an empty
// verdict (an import made before verification existed) reads "not checked".
std::string_view VerdictWords(std::string_view verdict);

// One line: "authentic", or the verdict with, per generation, its verdict,
// reasons and notes.
std::string Describe(const Report& report);

}  // namespace verify
