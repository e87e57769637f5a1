// Certificate chains and element signatures of both generations, on files
// signed by the fixtures' test authority.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include "ddd/parser.hpp"
#include "ddd/tlv.hpp"
#include "ddd/verify/certificate.hpp"
#include "ddd/verify/crypto.hpp"
#include "ddd/verify/verifier.hpp"
#include "fixtures/sample.hpp"
#include "fixtures/test_ca.hpp"

namespace {

using fixtures::Bytes;
using testing::HasSubstr;

const base::Time kDownload = base::Time{} + std::chrono::days(19800);  // 2024-03-18
// 200 days after the download, which leaves room for a certificate that was still valid at the
// download but has expired by the time of checking.
const base::Time kNow = base::Time{} + std::chrono::days(20000);       // 2024-10-04

// The signed data elements every built file carries, per generation, in
// file order: all a download of that generation holds.
const std::vector<std::uint16_t> kSigned1 = {0x0501, 0x0520, 0x050E, 0x0521, 0x0502, 0x0503,
                                             0x0504, 0x0505, 0x0506, 0x0507, 0x0508, 0x0522};
// Generation 1 gives 12 ids and generation 2 gives 14, which is where the totals of 26 in later
// tests come from. The order matters, because reports are compared with these lists as whole
// vectors.
std::vector<std::uint16_t> signedOf(int generation) {
  std::vector<std::uint16_t> ids = kSigned1;
  if (generation == 2) ids.insert(ids.end(), {0x0523, 0x0524});
  return ids;
}

using Shape = fixtures::DownloadShape;

Bytes buildFile(const fixtures::TestAuthority& ca, Shape shape = {}) {
  // Overwrites whatever the caller set, so every file built here has the same download date. The
  // expiry test depends on it; callers choose only the other parts of the shape.
  shape.downloadedAt = kDownload;
  return fixtures::SignedDownload(ca, shape);
}

// Holds exactly the two roots of one authority. Each call to MakeTestAuthority needs its own
// store, built from the same `ca` that signed the file.
verify::TrustStore trustOf(const fixtures::TestAuthority& ca) {
  verify::TrustStore store;
  EXPECT_TRUE(store.Add(ca.gen1Root));
  EXPECT_TRUE(store.Add(ca.gen2Root));
  return store;
}

// The frame of element (id, type), found by walking the file.
struct Frame {
  std::size_t offset = 0;  // of the value
  std::size_t size = 0;
};
// Steps from header to header by `consumed` and returns the first match. The returned offset is
// that of the value, so the header lies in the five bytes before it. Any insertion or removal in
// the file makes a frame stale, which is why the helpers below look it up again on each call. If
// nothing matches, the running test is marked as failed and a zero frame comes back.
Frame frameOf(const Bytes& file, std::uint16_t id, std::uint8_t type) {
  std::size_t offset = 0;
  while (offset < file.size()) {
    auto el = tlv::Read(file, offset);
    if (!el) break;
    if (el->id == id && el->type.value == type) return {offset + tlv::kHeaderSize, el->value.size()};
    offset += el->consumed;
  }
  ADD_FAILURE() << "no element " << id << "/" << int(type);
  return {};
}

// Changes one byte of a value and leaves the framing alone. XOR with a nonzero constant always
// yields a different byte, so the change can't be a no-op. A position past the end lands on the
// last byte: `at` 60 in a 48-byte value changes byte 47. The value must not be empty.
void flipByte(Bytes& file, std::uint16_t id, std::uint8_t type, std::size_t at) {
  Frame fr = frameOf(file, id, type);
  file[fr.offset + (at < fr.size ? at : fr.size - 1)] ^= 0x5A;
}

// Removes header and value together, so the elements before and after it join up and the file
// still walks cleanly. The verifier then sees an absent element, not broken framing.
void dropElement(Bytes& file, std::uint16_t id, std::uint8_t type) {
  Frame fr = frameOf(file, id, type);
  file.erase(file.begin() + static_cast<std::ptrdiff_t>(fr.offset - tlv::kHeaderSize),
             file.begin() + static_cast<std::ptrdiff_t>(fr.offset + fr.size));
}

// Keeps the first `keep` bytes of an element's value, fixing its length.
void cutElement(Bytes& file, std::uint16_t id, std::uint8_t type, std::size_t keep) {
  Frame fr = frameOf(file, id, type);
  file.erase(file.begin() + static_cast<std::ptrdiff_t>(fr.offset + keep),
             file.begin() + static_cast<std::ptrdiff_t>(fr.offset + fr.size));
  // The length field is the last two header bytes, high byte first: keeping 120 bytes writes 0x00
  // 0x78. Without this rewrite the walk would run into the next element and the whole file would
  // be rejected, instead of one certificate being reported as short. `keep` must not exceed the
  // current size.
  file[fr.offset - 2] = static_cast<std::uint8_t>(keep >> 8);
  file[fr.offset - 1] = static_cast<std::uint8_t>(keep);
}

// Returns a reference into the report, so the report must outlive it. The fallback is static
// because a reference has to be returned even when the generation is absent; the test is already
// marked as failed by then.
const verify::GenerationReport& generation(const verify::Report& r, int g) {
  for (const auto& gr : r.generations) {
    if (gr.generation == g) return gr;
  }
  static verify::GenerationReport none;
  ADD_FAILURE() << "no generation " << g;
  return none;
}

// Puts all texts into one string, so a single HasSubstr can look for a phrase in whichever reason
// or note holds it.
std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& t : texts) out += t + "\n";
  return out;
}

