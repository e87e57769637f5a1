// ImportCard: recognising files seen before, choosing the identification,
// writing the driver and the import, and storing an import whole or not at all.
#include <gtest/gtest.h>

#include "import_support.hpp"
#include "store/hash.hpp"
#include "store/importer.hpp"
#include "store/queries.hpp"

namespace {

using namespace importtest;

// The eight tables an import reports on. The zero-count test checks the size of the result's map
// first and then looks up each of these, so together they prove that the map holds exactly these
// keys.
const std::vector<std::string> kCountKeys{"border_crossings", "daily_records",  "driver_vehicles",
                                          "events_faults",    "gnss_points",    "load_type_entries",
                                          "load_unload_ops",  "place_records"};

// Either case of the first letter passes if an underscore follows at once. The two characters "C_"
// are enough, and the extension plays no part, so "c_.txt" passes while " C_x.ddd" fails on its
// leading space.
TEST(LooksLikeCard, OnlyTheStartOfTheNameCounts) {
  struct Case {
    const char* name;
    bool want;
  };
  const Case cases[] = {
      {"C_20240301_1200_J_DOE_D123.DDD", true}, {"c_anything", true}, {"C_", true},
      {"c_.txt", true},  {"C", false},           {"", false},          {"_C_x.ddd", false},
      {"CC_x.ddd", false}, {"M_x.ddd", false},   {"C-x.ddd", false},   {" C_x.ddd", false},
  };
  for (const auto& c : cases) EXPECT_EQ(importer::LooksLikeCard(c.name), c.want) << '"' << c.name << '"';
}

// These are the well-known SHA-256 digests of "abc" and of the empty message, so an empty span
// must give a digest too, not an error or an empty string.
TEST(HashBytes, Sha256AsLowerCaseHex) {
  const std::string abc = "abc";
  EXPECT_EQ(importer::hashBytes({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()}),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(importer::hashBytes({}),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Many of these tests query a table without a WHERE clause or expect a count from zero, so they
// rely on the fixture starting each test with empty tables.
class ImportPipeline : public StoreTest {};

TEST_F(ImportPipeline, FreshImportWritesEveryKindAndReportsAllEightCounts) {
  auto r = Import(FullCard("D100"), "C_full.ddd", "full card bytes");
  ASSERT_TRUE(r.has_value()) << r.error().What();
  EXPECT_FALSE(r->AlreadyImported);
  EXPECT_EQ(r->FileType, "card");
  EXPECT_EQ(r->DriverCardNumber, "D100");
  EXPECT_EQ(r->Filename, "C_full.ddd");
  std::map<std::string, std::int64_t> want{
      {"daily_records", 2},   {"place_records", 2},    {"driver_vehicles", 1},
      {"gnss_points", 1},     {"events_faults", 2},    {"border_crossings", 1},
      {"load_unload_ops", 1}, {"load_type_entries", 1}};
  // Comparing whole maps makes a missing or an extra key fail as well as a wrong number.
  EXPECT_EQ(r->Counts, want);

  EXPECT_EQ(Int("SELECT id FROM imports"), r->ImportID);
  EXPECT_EQ(Text("SELECT filename || '|' || file_type || '|' || driver_card_number FROM imports"),
            "C_full.ddd|card|D100");
  // The size is that of the raw bytes handed in, not of the decoded card: "full card bytes" is 4 +
  // 1 + 4 + 1 + 5 = 15 characters.
  EXPECT_EQ(Int("SELECT size_bytes FROM imports"), 15);
  const std::string bytes = "full card bytes";
  EXPECT_EQ(Text("SELECT file_sha256 FROM imports"),
            importer::hashBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
  // One import time stamp for the import, the driver and the vehicles.
  std::string at = Text("SELECT imported_at FROM imports");
  EXPECT_TRUE(base::ParseRFC3339(at).has_value()) << at;
  EXPECT_EQ(at.back(), 'Z');
  // Joining the two columns tests both at once: the text equals the stamp written twice only if
  // each column holds the import's own stamp.
  EXPECT_EQ(Text("SELECT first_seen_at || last_seen_at FROM drivers"), at + at);
  EXPECT_EQ(Text("SELECT first_seen_at || last_seen_at FROM vehicles"), at + at);

  // The driver as the identification gives it.
  EXPECT_EQ(Text("SELECT surname || '|' || first_names || '|' || birth_date || '|' || issuing_state "
                 "|| '|' || card_issue_date || '|' || card_expiry_date FROM drivers"),
            "Doe|Jane|1980-02-29|13|2020-01-01T00:00:00Z|2030-01-01T00:00:00Z");
}

TEST_F(ImportPipeline, CardWithoutOptionalSectionsCountsZero) {
  auto r = Import(CardOf("D1"));
  ASSERT_TRUE(r.has_value()) << r.error().What();
  // An absent section must still be reported, with a zero, so that callers can read every key
  // without testing for it.
  ASSERT_EQ(r->Counts.size(), 8u);
  for (const auto& key : kCountKeys) EXPECT_EQ(r->Counts.at(key), 0) << key;
}

TEST_F(ImportPipeline, SameBytesUnderAnyNameAreRecognisedAndChangeNothing) {
  auto first = Import(FullCard("D1"), "C_first.ddd", "same bytes");
  ASSERT_TRUE(first.has_value()) << first.error().What();
  // An old stamp makes any write to the driver visible. Without it, a second import within the
  // same second could write an equal value and go unnoticed.
  Exec("UPDATE drivers SET last_seen_at = '2001-01-01T00:00:00Z'");
  auto before = RowCounts();

  // Even a card that would fail to import is not looked at again.
  ddd::Card broken;
  // The original name and a new one behave alike because a file is recognised by the hash of its
  // bytes. The empty card would be refused for lack of an identification, so success here shows
  // that recognition comes before that check.
  for (const char* name : {"C_first.ddd", "renamed.ddd"}) {
    auto again = Import(broken, name, "same bytes");
    ASSERT_TRUE(again.has_value()) << again.error().What();
    EXPECT_TRUE(again->AlreadyImported);
    EXPECT_EQ(again->ImportID, first->ImportID);
    EXPECT_EQ(again->DriverCardNumber, "D1");
    // The result carries the name given in this call, while the stored row keeps the name of the
    // first import, as the last check of this test confirms.
    EXPECT_EQ(again->Filename, name);
    EXPECT_TRUE(again->Counts.empty());
    // An empty map must appear in the JSON as an empty object rather than be left out.
    EXPECT_EQ(db::ToJsonText(*again, base::JsonCharset::Utf8).find("\"counts\":{}") != std::string::npos, true);
  }
  EXPECT_EQ(RowCounts(), before);
  EXPECT_EQ(Text("SELECT last_seen_at FROM drivers"), "2001-01-01T00:00:00Z");
  EXPECT_EQ(Text("SELECT filename FROM imports"), "C_first.ddd");
}

TEST_F(ImportPipeline, AlreadyImportedWithoutCardNumberReadsEmpty) {
  // The row is written by hand to get a NULL card number under the hash of the bytes "vu", which
  // the import below then finds.
  Exec("INSERT INTO imports (filename, file_type, file_sha256, driver_card_number, imported_at, "
       "size_bytes) VALUES ('x', 'vu', ?, NULL, '2024-01-01T00:00:00Z', 1)",
       importer::hashBytes({reinterpret_cast<const std::uint8_t*>("vu"), 2}));
  auto r = Import(CardOf("D1"), "C_x.ddd", "vu");
  ASSERT_TRUE(r.has_value()) << r.error().What();
  EXPECT_TRUE(r->AlreadyImported);
  EXPECT_EQ(r->DriverCardNumber, "");
  // The stored row says 'vu', yet the result says "card": the type in the result is not read back
  // from the row.
  EXPECT_EQ(r->FileType, "card");
}

// The stored driver is merged field by field: a value the later card gives replaces the old one,
// and an empty, zero or absent one leaves it as it was.
TEST_F(ImportPipeline, LaterDownloadUpdatesTheDriverWhereItGivesValues) {
  ASSERT_TRUE(Import(CardOf("D1"), "C_1.ddd").has_value());
  Exec("UPDATE drivers SET first_seen_at = '2001-01-01T00:00:00Z', last_seen_at = '2001-01-01T00:00:00Z'");

  // Names and the expiry date given anew; the rest empty, zero or absent.
  ddd::Card later;
  later.Identification1 = Ident("D1", "Smith", "");
  later.Identification1->CardIdentification->CardIssuingMemberState = 0;
  later.Identification1->CardIdentification->CardIssueDate = base::kZeroTime;
  later.Identification1->CardIdentification->CardExpiryDate = At("2035-06-30T00:00:00Z");
  later.Identification1->DriverCardHolderIdentification->CardHolderBirthDate.reset();
  auto r = Import(later, "C_2.ddd");
  ASSERT_TRUE(r.has_value()) << r.error().What();

  EXPECT_EQ(Int("SELECT COUNT(*) FROM imports"), 2);
  // Smith and the 2035 expiry come from the second card. Jane, the birth date, state 13 and the
  // issue date survive from the first, because the second card gave an empty text, no date, 0 and
  // the zero time for them.
  EXPECT_EQ(Text("SELECT surname || '|' || first_names || '|' || birth_date || '|' || issuing_state "
                 "|| '|' || card_issue_date || '|' || card_expiry_date FROM drivers"),
            "Smith|Jane|1980-02-29|13|2020-01-01T00:00:00Z|2035-06-30T00:00:00Z");
  EXPECT_EQ(Text("SELECT first_seen_at FROM drivers"), "2001-01-01T00:00:00Z");
  EXPECT_EQ(Text("SELECT last_seen_at FROM drivers"), Text("SELECT imported_at FROM imports WHERE id = ?", r->ImportID));
}

TEST_F(ImportPipeline, NewDriverWithoutHolderStoresEmptyTextsNotNull) {
  ddd::Card c;
  c.Identification1 = Ident("D9");
  c.Identification1->DriverCardHolderIdentification.reset();
  c.Identification1->CardIdentification->CardIssueDate = base::kZeroTime;
  ASSERT_TRUE(Import(c).has_value());
  // In SQL a comparison with NULL is never true, so the row is counted only if all four columns
  // hold an empty text.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM drivers WHERE surname = '' AND first_names = '' AND "
                "birth_date = '' AND card_issue_date = ''"),
            1);
}

TEST_F(ImportPipeline, BirthDateIsWrittenOnlyForAYearAboveZero) {
  struct Case {
    ddd::BirthDate date;
    const char* want;
  };
  // Only the year is tested: month 13 is stored as it stands, year 0 gives an empty text whatever
  // the month and day, and year 7 is padded to four digits.
  const Case cases[] = {{{1975, 13, 1}, "1975-13-01"}, {{0, 5, 6}, ""}, {{7, 1, 2}, "0007-01-02"}};
  int n = 0;
  for (const auto& c : cases) {
    // Each round needs a card number of its own, B1 to B3. With a shared number the year-zero card
    // would update an existing driver and leave "1975-13-01" in place instead of showing the empty
    // text.
    ddd::Card card = CardOf("B" + std::to_string(++n));
    card.Identification1->DriverCardHolderIdentification->CardHolderBirthDate = c.date;
    ASSERT_TRUE(Import(card).has_value());
    EXPECT_EQ(Text("SELECT birth_date FROM drivers WHERE card_number = ?", "B" + std::to_string(n)), c.want);
  }
}

TEST_F(ImportPipeline, GenerationTwoIdentificationWhenTheFirstHasNoCardNumber) {
  ddd::Card c;
  // This block has a holder but no card number. The surname stored below is Gen2, so the
  // identification is taken as a whole, and names are not mixed in from the unusable one.
  c.Identification1 = Ident("", "Gen1", "Name");
  c.Identification2 = Ident("G2CARD", "Gen2", "Name");
  auto r = Import(c);
  ASSERT_TRUE(r.has_value()) << r.error().What();
  EXPECT_EQ(r->DriverCardNumber, "G2CARD");
  EXPECT_EQ(Text("SELECT card_number || '|' || surname FROM drivers"), "G2CARD|Gen2");

  // Generation 1 wins when both are usable.
  ddd::Card both;
  both.Identification1 = Ident("G1", "One", "");
  both.Identification2 = Ident("G2", "Two", "");
  auto r2 = Import(both);
  ASSERT_TRUE(r2.has_value());
  EXPECT_EQ(r2->DriverCardNumber, "G1");
}

TEST_F(ImportPipeline, RefusedBeforeAnythingIsWritten) {
  ddd::Card noNumber;
  noNumber.Identification1 = Ident("");
  // Here the identification is present but its inner record is not, a different path from a card
  // with no identification at all. Both must end in the same error.
  ddd::Card noRecord;
  noRecord.Identification2 = ddd::CardIdent{};

  struct Case {
    const char* what;
    base::Result<db::ImportResult> got;
    const char* want;
  };
  // The imports run while this array is being built, so all three have finished before the first
  // check. The row counts at the end of the test cover them and the undecodable file together.
  Case cases[] = {
      {"no identification", Import(ddd::Card{}), "card has no identification record"},
      {"empty card number", Import(noNumber), "card has no identification record"},
      {"identification without record", Import(noRecord), "card has no identification record"},
  };
  for (auto& c : cases) {
    ASSERT_FALSE(c.got.has_value()) << c.what;
    EXPECT_EQ(c.got.error().What(), c.want) << c.what;
  }

  // A file the decoder refuses.
  auto empty = importer::ImportCard(db_, "C_empty.ddd", {});
  ASSERT_FALSE(empty.has_value());
  // rfind with position 0 tests for a prefix. What follows it is the decoder's own message, which
  // is not pinned down here.
  EXPECT_EQ(empty.error().What().rfind("decode card: ", 0), 0u) << empty.error().What();

  for (const auto& [table, n] : RowCounts()) EXPECT_EQ(n, 0) << table;
}

// A record that breaks a table check, late in the import: nothing of the call
// may stay behind, not the driver, not the import, not the rows written before.
TEST_F(ImportPipeline, FailingWriterLeavesNoRowOfTheCall) {
  ASSERT_TRUE(Import(FullCard("KEEP"), "C_keep.ddd").has_value());
  const auto before = RowCounts();
  const auto keptSeen = Text("SELECT last_seen_at FROM drivers");

  struct Case {
    const char* what;
    std::function<void(ddd::Card&)> breakIt;
    const char* wantPrefix;
  };
  // Each case appends one bad record to an otherwise complete card, so valid rows of the same
  // import have to be undone with it. The prefix shows that the error names the record by its
  // time.
  const Case cases[] = {
      {"load type", [](ddd::Card& c) { c.LoadTypeEntries->CardLoadTypeEntryRecords.push_back({At("2024-03-02T00:00:00Z"), "bricks"}); },
       "insert load_type_entry 2024-03-02 00:00:00 +0000 UTC: "},
      {"operation type", [](ddd::Card& c) { c.LoadUnloadOps->CardLoadUnloadRecords.push_back({At("2024-03-02T08:30:00Z"), "juggle", std::nullopt, "unknown", 0}); },
       "insert load_unload_op 2024-03-02 08:30:00 +0000 UTC: "},
  };
  for (const auto& c : cases) {
    for (const char* number : {"NEW", "KEEP"}) {  // a new driver, and one already stored
      ddd::Card card = FullCard(number);
      c.breakIt(card);
      auto r = Import(card, "C_broken.ddd", "broken bytes");
      ASSERT_FALSE(r.has_value()) << c.what;
      EXPECT_EQ(r.error().What().rfind(c.wantPrefix, 0), 0u) << r.error().What();
      EXPECT_NE(r.error().What().find("CHECK constraint failed"), std::string::npos) << r.error().What();
      EXPECT_EQ(RowCounts(), before) << c.what << " " << number;
      // Row counts cannot reveal a changed row. For "KEEP" the driver already exists, so this
      // stamp is what shows that an update was rolled back.
      EXPECT_EQ(Text("SELECT last_seen_at FROM drivers"), keptSeen);
    }
  }
  // The connection is usable afterwards, and the same bytes can be imported once fixed.
  auto fixed = Import(FullCard("NEW"), "C_broken.ddd", "broken bytes");
  // The failed calls used these same bytes. Had one of them left its hash behind, this import
  // would be taken for a repeat and store nothing.
  ASSERT_TRUE(fixed.has_value()) << fixed.error().What();
  EXPECT_FALSE(fixed->AlreadyImported);
}

// Deleting the only import empties the table, where a plain SQLite integer key would start again
// from the same number. The second id must still be greater, so that an old id can never come to
// mean another import.
TEST_F(ImportPipeline, ImportIdsAreNeverReused) {
  auto a = Import(CardOf("D1"));
  ASSERT_TRUE(a.has_value());
  auto deleted = db::DeleteImport(db_, a->ImportID);
  ASSERT_TRUE(deleted.has_value() && *deleted);
  auto b = Import(CardOf("D1"));
  ASSERT_TRUE(b.has_value());
  EXPECT_GT(b->ImportID, a->ImportID);
}

}  // namespace
