/*
 * Judges a card download in two passes. One walk over the file sorts its elements by generation
 * into certificates, signed data, unsigned data and signatures that follow nothing; then each
 * generation present has its certificate chain followed from a stored root down to the card's
 * signing key, which checks the signed data. A chain that stops is carried as a verdict with a
 * reason, so it ends in a report; only a failed walk makes the whole check fail. Values are held
 * as views past the walk, so nothing here owns the file's bytes. The worst verdict among the
 * generations becomes the file's.
 */
#include "ddd/verify/verifier.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <expected>
#include <optional>

#include "ddd/primitives/timereal.hpp"
#include "ddd/tlv.hpp"
#include "ddd/verify/national.hpp"

namespace verify {

namespace {

enum : std::uint16_t {
  kIcc = 0x0002,
  kIc = 0x0005,
  kCardDownload = 0x050E,
  kCardCertificate = 0xC100,
  kCardSignCertificate = 0xC101,
  kCaCertificate = 0xC108,
  kLinkCertificate = 0xC109,
};

// Only the high byte counts: 0xC108 masks to 0xC100 and matches, while the national certificate
// 0xC209 masks to 0xC200 and does not.
bool isCertificate(std::uint16_t id) { return (id & 0xFF00) == 0xC100; }

// The data elements a driver-card download holds for each generation it
// carries, in download order. A file without one of them lost records on the
// way (a section cut out, or its header edited so that no reader takes it).
constexpr std::uint16_t kGen1Elements[] = {kIcc,   kIc,    0x0501, 0x0520, kCardDownload, 0x0521,
                                           0x0502, 0x0503, 0x0504, 0x0505, 0x0506,        0x0507,
                                           0x0508, 0x0522};
// The chip elements kIcc and kIc are asked for in the generation 1 list alone, so a generation 2
// part is not called incomplete for lacking them. 0x0523 and 0x0524 are asked for only here.
constexpr std::uint16_t kGen2Elements[] = {0x0501, 0x0520, kCardDownload, 0x0521, 0x0502, 0x0503, 0x0504,
                                           0x0505, 0x0506, 0x0507,        0x0508, 0x0522, 0x0523, 0x0524};
// Cards of the second version of generation 2 hold these too. Any one of
// them in the file marks the card as one of that version.
constexpr std::uint16_t kGen2Version2Elements[] = {0x0525, 0x0526, 0x0527, 0x0528, 0x0529, 0x0530};
// Every data element of a download is signed except the chip's own
// identification and the certificates.
bool mustBeSigned(std::uint16_t id) { return id != kIcc && id != kIc && !isCertificate(id); }

std::string elementName(std::uint16_t id) {
  struct Named {
    std::uint16_t id;
    std::string_view name;
  };
  static constexpr Named kNames[] = {
      {0x0501, "EF_Application_Identification"}, {0x0502, "EF_Events_Data"},
      {0x0503, "EF_Faults_Data"},                {0x0504, "EF_Driver_Activity_Data"},
      {0x0505, "EF_Vehicles_Used"},              {0x0506, "EF_Places"},
      {0x0507, "EF_Current_Usage"},              {0x0508, "EF_Control_Activity_Data"},
      {0x050E, "EF_Card_Download"},              {0x0520, "EF_Identification"},
      {0x0521, "EF_Driving_Licence_Info"},       {0x0522, "EF_Specific_Conditions"},
      {0x0523, "EF_VehicleUnits_Used"},          {0x0524, "EF_GNSS_Places"},
      {0x0525, "EF_Application_Identification_V2"}, {0x0526, "EF_Places_Authentication"},
      {0x0527, "EF_GNSS_Places_Authentication"}, {0x0528, "EF_Border_Crossings"},
      {0x0529, "EF_Load_Unload_Operations"},     {0x0530, "EF_Load_Type_Entries"},
      {kCardCertificate, "card certificate"},    {kCardSignCertificate, "card sign certificate"},
      {kCaCertificate, "CA certificate"},        {kLinkCertificate, "link certificate"},
      {kIcc, "EF_ICC"},                          {kIc, "EF_IC"},
      {kNationalCertificate, "national certificate"},
  };
  for (const Named& n : kNames) {
    if (n.id == id) return fmt::format("{} (0x{:04X})", n.name, id);
  }
  // An identifier without a name still gets a usable text: 0x0599 reads "element 0x0599".
  return fmt::format("element 0x{:04X}", id);
}

// An RFC 3339 time starts with its date, so the first ten characters of 2024-03-01T08:00:00Z give
// 2024-03-01.
std::string date(base::Time t) { return base::FormatRFC3339(t).substr(0, 10); }

// A data element paired with the signature that came right after it. Both parts are views, valid
// only as long as the file's bytes are.
struct SignedElement {
  std::uint16_t id = 0;
  ByteView value;
  ByteView signature;
};

// What one generation of the file holds, as the verifier needs it.
struct Holdings {
  // While this is false, VerifyCard makes no report for the generation.
  bool present = false;
  std::vector<std::pair<std::uint16_t, ByteView>> certificates;
  std::vector<SignedElement> signedElements;
  std::vector<std::uint16_t> unsignedElements;
  std::vector<std::uint16_t> strayedSignatures;  // a signature with no data element before it
  std::vector<std::uint16_t> nationallySigned;   // data elements followed by a national scheme's signature
  std::vector<std::uint16_t> dataElements;       // every data element, certificates aside, in file order
  // The first usable time from a kCardDownload element; later ones do not replace it.
  std::optional<base::Time> downloadedAt;

