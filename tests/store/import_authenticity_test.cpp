// The authenticity verdict stored with each import, and how it reaches the
// driver list and the import list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <utility>

#include "ddd/parser.hpp"
#include "ddd/tlv.hpp"
#include "fixtures/test_ca.hpp"
#include "import_support.hpp"
#include "store/queries.hpp"

namespace {

using importtest::StoreTest;

class ImportAuthenticity : public StoreTest {
 protected:
  fixtures::TestAuthority ca = fixtures::MakeTestAuthority({});
  verify::TrustStore trust = [this] {
    verify::TrustStore t;
    EXPECT_TRUE(t.Add(ca.gen1Root));
    EXPECT_TRUE(t.Add(ca.gen2Root));
    return t;
  }();

  base::Result<db::ImportResult> importTrusting(std::string_view name, const fixtures::Bytes& bytes) {
    return importer::importVerifiedCard(db_, name, bytes, [this](std::span<const std::uint8_t> data) {
      return ddd::ParseAndVerifyCard(data, trust);
    });
  }

  std::string storedVerdict(std::int64_t id) {
    auto imports = db::ListImports(db_, "DTEST00000000100");
    EXPECT_TRUE(imports);
    for (const auto& i : imports.value_or(std::vector<db::ImportInfo>{})) {
      if (i.ID == id) return i.Authenticity;
    }
    ADD_FAILURE() << "no import " << id;
    return "?";
  }

  std::int64_t unauthenticImports() {
    auto drivers = db::ListDrivers(db_);
    EXPECT_TRUE(drivers && drivers->size() == 1u);
    return drivers && !drivers->empty() ? drivers->front().UnauthenticImports : -1;
  }
};

// Both ways a file is imported: decoded and checked before its rows are
// written (a folder's files), or checked on a second thread while the rows
// are written (one file from the page).
class ImportAuthenticityPaths : public ImportAuthenticity, public testing::WithParamInterface<bool> {
 protected:
  base::Result<db::ImportResult> importTrusting(std::string_view name, const fixtures::Bytes& bytes) {
    if (GetParam()) return importer::importCheckedCard(db_, name, bytes, trust);
    return ImportAuthenticity::importTrusting(name, bytes);
  }
};

INSTANTIATE_TEST_SUITE_P(Paths, ImportAuthenticityPaths, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) {
                           return std::string(p.param ? "CheckedBesideTheWrites" : "CheckedBeforeTheWrites");
                         });

TEST_P(ImportAuthenticityPaths, VerdictIsStoredAndAlteredFilesAreStillImported) {
  auto authentic = importTrusting("C_a.ddd", fixtures::SignedDownload(ca));
  ASSERT_TRUE(authentic) << authentic.error().What();
  EXPECT_EQ(authentic->Authenticity, "authentic");
  EXPECT_EQ(storedVerdict(authentic->ImportID), "authentic");
  EXPECT_EQ(unauthenticImports(), 0);

  fixtures::Bytes altered = fixtures::SignedDownload(ca, {.activityBuffer = 601});
  altered[altered.size() - 20] ^= 0x01;  // inside the last signature
  auto tampered = importTrusting("C_b.ddd", altered);
  ASSERT_TRUE(tampered) << tampered.error().What();
  EXPECT_FALSE(tampered->AlreadyImported);
  EXPECT_EQ(tampered->Authenticity, "tampered");
  EXPECT_EQ(storedVerdict(tampered->ImportID), "tampered");
  EXPECT_GT(tampered->Counts.size(), 0u);
  EXPECT_EQ(unauthenticImports(), 1);

  // A file that does not decode leaves nothing, whatever its signatures.
  fixtures::Bytes cut(altered.begin(), altered.begin() + 40);
  EXPECT_FALSE(importTrusting("C_cut.ddd", cut));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM imports"), 2);
}

// The value offset and size of element (id, type) in a download.
std::pair<std::size_t, std::size_t> frameOf(const fixtures::Bytes& file, std::uint16_t id, std::uint8_t type) {
  for (std::size_t offset = 0; offset < file.size();) {
    auto el = tlv::Read(file, offset);
    if (!el) break;
    if (el->id == id && el->type.value == type) return {offset + tlv::kHeaderSize, el->value.size()};
    offset += el->consumed;
  }
  ADD_FAILURE() << "no element " << id;
  return {0, 0};
}

// A signed download whose sections were cut out or edited: stored as
// "incomplete", and an element no reader took is named among the warnings.
TEST_P(ImportAuthenticityPaths, DownloadMissingASectionIsIncomplete) {
  fixtures::Bytes cut = fixtures::SignedDownload(ca);
  for (std::uint8_t type : {0, 1}) {  // the activity data, then its signature
    auto [at, size] = frameOf(cut, 0x0504, type);
    cut.erase(cut.begin() + static_cast<std::ptrdiff_t>(at - tlv::kHeaderSize),
              cut.begin() + static_cast<std::ptrdiff_t>(at + size));
  }
  auto r = importTrusting("C_cut.ddd", cut);
  ASSERT_TRUE(r) << r.error().What();
  EXPECT_EQ(r->Authenticity, "incomplete");
  EXPECT_EQ(storedVerdict(r->ImportID), "incomplete");
  EXPECT_EQ(unauthenticImports(), 1);

  fixtures::Bytes retyped = fixtures::SignedDownload(ca, {.activityBuffer = 601});
  retyped[frameOf(retyped, 0x0505, 0).first - 3] = 0x07;
  r = importTrusting("C_retyped.ddd", retyped);
  ASSERT_TRUE(r) << r.error().What();
  EXPECT_EQ(r->Authenticity, "incomplete");
  EXPECT_EQ(storedVerdict(r->ImportID), "incomplete");
  EXPECT_THAT(r->Warnings, testing::Contains("element 0x0505: type 0x07 is neither data nor a signature, so it was not read"));
}

TEST_F(ImportAuthenticity, ReimportFillsTheVerdictOfAnImportNeverChecked) {
  const fixtures::Bytes bytes = fixtures::SignedDownload(ca);
  auto first = importTrusting("C_a.ddd", bytes);
  ASSERT_TRUE(first);
  // As an import made before verification existed.
  ASSERT_TRUE(db_.Conn().Acquire()->Exec("UPDATE imports SET authenticity = NULL"));
  EXPECT_EQ(storedVerdict(first->ImportID), "");
  EXPECT_EQ(unauthenticImports(), 0) << "an import never checked does not mark the driver";

  // The public import checks against the built-in roots only: the test
  // authority is not one of them.
  auto again = importer::ImportCard(db_, "C_copy.ddd", bytes);
  ASSERT_TRUE(again) << again.error().What();
  EXPECT_TRUE(again->AlreadyImported);
  EXPECT_EQ(again->ImportID, first->ImportID);
  EXPECT_EQ(again->Authenticity, "unknown-root");
  EXPECT_EQ(storedVerdict(first->ImportID), "unknown-root");

  // A verdict once stored stays.
  auto third = importTrusting("C_third.ddd", bytes);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->Authenticity, "unknown-root");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM imports"), 1);
}

TEST_F(ImportAuthenticity, FileWithoutCertificates) {
  auto r = importer::ImportCard(db_, "C_bare.ddd", fixtures::SignedDownload(ca, {.certificates = false}));
  ASSERT_TRUE(r) << r.error().What();
  EXPECT_EQ(r->Authenticity, "no-certificates");
  EXPECT_EQ(unauthenticImports(), 1);
}

}  // namespace
