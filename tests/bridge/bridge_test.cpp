// The registry that leads a method name to its handler: arguments decoded in
// order, clear texts for wrong calls, null for empty lists and absent
// records, errors passed through unchanged.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/bridge.hpp"
#include "store/records.hpp"

namespace {

using bridge::Json;

// Records what the handler "Three" received. An empty name means that it never ran, which the
// tests of refused calls rely on.
struct Seen {
  std::string name;
  std::int64_t id = 0;
  std::string note;
};

// Binds one handler for each kind of result the registry has to turn into JSON: plain values,
// nothing, lists, optional records, errors and an exception. The handler of "Three" keeps a
// reference to `seen`, so that object must outlive the registry.
bridge::Registry sampleRegistry(Seen& seen) {
  bridge::Registry r;
  // The template arguments fix both the number and the types of the arguments a call must bring.
  r.Bind<std::string, std::int64_t, std::string>("Three", [&seen](std::string a, std::int64_t b, std::string c) {
    seen = {a, b, c};
    return true;
  });
  r.Bind<>("Nothing", [] {});
  r.Bind<>("EmptyList", [] { return base::Result<std::vector<db::ImportInfo>>(std::vector<db::ImportInfo>{}); });
  r.Bind<>("OneItem", [] {
    db::ImportInfo info;
    info.ID = 7;
    info.Filename = "C_1.ddd";
    return base::Result<std::vector<db::ImportInfo>>(std::vector<db::ImportInfo>{info});
  });
  // Success without a record, which is different from a failure: the caller gets null, not an
  // error.
  r.Bind<>("NoRecord", [] { return base::Result<std::optional<db::DriverProfile>>(std::nullopt); });
  r.Bind<>("NoPaths", [] { return std::vector<std::string>{}; });
  r.Bind<>("Paths", [] { return std::vector<std::string>{"C_\xc3\xa9.ddd", "a\"b"}; });
  r.Bind<>("Word", [] { return std::string("Zo\xc3\xab"); });
  r.Bind<>("Drivers", [] {
    db::DriverSummary d;
    d.CardNumber = "D1";
    // Mixes two-, three- and four-byte characters, and the next field holds a byte that is not
    // UTF-8, so that one record passes through all the escapes of the reply.
    d.Surname = "Zo\xc3\xab \xe2\x80\xa8 \xf0\x9f\x9a\x9a";
    d.FirstNames = "bad \xff byte";
    return base::Result<std::vector<db::DriverSummary>>(std::vector<db::DriverSummary>{d});
  });
  r.Bind<>("Fails", [] {
    auto cause = base::Error("disk I/O error");
    return base::Result<db::WipeStats>(base::Wrap("vacuum (non-fatal)", cause));
  });
  r.Bind<>("FailsVoid", [] { return base::Result<void>(base::Error("database not initialised")); });
  // The return type is spelled out because a body that only throws would otherwise be deduced as
  // void.
  r.Bind<>("Throws", []() -> std::string { throw std::runtime_error("boom"); });
  return r;
}

TEST(BridgeTest, ArgumentsAreDecodedInOrder) {
  Seen seen;
  auto r = sampleRegistry(seen);
  auto out = r.Call("Three", Json::array({"first", 42, "third"}));
  ASSERT_TRUE(out) << out.error().What();
  EXPECT_EQ(*out, Json(true));
  EXPECT_EQ(seen.name, "first");
  EXPECT_EQ(seen.id, 42);
  EXPECT_EQ(seen.note, "third");

  // A whole number written with a fraction part (JavaScript has one number
  // type) is still the integer.
  ASSERT_TRUE(r.Call("Three", Json::parse(R"(["a", 9007199254740.0, "b"])")));
  // The JSON parser reads 9007199254740.0 as a floating-point number; it is accepted because it
  // has no fractional part, whereas 1.5 is refused in the next test.
  EXPECT_EQ(seen.id, 9007199254740);
  // CallText takes the arguments as text and parses them itself, while Call takes them already
  // parsed.
  ASSERT_TRUE(r.CallText("Three", R"(["x", -3, "y"])"));
  EXPECT_EQ(seen.id, -3);
}

TEST(BridgeTest, WrongCallsGiveClearTextsAndDoNotRunTheMethod) {
  struct Case {
    const char* method;
    const char* args;  // JSON text
    const char* want;
  };
  // Covers the checks from the outside in: valid JSON, then a list, then the number of arguments,
  // then each type. Positions in the texts count from 1. The value 18446744073709551615 is whole
  // but exceeds a signed 64-bit integer, so it is refused like a fraction.
  const Case cases[] = {
      {"Three", R"([])", "Three: expected 3 arguments, got 0"},
      {"Three", R"(["a", 1])", "Three: expected 3 arguments, got 2"},
      {"Three", R"(["a", 1, "b", "c"])", "Three: expected 3 arguments, got 4"},
      {"Nothing", R"([1])", "Nothing: expected 0 arguments, got 1"},
      {"Three", R"([1, 1, "b"])", "Three: argument 1 must be text, got number"},
      {"Three", R"(["a", "1", "b"])", "Three: argument 2 must be an integer, got text"},
      {"Three", R"(["a", 1.5, "b"])", "Three: argument 2 must be an integer, got number"},
      {"Three", R"(["a", 18446744073709551615, "b"])", "Three: argument 2 must be an integer, got number"},
      {"Three", R"(["a", null, "b"])", "Three: argument 2 must be an integer, got null"},
      {"Three", R"(["a", 1, {"x": 1}])", "Three: argument 3 must be text, got object"},
      {"Three", R"({"name": "a"})", "Three: arguments must be a list, got object"},
      {"Three", R"("a")", "Three: arguments must be a list, got text"},
      {"Three", R"([)", "Three: arguments are not valid JSON"},
      {"Missing", R"([])", "unknown method \"Missing\""},
  };
  for (const auto& c : cases) {
    // A new record for each case, so an earlier run cannot hide behind the check for an empty
    // name.
    Seen seen;
    auto r = sampleRegistry(seen);
    auto out = r.CallText(c.method, c.args);
    ASSERT_FALSE(out) << c.method << " " << c.args;
    EXPECT_EQ(out.error().What(), c.want) << c.args;
    EXPECT_EQ(seen.name, "") << "the method ran for " << c.args;
  }
}

// Arguments nested deeper than any call uses are refused before they are
// parsed: a value nested a hundred thousand deep overflowed the stack when it
// was copied. Brackets inside text are text, not nesting.
TEST(BridgeTest, DeeplyNestedArgumentsAreRefusedBeforeTheyAreParsed) {
  // Writes all opening parts and then all closing ones: depth 2 gives "[[]]". With the object
  // parts the innermost key has no value, so that text is not even valid JSON; getting the depth
  // error for it shows that the depth is checked before parsing.
  auto nested = [](std::size_t depth, std::string_view open = "[", std::string_view close = "]") {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += open;
    for (std::size_t i = 0; i < depth; ++i) s += close;
    return s;
  };
  const std::string tooDeep = "Three: arguments are nested deeper than 32 levels";
  struct Case {
    std::string what;
    std::string args;
    std::string want;  // empty: not refused for its depth
  };
  // The limit itself is allowed: 32 lists pass the depth check and fail only later, as one
  // argument instead of three. The outer argument list counts as a level. In the last case the 40
  // brackets would exceed the limit if the escaped quote were taken for the end of the text.
  const Case cases[] = {
      {"100,000 lists", nested(100000), tooDeep},
      {"100,000 objects", nested(100000, "{\"a\":", "}"), tooDeep},
      {"one level past the limit", nested(33), tooDeep},
      {"unclosed lists past the limit", std::string(33, '['), tooDeep},
      {"at the limit", nested(32), "Three: expected 3 arguments, got 1"},
      {"brackets inside text", "[\"" + std::string(100000, '[') + "\", 1, \"\\\"[[\"]", ""},
      {"an escaped quote does not end the text", "[\"\\\"" + std::string(40, '[') + "\", 1, \"c\"]", ""},
  };
  for (const auto& c : cases) {
    Seen seen;
    auto r = sampleRegistry(seen);
    auto out = r.ReplyText("Three", c.args);
    // These cases are complete, valid calls of "Three", so they must succeed and not merely fail
    // for another reason.
    if (c.want.empty()) {
      EXPECT_TRUE(out) << c.what << ": " << out.error().What();
      continue;
    }
    ASSERT_FALSE(out) << c.what;
    EXPECT_EQ(out.error().What(), c.want) << c.what;
    EXPECT_TRUE(base::IsInvalidInput(out.error())) << c.what;  // the caller's fault: 400 over HTTP
    EXPECT_EQ(seen.name, "") << c.what;
  }
}

// An empty list and a missing record look the same to the caller. A list with one item stays a
// list, and its unset fields are sent as empty text or zero, not left out.
TEST(BridgeTest, EmptyListsAndAbsentRecordsAreNull) {
  Seen seen;
  auto r = sampleRegistry(seen);
  struct Case {
    const char* method;
    Json want;
  };
  const Case cases[] = {
      {"EmptyList", Json(nullptr)},
      {"NoRecord", Json(nullptr)},
      {"NoPaths", Json(nullptr)},
      {"Nothing", Json(nullptr)},
      {"OneItem", Json::parse(R"([{"id":7,"filename":"C_1.ddd","fileType":"","fileSha256":"","importedAt":"",
                                   "sizeBytes":0}])")},
  };
  for (const auto& c : cases) {
    auto out = r.Call(c.method, Json::array());
    ASSERT_TRUE(out) << c.method << ": " << out.error().What();
    EXPECT_EQ(*out, c.want) << c.method;
  }
  // No arguments may also come as null or as empty text.
  EXPECT_TRUE(r.Call("Nothing", Json()));
  // Only the text form has an empty spelling for no arguments; in the parsed form, null plays that
  // part.
  EXPECT_TRUE(r.CallText("Nothing", ""));
}