// One alteration made after signing, and what the report must say about it. `failed` names data
// elements by id, also when the altered byte belongs to the signature.
struct TamperCase {
  const char* name;
  int generation;
  std::function<void(Bytes&)> alter;
  std::string verdict;
  std::vector<std::uint16_t> failed;
  std::string reason;  // a part of one reason
};

class Tampering : public testing::TestWithParam<TamperCase> {};

TEST_P(Tampering, NamesWhatWasAltered) {
  const TamperCase& c = GetParam();
  auto ca = fixtures::MakeTestAuthority({});
  Bytes file = buildFile(ca);
  // The alteration comes after the file is signed and nothing signs it again, so the signatures
  // still describe the old bytes.
  c.alter(file);
  auto report = verify::VerifyCard(file, trustOf(ca), kNow);
  ASSERT_TRUE(report) << report.error().What();
  const auto& g = generation(*report, c.generation);
  EXPECT_EQ(g.verdict, c.verdict);
  // The other generation stays authentic, so the verdict for the whole file must be that of the
  // altered one.
  EXPECT_EQ(report->verdict, c.verdict);
  EXPECT_EQ(g.failed, c.failed);
  EXPECT_THAT(joined(g.reasons), HasSubstr(c.reason));
  // The other generation is untouched and still authentic.
  EXPECT_EQ(generation(*report, 3 - c.generation).verdict, "authentic");
}

// The type byte of an element: even for data, odd for its signature, with the generation rising
// every two values.
const std::uint8_t kData1 = 0, kSig1 = 1, kData2 = 2, kSig2 = 3;