  bool holds(std::uint16_t id) const { return std::ranges::find(dataElements, id) != dataElements.end(); }

  // The certificate element `id`; an all-zero one counts as absent.
  std::optional<ByteView> certificate(std::uint16_t id) const {
    // Of several elements with the same identifier, the first one with a non-zero byte wins. An
    // empty value has no such byte, so it counts as absent too.
    for (const auto& [cid, value] : certificates) {
      if (cid == id && std::ranges::any_of(value, [](std::uint8_t b) { return b != 0; })) return value;
    }
    return std::nullopt;
  }
};

struct FileHoldings {
  // Index 0 is generation 1 and index 1 is generation 2, hence the "- 1" wherever this is indexed.
  std::array<Holdings, 2> gens;
  std::vector<ByteView> nationalCertificates;
};

// Pairs data with signatures by position, holding back one data element at a time. Data 0x0502
// followed by signature 0x0502 of the same generation makes a signed element; data 0x0502 followed
// by data 0x0503 leaves 0x0502 unsigned.
base::Result<FileHoldings> collect(ByteView file) {
  FileHoldings held;
  auto& gens = held.gens;
  struct Pending {
    std::uint16_t id;
    int generation;
    ByteView value;
  };
  std::optional<Pending> pending;  // the last data element, until its signature comes
  // Settles the element held back when no signature came for it. The chip elements are let go
  // without a record, since they carry no signature.
  auto flush = [&] {
    if (pending && mustBeSigned(pending->id)) gens[pending->generation - 1].unsignedElements.push_back(pending->id);
    pending.reset();
  };
  auto walked = tlv::Walk(file, [&](std::uint16_t id, tlv::Type type, ByteView value) -> base::Result<void> {
    // Taken before the generation is looked at, because a national certificate belongs to neither.
    // The element held back stays as it is, so a signature after the certificate can still reach
    // it.
    if (id == kNationalCertificate) {
      held.nationalCertificates.push_back(value);
      return base::Ok();
    }
    // A national signature claims the element held back whatever identifier or generation it
    // carries itself. That element then counts as unverifiable and not as unsigned. With nothing
    // held back the signature is dropped.
    if (type.value == kNationalSignatureType) {
      if (pending) gens[pending->generation - 1].nationallySigned.push_back(pending->id);
      pending.reset();
      return base::Ok();
    }
    const int g = type.Generation();
    // Returning here also keeps the index below in range, as g - 1 would be -1.
    if (g == 0) return base::Ok();
    Holdings& h = gens[g - 1];
    // The chip's identification alone does not make a generation present.
    if (type.IsSignature() || mustBeSigned(id) || isCertificate(id)) h.present = true;
    if (type.IsSignature()) {
      // Identifier and generation must both match: the two generations share identifiers such as
      // 0x0502, and a signature of one must not be paired with data of the other.
      if (pending && pending->id == id && pending->generation == g) {
        h.signedElements.push_back({id, pending->value, value});
        pending.reset();
      } else {
        // The element held back is not the one this signature names, so it is settled first and
        // the signature is then recorded as stray.
        flush();
        h.strayedSignatures.push_back(id);
      }
      return base::Ok();
    }
    // Any new data element or certificate ends the wait of the previous one, so a signature that
    // comes later is stray.
    flush();
    if (isCertificate(id)) {
      h.certificates.emplace_back(id, value);
      return base::Ok();
    }
    h.dataElements.push_back(id);
    // The size test guards the cut to four bytes. A time that is zero or cannot be read leaves the
    // field unset, so a later element can still supply it.
    if (id == kCardDownload && value.size() >= 4 && !h.downloadedAt) {
      if (auto t = primitives::TimeReal(value.first(4)); t && !base::IsZero(*t)) h.downloadedAt = *t;
    }
    // Set only after the previous element was settled, or that one would be lost without a trace.
    // Certificates have returned above and never wait for a signature.
    pending = Pending{id, g, value};
    return base::Ok();
  });
  // The last data element has no successor to settle it, so this is done once more after the walk.
  flush();
  if (!walked) return base::Wrap("verify", walked.error());
  return held;
}

// The elements of generation `generation` a download holds that `h` lacks.
std::vector<std::uint16_t> missingElements(int generation, const Holdings& h) {
  std::vector<std::uint16_t> expected;
  if (generation == 1) {
    expected.assign(std::begin(kGen1Elements), std::end(kGen1Elements));
  } else {
    expected.assign(std::begin(kGen2Elements), std::end(kGen2Elements));
    // One of these elements is enough to ask for all six: a file with 0x0525 alone is reported as
    // lacking 0x0526 to 0x0530, while a file with none of them lacks nothing from this list.
    if (std::ranges::any_of(kGen2Version2Elements, [&](std::uint16_t id) { return h.holds(id); })) {
      expected.insert(expected.end(), std::begin(kGen2Version2Elements), std::end(kGen2Version2Elements));
    }
  }
  std::vector<std::uint16_t> missing;
  for (std::uint16_t id : expected) {
    // This looks at presence only; an element that is there without a signature is not missing and
    // is handled through unsignedElements.
    if (!h.holds(id)) missing.push_back(id);
  }
  return missing;
}

// Why a chain stops short of the card's signing key.
struct ChainFailure {
  // A view, so it must be given text that outlives the failure, such as the verdict constants.
  std::string_view verdict;
  std::string reason;
};
template <class Key>
using Chain = std::expected<Key, ChainFailure>;

// Returns the bare unexpected value, which converts to a Chain of whatever key type the caller
// returns.
std::unexpected<ChainFailure> fail(std::string_view verdict, std::string reason) {
  return std::unexpected(ChainFailure{verdict, std::move(reason)});
}

// An expiry date gathered while a chain is followed. It leads to a note in the report and has no
// effect on the verdict.
struct Expiring {
  std::uint16_t id;
  base::Time expiry;
};

// ---- generation 1: RSA ------------------------------------------------------

Chain<RsaKey> gen1Chain(const Holdings& h, const TrustStore& trust, std::vector<Expiring>& expiring) {
  auto caBytes = h.certificate(kCaCertificate);
  auto cardBytes = h.certificate(kCardCertificate);
  // Having neither certificate is kept apart from having just one: orNational reacts to
  // kNoCertificates alone, while a half-present pair is malformed.
  if (!caBytes && !cardBytes) return fail(kNoCertificates, "the file holds no certificates");
  if (!caBytes) return fail(kMalformed, fmt::format("{}: missing", elementName(kCaCertificate)));
  if (!cardBytes) return fail(kMalformed, fmt::format("{}: missing", elementName(kCardCertificate)));

  // The authority's name can be read without a key, and it has to be, since it selects the root
  // key that opens the certificate.
  auto caAuthority = Gen1Authority(*caBytes);
  if (!caAuthority) return fail(kMalformed, fmt::format("{}: {}", elementName(kCaCertificate), caAuthority.error().What()));
  const RsaKey* root = trust.Gen1Root(*caAuthority);
  if (root == nullptr) {
    return fail(kUnknownRoot, fmt::format("{}: authority {} is not a stored root", elementName(kCaCertificate),
                                          HexRef(*caAuthority)));
  }
  auto ca = OpenGen1Certificate(*caBytes, *root);
  if (!ca) return fail(kMalformed, fmt::format("{}: {}", elementName(kCaCertificate), ca.error().What()));
  // The expiry is optional in this generation; a certificate that states none adds nothing to the
  // list.
  if (ca->expiry) expiring.push_back({kCaCertificate, *ca->expiry});

  auto cardAuthority = Gen1Authority(*cardBytes);
  if (!cardAuthority) {
    return fail(kMalformed, fmt::format("{}: {}", elementName(kCardCertificate), cardAuthority.error().What()));
  }
  // Comparing the names before opening the certificate gives a reason that names both authorities,
  // where trying the wrong key would only report that opening failed.
  if (*cardAuthority != ca->holder) {
    return fail(kMalformed, fmt::format("{}: issued by {}, not by the CA certificate ({})",
                                        elementName(kCardCertificate), HexRef(*cardAuthority), HexRef(ca->holder)));
  }
  auto card = OpenGen1Certificate(*cardBytes, ca->key);
  if (!card) return fail(kMalformed, fmt::format("{}: {}", elementName(kCardCertificate), card.error().What()));
  if (card->expiry) expiring.push_back({kCardCertificate, *card->expiry});
  return card->key;
}

// ---- generation 2: ECDSA ----------------------------------------------------

Chain<CvCertificate> parseCv(const Holdings& h, std::uint16_t id) {
  // An absent or all-zero certificate is a failure here, so callers that can do without one ask
  // for it first.
  auto bytes = h.certificate(id);
  if (!bytes) return fail(kMalformed, fmt::format("{}: missing", elementName(id)));
  auto cert = ParseCvCertificate(*bytes);
  if (!cert) return fail(kMalformed, fmt::format("{}: {}", elementName(id), cert.error().What()));
  return *cert;
}

// Checks that `cert` (element `id`) is issued and signed by the CA certificate.
std::optional<ChainFailure> issuedByCa(const CvCertificate& cert, std::uint16_t id, const CvCertificate& ca) {
  // The issuer's name is compared before the signature, so a certificate from another authority is
  // reported as that and not as a bad signature. An empty result means both checks passed.
  if (cert.authority != ca.holder) {
    return ChainFailure{kMalformed, fmt::format("{}: issued by {}, not by the CA certificate ({})", elementName(id),
                                                HexRef(cert.authority), HexRef(ca.holder))};
  }
  if (!cert.SignedBy(ca.key)) {
    return ChainFailure{kMalformed, fmt::format("{}: signature does not verify with the CA key", elementName(id))};
  }
  return std::nullopt;
}

// Goes from the CA certificate to its root key, then back down: the root key must verify the CA
// certificate, and the CA key the card's certificates. The key handed back is the one in
// kCardSignCertificate, not the one in kCardCertificate, and it checks the data elements.
Chain<EcKey> gen2Chain(const Holdings& h, const TrustStore& trust, std::vector<Expiring>& expiring) {
  // kCardCertificate is left out of this test, so a file holding only that one still counts as
  // having no certificates.
  if (!h.certificate(kCaCertificate) && !h.certificate(kCardSignCertificate)) {
    return fail(kNoCertificates, "the file holds no certificates");
  }
  auto ca = parseCv(h, kCaCertificate);
  if (!ca) return std::unexpected(ca.error());
  auto sign = parseCv(h, kCardSignCertificate);
  if (!sign) return std::unexpected(sign.error());
  std::vector<CvCertificate> links;
  // A link certificate may be absent, but one that is present and cannot be parsed stops the
  // chain, even when the CA's root is stored.
  if (h.certificate(kLinkCertificate)) {
    auto link = parseCv(h, kLinkCertificate);
    if (!link) return std::unexpected(link.error());
    links.push_back(std::move(*link));
  }

  auto rootKey = trust.Gen2Key(ca->authority, links);
  if (!rootKey) {
    return fail(kUnknownRoot, fmt::format("{}: authority {} is not a stored root{}", elementName(kCaCertificate),
                                          HexRef(ca->authority),
                                          links.empty() ? "" : " and no link certificate leads to one"));
  }
  // Finding a key by name proves nothing about the CA certificate itself; this ties the two
  // together, and it must hold before the CA key is used below.
  if (!ca->SignedBy(*rootKey)) {
    return fail(kMalformed, fmt::format("{}: signature does not verify with the key of {}",
                                        elementName(kCaCertificate), HexRef(ca->authority)));
  }
  if (auto bad = issuedByCa(*sign, kCardSignCertificate, *ca)) return std::unexpected(*bad);
  // This certificate is not on the way to the signing key. When it is present it must still come
  // from the same CA, or the chain fails.
  if (h.certificate(kCardCertificate)) {
    auto mutual = parseCv(h, kCardCertificate);
    if (!mutual) return std::unexpected(mutual.error());
    if (auto bad = issuedByCa(*mutual, kCardCertificate, *ca)) return std::unexpected(*bad);
    expiring.push_back({kCardCertificate, mutual->expiry});
  }
  for (const CvCertificate& link : links) {
    // Only a link holding the key of the CA's own authority has its expiry watched.
    if (link.holder == ca->authority) expiring.push_back({kLinkCertificate, link.expiry});
  }
  expiring.push_back({kCaCertificate, ca->expiry});
  expiring.push_back({kCardSignCertificate, sign->expiry});
  return sign->key;
}

// ---- one generation ---------------------------------------------------------

void expiryNotes(GenerationReport& r, const std::vector<Expiring>& expiring, std::optional<base::Time> downloadedAt,
                 base::Time now) {
  // A certificate that expired on 2021-05-01 had expired at a download of 2022-01-10. With a
  // download of 2020-01-10 and a check in 2024 it has expired since. The comparisons are strict,
  // so an expiry equal to the download time is not reported, and a zero expiry is taken as no date
  // at all.
  for (const Expiring& e : expiring) {
    if (base::IsZero(e.expiry)) continue;
    if (downloadedAt && e.expiry < *downloadedAt) {
      r.notes.push_back(fmt::format("{} had expired at the download: it expired on {}, the card was downloaded on {}",
                                    elementName(e.id), date(e.expiry), date(*downloadedAt)));
    } else if (e.expiry < now) {
      r.notes.push_back(fmt::format("{} has expired since the download: it expired on {}", elementName(e.id),
                                    date(e.expiry)));
    }
  }
}

// A chain that stops at "no certificates" in a file that carries a national
// scheme's certificate: the card is signed, by an authority that is not a
// European root.
template <class Key>
Chain<Key> orNational(Chain<Key> chain, const std::vector<ByteView>& national) {
  // A good chain and every other kind of failure pass through unchanged, so a national certificate
  // cannot hide a broken European chain.
  if (chain || chain.error().verdict != kNoCertificates || national.empty()) return chain;
  // Only the first national certificate is judged here; nationalNotes goes through all of them.
  auto scheme = NationalScheme(national.front());
  if (!scheme) return fail(kMalformed, fmt::format("{}: {}", elementName(kNationalCertificate), scheme.error().What()));
  return fail(kUnknownRoot, fmt::format("{}: a national certificate, which does not chain to a European root",
                                        elementName(kNationalCertificate)));
}

// The note that names the national scheme of each national certificate.
void nationalNotes(GenerationReport& r, const std::vector<ByteView>& national) {
  for (ByteView der : national) {
    // A certificate that cannot be read gets no note.
    if (auto scheme = NationalScheme(der)) {
      r.notes.push_back(fmt::format("{}: X.509 certificate of the scheme {}", elementName(kNationalCertificate), *scheme));
    }
  }
}

// A generation is incomplete when an element its download holds is missing,
// whatever its certificates say, or, with a chain to check them by, when a
// data element has no signature after it.
void judgeCompleteness(GenerationReport& r, const Holdings& h) {
  // Needs the missing list, the chain result and a first verdict already set in the report, so it
  // is called after those.
  for (std::uint16_t id : r.missing) r.reasons.push_back(fmt::format("{}: missing", elementName(id)));
  // Missing elements outweigh everything but tampering: a malformed chain with 0x0504 missing
  // becomes incomplete, and the chain's failure stays readable among the reasons.
  if (!r.missing.empty() && r.verdict != kTampered) r.verdict = kIncomplete;
  // Unsigned elements lower only an authentic verdict, so they never soften a tampered one.
  if (r.chainValid && r.verdict == kAuthentic && !h.unsignedElements.empty()) r.verdict = kIncomplete;
}

// Shared by both generations: the key type and the check passed in are what differ between RSA and
// ECDSA. Without a chain the check is never called and the report ends early, with no expiry
// notes.
template <class Key, class Check>
GenerationReport verifyGeneration(int generation, const Holdings& h, const Chain<Key>& chain,
                                  const std::vector<Expiring>& expiring, std::optional<base::Time> downloadedAt,
                                  base::Time now, Check&& check) {
  GenerationReport r;
  r.generation = generation;
  r.missing = missingElements(generation, h);
  // Stray and nationally signed elements cannot be checked with the card's key, so they are listed
  // here whether the chain holds or not.
  r.unverifiable = h.strayedSignatures;
  r.unverifiable.insert(r.unverifiable.end(), h.nationallySigned.begin(), h.nationallySigned.end());
  if (!chain) {
    r.verdict = chain.error().verdict;
    r.reasons.push_back(chain.error().reason);
    // With no key to check them by, even properly paired elements become unverifiable.
    for (const SignedElement& e : h.signedElements) r.unverifiable.push_back(e.id);
    judgeCompleteness(r, h);
    return r;
  }
  r.chainValid = true;
  for (const SignedElement& e : h.signedElements) {
    if (check(*chain, e)) {
      r.verified.push_back(e.id);
    } else {
      r.failed.push_back(e.id);
      r.reasons.push_back(fmt::format("{}: signature does not match", elementName(e.id)));
    }
  }
  // Decided before the unsigned elements join the failed list below. Done after that loop, an
  // element that merely lacks a signature would turn the verdict into tampered.
  r.verdict = r.failed.empty() ? kAuthentic : kTampered;
  for (std::uint16_t id : h.unsignedElements) {
    r.failed.push_back(id);
    r.reasons.push_back(fmt::format("{}: no signature", elementName(id)));
  }
  judgeCompleteness(r, h);
  expiryNotes(r, expiring, downloadedAt, now);
  return r;
}

std::string fileVerdict(const std::vector<GenerationReport>& gens) {
  if (gens.empty()) return std::string(kNoCertificates);
  // The order of this list is the ranking. One generation incomplete and the other malformed gives
  // incomplete; one authentic and the other with an unknown root gives unknown root. A new verdict
  // has to be placed here, or a file with it would fall through to authentic.
  for (std::string_view worst : {kTampered, kIncomplete, kMalformed, kUnknownRoot, kNoCertificates}) {
    if (std::ranges::any_of(gens, [&](const GenerationReport& g) { return g.verdict == worst; })) {
      return std::string(worst);
    }
  }
  return std::string(kAuthentic);
}

}  // namespace

base::Result<Report> VerifyCard(std::span<const std::uint8_t> file, const TrustStore& trust, base::Time now) {
  // A zero time stands for the present, cut to whole seconds.
  if (base::IsZero(now)) now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  auto held = collect(file);
  if (!held) return held.error();
  const auto& gens = held->gens;
  const auto& national = held->nationalCertificates;
  // Either generation's download time dates the whole file.
  auto downloadedAt = gens[0].downloadedAt ? gens[0].downloadedAt : gens[1].downloadedAt;

  Report report;
  if (const Holdings& g1 = gens[0]; g1.present) {
    // Each generation has its own list, filled while its chain is followed and read afterwards for
    // the notes, so dates of one never show up in the other.
    std::vector<Expiring> expiring;
    auto chain = orNational(gen1Chain(g1, trust, expiring), national);
    report.generations.push_back(verifyGeneration(1, g1, chain, expiring, downloadedAt, now,
                                                  [](const RsaKey& key, const SignedElement& e) {
                                                    return key.VerifySha1(e.value, e.signature);
                                                  }));
  }
  if (const Holdings& g2 = gens[1]; g2.present) {
    std::vector<Expiring> expiring;
    auto chain = orNational(gen2Chain(g2, trust, expiring), national);
    report.generations.push_back(verifyGeneration(2, g2, chain, expiring, downloadedAt, now,
                                                  [](const EcKey& key, const SignedElement& e) {
                                                    return key.VerifyPlain(e.value, e.signature);
                                                  }));
  }
  // National certificates belong to no generation, so their notes go to the first report. With no
  // report they are dropped, and the verdict below becomes kNoCertificates.
  if (!report.generations.empty()) nationalNotes(report.generations.front(), national);
  report.verdict = fileVerdict(report.generations);
  return report;
}

std::string_view VerdictWords(std::string_view verdict) {
  if (verdict == kAuthentic) return "authentic download: certificates and signatures verified";
  if (verdict == kTampered) return "signatures do not match: the file was altered";
  if (verdict == kIncomplete) return "elements of the download are missing or unsigned: records may have been removed";
  if (verdict == kUnknownRoot) return "signed by an authority that is not a known EU root: authenticity unknown";
  if (verdict == kNoCertificates) return "no certificates in the file: authenticity cannot be checked";
  if (verdict == kMalformed) return "a certificate is unreadable or invalid: authenticity cannot be checked";
  // Reached by any text that is not one of the verdicts above, an empty one included.
  return "not checked";
}

std::string Describe(const Report& report) {
  // Notes keep the short answer from being given, so an authentic file with an expired certificate
  // is still described in full.
  const bool noted = std::ranges::any_of(report.generations, [](const GenerationReport& g) { return !g.notes.empty(); });
  if (report.Authentic() && !noted) return std::string(kAuthentic);
  std::string out = report.verdict;
  std::string sep = " — ";
  for (const GenerationReport& g : report.generations) {
    out += fmt::format("{}generation {}: {}", sep, g.generation, g.verdict);
    // Reasons come before notes inside the brackets, and a generation with neither gets no
    // brackets.
    std::vector<std::string> details = g.reasons;
    details.insert(details.end(), g.notes.begin(), g.notes.end());
    if (!details.empty()) out += fmt::format(" ({})", fmt::join(details, "; "));
    // The dash stands only between the file's verdict and the first generation; a semicolon
    // separates the generations after it.
    sep = "; ";
  }
  return out;
}

}  // namespace verify
