/*
 * Builds small card files in memory with Buf::element, runs them through ddd::ParseCard and checks
 * the fields, the error texts and the top-level JSON keys. An element is a five-byte header (two
 * bytes of identifier, one of type, two of length) and then its value. Type 0 is generation 1 data
 * and type 2 is generation 2 data. The tests separate two kinds of failure: broken framing fails
 * the whole file, while a value that cannot be decoded leaves a message in DecodeErrors and the
 * rest of the card intact.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "bytes.hpp"
#include "ddd/parser.hpp"
#include "elements.hpp"

namespace {

using namespace ddd_test;

// Lists the top-level keys in the order the writer gave them. That needs ordered_json, since plain
// nlohmann::json sorts its keys and would hide a change of order.
std::vector<std::string> topKeys(const ddd::Card& card) {
  std::vector<std::string> keys;
  auto j = nlohmann::ordered_json::parse(ddd::ToJSON(card));
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  return keys;
}

// The two keys of a card from which nothing was read. Their order counts, because the tests
// compare whole vectors.
const std::vector<std::string> kAlwaysThere = {"verified", "signature_summary"};

TEST(ParseCard, EmptyInputIsTheSharedError) {
  auto r = ddd::ParseCard({});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().What(), "ddd: empty input");
  // The error can be recognised with Is, so callers need not compare its text.
  EXPECT_TRUE(r.error().Is(ddd::ErrEmptyInput()));
}

TEST(ParseCard, BrokenFrameFailsTheWholeFile) {
  // The identification element takes 5 + 143 = 148 bytes, so the three stray bytes start at offset
  // 148, too few for a five-byte header.
  Bytes file = Buf{}.element(0x0520, 0, identificationValue()).raw({1, 2, 3});
  auto r = ddd::ParseCard(file);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().What(), "ddd: parse card: tlv: truncated header at offset 148 (need 5 bytes, have 3)");
  // The framing error stays reachable as the cause, with the same text less the "ddd: parse card:
  // " prefix. The pointer is checked first because the next line dereferences it.
  ASSERT_NE(r.error().Cause(), nullptr);
  EXPECT_EQ(r.error().Cause()->What(), "tlv: truncated header at offset 148 (need 5 bytes, have 3)");

  // This header is whole but announces 100 bytes where 10 follow. The reported offset is that of
  // the header, 148, and not that of the value at 153.
  Bytes shortValue = Buf{}.element(0x0520, 0, identificationValue()).u16(0x0504).u8(0).u16(100).fill(10);
  r = ddd::ParseCard(shortValue);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().What(), "ddd: parse card: tlv: truncated value at offset 148 (need 100 bytes, have 10)");
}

TEST(ParseCard, ElementFailureIsKeptAsText) {
  // The framing is valid, with a length of zero, so the parse succeeds. Only the decoding of the
  // value fails, which leaves Identification1 unset and the message in DecodeErrors.
  auto r = ddd::ParseCard(Buf{}.element(0x0520, 0, Bytes{}).b);
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->Identification1.has_value());
  EXPECT_EQ(r->DecodeErrors,
            std::vector<std::string>{"EF_Identification (gen 1): card: EF_Identification body too short: 0 bytes (need 143)"});
}

TEST(ParseCard, OnlySignaturesAndUnknownElements) {
  Bytes file = Buf{}
                   .element(0x0002, 0, Bytes(25, 1))   // common header
                   .element(0xC100, 0, Bytes(194, 2))  // certificate
                   .element(0x0501, 2, Bytes(17, 3))   // application identification
                   .element(0x0520, 1, Bytes(128, 4))  // signature of the identification
                   .element(0x0520, 3, Bytes(64, 5))
                   .element(0x0504, 0x81, Bytes(3, 6));  // a national marking, not ours
  auto r = ddd::ParseCard(file);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(topKeys(*r), kAlwaysThere);
  // Passing over these elements is normal, so it leaves no message.
  EXPECT_TRUE(r->DecodeErrors.empty());
}

TEST(ParseCard, DispatchByIdentifierAndGeneration) {
  // One identifier with a valid value and the JSON key expected for each generation. Both keys are
  // the same where the two generations share one field of the card.
  struct Case {
    unsigned id;
    Bytes value;
    std::string gen1Key, gen2Key;
  };
  const Case cases[] = {
      {0x0502, eventsValue(), "card_event_data_1", "card_event_data_2"},
      {0x0503, eventsValue(), "card_fault_data_1", "card_fault_data_2"},
      {0x0504, activityValue(utc(2024, 3, 1), {0}), "card_driver_activity_1", "card_driver_activity_2"},
      {0x0505, vehiclesValue(), "card_vehicles_used_1", "card_vehicles_used_2"},
      {0x0506, placesValue(utc(2024, 3, 1)), "card_place_daily_work_period_1", "card_place_daily_work_period_2"},
      {0x0520, identificationValue(), "card_identification_and_driver_card_holder_identification_1",
       "card_identification_and_driver_card_holder_identification_2"},
      {0x0524, gnssValue(), "gnss_accumulated_driving", "gnss_accumulated_driving"},
      {0x0526, authStatusValue(), "places_authentication", "places_authentication"},
      {0x0527, authStatusValue(), "gnss_places_authentication", "gnss_places_authentication"},
      {0x0528, borderCrossingsValue(), "card_border_crossings", "card_border_crossings"},
      {0x0529, loadUnloadValue(), "card_load_unload_operations", "card_load_unload_operations"},
      {0x0530, loadTypeValue(), "card_load_type_entries", "card_load_type_entries"},
      {0x050E, Buf{}.u32(secs(utc(2024, 3, 1, 6, 30))).b, "card_download", "card_download"},
  };
  for (const auto& c : cases) {
    // Type 0 goes with the generation 1 key and type 2 with the generation 2 key, so the same
    // bytes must land in the field their type selects.
    for (auto [type, key] : {std::pair{0u, c.gen1Key}, std::pair{2u, c.gen2Key}}) {
      auto r = ddd::ParseCard(Buf{}.element(c.id, type, c.value).b);
      ASSERT_TRUE(r.has_value());
      // The message is built only when the check fails, so front() is not called on an empty list.
      EXPECT_TRUE(r->DecodeErrors.empty()) << std::hex << c.id << ": " << r->DecodeErrors.front();
      std::vector<std::string> want = {key};
      // The section's key comes first and the two constant keys after it. Comparing the full list
      // also proves that no other section was filled.
      want.insert(want.end(), kAlwaysThere.begin(), kAlwaysThere.end());
      EXPECT_EQ(topKeys(*r), want) << std::hex << c.id << " type " << type;
    }
    // Signatures are not read; nor is an element of an unknown type, whose
    // loss is named among the decode errors.
    for (unsigned type : {1u, 3u, 7u, 0x81u}) {
      auto r = ddd::ParseCard(Buf{}.element(c.id, type, c.value).b);
      ASSERT_TRUE(r.has_value());
      std::vector<std::string> want = kAlwaysThere;
      // Type 7 is neither data nor a signature. Its message makes decode_errors appear, as the
      // last key.
      if (type == 7u) want.push_back("decode_errors");
      EXPECT_EQ(topKeys(*r), want) << std::hex << c.id << " type " << type;
    }
  }
}

TEST(ParseCard, ElementErrorTexts) {
  struct Case {
    unsigned id, type;
    Bytes value;
    std::string error;
  };
  // Each value is too short for its element or does not divide into whole records. For events 25 =
  // 24 + 1 leaves one byte over. For load types two of the three bytes are taken before the array,
  // so the message speaks of length 1. The generation in the text follows from the type: 0 gives
  // gen 1 and 2 gives gen 2.
  const Case cases[] = {
      {0x0502, 2, Bytes(25, 0), "EF_Events_Data (gen 2): card: events/faults body length 25 not a multiple of 24"},
      {0x0503, 0, Bytes(1, 0), "EF_Faults_Data (gen 1): card: events/faults body length 1 not a multiple of 24"},
      {0x0504, 2, Bytes(2, 0), "EF_Driver_Activity_Data (gen 2): card: EF_Driver_Activity_Data body too short: 2 bytes"},
      {0x0505, 0, Bytes(1, 0), "EF_Vehicles_Used (gen 1): card: EF_Vehicles_Used body too short: 1 bytes"},
      {0x0506, 0, Bytes{}, "EF_Places (gen 1): card: EF_Places body too short: 0 bytes"},
      {0x0524, 2, Bytes(1, 0), "EF_GNSS_Places (gen 2): card: EF_GNSS_Places body too short: 1 bytes"},
      {0x0526, 2, Bytes(1, 0), "EF_Places_Authentication (gen 2): card: AuthStatus body too short: 1 bytes"},
      {0x0527, 0, Bytes(1, 0), "EF_GNSS_Places_Authentication (gen 1): card: AuthStatus body too short: 1 bytes"},
      {0x0528, 2, Bytes(1, 0), "EF_Border_Crossings (gen 2): card: EF_Border_Crossings body too short: 1 bytes"},
      {0x0529, 2, Bytes(1, 0),
       "EF_Load_Unload_Operations (gen 2): card: EF_Load_Unload_Operations body too short: 1 bytes"},
      {0x0530, 2, Bytes(3, 0),
       "EF_Load_Type_Entries (gen 2): card: EF_Load_Type_Entries array length 1 not a multiple of 5"},
      {0x050E, 2, Bytes(3, 0), "EF_Card_Download (gen 2): card: EF_Card_Download body too short: 3 bytes (need 4)"},
  };
  for (const auto& c : cases) {
    auto r = ddd::ParseCard(Buf{}.element(c.id, c.type, c.value).b);
    ASSERT_TRUE(r.has_value());
    // Comparing the whole list shows that one bad element gives one message and no follow-up
    // errors.
    EXPECT_EQ(r->DecodeErrors, std::vector<std::string>{c.error});
  }
}

// The last download time of either generation; a section that was never
// downloaded (time 0) neither fills nor erases it.
TEST(ParseCard, CardDownloadTime) {
  const Bytes never = Buf{}.u32(0).b;
  const Bytes march = Buf{}.u32(secs(utc(2024, 3, 1, 6, 30))).b;
  const Bytes april = Buf{}.u32(secs(utc(2024, 4, 2, 23, 59, 59))).b;
  struct Case {
    const char* name;
    Bytes file;
    // Empty when the card must have no download time.
    std::optional<base::Time> want;
  };
  const Case cases[] = {
      {"generation 1", Buf{}.element(0x050E, 0, march).b, utc(2024, 3, 1, 6, 30)},
      {"generation 2", Buf{}.element(0x050E, 2, april).b, utc(2024, 4, 2, 23, 59, 59)},
      {"both, the later element wins", Buf{}.element(0x050E, 0, march).element(0x050E, 2, april).b,
       utc(2024, 4, 2, 23, 59, 59)},
      {"never downloaded", Buf{}.element(0x050E, 0, never).b, std::nullopt},
      {"zero in generation 2 keeps generation 1", Buf{}.element(0x050E, 0, march).element(0x050E, 2, never).b,
       utc(2024, 3, 1, 6, 30)},
      {"signature only", Buf{}.element(0x050E, 1, march).b, std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = ddd::ParseCard(c.file);
    ASSERT_TRUE(r.has_value()) << c.name;
    EXPECT_EQ(r->CardDownload, c.want) << c.name;
    EXPECT_TRUE(r->DecodeErrors.empty()) << c.name;
    auto keys = topKeys(*r);
    // A missing time leaves the key out altogether; it is not written as null.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "card_download"), c.want ? 1 : 0) << c.name;
  }
  auto r = ddd::ParseCard(Buf{}.element(0x050E, 0, march).b);
  // The match runs on into "verified", which fixes the place of card_download directly before it.
  EXPECT_NE(ddd::ToJSON(*r).find(R"("card_download":"2024-03-01T06:30:00Z","verified":false)"), std::string::npos);
}

TEST(ParseCard, LaterElementReplacesEarlierOneUnlessItFails) {
  // The countries 13 and 40 tell the two copies apart in the checks below.
  Bytes first = placesValue(utc(2024, 3, 1), 13);
  Bytes second = placesValue(utc(2024, 3, 2), 40);
  auto replaced = ddd::ParseCard(Buf{}.element(0x0506, 0, first).element(0x0506, 0, second).b);
  ASSERT_TRUE(replaced.has_value());
  // One record and not two: the second copy replaces the list and is not appended to it.
  ASSERT_EQ(replaced->PlaceDailyWorkPeriod1->PlaceRecords.size(), 1u);
  EXPECT_EQ(replaced->PlaceDailyWorkPeriod1->PlaceRecords[0].DailyWorkPeriodCountry, 40);
  EXPECT_EQ(replaced->DecodeErrors,
            std::vector<std::string>{
                "element 0x0506 (gen 1): a second copy in the file, whose records replaced the first copy's"});

  // The second copy is only two bytes and cannot be decoded, so the records of the first copy must
  // stay. Exactly one message is expected, although the element is both a repeat and a failure.
  auto kept = ddd::ParseCard(Buf{}.element(0x0506, 0, first).element(0x0506, 0, Bytes(2, 0)).b);
  ASSERT_TRUE(kept.has_value());
  ASSERT_EQ(kept->PlaceDailyWorkPeriod1->PlaceRecords.size(), 1u);
  EXPECT_EQ(kept->PlaceDailyWorkPeriod1->PlaceRecords[0].DailyWorkPeriodCountry, 13);
  EXPECT_EQ(kept->DecodeErrors.size(), 1u);

  // The single-field elements are shared by both generations.
  auto shared = ddd::ParseCard(Buf{}
                                   .element(0x0528, 0, borderCrossingsValue())
                                   .element(0x0528, 2, Buf{}.u16(0).b)
                                   .b);
  ASSERT_TRUE(shared.has_value());
  ASSERT_TRUE(shared->BorderCrossings.has_value());
  EXPECT_TRUE(shared->BorderCrossings->CardBorderCrossingRecords.empty());
}

// Headers edited so that no reader takes an element drop its records: each
// such element is named, while the elements a download holds that are not
// read (certificates, signatures of either scheme) pass without a word.
TEST(ParseCard, ElementsNoReaderTakesAreNamed) {
  struct Case {
    const char* name;
    std::uint16_t id;
    std::uint8_t type;
    std::string error;  // empty: none
  };
  // The type is judged before the identifier: 0x0515 with type 0x44 is reported for its type, with
  // type 0 for its identifier. The generation is named only when the type gives one.
  const Case cases[] = {
      {"record element of no known type", 0x0505, 0x07,
       "element 0x0505: type 0x07 is neither data nor a signature, so it was not read"},
      {"unknown identifier", 0x0515, 0,
       "element 0x0515 (gen 1): not an element of a driver card's download, so it was not read"},
      {"unknown identifier of no known type", 0x0515, 0x44,
       "element 0x0515: type 0x44 is neither data nor a signature, so it was not read"},
      {"element that is not read", 0x0507, 0, ""},
      {"certificate", 0xC108, 2, ""},
      {"national certificate", 0xC209, 0, ""},
      {"national signature", 0x0505, 0x81, ""},
      {"signature", 0x0505, 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A good identification element comes first, so the odd element is met in a card that
    // otherwise reads well. Its 64 zero bytes are never decoded, so they cannot add a message of
    // their own.
    auto r = ddd::ParseCard(Buf{}.element(0x0520, 0, identificationValue()).element(c.id, c.type, Bytes(64, 0)).b);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->DecodeErrors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
  }
  // Vehicles whose identifier was edited into that of the current usage,
  // which the file already holds.
  auto r = ddd::ParseCard(Buf{}.element(0x0507, 0, Bytes(19, 0)).element(0x0507, 0, vehiclesValue()).b);
  ASSERT_TRUE(r.has_value());
  // A single 0x0507 passes silently, as the table above shows, but a repeat is reported. The text
  // says "not read" where a repeated places element says that its records replaced the first ones.
  EXPECT_EQ(r->DecodeErrors, std::vector<std::string>{"element 0x0507 (gen 1): a second copy in the file, not read"});
}

TEST(ParseCard, ErrorsInFileOrder) {
  // The faults of generation 2 stand before the events of generation 1, so sorting by identifier
  // or by generation would swap the two messages. The valid element between them must still be
  // read.
  auto r = ddd::ParseCard(Buf{}
                              .element(0x0503, 2, Bytes(1, 0))
                              .element(0x0520, 0, identificationValue())
                              .element(0x0502, 0, Bytes(1, 0))
                              .b);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->DecodeErrors.size(), 2u);
  // rfind with position 0 can match only at the start, which makes this a test of the prefix.
  EXPECT_EQ(r->DecodeErrors[0].rfind("EF_Faults_Data (gen 2)", 0), 0u);
  EXPECT_EQ(r->DecodeErrors[1].rfind("EF_Events_Data (gen 1)", 0), 0u);
  EXPECT_TRUE(r->Identification1.has_value());
}

}  // namespace
