// `kestrova serve` over real HTTP on 127.0.0.1: the token traded for the
// session cookie, the requests refused, a whole import and the driver's
// queries through the API, and an event reaching an event-stream client.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "../store/db_testing.hpp"
#include "app/app.hpp"
#include "app/bridge.hpp"
#include "fixtures/base64.hpp"
#include "fixtures/sample.hpp"
#include "serve/assets.hpp"
#include "serve/instance.hpp"
#include "serve/serve.hpp"
#include "serve/server.hpp"

namespace {

using bridge::Json;
using ::testing::HasSubstr;

using fixtures::Base64;

class ServeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::Options options;
    options.userConfigDir = [dir = tmp / "config"]() -> base::Result<std::string> { return dir; };
    a = app::NewApp(options);
    registry = bridge::ForApp(*a);
    server = std::make_unique<serve::Server>(registry);
    auto started = server->Start(0);
    ASSERT_TRUE(started) << started.error().What();
    shell = std::make_shared<serve::HttpShell>(*server, lock);
    a->startup(shell);
    ASSERT_TRUE(a->store());
  }
  void TearDown() override {
    server->Stop();
    a->shutdown(shell);
  }

  httplib::Client client() {
    httplib::Client c("127.0.0.1", server->Port());
    c.set_connection_timeout(5);
    c.set_read_timeout(30);
    return c;
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(server->Port()); }
  httplib::Headers withCookie(httplib::Headers h = {}) const {
    h.emplace("Cookie", cookie);
    return h;
  }

  // Trades the token for the cookie, as a browser opening the printed address.
  void login() {
    auto c = client();
    auto res = c.Get("/?token=" + server->Token());
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 303);
    std::string set = res->get_header_value("Set-Cookie");
    cookie = set.substr(0, set.find(';'));
  }

  // POST /api/<method>: the status, whether the method failed, and the body.
  struct Answer {
    int status;
    bool failed;
    std::string body;
  };
  Answer api(const std::string& method, const Json& args) {
    auto c = client();
    auto res = c.Post(("/api/" + method).c_str(), withCookie(), bridge::Dump(args), "application/json");
    if (!res) return {-1, false, httplib::to_string(res.error())};
    return {res->status, res->get_header_value("X-Kestrova-Error") == "1", res->body};
  }
  Json ok(const std::string& method, const Json& args) {
    auto [status, failed, body] = api(method, args);
    EXPECT_EQ(status, 200) << method << ": " << body;
    EXPECT_FALSE(failed) << method << ": " << body;
    return Json::parse(body, nullptr, false);
  }

  dbtest::TempDir tmp;
  std::unique_ptr<app::App> a;
  bridge::Registry registry;
  std::unique_ptr<serve::Server> server;
  instance::SingleInstance lock;  // never registered: Quit is not used here
  std::shared_ptr<serve::HttpShell> shell;
  std::string cookie;
};

TEST_F(ServeTest, TokenIsTradedForASessionCookie) {
  EXPECT_THAT(server->URL(), ::testing::MatchesRegex(R"(http://127\.0\.0\.1:[0-9]+/\?token=[0-9a-f]{64})"));
  auto c = client();
  auto res = c.Get("/?token=" + server->Token());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 303);
  EXPECT_EQ(res->get_header_value("Location"), "/");
  std::string set = res->get_header_value("Set-Cookie");
  EXPECT_THAT(set, HasSubstr("HttpOnly"));
  EXPECT_THAT(set, HasSubstr("SameSite=Strict"));
  EXPECT_THAT(set, HasSubstr("Path=/"));
  EXPECT_THAT(set, ::testing::Not(HasSubstr(server->Token())));  // the cookie is not the token

  cookie = set.substr(0, set.find(';'));
  auto page = c.Get("/", withCookie());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_THAT(page->get_header_value("Content-Type"), HasSubstr("text/html"));
  EXPECT_THAT(page->body, HasSubstr("<html"));
  EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");
  EXPECT_EQ(page->get_header_value("Content-Security-Policy"), "frame-ancestors 'none'");
  // Other cookies of the page (sidebar_state) may come along.
  auto both = c.Get("/", {{"Cookie", "sidebar_state=true; " + cookie}});
  ASSERT_TRUE(both);
  EXPECT_EQ(both->status, 200);
  // The name "localhost" is the same machine.
  auto local = c.Get("/", withCookie({{"Host", "localhost:" + std::to_string(server->Port())}}));
  ASSERT_TRUE(local);
  EXPECT_EQ(local->status, 200);
  auto missing = c.Get("/assets/nothing-here.js", withCookie());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