// Damaged data or a damaged signature gives "tampered" and names the element, while a removed
// signature gives "incomplete". Damage to a certificate gives "malformed" with an empty `failed`
// list, since without a usable key no element can be blamed. The generation 2 certificate
// positions are counted back from the end of the value, so the lambdas ask frameOf for the size
// when they run; no file exists yet when the cases are registered.
INSTANTIATE_TEST_SUITE_P(
    BothGenerations, Tampering,
    testing::Values(
        TamperCase{"gen1_activity_byte", 1, [](Bytes& f) { flipByte(f, 0x0504, kData1, 7); }, "tampered", {0x0504},
                   "EF_Driver_Activity_Data (0x0504): signature does not match"},
        TamperCase{"gen1_signature_byte", 1, [](Bytes& f) { flipByte(f, 0x0520, kSig1, 60); }, "tampered", {0x0520},
                   "EF_Identification (0x0520): signature does not match"},
        TamperCase{"gen1_signature_removed", 1, [](Bytes& f) { dropElement(f, 0x050E, kSig1); }, "incomplete",
                   {0x050E}, "EF_Card_Download (0x050E): no signature"},
        TamperCase{"gen1_ca_certificate_byte", 1, [](Bytes& f) { flipByte(f, 0xC108, kData1, 140); }, "malformed",
                   {}, "CA certificate (0xC108): signature does not match"},
        TamperCase{"gen1_card_certificate_byte", 1, [](Bytes& f) { flipByte(f, 0xC100, kData1, 20); }, "malformed",
                   {}, "card certificate (0xC100): signature does not open"},
        TamperCase{"gen1_certificate_cut_short", 1, [](Bytes& f) { cutElement(f, 0xC100, kData1, 120); },
                   "malformed", {}, "card certificate (0xC100): 120 bytes, a certificate has 194"},
        TamperCase{"gen1_card_certificate_missing", 1, [](Bytes& f) { dropElement(f, 0xC100, kData1); },
                   "malformed", {}, "card certificate (0xC100): missing"},
        TamperCase{"gen2_activity_byte", 2, [](Bytes& f) { flipByte(f, 0x0504, kData2, 3); }, "tampered", {0x0504},
                   "EF_Driver_Activity_Data (0x0504): signature does not match"},
        TamperCase{"gen2_signature_byte", 2, [](Bytes& f) { flipByte(f, 0x0501, kSig2, 40); }, "tampered", {0x0501},
                   "EF_Application_Identification (0x0501): signature does not match"},
        TamperCase{"gen2_ca_certificate_signature", 2,
                   [](Bytes& f) { flipByte(f, 0xC108, kData2, frameOf(f, 0xC108, kData2).size - 3); }, "malformed",
                   {}, "CA certificate (0xC108): signature does not verify"},
        TamperCase{"gen2_sign_certificate_expiry", 2,
                   [](Bytes& f) { flipByte(f, 0xC101, kData2, frameOf(f, 0xC101, kData2).size - 70); },
                   "malformed", {}, "card sign certificate (0xC101): signature does not verify with the CA key"},
        TamperCase{"gen2_mutual_certificate_byte", 2,
                   [](Bytes& f) { flipByte(f, 0xC100, kData2, frameOf(f, 0xC100, kData2).size - 3); },
                   "malformed", {}, "card certificate (0xC100): signature does not verify"},
        TamperCase{"gen2_certificate_cut_short", 2, [](Bytes& f) { cutElement(f, 0xC101, kData2, 100); },
                   "malformed", {}, "card sign certificate (0xC101): cut short"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Verify, AuthenticFileVerifiesEverySignedElement) {
  auto ca = fixtures::MakeTestAuthority({});
  auto verified = ddd::ParseAndVerifyCard(buildFile(ca), trustOf(ca), kNow);
  ASSERT_TRUE(verified) << verified.error().What();
  EXPECT_EQ(verified->authenticity.verdict, "authentic");
  ASSERT_EQ(verified->authenticity.generations.size(), 2u);
  for (const auto& g : verified->authenticity.generations) {
    EXPECT_EQ(g.verdict, "authentic") << joined(g.reasons);
    EXPECT_TRUE(g.chainValid);
    // Compares order as well as content: elements are listed as they come in the file, not sorted
    // by id.
    EXPECT_EQ(g.verified, signedOf(g.generation));
    EXPECT_TRUE(g.notes.empty()) << joined(g.notes);
  }
  const ddd::Card& card = verified->card;
  EXPECT_TRUE(card.Verified);
  EXPECT_TRUE(card.Signature.ChainValid);
  EXPECT_EQ(card.Signature.VerifiedEFs.size(), 26u);
  EXPECT_TRUE(card.Signature.FailedEFs.empty());
  // The ids appear in decimal and in file order: 0x0501 is 1281, 0x0520 is 1312 and 0x050E is
  // 1294. Sorting them or printing them in hex would break this match.
  EXPECT_THAT(ddd::ToJSON(card), HasSubstr(R"("verified":true,"signature_summary":{"chain_valid":true,"verified_efs":[1281,1312,1294,1313,1282,1283,1284,1285)"));
}

TEST(Verify, UnknownRootWhenTheChainEndsElsewhere) {
  auto ca = fixtures::MakeTestAuthority({});
  // The built-in store does not know the test authority, so the chain ends at a root that is not
  // stored.
  auto report = verify::VerifyCard(buildFile(ca), verify::BuiltInTrustStore(), kNow);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->verdict, "unknown-root");
  for (const auto& g : report->generations) {
    EXPECT_EQ(g.verdict, "unknown-root");
    EXPECT_FALSE(g.chainValid);
    // Without a trusted key a signature is neither right nor wrong. The ids must go to
    // `unverifiable`, as listing them as failed would accuse an unaltered file.
    EXPECT_EQ(g.unverifiable, signedOf(g.generation));
    EXPECT_THAT(joined(g.reasons), HasSubstr("CA certificate (0xC108): authority "));
    EXPECT_THAT(joined(g.reasons), HasSubstr("is not a stored root"));
  }
}

TEST(Verify, NoCertificatesLeavesEverySignatureUnverifiable) {
  auto ca = fixtures::MakeTestAuthority({});
  auto verified = ddd::ParseAndVerifyCard(buildFile(ca, {.certificates = false}), trustOf(ca), kNow);
  ASSERT_TRUE(verified);
  EXPECT_EQ(verified->authenticity.verdict, "no-certificates");
  EXPECT_FALSE(verified->card.Verified);
  EXPECT_FALSE(verified->card.Signature.ChainValid);
  // 12 elements of generation 1 and 14 of generation 2. None may count as failed, because no
  // signature was actually checked.
  EXPECT_EQ(verified->card.Signature.UnverifiableEF.size(), 26u);
  EXPECT_TRUE(verified->card.Signature.FailedEFs.empty());
}

// Gives each generation a different problem, so the order of severity decides the result.
// "tampered" has to win although "unknown-root" belongs to the generation listed first.
TEST(Verify, WholeFileTakesTheWorstGeneration) {
  auto ca = fixtures::MakeTestAuthority({});
  Bytes file = buildFile(ca);
  flipByte(file, 0x0504, kData2, 9);
  // Generation 1 has no stored root, generation 2 is altered: altered wins.
  verify::TrustStore onlyGen2;
  ASSERT_TRUE(onlyGen2.Add(ca.gen2Root));
  auto report = verify::VerifyCard(file, onlyGen2, kNow);
  ASSERT_TRUE(report);
  EXPECT_EQ(generation(*report, 1).verdict, "unknown-root");
  EXPECT_EQ(generation(*report, 2).verdict, "tampered");
  EXPECT_EQ(report->verdict, "tampered");
  // Describe puts the overall verdict first and then explains each generation, including the one
  // that did not decide the verdict.
  EXPECT_THAT(verify::Describe(*report), HasSubstr("tampered — generation 1: unknown-root ("));
}

TEST(Verify, SingleGenerationFileReportsOnlyIt) {
  auto ca = fixtures::MakeTestAuthority({});
  auto report = verify::VerifyCard(buildFile(ca, {.gen2 = false}), trustOf(ca), kNow);
  ASSERT_TRUE(report);
  // An absent generation is left out of the list altogether. It does not appear as incomplete,
  // which would drag down the verdict of a card that has only one generation.
  ASSERT_EQ(report->generations.size(), 1u);
  EXPECT_EQ(report->generations[0].generation, 1);
  EXPECT_EQ(report->verdict, "authentic");
  // With nothing to explain, the description is the bare verdict without a per-generation part.
  EXPECT_EQ(verify::Describe(*report), "authentic");
}

TEST(Verify, BrokenFramingIsAnError) {
  auto ca = fixtures::MakeTestAuthority({});
  Bytes file = buildFile(ca);
  // Leaves the last element shorter than its header declares. Unlike cutElement, no length is
  // corrected, so the walk itself fails and there is an error in place of a report.
  file.resize(file.size() - 3);
  EXPECT_FALSE(verify::VerifyCard(file, trustOf(ca), kNow));
}

// Default options give the curve pair in the first case's name; the other cases name only the
// curves they change.
struct CurveCase {
  const char* name;
  fixtures::AuthorityOptions options;
};

class Curves : public testing::TestWithParam<CurveCase> {};

// Runs the whole chain on one set of curves, first intact and then with one altered byte, so that
// a verifier which accepts everything would fail too. The second half tests the parser alone, on
// the root certificate of the same set.
TEST_P(Curves, VerifyAndCatchAlteration) {
  auto ca = fixtures::MakeTestAuthority(GetParam().options);
  Bytes file = buildFile(ca, {.gen1 = false});
  auto report = verify::VerifyCard(file, trustOf(ca), kNow);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->verdict, "authentic") << verify::Describe(*report);
  flipByte(file, 0x0520, kData2, 30);
  report = verify::VerifyCard(file, trustOf(ca), kNow);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->verdict, "tampered");
  EXPECT_EQ(generation(*report, 2).failed, std::vector<std::uint16_t>{0x0520});

  // A key is checked against its curve when it is read, before any signature
  // needs it: the root with one byte of its point changed is refused.
  const verify::Curve* curve = verify::CurveByName(GetParam().options.rootCurve);
  ASSERT_NE(curve, nullptr);
  // An uncompressed point is the byte 0x04 followed by two coordinates, each rounded up to whole
  // bytes: 1 + 2 * 32 = 65 for 256 bits, 97 for 384 and 129 for 512.
  const std::size_t pointSize = 1 + 2 * static_cast<std::size_t>((curve->bits + 7) / 8);
  Bytes root = ca.gen2Root;
  // Tag, length and first byte of the point, as the certificate encodes them. Lengths below 0x80
  // take one byte, so 65 is written as 0x41. 129 needs the long form, an extra 0x81 before the
  // length byte, which makes the header four bytes instead of three.
  const Bytes header = pointSize < 0x80 ? Bytes{0x86, static_cast<std::uint8_t>(pointSize), 0x04}
                                        : Bytes{0x86, 0x81, static_cast<std::uint8_t>(pointSize), 0x04};
  auto at = std::search(root.begin(), root.end(), header.begin(), header.end());
  ASSERT_NE(at, root.end());
  // The header's final byte is already the first byte of the point, hence the two subtractions.
  // For 65 bytes this is at + 2 + 64, and for 129 it is at + 3 + 128: the last byte of the second
  // coordinate.
  const auto last = (at - root.begin()) + static_cast<std::ptrdiff_t>(header.size() - 1 + pointSize - 1);
  // The untouched root must parse first. Otherwise the refusal below could have some other cause
  // than the changed byte.
  ASSERT_TRUE(verify::ParseCvCertificate(root));
  root[static_cast<std::size_t>(last)] ^= 0x01;
  auto parsed = verify::ParseCvCertificate(root);
  ASSERT_FALSE(parsed);
  EXPECT_NE(parsed.error().What().find("public point is not on the curve"), std::string::npos) << parsed.error().What();
}

