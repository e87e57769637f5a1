// `kestrova serve` over real HTTP on 127.0.0.1: the token traded for the
// session cookie, the requests refused, a whole import and the driver's
// queries through the API, and an event reaching an event-stream client.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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

  // POST /api/<method>: the status and the body.
  std::pair<int, std::string> api(const std::string& method, const Json& args) {
    auto c = client();
    auto res = c.Post(("/api/" + method).c_str(), withCookie(), bridge::Dump(args), "application/json");
    if (!res) return {-1, httplib::to_string(res.error())};
    return {res->status, res->body};
  }
  Json ok(const std::string& method, const Json& args) {
    auto [status, body] = api(method, args);
    EXPECT_EQ(status, 200) << method << ": " << body;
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
  // The page is checked again on each load; its hashed files are kept for good.
  EXPECT_EQ(page->get_header_value("Cache-Control"), "no-cache");
  for (std::size_t i = 0; i < assets::kEmbeddedCount; ++i) {
    std::string_view path = assets::kEmbedded[i].path;
    if (!path.starts_with("/assets/")) continue;
    auto file = c.Get(assets::kEmbedded[i].path, withCookie());
    ASSERT_TRUE(file) << path;
    EXPECT_EQ(file->get_header_value("Cache-Control"), "max-age=31536000, immutable") << path;
  }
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
      {"cross-site POST without Origin", "POST", "/api/AppVersion", withCookie({{"Sec-Fetch-Site", "cross-site"}})},
      {"token on another path", "GET", "/index.html?token=" + server->Token(), {}},
      {"token on the event stream", "GET", "/api/events?token=" + server->Token(), {}},
      {"two Host headers", "GET", "/", withCookie({{"Host", host()}, {"Host", host()}})},
      {"two Host headers, one foreign", "POST", "/api/AppVersion",
       withCookie({{"Host", host()}, {"Host", "attacker.example:" + port}})},
      // Origins no browser writes, on a call that changes what is stored.
      {"empty Origin", "POST", "/api/WipeDatabase", withCookie({{"Origin", ""}})},
      {"two Origin headers", "POST", "/api/WipeDatabase",
       withCookie({{"Origin", "http://127.0.0.1:" + port}, {"Origin", "http://127.0.0.1:" + port}})},
      {"two Origin headers, one foreign", "POST", "/api/WipeDatabase",
       withCookie({{"Origin", "http://127.0.0.1:" + port}, {"Origin", "http://attacker.example"}})},
      {"upper-case scheme", "POST", "/api/WipeDatabase", withCookie({{"Origin", "HTTP://127.0.0.1:" + port}})},
      {"upper-case host", "POST", "/api/WipeDatabase", withCookie({{"Origin", "http://LOCALHOST:" + port}})},
      {"Origin with a path", "POST", "/api/WipeDatabase", withCookie({{"Origin", "http://127.0.0.1:" + port + "/"}})},
      {"opaque Origin", "POST", "/api/WipeDatabase", withCookie({{"Origin", "null"}})},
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
  // The same API call with the cookie, our own origin and a browser's
  // same-origin mark passes.
  auto cl = client();
  auto res = cl.Post("/api/AppVersion",
                     withCookie({{"Origin", "http://127.0.0.1:" + port}, {"Sec-Fetch-Site", "same-origin"}}), "[]",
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
  EXPECT_EQ(ok("ListRecentDrivers", Json::array({50})), Json({{"total", 1}, {"drivers", drivers}}));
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

// A call refused for what it was given answers 400, a fault of ours 500;
// either way the body is the error's text.
TEST_F(ServeTest, FailuresReachThePageAsTheirText) {
  login();
  using ::testing::StartsWith;
  using ::testing::StrEq;
  struct Case {
    const char* method;
    Json args;
    int status;
    ::testing::Matcher<std::string> body;
  };
  const Case cases[] = {
      {"ImportDDDFromBytes", Json::array({"notes.txt", "@@@@"}), 400,
       StrEq("decode base64: illegal base64 data at input byte 0")},
      {"ImportDDDFromBytes", Json::array({"notes.txt", "AAAA"}), 400,
       StrEq("only driver-card (C_*) files are supported in this build; got notes.txt")},
      {"ImportDDDFromBytes", Json::array({"C_cut.ddd", Base64({0x00, 0x02, 0x00})}), 400, StartsWith("decode card: ")},
      {"ImportDDDFromPath", Json::array({tmp / "C_missing.ddd"}), 400,
       StartsWith("read " + tmp / "C_missing.ddd" + ": ")},
      {"GetDriverProfile", Json::array(), 400, StrEq("GetDriverProfile: expected 1 argument, got 0")},
      {"DeleteImport", Json::array({"7"}), 400, StrEq("DeleteImport: argument 1 must be an integer, got text")},
      {"ListRecentDrivers", Json::array({0}), 400, StrEq("list recent drivers: the limit must be at least 1")},
      {"NoSuchMethod", Json::array(), 404, StrEq("unknown method \"NoSuchMethod\"")},
  };
  for (const auto& c : cases) {
    auto [status, body] = api(c.method, c.args);
    EXPECT_EQ(status, c.status) << c.method << " " << c.args.dump();
    EXPECT_THAT(body, c.body) << c.method << " " << c.args.dump();
  }
  auto cl = client();
  auto notJson = cl.Post("/api/ListDrivers", withCookie(), "[", "application/json");
  ASSERT_TRUE(notJson);
  EXPECT_EQ(notJson->status, 400);
  EXPECT_EQ(notJson->body, "ListDrivers: arguments are not valid JSON");
  EXPECT_EQ(ok("GetDriverProfile", Json::array({"nobody"})), Json(nullptr));
  // Nothing was stored by the refused imports.
  EXPECT_EQ(ok("ListDrivers", Json::array()), Json(nullptr));

  // A call that fails for a reason of ours (no database here) stays 500.
  auto idle = app::NewApp();
  bridge::Registry idleRegistry = bridge::ForApp(*idle);
  serve::Server idleServer(idleRegistry);
  ASSERT_TRUE(idleServer.Start(0));
  httplib::Client ic("127.0.0.1", idleServer.Port());
  auto traded = ic.Get("/?token=" + idleServer.Token());
  ASSERT_TRUE(traded);
  std::string set = traded->get_header_value("Set-Cookie");
  auto fault = ic.Post("/api/ListDrivers", {{"Cookie", set.substr(0, set.find(';'))}}, "[]", "application/json");
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->status, 500);
  EXPECT_EQ(fault->body, "database not initialised");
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

// A raw connection to the server, for requests the HTTP client cannot send:
// a body streamed for as long as the server keeps reading it.
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawConnection() { Close(); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool Connected() const { return connected_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // Sends all of `data` unless an answer arrives first or the server stops
  // reading; false then.
  bool Send(std::string_view data) {
    while (!data.empty()) {
      pollfd p{fd_, POLLIN | POLLOUT, 0};
      if (::poll(&p, 1, 10000) <= 0 || (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0) return false;
      ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // What the server has answered, up to its close or `limit`.
  std::string Answer(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        peerClosed_ = true;
        break;
      }
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  // Whether Answer saw the server close the connection.
  bool PeerClosed() const { return peerClosed_; }

 private:
  int fd_;
  bool connected_ = false;
  bool peerClosed_ = false;
};

// A body past 64 MiB is refused with 413 while it is still being sent,
// however it is framed; the server reads no further than the cap.
TEST_F(ServeTest, BodiesPastTheCapAreRefusedAsSoonAsTheCapIsPassed) {
  login();
  constexpr std::size_t kMiB = 1u << 20;
  constexpr std::size_t kSent = 96 * kMiB;  // what the client would send in all
  const std::string piece(kMiB, 'A');
  struct Case {
    const char* what;
    std::string framing;  // header line(s) that say how the body is sent
    bool chunked;
  };
  const Case cases[] = {
      {"chunked", "Transfer-Encoding: chunked\r\n", true},
      {"declared length", fmt::format("Content-Length: {}\r\n", kSent), false},
      {"until the connection closes", "", false},
  };
  for (const auto& c : cases) {
    RawConnection conn(server->Port());
    ASSERT_TRUE(conn.Connected()) << c.what;
    std::string head = fmt::format(
        "POST /api/ImportDDDFromBytes HTTP/1.1\r\nHost: {}\r\nCookie: {}\r\nContent-Type: application/json\r\n{}\r\n",
        host(), cookie, c.framing);
    ASSERT_TRUE(conn.Send(head)) << c.what;
    std::size_t sent = 0;
    const std::string chunkHead = fmt::format("{:x}\r\n", piece.size());
    while (sent < kSent) {
      bool more = c.chunked ? conn.Send(chunkHead) && conn.Send(piece) && conn.Send("\r\n") : conn.Send(piece);
      if (!more) break;
      sent += piece.size();
    }
    std::string answer = conn.Answer();
    EXPECT_THAT(answer, ::testing::StartsWith("HTTP/1.1 413 ")) << c.what;
    EXPECT_THAT(answer, HasSubstr("request body too large: the limit is 64 MiB")) << c.what;
    EXPECT_LT(sent, kSent) << c.what << ": the whole body was taken before the answer";
  }
  // A body within the cap still reaches the call.
  EXPECT_EQ(ok("AppVersion", Json::array()), Json("v1.1.0"));
}

// Open event streams never hold up API calls, and a stream whose browser
// has gone is let go promptly.
TEST_F(ServeTest, OpenEventStreamsDoNotHoldUpCalls) {
  login();
  constexpr std::size_t kStreams = 30;
  std::atomic<bool> leave = false;
  std::vector<std::thread> readers;
  struct Leave {
    std::atomic<bool>& leave;
    std::vector<std::thread>& readers;
    ~Leave() {
      leave = true;
      for (auto& t : readers) t.join();
    }
  } leaveAtEnd{leave, readers};
  for (std::size_t i = 0; i < kStreams; ++i) {
    readers.emplace_back([&] {
      auto c = client();
      c.Get("/api/events", withCookie(), [&](const char*, std::size_t) { return !leave.load(); });
    });
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (server->Listeners() < kStreams && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(server->Listeners(), kStreams);

  // Calls are answered while every stream stays open (a short timeout: a call
  // queued behind the streams would wait for one of them to end).
  for (int i = 0; i < 3; ++i) {
    auto c = client();
    c.set_read_timeout(5);
    auto res = c.Post("/api/AppVersion", withCookie(), "[]", "application/json");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
  }

  // The browsers go away; their streams are noticed and dropped without an
  // event to send (before: at the next keep-alive, 15 seconds later).
  leave = true;
  for (auto& t : readers) t.join();
  readers.clear();
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (server->Listeners() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(server->Listeners(), 0u);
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

// A body nested far deeper than any call uses is refused with 400, and the
// server lives on (before, 100,000 levels overflowed the worker's stack).
TEST_F(ServeTest, DeeplyNestedBodiesAreRefused) {
  login();
  constexpr std::size_t kDepth = 100000;
  const std::string body = std::string(kDepth, '[') + std::string(kDepth, ']');
  for (const char* method : {"ListDrivers", "WipeDatabase", "ImportDDDFromBytes"}) {
    auto c = client();
    auto res = c.Post((std::string("/api/") + method).c_str(), withCookie(), body, "application/json");
    ASSERT_TRUE(res) << method << ": " << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 400) << method;
    EXPECT_EQ(res->body, std::string(method) + ": arguments are nested deeper than 32 levels");
  }
  EXPECT_EQ(ok("AppVersion", Json::array()), Json("v1.1.0"));
}

// Clients that send their request slowly wait apart from the workers: calls
// are answered while they trickle in, a head that takes too long gets 408,
// and a body that stops coming ends the connection.
TEST_F(ServeTest, SlowClientsDoNotHoldUpCalls) {
  login();
  constexpr int kSlow = 16;  // twice the workers
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server->Port()));
    ASSERT_TRUE(slow.back()->Connected());
    ASSERT_TRUE(slow.back()->Send("POST /api/AppVersion HTTP/1.1\r\n"));
  }
  // A body that never comes after its head.
  RawConnection stalled(server->Port());
  ASSERT_TRUE(stalled.Send(fmt::format("POST /api/AppVersion HTTP/1.1\r\nHost: {}\r\nCookie: {}\r\n"
                                       "Content-Length: 100\r\n\r\n[",
                                       host(), cookie)));
  std::atomic<bool> leave = false;
  std::thread trickle([&] {
    for (int line = 0; !leave; ++line) {
      for (auto& c : slow) (void)c->Send(fmt::format("X-Slow-{}: {}\r\n", line, line));
      for (int i = 0; i < 10 && !leave; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  struct Join {
    std::atomic<bool>& leave;
    std::thread& t;
    ~Join() {
      leave = true;
      t.join();
    }
  } joinAtEnd{leave, trickle};

  for (int i = 0; i < 3; ++i) {
    auto c = client();
    c.set_read_timeout(4);  // the slow clients send a line a second for longer
    auto res = c.Post("/api/AppVersion", withCookie(), "[]", "application/json");
    ASSERT_TRUE(res) << "call " << i << ": " << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
  }

  // The head deadline passes while they still send: each gets 408 and is
  // closed (generous limits: the server may be slow, never late by much).
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  for (auto& c : slow) {
    std::string got = c->Answer(std::chrono::duration_cast<std::chrono::milliseconds>(
        limit - std::chrono::steady_clock::now()));
    EXPECT_TRUE(c->PeerClosed());
    // The answer is sent as the connection closes; the client may miss it.
    EXPECT_THAT(got, ::testing::AnyOf(::testing::StartsWith("HTTP/1.1 408 Request Timeout\r\n"), ::testing::IsEmpty()));
  }
  std::string stalledAnswer = stalled.Answer(std::chrono::seconds(40));
  EXPECT_TRUE(stalled.PeerClosed());
  EXPECT_THAT(stalledAnswer, ::testing::StartsWith("HTTP/1.1 400 ")) << stalledAnswer;
  EXPECT_EQ(ok("AppVersion", Json::array()), Json("v1.1.0"));
}

// The listen queue takes a burst of calls: on the listening socket the
// system reports the queue's length, and a burst all at once is answered in
// full, none reset.
TEST_F(ServeTest, BurstsOfCallsAreAnsweredInFull) {
  login();
  int listening = -1;
  for (int fd = 0; fd < 65536 && listening < 0; ++fd) {
    int on = 0;
    socklen_t len = sizeof on;
    sockaddr_in addr{};
    socklen_t alen = sizeof addr;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &on, &len) != 0 || on == 0) continue;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &alen) != 0) continue;
    if (addr.sin_family == AF_INET && ntohs(addr.sin_port) == server->Port()) listening = fd;
  }
  ASSERT_GE(listening, 0);
  tcp_info info{};
  socklen_t len = sizeof info;
  ASSERT_EQ(::getsockopt(listening, IPPROTO_TCP, TCP_INFO, &info, &len), 0);
  EXPECT_GE(info.tcpi_sacked, 1024u) << "the listen queue's length";  // what Linux reports for a listener

  constexpr int kCalls = 200;
  std::vector<std::unique_ptr<RawConnection>> calls;
  const std::string request = fmt::format(
      "POST /api/AppVersion HTTP/1.1\r\nHost: {}\r\nCookie: {}\r\nContent-Length: 2\r\n\r\n[]", host(), cookie);
  for (int i = 0; i < kCalls; ++i) calls.push_back(std::make_unique<RawConnection>(server->Port()));
  for (auto& c : calls) ASSERT_TRUE(c->Connected() && c->Send(request));
  int answered = 0;
  for (auto& c : calls) {
    std::string got = c->Answer(std::chrono::seconds(60));
    if (got.starts_with("HTTP/1.1 200 ") && got.ends_with("\"v1.1.0\"")) ++answered;
  }
  EXPECT_EQ(answered, kCalls);
}

// The bodies being received at once share one budget (two bodies at the
// cap): a third large body is refused with 503 at once while two are
// arriving, and the budget is whole again when they are gone.
TEST_F(ServeTest, BodiesInFlightShareOneBudget) {
  login();
  constexpr std::size_t kLarge = 60u << 20;  // under the cap of one body
  std::vector<std::unique_ptr<RawConnection>> uploads;
  for (int i = 0; i < 3; ++i) {
    uploads.push_back(std::make_unique<RawConnection>(server->Port()));
    ASSERT_TRUE(uploads.back()->Send(fmt::format("POST /api/ImportDDDFromBytes HTTP/1.1\r\nHost: {}\r\nCookie: {}\r\n"
                                                 "Content-Length: {}\r\n\r\n[\"C_1.ddd\", \"",
                                                 host(), cookie, kLarge)));
  }
  // Exactly one is refused, well before a body would time out.
  int refused = -1;
  std::string answer;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (refused < 0 && std::chrono::steady_clock::now() < deadline) {
    for (int i = 0; i < 3 && refused < 0; ++i) {
      answer = uploads[i]->Answer(std::chrono::milliseconds(100));
      if (!answer.empty()) refused = i;
    }
  }
  ASSERT_GE(refused, 0) << "no body was refused";
  EXPECT_THAT(answer, ::testing::StartsWith("HTTP/1.1 503 "));
  EXPECT_THAT(answer, HasSubstr("Retry-After: 1\r\n"));
  EXPECT_THAT(answer, HasSubstr("the server is receiving too much at once; try again in a moment"));
  for (int i = 0; i < 3; ++i) {
    if (i != refused) EXPECT_EQ(uploads[i]->Answer(std::chrono::milliseconds(300)), "") << "upload " << i;
  }
  uploads.clear();  // the two uploads are abandoned; their share comes back

  auto card = fixtures::GenerateSample({.generation = fixtures::Generation::kGen1, .days = 7, .seed = 3});
  ASSERT_TRUE(card) << card.error().What();
  // The server notices the abandoned uploads as it reads them: wait for it.
  std::pair<int, std::string> imported;
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    imported = api("ImportDDDFromBytes", Json::array({card->fileName, Base64(card->bytes)}));
  } while (imported.first == 503 && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(imported.first, 200) << imported.second;
}

}  // namespace