TEST_F(ServeTest, RequestsWithoutTheCookieOrFromElsewhereAreRefused) {
  login();
  std::string port = std::to_string(server->Port());
  struct Case {
    const char* what;
    const char* method;
    std::string path;
    httplib::Headers headers;
  };
  const Case cases[] = {
      {"no cookie", "GET", "/", {}},
      {"no cookie, API", "POST", "/api/AppVersion", {}},
      {"no cookie, events", "GET", "/api/events", {}},
      {"wrong token", "GET", "/?token=" + std::string(64, '0'), {}},
      {"empty token", "GET", "/?token=", {}},
      {"token by POST", "POST", "/api/AppVersion?token=" + server->Token(), {}},
      {"forged cookie", "GET", "/", {{"Cookie", server->CookieName() + "=" + server->Token()}}},
      {"foreign Host", "GET", "/", withCookie({{"Host", "attacker.example:" + port}})},
      {"foreign Host, API", "POST", "/api/AppVersion", withCookie({{"Host", "attacker.example"}})},
      {"right name, wrong port", "GET", "/", withCookie({{"Host", "127.0.0.1:1"}})},
      {"foreign Host with the token", "GET", "/?token=" + server->Token(), {{"Host", "attacker.example:" + port}}},
      {"foreign Origin", "POST", "/api/AppVersion", withCookie({{"Origin", "http://attacker.example"}})},
  };
  for (const auto& c : cases) {
    auto cl = client();
    httplib::Result res = std::string(c.method) == "GET"
                              ? cl.Get(c.path.c_str(), c.headers)
                              : cl.Post(c.path.c_str(), c.headers, std::string("[]"), "application/json");
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, 403) << c.what;
    EXPECT_EQ(res->get_header_value("Set-Cookie"), "") << c.what;
    EXPECT_EQ(res->get_header_value("X-Frame-Options"), "DENY") << c.what;
    EXPECT_THAT(res->body, ::testing::Not(HasSubstr("v1.1.0"))) << c.what;
  }
  // The same API call with the cookie and our own origin passes.
  auto cl = client();
  auto res = cl.Post("/api/AppVersion", withCookie({{"Origin", "http://127.0.0.1:" + port}}), "[]",
                     "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, R"("v1.1.0")");
}

TEST_F(ServeTest, WholeImportAndTheDriversQueriesOverHttp) {
  login();
  auto card = fixtures::GenerateSample({.generation = fixtures::Generation::kGen2v2, .days = 21, .seed = 9});
  ASSERT_TRUE(card) << card.error().What();
  const std::string number = card->identity().cardNumber;

  EXPECT_EQ(ok("ListDrivers", Json::array()), Json(nullptr));
  Json result = ok("ImportDDDFromBytes", Json::array({card->fileName, Base64(card->bytes)}));
  EXPECT_EQ(result["driverCardNumber"], number);
  EXPECT_EQ(result["alreadyImported"], false);
  EXPECT_EQ(result["filename"], card->fileName);

  Json drivers = ok("ListDrivers", Json::array());
  ASSERT_TRUE(drivers.is_array());
  EXPECT_EQ(drivers.at(0)["cardNumber"], number);
  Json profile = ok("GetDriverProfile", Json::array({number}));
  EXPECT_EQ(profile["cardNumber"], number);

  auto counts = card->ImportCounts();
  const std::pair<const char*, const char*> lists[] = {
      {"GetDailyRecords", "daily_records"},     {"GetPlaceRecords", "place_records"},
      {"GetGnssPoints", "gnss_points"},         {"GetEventsAndFaults", "events_faults"},
      {"GetDriverVehicles", "driver_vehicles"}, {"GetBorderCrossings", "border_crossings"},
      {"GetLoadUnloadOps", "load_unload_ops"},  {"GetLoadTypeEntries", "load_type_entries"},
  };
  // The page's driver loader calls them all at once.
  std::vector<std::thread> callers;
  std::mutex mu;
  std::map<std::string, Json> got;
  for (const auto& [method, table] : lists) {
    callers.emplace_back([&, method = std::string(method)] {
      Json rows = ok(method, Json::array({number}));
      std::lock_guard l(mu);
      got[method] = rows;
    });
  }
  for (auto& t : callers) t.join();
  for (const auto& [method, table] : lists) {
    const Json& rows = got[method];
    if (counts[table] == 0) {
      EXPECT_EQ(rows, Json(nullptr)) << method;
    } else {
      ASSERT_TRUE(rows.is_array()) << method << ": " << rows.dump();
      EXPECT_GE(rows.size(), 1u) << method;
    }
  }
  EXPECT_EQ(got["GetDailyRecords"].at(0).begin().key(), "activity_record_date");

  // A second upload of the same file is recognised.
  EXPECT_EQ(ok("ImportDDDFromBytes", Json::array({card->fileName, Base64(card->bytes)}))["alreadyImported"], true);
}