// Besides chains on a single curve, the cases mix curve families and key sizes between root, CA
// and card, so each certificate has to be checked with its issuer's curve and not with its own.
INSTANTIATE_TEST_SUITE_P(
    Generation2, Curves,
    testing::Values(CurveCase{"brainpool256_root_nist256_card", {}},
                    CurveCase{"brainpool384", {.rootCurve = "brainpoolP384r1", .caCurve = "brainpoolP384r1",
                                               .cardCurve = "brainpoolP384r1"}},
                    CurveCase{"brainpool512", {.rootCurve = "brainpoolP512r1", .caCurve = "brainpoolP512r1",
                                               .cardCurve = "brainpoolP512r1"}},
                    CurveCase{"nist384_card", {.caCurve = "secp384r1", .cardCurve = "secp384r1"}},
                    CurveCase{"nist521_card", {.caCurve = "secp521r1", .cardCurve = "secp521r1"}},
                    CurveCase{"mixed_sizes", {.rootCurve = "brainpoolP512r1", .caCurve = "brainpoolP384r1",
                                              .cardCurve = "brainpoolP256r1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The store holds one root while the card's chain ends at another, and the link certificate in
// 0xC109 connects them. The test takes the link from the file, then from nowhere, then from the
// store, and finally damages it.
TEST(Verify, LinkCertificateLeadsToANewerRoot) {
  auto ca = fixtures::MakeTestAuthority({.viaLink = true});
  Bytes file = buildFile(ca, {.gen1 = false});
  auto report = verify::VerifyCard(file, trustOf(ca), kNow);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->verdict, "authentic") << verify::Describe(*report);

  // The same link certificate kept in the trust store instead of the file.
  Bytes withoutLink = file;
  Frame link = frameOf(withoutLink, 0xC109, kData2);
  // Zeroing the value keeps the element and its length in place, so this covers a link slot that
  // is present but blank, not one that is absent.
  std::fill_n(withoutLink.begin() + static_cast<std::ptrdiff_t>(link.offset), link.size, 0);
  report = verify::VerifyCard(withoutLink, trustOf(ca), kNow);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->verdict, "unknown-root") << "an all-zero link certificate counts as absent";
  verify::TrustStore store = trustOf(ca);
  ASSERT_TRUE(store.Add(ca.gen2LinkCert));
  report = verify::VerifyCard(withoutLink, store, kNow);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->verdict, "authentic");

  // A link certificate not signed by the stored root leads nowhere.
  flipByte(file, 0xC109, kData2, frameOf(file, 0xC109, kData2).size - 2);
  report = verify::VerifyCard(file, trustOf(ca), kNow);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->verdict, "unknown-root");
  EXPECT_THAT(joined(report->generations[0].reasons), HasSubstr("no link certificate leads to one"));
}

