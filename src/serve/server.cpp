#include "serve/server.hpp"

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "base/strings.hpp"
#include "serve/assets.hpp"

namespace serve {

namespace {

constexpr std::size_t kMaxBody = 64u << 20;  // a Base64 card file is far smaller
// Workers that answer requests; event streams do not count against them.
constexpr std::size_t kWorkers = 8;
// Event streams open at once, each on a thread of its own.
constexpr std::size_t kMaxStreams = 64;
// An idle event stream is written to this often: a write is how the server
// learns that the browser has gone (the second write after it has gone fails).
constexpr auto kStreamCheck = std::chrono::milliseconds(300);

// The connections' workers. A worker whose connection turns into an event
// stream hands its place to a new worker (HoldConnection) and ends with its
// stream, so streams never take the workers that answer API calls.
class ConnectionPool final : public httplib::TaskQueue {
 public:
  explicit ConnectionPool(std::size_t workers) {
    std::lock_guard lock(mu_);
    for (std::size_t i = 0; i < workers; ++i) spawn();
  }
  ~ConnectionPool() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard lock(mu_);
      jobs_.push_back(std::move(fn));
    }
    changed_.notify_one();
  }

  // Waits for every worker, also those serving event streams (the server
  // ends the streams before it stops listening).
  void shutdown() override {
    std::unique_lock lock(mu_);
    closing_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return threads_.empty(); });
    reap();
  }

  // On a worker: its connection stays open for long (an event stream), so a
  // new worker takes its place. False when too many streams are open.
  static bool HoldConnection() {
    ConnectionPool* pool = current_;
    if (pool == nullptr || held_) return true;
    std::lock_guard lock(pool->mu_);
    if (pool->holding_ >= kMaxStreams) return false;
    held_ = true;
    ++pool->holding_;
    if (!pool->closing_) pool->spawn();
    return true;
  }

 private:
  // Under mu_.
  void spawn() {
    reap();
    std::thread t([this] { work(); });
    threads_.emplace(t.get_id(), std::move(t));
  }
  // Under mu_: joins the workers that have ended.
  void reap() {
    for (auto& t : ended_) t.join();
    ended_.clear();
  }

  void work() {
    current_ = this;
    std::unique_lock lock(mu_);
    for (;;) {
      changed_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
      if (jobs_.empty()) break;  // closing
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      job = nullptr;
      lock.lock();
      if (held_) {  // its place has been taken
        --holding_;
        break;
      }
    }
    auto self = threads_.find(std::this_thread::get_id());
    ended_.push_back(std::move(self->second));
    threads_.erase(self);
    changed_.notify_all();
  }

  static thread_local ConnectionPool* current_;
  static thread_local bool held_;

  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  std::map<std::thread::id, std::thread> threads_;
  std::vector<std::thread> ended_;
  std::size_t holding_ = 0;
  bool closing_ = false;
};

thread_local ConnectionPool* ConnectionPool::current_ = nullptr;
thread_local bool ConnectionPool::held_ = false;

bool constantTimeEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void securityHeaders(httplib::Response& res) {
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("Content-Security-Policy", "frame-ancestors 'none'");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
}

void answer(httplib::Response& res, int status, std::string_view text) {
  res.status = status;
  res.set_content(std::string(text), "text/plain; charset=utf-8");
}

void forbid(httplib::Response& res, std::string_view why) { answer(res, 403, why); }

// The request's body, read through `reader` and kept only up to the cap: the
// read stops at the first byte past it, however the body is sent (with a
// length, chunked, until the connection closes, compressed).
struct Body {
  std::string text;
  bool tooLarge = false;
  bool complete = false;
};

