// Authenticity of vehicle-unit downloads: generated files of every generation
// signed by the test authority verify; one flipped byte in any block makes the
// file tampered and names that block; a chain that does not reach a stored
// root, stand-in certificates and a missing overview give their verdicts; the
// anonymised samples fail exactly in the blocks whose bytes were replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ddd/verify/verifier.hpp"
#include "ddd/verify/vu_verifier.hpp"
#include "ddd/vu/parse.hpp"
#include "fixtures/test_ca.hpp"
#include "fixtures/vu_builder.hpp"

namespace {

namespace m = ddd::vu;
using fixtures::Bytes;
using fixtures::VuGeneration;

const base::Time kNow = base::Time{} + std::chrono::days(19850);

const fixtures::TestAuthority& authority() {
  static const fixtures::TestAuthority ca = fixtures::MakeTestAuthority({});
  return ca;
}

verify::TrustStore trust() {
  verify::TrustStore store;
  EXPECT_TRUE(store.Add(authority().gen1Root));
  EXPECT_TRUE(store.Add(authority().gen2Root));
  return store;
}

// The test authority's CA as the member state, its card key as the unit's.
fixtures::VuSigner signer(VuGeneration g) {
  const auto& ca = authority();
  if (g == VuGeneration::Gen1) return {ca.gen1CaCert, ca.gen1CardCert, ca.Signer(1)};
  return {ca.gen2CaCert, ca.gen2CardSignCert, ca.Signer(2)};
}

fixtures::VuSample signedSample(VuGeneration g) {
  fixtures::VuSampleOptions o;
  o.generation = g;
  o.days = 3;
  o.speedBlocks = 5;
  const fixtures::VuSigner s = signer(g);
  return fixtures::MakeVuSample(o, &s);
}

verify::VuReport check(const Bytes& file, const verify::TrustStore& store) {
  auto read = m::ReadVehicleUnit(file);
  EXPECT_TRUE(read.has_value());
  return verify::VerifyVehicleUnit(*read, store, kNow);
}

class VuVerify : public testing::TestWithParam<VuGeneration> {};

void PrintTo(VuGeneration g, std::ostream* os) { *os << "generation " << fixtures::VuGenerationName(g); }

TEST_P(VuVerify, AGeneratedDownloadIsAuthenticInEveryBlock) {
  const fixtures::VuSample s = signedSample(GetParam());
  const verify::VuReport r = check(s.File(), trust());
  EXPECT_EQ(r.verdict, verify::kAuthentic) << verify::DescribeVu(r);
  ASSERT_EQ(r.blocks.size(), s.blocks.size());
  for (const auto& b : r.blocks) EXPECT_EQ(b.verified, true) << int(b.trep) << " at " << b.offset;

  auto parsed = m::ParseVehicleUnit(s.File(), trust());
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->Verdict, "authentic");
  for (const m::Block& b : parsed->Blocks) EXPECT_EQ(b.Verified, true);
}

TEST_P(VuVerify, AFlippedByteInAnyBlockNamesThatBlock) {
  const fixtures::VuSample s = signedSample(GetParam());
  const verify::TrustStore store = trust();
  std::size_t offset = 0;
  for (std::size_t i = 0; i < s.blocks.size(); ++i) {
    const Bytes& block = s.blocks[i];
    // A byte in the block's data: after the header (and, in the overview,
    // after the certificates, which are checked by the chain instead).
    const std::size_t inside = i == 0 ? block.size() - 200 : block.size() / 2;
    Bytes file = s.File();
    file[offset + inside] ^= 0x01;
    SCOPED_TRACE(testing::Message() << "block " << i << " byte " << offset + inside);
    const verify::VuReport r = check(file, store);
    EXPECT_EQ(r.verdict, verify::kTampered);
    for (std::size_t j = 0; j < r.blocks.size(); ++j) EXPECT_EQ(r.blocks[j].verified, i != j) << "block " << j;
    const std::string named = fmt::format("0x{:02X} at offset {}: signature does not match", block[1], offset);
    EXPECT_NE(verify::DescribeVu(r).find(named), std::string::npos) << verify::DescribeVu(r);
    offset += block.size();
  }
}

