// Bytes as a client sends them to `kestrova serve`, answered as a connection
// of the server answers them: the head's checks (Host, Origin, the session),
// routing, the body's reading and the call. In the input, @HOST@, @ORIGIN@
// and @COOKIE@ stand for this server's address, origin and session cookie,
// so that requests can pass the checks. No crash, no sanitizer report, and
// every answer is an HTTP/1.1 status line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "app/bridge.hpp"
#include "serve/server.hpp"

namespace {

struct Fixture {
  std::unique_ptr<app::App> app;  // without a database: calls fail with 500
  bridge::Registry registry;
  std::unique_ptr<serve::Server> server;
  std::string host, origin, cookie;
};

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

Fixture& fixture() {
  static Fixture* f = [] {
    auto* out = new Fixture;
    out->app = app::NewApp();
    out->registry = bridge::ForApp(*out->app);
    out->server = std::make_unique<serve::Server>(out->registry);
    if (!out->server->Start(0)) std::abort();
    out->host = "127.0.0.1:" + std::to_string(out->server->Port());
    out->origin = "http://" + out->host;
    std::string traded =
        out->server->AnswerBytes("GET /?token=" + out->server->Token() + " HTTP/1.1\r\nHost: " + out->host + "\r\n\r\n");
    std::size_t at = traded.find("Set-Cookie: ");
    if (at == std::string::npos) std::abort();
    at += 12;
    out->cookie = traded.substr(at, traded.find(';', at) - at);
    return out;
  }();
  return *f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& f = fixture();
  std::string request(reinterpret_cast<const char*>(data), size);
  replaceAll(request, "@HOST@", f.host);
  replaceAll(request, "@ORIGIN@", f.origin);
  replaceAll(request, "@COOKIE@", f.cookie);
  std::string answer = f.server->AnswerBytes(request);
  if (!answer.starts_with("HTTP/1.1 ") || answer.size() < 12) {
    std::fprintf(stderr, "not an HTTP answer: %.200s\n", answer.c_str());
    std::abort();
  }
  return 0;
}