// An error that a handler returns gets no prefix, so its text arrives just as the store made it.
// Only a thrown exception has the method's name put in front, since its own text may not say where
// it came from.
TEST(BridgeTest, ErrorsReachTheCallerUnchanged) {
  Seen seen;
  auto r = sampleRegistry(seen);
  auto out = r.Call("Fails", Json::array());
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().What(), "vacuum (non-fatal): disk I/O error");
  auto v = r.Call("FailsVoid", Json::array());
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().What(), "database not initialised");
  // A handler that throws fails its call instead of the process.
  auto t = r.Call("Throws", Json::array());
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().What(), "Throws: boom");
}

// Reply gives the text the shells send: what Dump writes for the value Call
// gives, records included, so the page cannot tell how the text was made.
TEST(BridgeTest, RepliesAreTheTextsTheShellsSend) {
  // ReplyText and CallText each run the handler, so the handlers used here must give the same
  // result both times.
  Seen seen;
  auto r = sampleRegistry(seen);
  struct Case {
    const char* method;
    const char* args;
    const char* want;
  };
  const Case cases[] = {
      {"Three", R"(["a", 1, "b"])", "true"},
      {"Nothing", "", "null"},
      {"EmptyList", "", "null"},
      {"NoRecord", "", "null"},
      {"NoPaths", "", "null"},
      {"Paths", "", R"(["C_\u00e9.ddd","a\"b"])"},
      {"Word", "", R"("Zo\u00eb")"},
      {"OneItem", "",
       R"([{"id":7,"filename":"C_1.ddd","fileType":"","fileSha256":"","importedAt":"","sizeBytes":0}])"},
      {"Drivers", "",
       R"([{"cardNumber":"D1","surname":"Zo\u00eb \u2028 \ud83d\ude9a","firstNames":"bad \ufffd byte",)"
       R"("issuingState":0,"firstSeenAt":"","lastSeenAt":"","importCount":0,"dailyRecordCount":0}])"},
  };
  for (const auto& c : cases) {
    auto text = r.ReplyText(c.method, c.args);
    ASSERT_TRUE(text) << c.method << ": " << text.error().What();
    EXPECT_EQ(*text, c.want) << c.method;
    auto value = r.CallText(c.method, c.args);
    ASSERT_TRUE(value) << c.method;
    // Compares the two routes with each other: the reply made directly and the value that is built
    // first and then dumped.
    EXPECT_EQ(bridge::Dump(*value), *text) << c.method;
  }
  // Failures are the same texts whichever way the method is called.
  for (const char* method : {"Fails", "FailsVoid", "Throws", "Missing"}) {
    auto text = r.Reply(method, Json::array());
    auto value = r.Call(method, Json::array());
    ASSERT_FALSE(text) << method;
    ASSERT_FALSE(value) << method;
    EXPECT_EQ(text.error().What(), value.error().What()) << method;
  }
}