TEST(Verify, ExpiredCertificatesAreNotedWithoutChangingTheVerdict) {
  // One certificate expires on each side of the download: 30 days before it is 2024-02-17, and 30
  // days after it is 2024-04-17, which is still before kNow. The two situations are worded
  // differently in the notes.
  auto ca = fixtures::MakeTestAuthority({.gen1CardExpiry = kDownload - std::chrono::days(30),
                                         .gen2CardExpiry = kDownload + std::chrono::days(30)});
  auto report = verify::VerifyCard(buildFile(ca), trustOf(ca), kNow);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->verdict, "authentic");
  EXPECT_THAT(joined(generation(*report, 1).notes),
              HasSubstr("card certificate (0xC100) had expired at the download: it expired on 2024-02-17, the card "
                        "was downloaded on 2024-03-18"));
  EXPECT_THAT(joined(generation(*report, 2).notes),
              HasSubstr("card sign certificate (0xC101) has expired since the download: it expired on 2024-04-17"));
  // Notes are shown even for an authentic file, so an expiry is visible although it does not lower
  // the verdict.
  EXPECT_THAT(verify::Describe(*report), HasSubstr("authentic — generation 1: authentic (card certificate"));
}

// ---- completeness --------------------------------------------------------------

// Drops a data element together with the signature after it.
void dropSigned(Bytes& file, std::uint16_t id, int generation) {
  dropElement(file, id, generation == 1 ? kData1 : kData2);
  dropElement(file, id, generation == 1 ? kSig1 : kSig2);
}

// Rewrites the type byte of element (id, type).
void setType(Bytes& file, std::uint16_t id, std::uint8_t type, std::uint8_t to) {
  // The five header bytes before the value are id (two), type (one) and length (two), so the type
  // sits three bytes before the value.
  file[frameOf(file, id, type).offset - 3] = to;
}

// Keeps file order, which the expected `missing` list needs: for generation 1 without 0x0520 it is
// the other 11 ids, starting with 0x0501.
std::vector<std::uint16_t> allBut(int generation, std::uint16_t kept) {
  std::vector<std::uint16_t> ids = signedOf(generation);
  std::erase(ids, kept);
  return ids;
}

// Unlike TamperCase it has no verdict, as each case must end as "incomplete"; `missing` lists the
// absent data elements.
struct IncompleteCase {
  const char* name;
  int generation;
  std::function<void(Bytes&)> alter;
  std::vector<std::uint16_t> missing;
  std::string reason;  // a part of one reason
};

class Incomplete : public testing::TestWithParam<IncompleteCase> {};

TEST_P(Incomplete, NamesWhatIsMissing) {
  const IncompleteCase& c = GetParam();
  auto ca = fixtures::MakeTestAuthority({});
  Bytes file = buildFile(ca);
  c.alter(file);
  auto verified = ddd::ParseAndVerifyCard(file, trustOf(ca), kNow);
  ASSERT_TRUE(verified) << verified.error().What();
  const verify::Report& report = verified->authenticity;
  const auto& g = generation(report, c.generation);
  EXPECT_EQ(g.verdict, "incomplete") << joined(g.reasons);
  EXPECT_EQ(report.verdict, "incomplete");
  // The certificates are untouched, so the chain still holds. A valid chain alone must not make
  // the card count as verified, which the check of card.Verified below confirms.
  EXPECT_TRUE(g.chainValid);
  EXPECT_EQ(g.missing, c.missing);
  EXPECT_THAT(joined(g.reasons), HasSubstr(c.reason));
  EXPECT_FALSE(verified->card.Verified);
  EXPECT_THAT(verify::Describe(report), HasSubstr(fmt::format("generation {}: incomplete (", c.generation)));
  EXPECT_EQ(generation(report, 3 - c.generation).verdict, "authentic");
}

// Covers one pair removed, nearly all pairs removed, and an element hidden by a changed type byte:
// 0x07 belongs to neither generation, so the data is still in the file but counts as missing.
// 0x0002 is not among the signed elements, so only its data is dropped, and it is required all the
// same.
INSTANTIATE_TEST_SUITE_P(
    Removals, Incomplete,
    testing::Values(
        IncompleteCase{"gen1_activity_and_its_signature", 1, [](Bytes& f) { dropSigned(f, 0x0504, 1); }, {0x0504},
                       "EF_Driver_Activity_Data (0x0504): missing"},
        IncompleteCase{"gen1_all_but_identification", 1,
                       [](Bytes& f) {
                         // Each dropSigned call searches the file afresh, so the shifting offsets
                         // do no harm.
                         for (std::uint16_t id : allBut(1, 0x0520)) dropSigned(f, id, 1);
                       },
                       allBut(1, 0x0520), "EF_Specific_Conditions (0x0522): missing"},
        IncompleteCase{"gen1_vehicles_type_byte", 1, [](Bytes& f) { setType(f, 0x0505, kData1, 0x07); }, {0x0505},
                       "EF_Vehicles_Used (0x0505): missing"},
        IncompleteCase{"gen2_gnss_places_and_its_signature", 2, [](Bytes& f) { dropSigned(f, 0x0524, 2); }, {0x0524},
                       "EF_GNSS_Places (0x0524): missing"},
        IncompleteCase{"gen1_chip_identification", 1, [](Bytes& f) { dropElement(f, 0x0002, kData1); }, {0x0002},
                       "EF_ICC (0x0002): missing"}),
    [](const auto& info) { return std::string(info.param.name); });

// Both generations lack certificates but only the first lacks an element. The missing element
// decides the verdict, while the reasons still mention the certificates, so neither finding hides
// the other.
TEST(Verify, IncompleteOutweighsMissingCertificates) {
  auto ca = fixtures::MakeTestAuthority({});
  Bytes file = buildFile(ca, {.certificates = false});
  dropSigned(file, 0x0504, 1);
  auto report = verify::VerifyCard(file, trustOf(ca), kNow);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->verdict, "incomplete");
  EXPECT_EQ(generation(*report, 1).verdict, "incomplete");
  EXPECT_THAT(joined(generation(*report, 1).reasons), HasSubstr("the file holds no certificates"));
  EXPECT_EQ(generation(*report, 2).verdict, "no-certificates");
}

