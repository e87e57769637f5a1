#include "serve/server.hpp"

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <chrono>
#include <vector>

#include "base/strings.hpp"
#include "serve/assets.hpp"

namespace serve {

namespace {

constexpr std::size_t kMaxBody = 64u << 20;  // a Base64 card file is far smaller
constexpr auto kKeepAlive = std::chrono::seconds(15);

bool constantTimeEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void securityHeaders(httplib::Response& res) {
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("Content-Security-Policy", "frame-ancestors 'none'");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
}

void forbid(httplib::Response& res, std::string_view why) {
  res.status = 403;
  res.set_content(std::string(why), "text/plain; charset=utf-8");
}

// Every "name=value" pair of the request's Cookie headers.
std::vector<std::pair<std::string_view, std::string_view>> cookies(const httplib::Request& req) {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  auto range = req.headers.equal_range("Cookie");
  for (auto it = range.first; it != range.second; ++it) {
    std::string_view rest = it->second;
    while (!rest.empty()) {
      auto semi = rest.find(';');
      std::string_view pair = rest.substr(0, semi);
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
      while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
      while (!pair.empty() && pair.back() == ' ') pair.remove_suffix(1);
      auto eq = pair.find('=');
      if (eq == std::string_view::npos) continue;
      out.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
    }
  }
  return out;
}

std::string eventFrame(std::string_view name, const bridge::Json& args) {
  bridge::Json payload = bridge::Json::object();
  payload["name"] = std::string(name);
  payload["args"] = args.is_array() ? args : bridge::Json::array({args});
  return "data: " + bridge::Dump(payload) + "\n\n";
}

}  // namespace

base::Result<std::string> RandomHex(std::size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1) {
    return base::Error("random token: the system's random generator failed");
  }
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char b : buf) out += fmt::format("{:02x}", b);
  return out;
}

Server::Server(const bridge::Registry& registry) : registry_(registry) {}

Server::~Server() { Stop(); }

std::string Server::URL() const { return fmt::format("http://127.0.0.1:{}/?token={}", port_, token_); }

std::string Server::CookieName() const { return fmt::format("kestrova_session_{}", port_); }

base::Result<void> Server::Start(int port) {
  if (port < 0 || port > 65535) return base::Error(fmt::format("serve: port {} is out of range", port));
  auto token = RandomHex(32);
  if (!token) return token.error();
  auto session = RandomHex(32);
  if (!session) return session.error();
  token_ = *token;
  session_ = *session;

  http_.set_payload_max_length(kMaxBody);
  http_.set_keep_alive_timeout(5);
  // Event streams hold a worker each; leave room for the page's parallel calls.
  http_.new_task_queue = [] { return new httplib::ThreadPool(24); };
  http_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) { return guard(req, res); });
  routes();

  int bound = port == 0 ? http_.bind_to_any_port("127.0.0.1") : (http_.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) return base::Error(fmt::format("serve: cannot listen on 127.0.0.1:{}", port));
  port_ = bound;
  thread_ = std::thread([this] { http_.listen_after_bind(); });
  return base::Ok();
}

void Server::Stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) {
    http_.stop();
    thread_.join();
  }
}

void Server::Emit(std::string_view name, const bridge::Json& args) {
  std::string frame = eventFrame(name, args);
  {
    std::lock_guard lock(mu_);
    for (const auto& l : listeners_) l->queue.push_back(frame);
  }
  changed_.notify_all();
}

std::size_t Server::Listeners() const {
  std::lock_guard lock(mu_);
  return listeners_.size();
}

bool Server::hostAllowed(std::string_view host) const {
  std::string lower = base::ToLower(host);
  return lower == fmt::format("127.0.0.1:{}", port_) || lower == fmt::format("localhost:{}", port_);
}

bool Server::originAllowed(std::string_view origin) const {
  std::string lower = base::ToLower(origin);
  return lower == fmt::format("http://127.0.0.1:{}", port_) || lower == fmt::format("http://localhost:{}", port_);
}