TEST_P(VuVerify, ChainVerdicts) {
  const fixtures::VuSample s = signedSample(GetParam());
  {
    SCOPED_TRACE("a root that is not stored");
    const verify::VuReport r = check(s.File(), verify::TrustStore{});
    EXPECT_EQ(r.verdict, verify::kUnknownRoot);
    for (const auto& b : r.blocks) EXPECT_FALSE(b.verified.has_value());
  }
  {
    SCOPED_TRACE("stand-in certificates");
    fixtures::VuSampleOptions o;
    o.generation = GetParam();
    o.days = 1;
    // A generation-1 certificate names its authority in plain bytes, which
    // here name no stored root; a generation-2 one does not even parse.
    EXPECT_EQ(check(fixtures::MakeVuSample(o).File(), trust()).verdict,
              GetParam() == VuGeneration::Gen1 ? verify::kUnknownRoot : verify::kMalformed);
  }
  {
    SCOPED_TRACE("no overview");
    Bytes file;
    for (std::size_t i = 1; i < s.blocks.size(); ++i) file.insert(file.end(), s.blocks[i].begin(), s.blocks[i].end());
    const verify::VuReport r = check(file, trust());
    EXPECT_EQ(r.verdict, verify::kNoCertificates);
  }
  {
    SCOPED_TRACE("a VU certificate that its member state did not sign");
    fixtures::VuSigner other = signer(GetParam());
    Bytes& vuCert = other.vuCertificate;
    vuCert[GetParam() == VuGeneration::Gen1 ? 10 : vuCert.size() - 10] ^= 0x40;
    fixtures::VuSampleOptions o;
    o.generation = GetParam();
    o.days = 1;
    EXPECT_EQ(check(fixtures::MakeVuSample(o, &other).File(), trust()).verdict, verify::kMalformed);
  }
}

TEST_P(VuVerify, SkippedBlocksAreNotCheckedAndLeaveTheVerdict) {
  const fixtures::VuSample s = signedSample(GetParam());
  std::vector<Bytes> blocks = s.blocks;
  blocks.insert(blocks.begin() + 2, Bytes{0x76, 0x11, 1, 2, 3, 4});
  Bytes file;
  for (const Bytes& b : blocks) file.insert(file.end(), b.begin(), b.end());
  const verify::VuReport r = check(file, trust());
  EXPECT_EQ(r.verdict, verify::kAuthentic);
  EXPECT_FALSE(r.blocks[2].verified.has_value());
  EXPECT_NE(verify::DescribeVu(r).find("block 0x11 at offset"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Generations, VuVerify,
                         testing::Values(VuGeneration::Gen1, VuGeneration::Gen2, VuGeneration::Gen2v2),
                         [](const auto& info) { return "Gen" + fixtures::VuGenerationName(info.param); });

TEST(VuVerifySamples, OnlyTheBlocksWithReplacedBytesFail) {
  const std::filesystem::path dir = KESTROVA_SAMPLES_DIR;
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no " << dir;
  struct Case {
    const char* file;
    std::size_t blocks;
    std::size_t verifiedCount;
    std::vector<std::size_t> verified;  // indexes of the blocks that still verify, when listed
  };
  // Generation 1: the two days without a card and the speed block.
  for (const Case& c : {Case{"V_anon_gen1.ddd", 9, 3, {3, 4, 8}}, Case{"V_anon_gen2v2.ddd", 47, 20, {}}}) {
    SCOPED_TRACE(c.file);
    std::ifstream in(dir / c.file, std::ios::binary);
    const Bytes bytes(std::istreambuf_iterator<char>(in), {});
    auto parsed = m::ParseVehicleUnit(bytes);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->Verdict, "tampered");  // the chains reach the European roots; replaced bytes fail
    ASSERT_EQ(parsed->Blocks.size(), c.blocks);
    std::vector<std::size_t> verified;
    for (std::size_t i = 0; i < parsed->Blocks.size(); ++i) {
      ASSERT_TRUE(parsed->Blocks[i].Verified.has_value()) << i;
      if (*parsed->Blocks[i].Verified) verified.push_back(i);
    }
    EXPECT_EQ(verified.size(), c.verifiedCount);
    if (!c.verified.empty()) EXPECT_EQ(verified, c.verified);
  }
}

}  // namespace
