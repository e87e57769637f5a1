/*
 * Builds cards by hand, from a generated sample or from a few raw bytes, and checks the JSON text
 * that ddd::ToJSON and ddd::WriteJSON give for them. smallCard fills a ddd::Card through the same
 * conversion functions that turn decoded records into the model, so its test covers conversion and
 * writing together. Where the exact text matters the tests compare strings, which fixes key order
 * and number format. Where only the values matter they parse the text with nlohmann::json and
 * compare the results.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "bytes.hpp"
#include "ddd/convert.hpp"
#include "ddd/model.hpp"
#include "ddd/parser.hpp"
#include "fixtures/sample.hpp"

namespace {

using ddd_test::Buf;
using ddd_test::utc;

// A small card touching every kind of key: omitted and kept empties, zero
// times, a record without coordinates, floats, and a decode error.
ddd::Card smallCard() {
  ddd::Card c;

  card::IdentificationBody body;
  // CardValidityBegin is never set, so it stays the zero time and is still written, as
  // 0001-01-01T00:00:00Z. The issuing authority, also unset, is left out instead.
  body.CardIssuingMemberState = 17;
  body.CardNumber = "D1234567890123";
  body.CardIssueDate = utc(2021, 3, 1);
  body.CardExpiryDate = utc(2026, 2, 28, 23, 59, 59);
  body.HolderSurname = "Sample";
  body.PreferredLang = "en";
  c.Identification1 = ddd::identificationToCardIdent(body);  // no authority, no birth date

  // The second day gets only a date. It must still appear, with distance 0 and an empty change
  // list, so a day without activity is not lost.
  std::vector<card::DailyRecord> days(2);
  days[0].Date = utc(2024, 3, 1);
  days[0].Distance = 120;
  days[0].Changes = {card::ActivityChange{true, false, true, 3, 828}};
  days[1].Date = utc(2024, 3, 2);
  c.DriverActivity2 = ddd::driverActivityToCardData(std::move(days));

  std::vector<card::EventOrFaultRecord> events = {{5, utc(2024, 3, 1, 10), utc(2024, 3, 1, 11), 2, "AB 12"}};
  c.EventData1 = ddd::eventsToCardData(std::move(events), ddd::EventOrFault::Events);
  // An empty list still makes one bucket, which the writer shows as [{}] and not as [].
  c.FaultData2 = ddd::eventsToCardData({}, ddd::EventOrFault::Faults);

  const double nan = std::nan("");
  // The first latitude is 90 + 1/600, just past the pole, and is written as 90.00166666666667
  // without clamping. The second record has no latitude (NaN), and here the whole record is
  // dropped: the expected text holds one GNSS record, not two.
  c.GnssAccumulated = ddd::gnssToCardData(
      {{utc(2024, 3, 1, 3), 90 + 1.0 / 600, -1.0 / 600, 16777215}, {utc(2024, 3, 1, 6), nan, 0, 1}},
      ddd::GnssList::Plain);
  // A NaN latitude has a milder effect here than in the GNSS list: the crossing stays with its
  // countries, time and odometer, and only geo_coordinates is left out.
  c.BorderCrossings = ddd::borderCrossingsToCardData(
      {{2, 13, {utc(2024, 3, 1, 14), 4, nan, 8.0, card::AuthenticationStatus::Authenticated}, 6000}});
  // Operation type 0 and authentication status -1 match no named value and both come out as
  // "unknown". The place's own zero time does not reach the JSON; the time written is the
  // record's, 09:00.
  c.LoadUnloadOps = ddd::loadUnloadToCardData(
      {{utc(2024, 3, 1, 9), card::OperationType(0), {base::kZeroTime, 4, 51.515, 0, card::AuthenticationStatus(-1)}, 7000}});
  // Undefined is a value with its own name, "undefined", and must not be mixed up with the
  // "unknown" fallback.
  c.LoadTypeEntries = ddd::loadTypeToCardData({{utc(2024, 3, 1, 8), card::LoadType::Undefined}});
  c.PlacesAuthStatus = ddd::authStatusToCardData({{utc(2024, 3, 1), card::AuthenticationStatus::NotAuthenticated}});
  c.DecodeErrors = {"EF_Places (gen 1): card: EF_Places body too short: 0 bytes"};
  return c;
}

TEST(CardJSON, SmallCardCompact) {
  // The adjacent raw literals join into one line of text. The event also carries fault_begin_time
  // and fault_end_time as zero times, and verified and signature_summary appear although smallCard
  // sets neither.
  const std::string want =
      R"({"card_identification_and_driver_card_holder_identification_1":{"card_identification":{)"
      R"("card_issuing_member_state":17,"card_number":"D1234567890123","card_issue_date":"2021-03-01T00:00:00Z",)"
      R"("card_validity_begin":"0001-01-01T00:00:00Z","card_expiry_date":"2026-02-28T23:59:59Z"},)"
      R"("driver_card_holder_identification":{"card_holder_name":{"holder_surname":"Sample","holder_first_names":""},)"
      R"("card_holder_preferred_language":"en"}},)"
      R"("card_driver_activity_2":{"decoded_activity_daily_records":[)"
      R"({"activity_record_date":"2024-03-01T00:00:00Z","activity_day_distance":120,"activity_change_info":[)"
      R"({"driver":true,"team":false,"card_present":true,"work_type":3,"minutes":828}]},)"
      R"({"activity_record_date":"2024-03-02T00:00:00Z","activity_day_distance":0,"activity_change_info":[]}]},)"
      R"("card_event_data_1":{"card_event_records_array":[{"card_event_records":[{"event_type":5,)"
      R"("event_begin_time":"2024-03-01T10:00:00Z","event_end_time":"2024-03-01T11:00:00Z",)"
      R"("fault_begin_time":"0001-01-01T00:00:00Z","fault_end_time":"0001-01-01T00:00:00Z",)"
      R"("event_vehicle_registration":{"vehicle_registration_nation":2,"vehicle_registration_number":"AB 12"}}]}]},)"
      R"("card_fault_data_2":{"card_fault_records_array":[{}]},)"
      R"("gnss_accumulated_driving":{"gnss_accumulated_driving_records":[{"time_stamp":"2024-03-01T03:00:00Z",)"
      R"("gnss_place_record":{"geo_coordinates":{"latitude":90.00166666666667,"longitude":-0.0016666666666666668}},)"
      R"("vehicle_odometer_value":16777215}]},)"
      R"("card_border_crossings":{"card_border_crossing_records":[{"country_left":2,"country_entered":13,)"
      R"("time_stamp":"2024-03-01T14:00:00Z","authentication_status":"authenticated","vehicle_odometer_value":6000}]},)"
      R"("card_load_unload_operations":{"card_load_unload_records":[{"time_stamp":"2024-03-01T09:00:00Z",)"
      R"("operation_type":"unknown","geo_coordinates":{"latitude":51.515,"longitude":0},)"
      R"("authentication_status":"unknown","vehicle_odometer_value":7000}]},)"
      R"("card_load_type_entries":{"card_load_type_entry_records":[{"time_stamp":"2024-03-01T08:00:00Z","load_type":"undefined"}]},)"
      R"("places_authentication":[{"time_stamp":"2024-03-01T00:00:00Z","authentication_status":"not_authenticated"}],)"
      R"("verified":false,"signature_summary":{"chain_valid":false},)"
      R"("decode_errors":["EF_Places (gen 1): card: EF_Places body too short: 0 bytes"]})";
  EXPECT_EQ(ddd::ToJSON(smallCard()), want);
}

TEST(CardJSON, PrettyIndentsAndKeepsEmptyContainersShort) {
  ddd::Card c;
  // A section that is set but has no records is written with an empty list, while sections that
  // were never set leave no key at all.
  c.PlaceDailyWorkPeriod1 = ddd::PlaceData{};
  c.EventData2 = ddd::eventsToCardData({}, ddd::EventOrFault::Events);
  const std::string want = R"({
  "card_place_daily_work_period_1": {
    "place_records": []
  },
  "card_event_data_2": {
    "card_event_records_array": [
      {}
    ]
  },
  "verified": false,
  "signature_summary": {
    "chain_valid": false
  }
})";
  EXPECT_EQ(ddd::ToJSON(c, ddd::JSONStyle::Pretty), want);
  // Parsing drops the white space, so this shows that the two styles differ in layout only.
  EXPECT_EQ(nlohmann::json::parse(ddd::ToJSON(c, ddd::JSONStyle::Pretty)), nlohmann::json::parse(ddd::ToJSON(c)));
}

TEST(CardJSON, WrittenInPiecesIsTheSameText) {
  // A year of data makes the text long enough for the writer to hand it over in more than one
  // piece, which the pieces check below depends on.
  auto sample = fixtures::GenerateSample({.generation = fixtures::Generation::kGen2v2, .days = 365});
  ASSERT_TRUE(sample) << sample.error().What();
  auto card = ddd::ParseCard(sample->bytes);
  ASSERT_TRUE(card) << card.error().What();
  for (auto style : {ddd::JSONStyle::Compact, ddd::JSONStyle::Pretty}) {
    std::string joined;
    int pieces = 0;
    // Returning true asks for the next piece. Each piece is copied into joined at once, so the
    // test does not rely on how long the view stays valid.
    EXPECT_TRUE(ddd::WriteJSON(*card, style, [&](std::string_view piece) {
      joined += piece;
      ++pieces;
      return true;
    }));
    EXPECT_GT(pieces, 1) << "a full card is not held whole";
    EXPECT_EQ(joined, ddd::ToJSON(*card, style));
  }

  int offered = 0;
  // Returning false from the callback stops the writer, and WriteJSON passes the refusal on as its
  // own false result.
  EXPECT_FALSE(ddd::WriteJSON(*card, ddd::JSONStyle::Compact, [&](std::string_view) {
    ++offered;
    return false;
  }));
  EXPECT_EQ(offered, 1) << "nothing more is offered once a piece is refused";
}

TEST(CardJSON, TextsAreAlwaysValidJSON) {
  ddd::Card c;
  ddd::CardIdent ident;
  ident.CardIdentification = ddd::CardIdentification{};
  // The byte 0xDC would start a two-byte UTF-8 sequence, but the L after it is no continuation
  // byte, so the text is invalid as it stands.
  ident.CardIdentification->CardNumber = std::string("M\xDCLLER", 6);  // code page 0: not UTF-8
  // The length 7 counts a, the quote, b, the backslash, c, the newline and the byte 0x01.
  ident.CardIdentification->CardIssuingAuthority = std::string("a\"b\\c\n\x01", 7);
  c.Identification2 = ident;
  std::string text = ddd::ToJSON(c);
  // EF BF BD is U+FFFD in UTF-8. One bad byte becomes one replacement character, and the letters
  // around it survive.
  EXPECT_NE(text.find("\"card_number\":\"M\xEF\xBF\xBDLLER\""), std::string::npos) << text;
  EXPECT_NE(text.find(R"("card_issuing_authority_name":"a\"b\\c\n\u0001")"), std::string::npos) << text;
  auto j = nlohmann::json::parse(text);
  EXPECT_EQ(j["card_identification_and_driver_card_holder_identification_2"]["card_identification"]["card_number"],
            "M\uFFFDLLER");
}

TEST(CardJSON, BirthDateOnlyWhenSet) {
  // With nothing set, the birth date is left out but the name object is kept with empty texts.
  card::IdentificationBody zero;
  auto none = ddd::identificationToCardIdent(zero);
  EXPECT_FALSE(none.DriverCardHolderIdentification->CardHolderBirthDate.has_value());
  EXPECT_TRUE(none.DriverCardHolderIdentification->CardHolderName.has_value());

  card::IdentificationBody odd;
  // Month 13 and day 0 form no real date, yet the value is not all zero. Only the all-zero date
  // counts as unset, so this one is kept as read.
  odd.HolderBirthDate = primitives::Date{2024, 13, 0};
  auto kept = ddd::identificationToCardIdent(odd);
  ASSERT_TRUE(kept.DriverCardHolderIdentification->CardHolderBirthDate.has_value());
  EXPECT_EQ(kept.DriverCardHolderIdentification->CardHolderBirthDate->Month, 13);
}

TEST(CardJSON, ActivityChangesStoredForm) {
  std::vector<ddd::ActivityChange> changes = {{true, false, true, 3, 828}, {false, true, false, 0, 0}};
  EXPECT_EQ(ddd::ToJSON(changes),
            R"([{"driver":true,"team":false,"card_present":true,"work_type":3,"minutes":828},)"
            R"({"driver":false,"team":true,"card_present":false,"work_type":0,"minutes":0}])");
  EXPECT_EQ(ddd::ToJSON(std::vector<ddd::ActivityChange>{}), "[]");

  // The stored form is the list as the card's own JSON writes it.
  changes.push_back({true, true, true, 1, 2047});
  ddd::Card card;
  // The optional section must be created before records can be added to it.
  card.DriverActivity1.emplace();
  card.DriverActivity1->DecodedActivityDailyRecords.push_back({.ActivityChangeInfo = changes});
  // The list's own text must follow the key byte for byte, so a change to one of the two writing
  // paths alone breaks this check. The 2047 added above lies past 1439, the last minute of a day,
  // and is written unchanged.
  EXPECT_THAT(ddd::ToJSON(card), ::testing::HasSubstr(R"("activity_change_info":)" + ddd::ToJSON(changes)));
  // Written directly in compact style, through the general writer in pretty
  // style: the same values either way.
  EXPECT_EQ(nlohmann::json::parse(ddd::ToJSON(card)), nlohmann::json::parse(ddd::ToJSON(card, ddd::JSONStyle::Pretty)));
  // The line break right after 2047 shows that minutes is the last member, with no comma behind
  // it.
  EXPECT_THAT(ddd::ToJSON(card, ddd::JSONStyle::Pretty), ::testing::HasSubstr("\"minutes\": 2047\n"));
}

TEST(CardJSON, EventsOfOnlyEmptySlotsDecodeToOneEmptyBucket) {
  Buf empty;
  // 48 zero bytes are two event slots of 24 bytes each, so the length is valid and no decode error
  // arises.
  empty.fill(48, 0);
  auto r = ddd::ParseCard(Buf{}.element(0x0502, 0, empty.b).b);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(ddd::ToJSON(*r),
            R"({"card_event_data_1":{"card_event_records_array":[{}]},"verified":false,"signature_summary":{"chain_valid":false}})");
}

}  // namespace
