// The stored activity changes of a day: the packed form written and read
// back, the object form of older databases, the leniency a JSON reader owes
// (spacing, key order, unknown keys, nulls), and refusal of text that is not
// a list of changes.
#include <gtest/gtest.h>

#include "store/activity_json.hpp"

namespace {

using db::ActivityChange;
using db::ParseActivityChanges;

// Fields may be missing, null or in another order, and take false or 0 then. A null in place of a
// change gives a change with all defaults, while null in place of the list gives an empty list.
TEST(ActivityJson, ReadsWhatTheStoreWritesAndWhatJsonAllows) {
  struct Case {
    const char* text;
    std::vector<ActivityChange> want;
  };
  const Case cases[] = {
      {"[]", {}},
      {"null", {}},
      {R"([{"driver":true,"team":false,"card_present":true,"work_type":3,"minutes":828}])",
       {{true, false, true, 3, 828}}},
      {" [ { \"minutes\" : 5 , \"work_type\" : 2 , \"team\" : true } , null ] \n",
       {{false, true, false, 2, 5}, {}}},
      {R"([{"driver":null,"work_type":null,"minutes":-1}])", {{false, false, false, 0, -1}}},
      {R"([{"note":"a \"quoted\" \\ text \u00e9","nested":{"a":[1,2.5e3,{"b":null}]},"driver":true}])",
       {{true, false, false, 0, 0}}},
      {R"([{"dri\u0076er":true,"card_present":false}])", {{true, false, false, 0, 0}}},
      {R"([{}])", {{}}},
      {"[0,65535, 47104 ,20479]", {{}, {true, true, true, 3, 2047}, {true, false, true, 3, 0}, {false, true, false, 1, 2047}}},
      {R"([47104,{"driver":false,"work_type":2,"minutes":9},null])",
       {{true, false, true, 3, 0}, {false, false, false, 2, 9}, {}}},
  };
  for (const auto& c : cases) {
    auto got = ParseActivityChanges(c.text);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().What();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

// Leniency ends at types and ranges: flags take no numbers or strings, and minutes take no
// fraction or exponent, not even 1e3, though both are fine under an unknown key. A packed change
// must lie between 0 and 65535.
TEST(ActivityJson, RefusesWhatIsNotAListOfChanges) {
  const char* cases[] = {
      "",
      "{",
      R"({"driver":true})",
      R"([{"driver":true}] x)",
      R"([{"driver":true},])",
      R"([{"driver":"yes"}])",
      R"([{"driver":1}])",
      R"([{"minutes":1.5}])",
      R"([{"minutes":1e3}])",
      R"([{"minutes":"7"}])",
      R"([{"minutes":99999999999999999999}])",
      R"([{"minutes":-}])",
      R"([{"x":tru}])",
      R"([{"x":"unterminated}])",
      R"([{"x":"\q"}])",
      R"([65536])",
      R"([1.5])",
      R"([1e3])",
      R"([01])",
      R"([-1])",
      R"([99999999999999999999])",
      R"(["1"])",
      R"([{"driver" true}])",
      "[{\"x\":\"a\x01\"}]",
  };
  for (const char* text : cases) {
    auto got = ParseActivityChanges(text);
    EXPECT_FALSE(got.has_value()) << text;
    if (!got) {
      // Each refusal starts with the same prefix; the rest of the message is not fixed.
      EXPECT_EQ(got.error().What().rfind("json: ", 0), 0u) << got.error().What();
    }
  }
}

TEST(ActivityJson, WhatIsStoredReadsBackTheSame) {
  using Changes = std::vector<ddd::ActivityChange>;
  struct Case {
    Changes changes;
    const char* stored;  // nullptr: only the round trip is checked
  };
  // The last packed example is 32768 + 16384 + 8192 + 2 * 2048 + 1439 = 62879. Work type has two
  // bits and minutes eleven, so 4, 2048 and -1 do not fit; packing them anyway would spill into
  // other fields and read back as another change.
  const Case cases[] = {
      {{}, "[]"},
      {{{true, false, true, 3, 0}, {false, true, false, 1, 2047}}, "[47104,20479]"},
      {{{false, false, false, 0, 0}, {true, true, true, 2, 1439}}, "[0,62879]"},
      // What would not fit in two bytes keeps the object form, unchanged.
      {{{true, false, true, 4, 10}},
       R"([{"driver":true,"team":false,"card_present":true,"work_type":4,"minutes":10}])"},
      {{{false, false, true, 1, 2048}, {true, false, false, 0, 5}}, nullptr},
      {{{false, false, true, 1, -1}}, nullptr},
  };
  for (const auto& c : cases) {
    const std::string stored = db::StoredActivityChanges(c.changes);
    if (c.stored != nullptr) {
      EXPECT_EQ(stored, c.stored);
    }
    auto got = ParseActivityChanges(stored);
    ASSERT_TRUE(got.has_value()) << stored << ": " << got.error().What();
    // Writer and reader use different structs, ddd::ActivityChange and db::ActivityChange, so the
    // expected list is converted field by field before comparing.
    std::vector<ActivityChange> want;
    for (const auto& x : c.changes) want.push_back({x.Driver, x.Team, x.CardPresent, x.WorkType, x.Minutes});
    EXPECT_EQ(*got, want) << stored;
  }
}

TEST(ActivityJson, DeepNestingInUnknownKeysIsRefusedNotACrash) {
  // The brackets are balanced, so only the depth can be the reason for refusal. A reader that
  // calls itself for each level without a limit could run out of stack here.
  std::string deep = R"([{"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}]";
  EXPECT_FALSE(ParseActivityChanges(deep).has_value());
}

}  // namespace