bool Server::hasSession(const httplib::Request& req) const {
  std::string name = CookieName();
  for (const auto& [k, v] : cookies(req)) {
    if (k == name && constantTimeEqual(v, session_)) return true;
  }
  return false;
}

httplib::Server::HandlerResponse Server::guard(const httplib::Request& req, httplib::Response& res) {
  using R = httplib::Server::HandlerResponse;
  securityHeaders(res);
  if (!hostAllowed(req.get_header_value("Host"))) {
    forbid(res, "forbidden: unexpected Host header");
    return R::Handled;
  }
  if (req.has_header("Origin") && !originAllowed(req.get_header_value("Origin"))) {
    forbid(res, "forbidden: cross-origin request");
    return R::Handled;
  }
  if (req.has_param("token")) {
    if (req.method != "GET" || !constantTimeEqual(req.get_param_value("token"), token_)) {
      forbid(res, "forbidden: wrong token");
      return R::Handled;
    }
    res.status = 303;
    res.set_header("Location", "/");
    res.set_header("Cache-Control", "no-store");
    res.set_header("Set-Cookie", fmt::format("{}={}; Path=/; HttpOnly; SameSite=Strict", CookieName(), session_));
    return R::Handled;
  }
  if (!hasSession(req)) {
    forbid(res, "forbidden: open the address that `kestrova serve` printed");
    return R::Handled;
  }
  return R::Unhandled;
}

void Server::routes() {
  http_.Post(R"(/api/([A-Za-z][A-Za-z0-9]*))", [this](const httplib::Request& req, httplib::Response& res) {
    std::string method = req.matches[1];
    res.set_header("Cache-Control", "no-store");
    if (!registry_.Has(method)) {
      res.status = 404;
      res.set_content(fmt::format("unknown method {}", base::Quote(method)), "text/plain; charset=utf-8");
      return;
    }
    auto out = registry_.ReplyText(method, req.body);
    if (!out) {
      // A method that fails has still answered: its text goes to the page in
      // a 200 marked as a failure, so the browser does not log a failed
      // request for what the page shows the user as a notification.
      res.set_header("X-Kestrova-Error", "1");
      res.set_content(base::SanitizeUTF8(out.error().What()), "text/plain; charset=utf-8");
      return;
    }
    // As set_content does, without copying a driver's years of records.
    res.body = std::move(*out);
    // With the charset the server sends the text as it is; plain
    // "application/json" would be brotli-compressed at its slowest setting,
    // seconds for a driver's years of records.
    res.set_header("Content-Type", "application/json; charset=utf-8");
  });

  http_.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
    auto me = std::make_shared<Listener>();
    {
      std::lock_guard lock(mu_);
      if (stopping_) {
        res.status = 503;
        return;
      }
      me->queue.push_back("retry: 2000\n: connected\n\n");
      listeners_.insert(me);
    }
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, me](std::size_t, httplib::DataSink& sink) {
          std::unique_lock lock(mu_);
          if (me->queue.empty() && !stopping_) {
            if (!changed_.wait_for(lock, kKeepAlive, [&] { return stopping_ || !me->queue.empty(); })) {
              me->queue.push_back(": ping\n\n");
            }
          }
          if (stopping_) return false;
          std::deque<std::string> out;
          out.swap(me->queue);
          lock.unlock();
          for (const auto& frame : out) {
            if (!sink.write(frame.data(), frame.size())) return false;
          }
          return true;
        },
        [this, me](bool) {
          std::lock_guard lock(mu_);
          listeners_.erase(me);
        });
  });

  http_.Get(".*", [](const httplib::Request& req, httplib::Response& res) {
    const assets::Asset* a = assets::Find(req.path);
    if (a == nullptr) {
      res.status = 404;
      res.set_content("not found", "text/plain; charset=utf-8");
      return;
    }
    std::string_view path = a->path;
    res.set_header("Cache-Control", path == "/index.html" ? "no-cache" : "max-age=3600");
    res.set_content(std::string(a->Bytes()), a->mime);
  });
}

}  // namespace serve