TEST(Verify, OneVersion2ElementAsksForAllOfThem) {
  auto ca = fixtures::MakeTestAuthority({});
  Bytes file = buildFile(ca);
  // 2 + 2 * 17 = 36 zero bytes. The presence of the element is what counts here.
  Bytes crossings = fixtures::EncodeElement({0x0528, kData2, Bytes(2 + 2 * 17, 0)});
  file.insert(file.end(), crossings.begin(), crossings.end());
  // Signing comes after the append, so that the file is not also faulted for an unsigned element.
  // What remains is that 0x0528 brings in a whole group: its five companions are now required and
  // reported as missing.
  auto report = verify::VerifyCard(fixtures::ResignDownload(file, ca), trustOf(ca), kNow);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->verdict, "incomplete");
  EXPECT_EQ(generation(*report, 2).missing, (std::vector<std::uint16_t>{0x0525, 0x0526, 0x0527, 0x0529, 0x0530}));
}

// The generator's cards hold every element of their generation: signed by
// the test authority they are authentic, and lose that with one section.
TEST(Verify, GeneratedCardsAreCompleteUntilASectionGoes) {
  auto ca = fixtures::MakeTestAuthority({});
  for (auto g : {fixtures::Generation::kGen1, fixtures::Generation::kGen2, fixtures::Generation::kGen2v2}) {
    SCOPED_TRACE(fixtures::GenerationName(g));
    auto sample = fixtures::GenerateSample({.generation = g, .days = 14});
    ASSERT_TRUE(sample) << sample.error().What();
    // The generated bytes are signed again by this test's authority, since trustOf(ca) accepts no
    // other chain.
    Bytes file = fixtures::ResignDownload(sample->bytes, ca);
    auto report = verify::VerifyCard(file, trustOf(ca), kNow);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->verdict, "authentic") << verify::Describe(*report);

    const int last = g == fixtures::Generation::kGen1 ? 1 : 2;
    // The version 2 card loses 0x0528, one of the group that only such a card needs. The others of
    // the group stay and still show that it is required. The other cards lose 0x0505, and only in
    // their newest generation.
    const std::uint16_t gone = g == fixtures::Generation::kGen2v2 ? 0x0528 : 0x0505;
    dropSigned(file, gone, last);
    report = verify::VerifyCard(file, trustOf(ca), kNow);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->verdict, "incomplete");
    EXPECT_EQ(generation(*report, last).missing, std::vector<std::uint16_t>{gone});
  }
}

// ---- national schemes ----------------------------------------------------------

// A generation-1 card signed under a national scheme: its certificate in
// element 0xC209 and a type-0x81 signature after each data element.
Bytes nationalFile(const Bytes& certificate) {
  fixtures::CardFile f;
  f.Data(0x0002, 1, Bytes(25, 0x11));
  f.Data(0x0005, 1, Bytes(8, 0x22));
  f.Add(0xC209, kData1, certificate);
  for (std::uint16_t id : kSigned1) {
    // The elements that get decoded need values of a plausible form, or the check for empty
    // DecodeErrors would fail. 0x0505 is 2 + 2 * 31 = 64 zero bytes and 0x0506 is 1 + 2 * 10 = 21.
    Bytes value = id == 0x0520 ? fixtures::IdentificationValue({.cardNumber = "RUTEST000000010", .surname = "Test"})
                  : id == 0x0504 ? fixtures::ActivityRing(600).Encode()
                  : id == 0x0505 ? Bytes(2 + 2 * 31, 0)
                  : id == 0x0506 ? Bytes(1 + 2 * 10, 0)
                                 : Bytes(48, 0);  // an empty record ring, or a value nothing reads
    f.Data(id, 1, value);
    // Filler that no key could confirm. The tests expect these signatures to be listed as
    // unverifiable, so their content is never held against the card.
    f.Add(id, 0x81, Bytes(64, 0x33));
  }
  return f.Build();
}

struct NationalCase {
  const char* name;
  std::string algorithm;  // empty: the element holds no X.509 certificate
  std::string verdict;
  std::string said;       // a part of a reason or note
};

class NationalScheme : public testing::TestWithParam<NationalCase> {};

// Whether or not the certificate can be read, nothing is missing and all 12 signed elements are
// unverifiable. Only the verdict and the explanation differ between the cases.
TEST_P(NationalScheme, IsAnUnknownRootNamedByItsScheme) {
  const NationalCase& c = GetParam();
  Bytes certificate = c.algorithm.empty() ? Bytes(300, 0x30) : fixtures::NationalCertificate(c.algorithm);
  auto verified = ddd::ParseAndVerifyCard(nationalFile(certificate), verify::BuiltInTrustStore(), kNow);
  ASSERT_TRUE(verified) << verified.error().What();
  const verify::Report& report = verified->authenticity;
  EXPECT_EQ(report.verdict, c.verdict) << verify::Describe(report);
  const auto& g = generation(report, 1);
  EXPECT_TRUE(g.missing.empty());
  EXPECT_EQ(g.unverifiable, kSigned1);
  EXPECT_THAT(verify::Describe(report), HasSubstr(c.said));
  EXPECT_TRUE(verified->card.DecodeErrors.empty()) << joined(verified->card.DecodeErrors);
}

