/*
 * Decides whether a vehicle unit's download is authentic, working generation by generation and
 * folding the results into one verdict. Within a generation the first signed overview supplies two
 * certificates, a chain function turns them into the unit's key or a failure, and that key then
 * checks each signed block, the overview included. The two chain functions differ in order because
 * generation 1 certificates are opened with the issuer's key, while generation 2 certificates are
 * parsed first and checked afterwards. The reading's layouts, its block list and the report's
 * blocks share one index throughout.
 */
#include "ddd/verify/vu_verifier.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <expected>
#include <variant>

#include "ddd/verify/verifier.hpp"

namespace verify {

namespace {

using ddd::vu::BlockLayout;

std::string blockName(const BlockLayout& b, std::size_t offset) {
  return fmt::format("0x{:02X} at offset {}", b.trep, offset);
}

std::string date(base::Time t) { return base::FormatRFC3339(t).substr(0, 10); }

// An empty view counts as all zero too, so an absent certificate is treated like a zero-filled
// one.
bool allZero(ByteView b) {
  return std::ranges::all_of(b, [](std::uint8_t c) { return c == 0; });
}

// The verdict is a view that is copied into a list outliving this struct, so it must point at one
// of the verdict constants, not at a temporary string.
struct ChainFailure {
  std::string_view verdict;
  std::string reason;
};

// The key that signs one generation's blocks, or why there is none.
using Key = std::variant<RsaKey, EcKey>;
using Chain = std::expected<Key, ChainFailure>;

std::unexpected<ChainFailure> fail(std::string_view verdict, std::string reason) {
  return std::unexpected(ChainFailure{verdict, std::move(reason)});
}

struct Expiring {
  std::string_view what;
  base::Time expiry;
};

// Opening a certificate takes its issuer's key, so the order is fixed: read the authority from the
// member state certificate, find that root, open, then repeat one step down with the key just
// obtained. Expiries are collected on the way, and the caller drops them when a later step fails.
Chain gen1Chain(const BlockLayout& overview, const TrustStore& trust, std::vector<Expiring>& expiring) {
  const ByteView ms = overview.body.memberStateCertificate, vu = overview.body.vuCertificate;
  if (allZero(ms) && allZero(vu)) return fail(kNoCertificates, "the overview holds no certificates");
  auto msAuthority = Gen1Authority(ms);
  if (!msAuthority) return fail(kMalformed, fmt::format("member state certificate: {}", msAuthority.error().What()));
  const RsaKey* root = trust.Gen1Root(*msAuthority);
  if (root == nullptr) {
    return fail(kUnknownRoot,
                fmt::format("member state certificate: authority {} is not a stored root", HexRef(*msAuthority)));
  }
  auto msCert = OpenGen1Certificate(ms, *root);
  if (!msCert) return fail(kMalformed, fmt::format("member state certificate: {}", msCert.error().What()));
  if (msCert->expiry) expiring.push_back({"member state certificate", *msCert->expiry});
  auto vuAuthority = Gen1Authority(vu);
  if (!vuAuthority) return fail(kMalformed, fmt::format("VU certificate: {}", vuAuthority.error().What()));
  // Compared before opening, so a VU certificate from another authority is reported as that and
  // not as one that fails to open.
  if (*vuAuthority != msCert->holder) {
    return fail(kMalformed, fmt::format("VU certificate: issued by {}, not by the member state certificate ({})",
                                        HexRef(*vuAuthority), HexRef(msCert->holder)));
  }
  auto vuCert = OpenGen1Certificate(vu, msCert->key);
  if (!vuCert) return fail(kMalformed, fmt::format("VU certificate: {}", vuCert.error().What()));
  if (vuCert->expiry) expiring.push_back({"VU certificate", *vuCert->expiry});
  return vuCert->key;
}

// Both certificates are parsed before the root is looked up, so an unreadable VU certificate gives
// malformed even when the root is unknown. Signatures are checked from the root downwards, because
// the member state key counts for nothing until the root's key has confirmed it.
Chain gen2Chain(const BlockLayout& overview, const TrustStore& trust, std::vector<Expiring>& expiring) {
  const ByteView ms = overview.body.memberStateCertificate, vu = overview.body.vuCertificate;
  if ((ms.empty() || allZero(ms)) && (vu.empty() || allZero(vu))) {
    return fail(kNoCertificates, "the overview holds no certificates");
  }
  auto msCert = ParseCvCertificate(ms);
  if (!msCert) return fail(kMalformed, fmt::format("member state certificate: {}", msCert.error().What()));
  auto vuCert = ParseCvCertificate(vu);
  if (!vuCert) return fail(kMalformed, fmt::format("VU certificate: {}", vuCert.error().What()));
  auto rootKey = trust.Gen2Key(msCert->authority);
  if (!rootKey) {
    return fail(kUnknownRoot,
                fmt::format("member state certificate: authority {} is not a stored root", HexRef(msCert->authority)));
  }
  if (!msCert->SignedBy(*rootKey)) {
    return fail(kMalformed, fmt::format("member state certificate: signature does not verify with the key of {}",
                                        HexRef(msCert->authority)));
  }
  if (vuCert->authority != msCert->holder) {
    return fail(kMalformed, fmt::format("VU certificate: issued by {}, not by the member state certificate ({})",
                                        HexRef(vuCert->authority), HexRef(msCert->holder)));
  }
  if (!vuCert->SignedBy(msCert->key)) {
    return fail(kMalformed, "VU certificate: signature does not verify with the member state key");
  }
  expiring.push_back({"member state certificate", msCert->expiry});
  expiring.push_back({"VU certificate", vuCert->expiry});
  return vuCert->key;
}

// The signed bytes of a block, its pieces joined.
Bytes signedBytes(ByteView file, const BlockLayout& b) {
  // Pieces are half-open offsets into the whole file: [10, 14) and [20, 22) give six bytes. The
  // file must be the same bytes the layouts were made from.
  Bytes out;
  for (const auto& [from, to] : b.body.signedData) out.insert(out.end(), file.begin() + from, file.begin() + to);
  return out;
}

bool signatureMatches(const Key& key, ByteView data, ByteView signature) {
  if (const auto* rsa = std::get_if<RsaKey>(&key)) return rsa->VerifySha1(data, signature);
  return std::get<EcKey>(key).VerifyPlain(data, signature);
}

// The low four bits give the kind of block across generations: 0x01, 0x21 and 0x31 match, 0x22
// does not.
bool isOverview(std::uint8_t trep) { return (trep & 0x0F) == 0x01; }

// The first verdict of the list that occurs wins, so authentic for generation 1 and unknown-root
// for generation 2 give unknown-root. No verdicts at all means no signed block was read, which
// must not come out as authentic.
std::string fileVerdict(const std::vector<std::string_view>& verdicts) {
  if (verdicts.empty()) return std::string(kNoCertificates);
  for (std::string_view worst : {kTampered, kMalformed, kUnknownRoot, kNoCertificates}) {
    if (std::ranges::find(verdicts, worst) != verdicts.end()) return std::string(worst);
  }
  return std::string(kAuthentic);
}

}  // namespace

bool VuReport::Authentic() const { return verdict == kAuthentic; }

VuReport VerifyVehicleUnit(const ddd::vu::Reading& reading, const TrustStore& trust, base::Time now) {
  if (base::IsZero(now)) now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const ByteView file = reading.file;
  const auto& blocks = reading.download.Blocks;
  VuReport report;
  // Sized up front so that results can be stored by block index; an entry that no check reaches
  // keeps its absent `verified`.
  report.blocks.resize(reading.layouts.size());

  std::vector<std::string_view> verdicts;
  for (int generation : {1, 2}) {
    // The blocks of this generation that carry a signature.
    std::vector<std::size_t> signedBlocks;
    const BlockLayout* overview = nullptr;
    for (std::size_t i = 0; i < reading.layouts.size(); ++i) {
      const BlockLayout& b = reading.layouts[i];
      if (!b.read || b.generation != generation || b.body.signedData.empty()) continue;
      signedBlocks.push_back(i);
      // The first overview supplies the certificates; a further one of the same generation is only
      // checked as a block.
      if (overview == nullptr && isOverview(b.trep)) overview = &b;
    }
    if (signedBlocks.empty()) continue;

    std::vector<Expiring> expiring;
    Chain chain = fail(kNoCertificates, fmt::format("generation {}: no overview, so no certificates", generation));
    if (overview != nullptr) {
      chain = generation == 1 ? gen1Chain(*overview, trust, expiring) : gen2Chain(*overview, trust, expiring);
    }
    // Without a key nothing can be said about the blocks, so they stay unchecked instead of
    // failed, and the other generation is still tried.
    if (!chain) {
      verdicts.push_back(chain.error().verdict);
      report.reasons.push_back(chain.error().reason);
      continue;
    }
    bool failed = false;
    for (std::size_t i : signedBlocks) {
      const BlockLayout& b = reading.layouts[i];
      // The empty signature is tested first, so a block without one counts as failed and makes the
      // generation tampered.
      const bool ok = !b.body.signature.empty() && signatureMatches(*chain, signedBytes(file, b), b.body.signature);
      report.blocks[i].verified = ok;
      if (!ok) {
        failed = true;
        report.reasons.push_back(fmt::format("{}: {}", blockName(b, static_cast<std::size_t>(blocks[i].Offset)),
                                             b.body.signature.empty() ? "no signature" : "signature does not match"));
      }
    }
    verdicts.push_back(failed ? kTampered : kAuthentic);
    const auto downloadedAt = reading.download.Overview ? reading.download.Overview->CurrentTime : std::nullopt;
    for (const Expiring& e : expiring) {
      // A zero expiry means no date to compare; without this it would read as long expired.
      if (base::IsZero(e.expiry)) continue;
      // A certificate that expired in 2020 gets the first note if the unit was read in 2021, and
      // the second if it was read in 2019. Neither touches the verdict.
      if (downloadedAt && e.expiry < *downloadedAt) {
        report.notes.push_back(fmt::format("{} had expired at the download: it expired on {}, the unit was read on {}",
                                           e.what, date(e.expiry), date(*downloadedAt)));
      } else if (e.expiry < now) {
        report.notes.push_back(fmt::format("{} has expired since the download: it expired on {}", e.what, date(e.expiry)));
      }
    }
  }
  // Runs over every block, also those of a generation whose chain failed, so that the report can
  // name them all.
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    report.blocks[i].trep = static_cast<std::uint8_t>(blocks[i].Trep.value_or(0));
    report.blocks[i].offset = static_cast<std::size_t>(blocks[i].Offset);
    if (blocks[i].Skipped) {
      report.notes.push_back(fmt::format("{} at offset {} was skipped and is not checked",
                                         blocks[i].Trep ? fmt::format("block 0x{:02X}", *blocks[i].Trep) : "bytes",
                                         blocks[i].Offset));
    }
  }
  report.verdict = fileVerdict(verdicts);
  return report;
}

std::string DescribeVu(const VuReport& report) {
  // An authentic report with notes goes on below, so an expired certificate is still mentioned
  // after the verdict.
  if (report.Authentic() && report.notes.empty()) return std::string(kAuthentic);
  std::vector<std::string> details = report.reasons;
  details.insert(details.end(), report.notes.begin(), report.notes.end());
  if (details.empty()) return report.verdict;
  return fmt::format("{} — {}", report.verdict, fmt::join(details, "; "));
}

}  // namespace verify