Body readBody(const httplib::Request& req, const httplib::ContentReader& reader) {
  Body body;
  if (req.has_header("Content-Length") && !req.has_header("Transfer-Encoding") &&
      req.get_header_value<std::uint64_t>("Content-Length") > kMaxBody) {
    body.tooLarge = true;  // refused before a byte of it is read
    return body;
  }
  auto take = [&](const char* data, std::size_t n) {
    if (n > kMaxBody - body.text.size()) {
      body.tooLarge = true;
      return false;
    }
    body.text.append(data, n);
    return true;
  };
  body.complete = req.is_multipart_form_data()
                      ? reader([](const httplib::MultipartFormData&) { return true; }, take)
                      : reader(take);
  return body;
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

// The page itself is asked again each time so that a new build is picked up;
// the files under /assets/ carry a hash of their content in their names, so a
// browser may keep them for good (and keep their compiled code with them).
std::string_view CacheControl(std::string_view path) {
  if (path.starts_with("/assets/")) return "max-age=31536000, immutable";
  return "no-cache";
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
  // One request per connection: a refused request's unread body is never
  // read as the next request; the connection closes after the answer.
  http_.set_keep_alive_max_count(1);
  http_.new_task_queue = [] { return new ConnectionPool(kWorkers); };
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
  // Only these methods are served; the others are refused before any body
  // of theirs is read.
  if (req.method != "GET" && req.method != "HEAD" && req.method != "POST") {
    answer(res, 405, "method not allowed");
    return R::Handled;
  }
  if (req.get_header_value_count("Host") != 1 || !hostAllowed(req.get_header_value("Host"))) {
    forbid(res, "forbidden: unexpected Host header");
    return R::Handled;
  }
  if (req.has_header("Origin") && !originAllowed(req.get_header_value("Origin"))) {
    forbid(res, "forbidden: cross-origin request");
    return R::Handled;
  }
  // A browser sends Sec-Fetch-Site; an old one that sends no Origin on a
  // form's POST still says where the request comes from.
  if (req.method == "POST" && base::ToLower(req.get_header_value("Sec-Fetch-Site")) == "cross-site") {
    forbid(res, "forbidden: cross-origin request");
    return R::Handled;
  }
  if (req.has_param("token")) {
    // Only the printed address trades the token.
    if (req.method != "GET" || req.path != "/" || !constantTimeEqual(req.get_param_value("token"), token_)) {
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
  // Every POST reads its body here, under the cap (the library would read
  // a chunked body whole into memory).
  http_.Post(R"(/api/([A-Za-z][A-Za-z0-9]*))", [this](const httplib::Request& req, httplib::Response& res,
                                                     const httplib::ContentReader& reader) {
    std::string method = req.matches[1];
    res.set_header("Cache-Control", "no-store");
    if (!registry_.Has(method)) {
      answer(res, 404, fmt::format("unknown method {}", base::Quote(method)));
      return;
    }
    Body body = readBody(req, reader);
    if (body.tooLarge) {
      answer(res, 413, "request body too large: the limit is 64 MiB");
      return;
    }
    if (!body.complete) {
      answer(res, 400, "the request body could not be read");
      return;
    }
    auto out = registry_.ReplyText(method, body.text);
    if (!out) {
      // The caller's input refused is the caller's fault; anything else ours.
      answer(res, base::IsInvalidInput(out.error()) ? 400 : 500, base::SanitizeUTF8(out.error().What()));
      return;
    }
    // As set_content does, without copying a driver's years of records.
    res.body = std::move(*out);
    // With the charset the server sends the text as it is; plain
    // "application/json" would be brotli-compressed at its slowest setting,
    // seconds for a driver's years of records.
    res.set_header("Content-Type", "application/json; charset=utf-8");
  });

  http_.Post(".*", [](const httplib::Request&, httplib::Response& res, const httplib::ContentReader&) {
    answer(res, 404, "not found");  // the body is left unread; the connection closes
  });

  http_.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
    auto me = std::make_shared<Listener>();
    {
      std::lock_guard lock(mu_);
      if (stopping_) {
        res.status = 503;
        return;
      }
    }
    if (!ConnectionPool::HoldConnection()) {
      answer(res, 503, "too many event streams are open");
      return;
    }
    {
      std::lock_guard lock(mu_);
      me->queue.push_back("retry: 2000\n: connected\n\n");
      listeners_.insert(me);
    }
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, me](std::size_t, httplib::DataSink& sink) {
          std::unique_lock lock(mu_);
          if (me->queue.empty() && !stopping_) {
            if (!changed_.wait_for(lock, kStreamCheck, [&] { return stopping_ || !me->queue.empty(); })) {
              me->queue.push_back(":\n\n");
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
    res.set_header("Cache-Control", std::string(CacheControl(a->path)));
    res.set_content(std::string(a->Bytes()), a->mime);
  });
}

}  // namespace serve