// A recognised key algorithm is described by its scheme and key size, and an unrecognised one by
// its bare number, yet both end as "unknown-root". Only content that is no X.509 certificate at
// all is "malformed".
INSTANTIATE_TEST_SUITE_P(
    Certificates, NationalScheme,
    testing::Values(
        NationalCase{"gost_2012_256", "1.2.643.7.1.1.1.1", "unknown-root",
                     "national certificate (0xC209): X.509 certificate of the scheme GOST R 34.10-2012, 256-bit key "
                     "(1.2.643.7.1.1.1.1)"},
        NationalCase{"gost_2012_512", "1.2.643.7.1.1.1.2", "unknown-root", "GOST R 34.10-2012, 512-bit key"},
        NationalCase{"other_algorithm", "1.2.840.10045.2.1", "unknown-root", "key algorithm 1.2.840.10045.2.1"},
        NationalCase{"not_x509", "", "malformed", "national certificate (0xC209): not an X.509 certificate"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Verify, NationalCertificateBesideEuropeanOnesLeavesTheirVerdict) {
  auto ca = fixtures::MakeTestAuthority({});
  Bytes file = buildFile(ca);
  // Added with the generation 1 data type after the file was signed. It must show up as a note of
  // generation 1, not as a reason, because the European chain already settles the verdict.
  Bytes national = fixtures::EncodeElement({0xC209, kData1, fixtures::NationalCertificate("1.2.643.7.1.1.1.1")});
  file.insert(file.end(), national.begin(), national.end());
  auto report = verify::VerifyCard(file, trustOf(ca), kNow);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->verdict, "authentic");
  EXPECT_THAT(joined(generation(*report, 1).notes), HasSubstr("GOST R 34.10-2012"));
}

// ---- trust anchors ------------------------------------------------------------

Bytes readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  // Stream buffer iterators copy raw bytes without skipping whitespace. A file that can't be
  // opened gives an empty result, which then fails the comparison in the calling test.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(TrustAnchors, BuiltInRootsParseAndTheGen2RootSignsItself) {
  // The two references differ only in the fifth byte, so a lookup that ignored it would confuse
  // the generations.
  const verify::KeyRef gen1 = {0xFD, 0x45, 0x43, 0x20, 0x00, 0xFF, 0xFF, 0x01};
  const verify::KeyRef gen2 = {0xFD, 0x45, 0x43, 0x20, 0x01, 0xFF, 0xFF, 0x01};
  verify::TrustStore store = verify::BuiltInTrustStore();
  EXPECT_EQ(store.size(), 2u);
  EXPECT_NE(store.Gen1Root(gen1), nullptr);
  ASSERT_TRUE(store.Gen2Key(gen2).has_value());
  EXPECT_EQ(store.Gen2Key(gen2)->curve().name, "brainpoolP256r1");

  auto anchors = verify::BuiltInAnchors();
  auto root = verify::ParseCvCertificate(anchors[1]);
  ASSERT_TRUE(root) << root.error().What();
  EXPECT_TRUE(root->SelfSigned());
  // SelfSigned() and SignedBy() are separate questions. The second one checks the signature with
  // the root's own key, so it is the one that would notice altered bytes.
  EXPECT_TRUE(root->SignedBy(root->key));
  EXPECT_EQ(root->equipmentType, 13);
  EXPECT_EQ(base::FormatRFC3339(root->effective), "2018-06-14T00:00:00Z");
  // The anchors are read-only, so the alteration needs a copy. The changed byte is the fifth from
  // the end, and Add must refuse the result instead of storing it.
  Bytes altered(anchors[1].begin(), anchors[1].end());
  altered[altered.size() - 5] ^= 1;
  verify::TrustStore bad;
  EXPECT_FALSE(bad.Add(altered)) << "a root whose self-signature fails is refused";
}

TEST(TrustAnchors, BuiltInBytesAreThePublishedFiles) {
  const std::filesystem::path dir = KESTROVA_TRUST_DIR;
  // A checkout without the folder skips the comparison instead of failing it.
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no " << dir;
  auto anchors = verify::BuiltInAnchors();
  EXPECT_TRUE(std::ranges::equal(anchors[0], readFile(dir / "erca-gen1-root.bin")));
  EXPECT_TRUE(std::ranges::equal(anchors[1], readFile(dir / "erca-gen2-root-1.bin")));
}

TEST(TrustAnchors, FolderAddsRootsAndLinksAndNamesUnusableFiles) {
  auto ca = fixtures::MakeTestAuthority({.viaLink = true});
  // The process id keeps test runs going on at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("kestrova-trust-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto write = [&](const char* name, const Bytes& b) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the folder is read.
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  };
  write("root1.bin", ca.gen1Root);
  write("root2.bin", ca.gen2Root);
  write("link.bin", ca.gen2LinkCert);
  write("junk.bin", Bytes(10, 0x42));
  // Same bytes as junk.bin under another extension. Only junk.bin may be reported, so files that
  // are not .bin are passed over without a complaint.
  write("notes.txt", Bytes(10, 0x42));
  verify::TrustStore store;
  std::vector<std::string> problems;
  verify::AddTrustFolder(store, dir.string(), &problems);
  // Removed before the checks, so a failed ASSERT leaves no folder behind. The store must have
  // taken in the contents by now, as the verification below no longer finds the files.
  std::filesystem::remove_all(dir);
  EXPECT_EQ(store.size(), 3u);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_THAT(problems[0], HasSubstr("junk.bin: not a root key or certificate"));

  Bytes file = buildFile(ca);
  Frame link = frameOf(file, 0xC109, kData2);
  // Blanks the link in the card file, so the chain can close only through link.bin from the
  // folder.
  std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(link.offset), link.size, 0);
  auto report = verify::VerifyCard(file, store, kNow);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->verdict, "authentic") << verify::Describe(*report);
}