TEST(BridgeTest, DumpIsAsciiAndSurvivesInvalidUtf8) {
  // The byte 0xff occurs nowhere in UTF-8. Dump has to replace it, because throwing here would
  // lose the whole reply.
  Json j = Json::array({"Zoë \u2028", std::string("bad \xff byte")});
  EXPECT_EQ(bridge::Dump(j), R"(["Zo\u00eb \u2028","bad \ufffd byte"])");
}

// Every bound method of the application is reachable by its name; the
// store-backed ones fail with the store's error until start-up has opened it.
TEST(BridgeTest, EveryBoundMethodIsRegistered) {
  // Start-up is never run, so no store exists. The registry works on this same object, which is
  // why files handed to it further down show up in a call by name.
  auto a = app::NewApp();
  auto r = bridge::ForApp(*a);
  struct Case {
    const char* method;
    Json args;
  };
  // Some arguments are bad on purpose, such as a path that does not exist and text that is not
  // base64. The store's error must still come first, so these methods ask for the store before
  // they look at their arguments.
  const Case storeBacked[] = {
      {"ImportDDDFromPath", Json::array({"/nonexistent/notes.txt"})},
      {"ImportDDDFromBytes", Json::array({"notes.txt", "not base64!"})},
      {"ListImports", Json::array({"X"})},
      {"DeleteImport", Json::array({1})},
      {"ListDrivers", Json::array()},
      {"ListRecentDrivers", Json::array({50})},
      {"GetDriverProfile", Json::array({"X"})},
      {"GetDailyRecords", Json::array({"X"})},
      {"GetPlaceRecords", Json::array({"X"})},
      {"GetGnssPoints", Json::array({"X"})},
      {"GetEventsAndFaults", Json::array({"X"})},
      {"GetDriverVehicles", Json::array({"X"})},
      {"GetBorderCrossings", Json::array({"X"})},
      {"GetLoadUnloadOps", Json::array({"X"})},
      {"GetLoadTypeEntries", Json::array({"X"})},
      {"GetDriverPage", Json::array({"X", ""})},
      {"WipeDatabase", Json::array()},
  };
  std::vector<std::string> names;
  for (const auto& c : storeBacked) {
    names.push_back(c.method);
    auto out = r.Call(c.method, c.args);
    ASSERT_FALSE(out) << c.method;
    EXPECT_EQ(out.error().What(), "database not initialised") << c.method;
  }
  for (const char* m : {"PendingFileOpens", "AppVersion", "PrintWindow", "CheckForUpdates"}) names.push_back(m);
  // Compares in both directions: a method bound but not listed here fails as surely as one listed
  // but not bound. A new bound method must therefore be added to one of the two lists above.
  EXPECT_THAT(r.Names(), ::testing::UnorderedElementsAreArray(names));

  EXPECT_EQ(*r.Call("AppVersion", Json::array()), Json("v1.1.0"));
  // Nothing is queued yet, and the empty list arrives as null; after the files are handed over,
  // the same call returns them in order.
  EXPECT_EQ(*r.Call("PendingFileOpens", Json::array()), Json(nullptr));
  a->handleOpenedFiles({"C_a.ddd", "b.txt"});
  EXPECT_EQ(*r.Call("PendingFileOpens", Json::array()), Json::array({"C_a.ddd", "b.txt"}));
  // Without a shell or an update layer, both calls still succeed and return null.
  EXPECT_EQ(*r.Call("PrintWindow", Json::array()), Json(nullptr));
  EXPECT_EQ(*r.Call("CheckForUpdates", Json::array()), Json(nullptr));
}

}  // namespace