// The HTTP library compresses some content types on its own, with brotli at
// its slowest setting when the browser accepts it: over a second for the
// page's script, seconds for a driver's years of records. Answers and the
// page's scripts go out as they are.
TEST_F(ServeTest, AnswersAndScriptsAreSentUncompressed) {
  login();
  const httplib::Headers browser{{"Accept-Encoding", "gzip, deflate, br"}};
  auto c = client();
  c.set_decompress(false);
  auto answer = c.Post("/api/AppVersion", withCookie(browser), "[]", "application/json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json; charset=utf-8");
  EXPECT_FALSE(answer->has_header("Content-Encoding"));
  EXPECT_EQ(Json::parse(answer->body, nullptr, false), Json("v1.1.0"));

  for (std::size_t i = 0; i < assets::kEmbeddedCount; ++i) {
    const assets::Asset& a = assets::kEmbedded[i];
    std::string_view path = a.path;
    if (!path.ends_with(".js") && !path.ends_with(".json")) continue;
    auto res = c.Get(a.path, withCookie(browser));
    ASSERT_TRUE(res) << path;
    EXPECT_FALSE(res->has_header("Content-Encoding")) << path << " " << res->get_header_value("Content-Type");
    EXPECT_EQ(res->body.size(), a.size) << path;
  }
}

TEST_F(ServeTest, FailuresReachThePageAsTheirText) {
  login();
  struct Case {
    const char* method;
    Json args;
    int status;
    bool failed;
    std::string body;
  };
  // A failing method answers 200 marked as failed (no failed request in the
  // browser's console); an unknown method is a request the server refuses.
  const Case cases[] = {
      {"ImportDDDFromBytes", Json::array({"notes.txt", "@@@@"}), 200, true,
       "decode base64: illegal base64 data at input byte 0"},
      {"ImportDDDFromBytes", Json::array({"notes.txt", "AAAA"}), 200, true,
       "only driver-card (C_*) files are supported in this build; got notes.txt"},
      {"GetDriverProfile", Json::array(), 200, true, "GetDriverProfile: expected 1 argument, got 0"},
      {"NoSuchMethod", Json::array(), 404, false, "unknown method \"NoSuchMethod\""},
  };
  for (const auto& c : cases) {
    auto [status, failed, body] = api(c.method, c.args);
    EXPECT_EQ(status, c.status) << c.method;
    EXPECT_EQ(failed, c.failed) << c.method;
    EXPECT_EQ(body, c.body) << c.method;
  }
  EXPECT_EQ(ok("GetDriverProfile", Json::array({"nobody"})), Json(nullptr));
}

TEST_F(ServeTest, EventsReachAnEventStreamClient) {
  login();
  std::mutex mu;
  std::string received;
  std::atomic<bool> done = false;
  std::thread reader([&] {
    auto c = client();
    c.Get("/api/events", withCookie(), [&](const char* data, std::size_t n) {
      std::lock_guard l(mu);
      received.append(data, n);
      if (received.find("file-opened") != std::string::npos) done = true;
      return !done.load();
    });
  });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (server->Listeners() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(server->Listeners(), 1u);
  a->handleOpenedFiles({"/tmp/C_one.ddd", "two.DDD"});
  while (!done && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  reader.join();
  std::lock_guard l(mu);
  EXPECT_THAT(received, HasSubstr("data: {\"name\":\"file-opened\",\"args\":[[\"/tmp/C_one.ddd\",\"two.DDD\"]]}\n\n"));
  // The paths stay queued for the page to collect.
  EXPECT_EQ(ok("PendingFileOpens", Json::array()), Json::array({"/tmp/C_one.ddd", "two.DDD"}));
}

// Stopping the server ends open event streams instead of waiting for them.
TEST_F(ServeTest, StopEndsOpenEventStreams) {
  login();
  std::thread reader([&] {
    auto c = client();
    c.Get("/api/events", withCookie(), [](const char*, std::size_t) { return true; });
  });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (server->Listeners() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(server->Listeners(), 1u);
  server->Stop();  // returns, and the stream ends, although the client keeps reading
  reader.join();
  EXPECT_EQ(server->Listeners(), 0u);
}

}  // namespace