TEST(TrustAnchors, DefaultStoreReadsTheUserFolder) {
  auto ca = fixtures::MakeTestAuthority({});
  const auto home = std::filesystem::temp_directory_path() / ("kestrova-xdg-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home / "kestrova-ui" / "trust");
  std::ofstream(home / "kestrova-ui" / "trust" / "test-root.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(ca.gen2Root.data()), ca.gen2Root.size());
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the pointer that getenv returned. After this, `old`
  // serves only to tell whether the variable was set at all.
  std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  EXPECT_EQ(verify::UserTrustFolder(), (home / "kestrova-ui" / "trust").string());
  const verify::TrustStore& store = verify::DefaultTrustStore();
  // Two built-in anchors and one root from the folder. This call must stay before the variable is
  // restored and the folder removed, since it is what triggers the reading.
  EXPECT_EQ(store.size(), 3u);  // the folder is read here, when the store is first used
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
  std::filesystem::remove_all(home);
  auto report = verify::VerifyCard(buildFile(ca, {.gen1 = false}), store, kNow);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->verdict, "authentic");
}

// Follows one deferred store and its copy through three stages: nothing made, made once and
// shared, then separated by a change. The counter shows when the factory really runs.
TEST(TrustAnchors, DeferredStoreIsMadeOnceAndOnlyForCertificates) {
  auto ca = fixtures::MakeTestAuthority({});
  int made = 0;
  verify::TrustStore store = verify::TrustStore::Deferred([&] {
    ++made;
    return trustOf(ca);
  });
  // Copied before the factory has run, so the test shows that copies share the pending work and
  // not just a finished result.
  verify::TrustStore copy = store;

  auto bare = verify::VerifyCard(buildFile(ca, {.certificates = false}), copy, kNow);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->verdict, "no-certificates");
  EXPECT_EQ(made, 0) << "a file without certificates needs no anchors";

  auto report = verify::VerifyCard(buildFile(ca), copy, kNow);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->verdict, "authentic") << verify::Describe(*report);
  EXPECT_EQ(store.size(), 2u) << "the copy and the original share what was made";
  EXPECT_EQ(made, 1);

  ASSERT_TRUE(copy.Add(ca.gen2Root));
  // The root was already in the store, so 3 also shows that a repeated anchor is counted again and
  // not merged.
  EXPECT_EQ(copy.size(), 3u);
  EXPECT_EQ(store.size(), 2u) << "adding to one copy leaves the other as it was";
  EXPECT_EQ(made, 1);
}

TEST(TrustAnchors, DefaultStoreRefusesAFolderRootThatDoesNotSignItself) {
  auto ca = fixtures::MakeTestAuthority({});
  Bytes forged = ca.gen2Root;
  // Breaks the root's signature but leaves its structure readable, so the refusal must come from
  // checking the signature and not from parsing.
  forged[forged.size() - 5] ^= 1;
  const auto home = std::filesystem::temp_directory_path() / ("kestrova-xdg-bad-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home / "kestrova-ui" / "trust");
  std::ofstream(home / "kestrova-ui" / "trust" / "forged-root.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(forged.data()), forged.size());
  const char* old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  std::vector<std::string> problems;
  // `problems` must be filled before this call returns: the folder is removed shortly after, and
  // the store is not used until later.
  const verify::TrustStore& store = verify::DefaultTrustStore(&problems);
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
  std::filesystem::remove_all(home);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_THAT(problems[0], HasSubstr("forged-root.bin: root certificate's self-signature does not verify"));
  EXPECT_EQ(store.size(), 2u) << "only the built-in anchors";
  auto report = verify::VerifyCard(buildFile(ca, {.gen1 = false}), store, kNow);
  ASSERT_TRUE(report);
  // The file is signed under the intact root, which never reached the store. Had the forged copy
  // been accepted, its unchanged key could have completed the chain.
  EXPECT_EQ(report->verdict, "unknown-root");
}

// ---- the anonymised real files --------------------------------------------------

// The samples carry neither certificates nor most signatures. The
// generation-1 one also lacks three elements of a download (card download,
// driving licence, current usage): incomplete whatever its certificates. The
// other holds every element of both generations: it has no certificates.
TEST(VerifySamples, IncompleteOrWithoutCertificates) {
  const std::filesystem::path dir = KESTROVA_SAMPLES_DIR;
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no " << dir;
  struct Expected {
    const char* name;
    const char* verdict;
    std::vector<std::uint16_t> missing1;
  };
  // The missing ids are given in the order of kSigned1, as the report lists them in that order and
  // the vectors are compared whole.
  for (const Expected& e : {Expected{"C_anon_gen1.ddd", "incomplete", {0x050E, 0x0521, 0x0507}},
                            Expected{"C_anon_gen1_gen2.ddd", "no-certificates", {}}}) {
    SCOPED_TRACE(e.name);
    Bytes bytes = readFile(dir / e.name);
    // No time is passed here, unlike in the other tests; without certificates there is no expiry
    // to judge.
    auto report = verify::VerifyCard(bytes, verify::BuiltInTrustStore());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->verdict, e.verdict) << verify::Describe(*report);
    EXPECT_EQ(generation(*report, 1).missing, e.missing1);
    for (const auto& g : report->generations) {
      EXPECT_THAT(joined(g.reasons), HasSubstr("the file holds no certificates"));
    }
    auto card = ddd::ParseCard(bytes);
    ASSERT_TRUE(card);
    // ParseCard decodes without verifying, so both flags must stay false while the content still
    // decodes without errors.
    EXPECT_FALSE(card->Verified);
    EXPECT_FALSE(card->Signature.ChainValid);
    EXPECT_TRUE(card->DecodeErrors.empty()) << joined(card->DecodeErrors);
  }
}

}  // namespace
