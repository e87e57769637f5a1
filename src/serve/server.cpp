#include "serve/server.hpp"

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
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

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxBody = 64u << 20;  // a Base64 card file is far smaller
// What the bodies being received at once may hold together: two at the cap.
constexpr std::size_t kBodiesInFlight = 2 * kMaxBody;
// After a connection that brought a body this large, freed memory is handed
// back to the system (the allocator keeps it for reuse otherwise).
constexpr std::size_t kTrimAfter = 1u << 20;
// Workers that answer requests; event streams do not count against them.
constexpr std::size_t kWorkers = 8;
// Event streams open at once, each on a thread of its own.
constexpr std::size_t kMaxStreams = 64;
// An idle event stream is written to this often: a write is how the server
// learns that the browser has gone (the second write after it has gone fails).
constexpr auto kStreamCheck = std::chrono::milliseconds(300);
// A request head must be complete this soon after the connection is
// accepted, and no larger than this.
constexpr auto kHeadWait = std::chrono::seconds(5);
constexpr std::size_t kMaxHead = 64u << 10;
// Connections waiting for their head at once; the next ones wait in the
// system's listen queue until there is room.
constexpr std::size_t kMaxParked = 2048;
// A body may pause this long, and must arrive at this rate on average once
// the grace time has passed (a browser on this machine sends far faster).
constexpr auto kReadPause = std::chrono::seconds(10);
constexpr auto kBodyGrace = std::chrono::seconds(10);
constexpr double kMinBytesPerSecond = 256.0 * 1024;
// How long a write may wait for the client to take the bytes.
constexpr auto kWritePause = std::chrono::seconds(10);

// Waits until `fd` is ready for `events` or `deadline` passes.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, static_cast<int>(std::clamp<long long>(left, 0, 1000)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
    if (left <= 0) return false;
  }
}

// Where a request head stands, from the bytes received so far.
enum class Head { Incomplete, Complete, TooLarge };

// The head of a request's bytes, its blank line included (all of them when
// it has not ended).
std::string_view headOf(std::string_view bytes) {
  std::size_t end = bytes.find("\r\n\r\n");
  return end == std::string_view::npos ? bytes : bytes.substr(0, end + 4);
}

Head headState(std::string_view bytes) {
  std::string_view within = bytes.substr(0, kMaxHead);
  if (within.find("\r\n\r\n") != std::string_view::npos) return Head::Complete;
  return bytes.size() >= kMaxHead ? Head::TooLarge : Head::Incomplete;
}

std::string plainAnswer(int status, std::string_view reason, std::string_view text) {
  return fmt::format(
      "HTTP/1.1 {} {}\r\nConnection: close\r\nContent-Type: text/plain; charset=utf-8\r\n"
      "Content-Length: {}\r\n\r\n{}",
      status, reason, text.size(), text);
}

// Answers a connection the workers never see, as far as the client takes the
// bytes at once, and closes it.
void refuseAndClose(int fd, std::string_view answer) {
  (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);  // best effort
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

// The share of kBodiesInFlight that bodies being received hold now.
class BodyBudget {
 public:
  bool Take(std::size_t n) {
    std::size_t used = used_.load();
    do {
      if (n > kBodiesInFlight - used) return false;
    } while (!used_.compare_exchange_weak(used, used + n));
    return true;
  }
  void Give(std::size_t n) { used_.fetch_sub(n); }

 private:
  std::atomic<std::size_t> used_{0};
};

// The head of the request the current thread is answering, as the client
// sent it: the library drops a header line whose value is empty, which the
// Origin check must see.
thread_local std::string_view tRawHead;

// The values of every `name` line of a raw request head (names compared
// without case, values without surrounding blanks), empty values included.
std::vector<std::string_view> rawHeaderValues(std::string_view head, std::string_view name) {
  std::vector<std::string_view> out;
  std::size_t eol = head.find("\r\n");
  while (eol != std::string_view::npos) {
    head.remove_prefix(eol + 2);
    eol = head.find("\r\n");
    std::string_view line = head.substr(0, eol);
    if (line.size() <= name.size() || line[name.size()] != ':' ||
        base::ToLower(line.substr(0, name.size())) != base::ToLower(name)) {
      continue;
    }
    std::string_view value = line.substr(name.size() + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    out.push_back(value);
  }
  return out;
}

BodyBudget& bodyBudget() {
  static BodyBudget budget;
  return budget;
}

}  // namespace

// A connection whose head has arrived whole, served by a worker: a read
// waits no longer than the body's deadlines allow, a write no longer than
// kWritePause. The bytes are taken from the socket in blocks (the library
// reads a head one byte at a time).
class Server::Connection final : public httplib::Stream {
 public:
  explicit Connection(int fd) : fd_(fd), start_(Clock::now()), progress_(start_) {}

  std::size_t Received() const { return received_; }

  bool is_readable() const override { return off_ < len_ || waitFor(fd_, POLLIN, readDeadline()); }
  bool is_writable() const override { return waitFor(fd_, POLLOUT, Clock::now() + kWritePause); }

  ssize_t read(char* ptr, size_t size) override {
    if (off_ == len_) {
      if (!waitFor(fd_, POLLIN, readDeadline())) return -1;
      ssize_t n;
      do {
        n = ::recv(fd_, buf_, sizeof buf_, 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      off_ = 0;
      len_ = static_cast<std::size_t>(n);
      received_ += len_;
      progress_ = Clock::now();
    }
    std::size_t n = std::min(size, len_ - off_);
    std::memcpy(ptr, buf_ + off_, n);
    off_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!waitFor(fd_, POLLOUT, Clock::now() + kWritePause)) return -1;
    ssize_t n;
    do {
      n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    address(::getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    address(::getsockname, ip, port);
  }
  socket_t socket() const override { return fd_; }

 private:
  // The sooner of: a pause of kReadPause, and the time by which the bytes
  // received so far should have come at the minimum rate.
  Clock::time_point readDeadline() const {
    auto byRate = start_ + kBodyGrace +
                  std::chrono::duration_cast<Clock::duration>(
                      std::chrono::duration<double>(static_cast<double>(received_) / kMinBytesPerSecond));
    return std::min(progress_ + kReadPause, byRate);
  }

  template <class F>
  void address(F get, std::string& ip, int& port) const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (get(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.sin_family != AF_INET) return;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(addr.sin_port);
  }

  int fd_;
  Clock::time_point start_;
  Clock::time_point progress_;
  std::size_t received_ = 0;
  char buf_[16 * 1024];
  std::size_t off_ = 0;
  std::size_t len_ = 0;
};

namespace {

// A request given as bytes (AnswerBytes): the answer is collected; event
// streams end at their first write, as if the browser had gone.
class MemoryStream final : public httplib::Stream {
 public:
  explicit MemoryStream(std::string_view in) : in_(in) {}
  std::string& Out() { return out_; }

  bool is_readable() const override { return true; }
  bool is_writable() const override { return false; }
  ssize_t read(char* ptr, size_t size) override {
    std::size_t n = std::min(size, in_.size());
    std::memcpy(ptr, in_.data(), n);
    in_.remove_prefix(n);
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    out_.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 40000;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  socket_t socket() const override { return INVALID_SOCKET; }

 private:
  std::string_view in_;
  std::string out_;
};

// The library's accept loop hands each connection to its task queue; here
// the hand-over runs at once on the accepting thread, which gives the
// connection to the gate (see Http::process_and_close_socket).
class HandOver final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

}  // namespace

// cpp-httplib gives each accepted connection to a worker that then reads the
// head at the client's pace, so a few slow clients occupy every worker. Its
// accept loop, routing and request parsing are kept; what happens between
// accept and the worker is ours: the connection goes to the gate, and a
// worker serves it through a Connection once its head is in.
class Server::Http final : public httplib::Server {
 public:
  explicit Http(std::function<void(int)> accepted) : accepted_(std::move(accepted)) {}

  // The library listens with a queue of 5, which overflows on a burst of
  // calls (clients then retry after 1, 3, 7... seconds); listening again on
  // the bound socket makes the queue as long as the system allows.
  bool WidenListenQueue() { return ::listen(svr_sock_, SOMAXCONN) == 0; }

  // One request on `strm`, whose raw head is `head`; the connection closes
  // after the answer.
  void Serve(httplib::Stream& strm, std::string_view head) {
    tRawHead = head;
    bool closed = false;
    process_request(strm, /*close_connection=*/true, closed, nullptr);
    tRawHead = {};
  }

 private:
  bool process_and_close_socket(socket_t sock) override {
    accepted_(sock);
    return true;
  }

  std::function<void(int)> accepted_;
};

// Holds accepted connections until their request head has arrived whole
// (looked at in the socket's queue without taking it), then gives them to
// `ready`. One thread polls them all, so waiting clients cost a descriptor,
// not a worker. A head that has not come within kHeadWait gets 408; one
// larger than kMaxHead gets 431; a client that hangs up is let go.
class Server::Gate {
 public:
  explicit Gate(std::function<void(int)> ready) : ready_(std::move(ready)) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { run(); });
  }
  ~Gate() {
    Stop();
    for (int fd : wake_) {
      if (fd >= 0) ::close(fd);
    }
  }

  // From the accepting thread; waits while the gate is full.
  void Park(int fd) {
    std::unique_lock lock(mu_);
    room_.wait(lock, [&] { return stopping_ || held_ < kMaxParked; });
    if (stopping_) {
      ::close(fd);
      return;
    }
    ++held_;
    incoming_.push_back(fd);
    lock.unlock();
    wake();
  }

  // Closes every parked connection and ends the thread.
  void Stop() {
    {
      std::lock_guard lock(mu_);
      if (stopping_) return;
      stopping_ = true;
    }
    room_.notify_all();
    wake();
    if (thread_.joinable()) thread_.join();
  }

 private:
  struct Parked {
    int fd;
    Clock::time_point deadline;
  };

  void wake() {
    char b = 1;
    (void)::write(wake_[1], &b, 1);  // full pipe: a wake-up is pending anyway
  }

  void run() {
    std::vector<Parked> parked;
    std::vector<pollfd> fds;
    std::vector<char> peek(kMaxHead);
    for (;;) {
      {
        std::lock_guard lock(mu_);
        if (stopping_) break;
        for (int fd : incoming_) parked.push_back({fd, Clock::now() + kHeadWait});
        incoming_.clear();
      }
      fds.assign(1, pollfd{wake_[0], POLLIN, 0});
      auto next = Clock::now() + std::chrono::seconds(1);
      for (const auto& p : parked) {
        fds.push_back(pollfd{p.fd, POLLIN | POLLRDHUP, 0});
        next = std::min(next, p.deadline);
      }
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
      if (::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait, 0))) < 0 && errno != EINTR) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if ((fds[0].revents & POLLIN) != 0) {
        char drain[256];
        while (::read(wake_[0], drain, sizeof drain) > 0) {
        }
      }
      auto now = Clock::now();
      std::size_t kept = 0;
      for (std::size_t i = 0; i < parked.size(); ++i) {
        if (!settled(parked[i], fds[i + 1].revents, now, peek)) parked[kept++] = parked[i];
      }
      std::size_t let = parked.size() - kept;
      parked.resize(kept);
      if (let > 0) {
        {
          std::lock_guard lock(mu_);
          held_ -= let;
        }
        room_.notify_all();
      }
    }
    for (const auto& p : parked) ::close(p.fd);
    std::lock_guard lock(mu_);
    for (int fd : incoming_) ::close(fd);
    incoming_.clear();
  }

  // Whether the connection leaves the gate: handed on, refused or closed.
  bool settled(const Parked& p, short revents, Clock::time_point now, std::vector<char>& peek) {
    if (revents != 0) {
      ssize_t n = ::recv(p.fd, peek.data(), peek.size(), MSG_PEEK | MSG_DONTWAIT);
      if (n > 0) {
        switch (headState(std::string_view(peek.data(), static_cast<std::size_t>(n)))) {
          case Head::Complete:
            ready_(p.fd);
            return true;
          case Head::TooLarge:
            refuseAndClose(p.fd, plainAnswer(431, "Request Header Fields Too Large",
                                             "the request head is larger than 64 KiB"));
            return true;
          case Head::Incomplete:
            break;
        }
      }
      bool gone = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR) || (revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
      if (gone) {
        ::close(p.fd);  // the head can no longer complete
        return true;
      }
    }
    if (now >= p.deadline) {
      refuseAndClose(p.fd, plainAnswer(408, "Request Timeout", "the request head did not arrive within 5 seconds"));
      return true;
    }
    return false;
  }

  std::function<void(int)> ready_;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable room_;
  std::vector<int> incoming_;
  std::size_t held_ = 0;  // incoming and parked
  bool stopping_ = false;
};

// The workers that answer requests. A worker whose connection turns into an
// event stream hands its place to a new worker (HoldConnection) and ends with
// its stream, so streams never take the workers that answer API calls.
class Server::Workers {
 public:
  explicit Workers(std::size_t workers) {
    std::lock_guard lock(mu_);
    for (std::size_t i = 0; i < workers; ++i) spawn();
  }
  ~Workers() { Shutdown(); }

  void Enqueue(std::function<void()> fn) {
    {
      std::lock_guard lock(mu_);
      jobs_.push_back(std::move(fn));
    }
    changed_.notify_one();
  }

  // Runs the jobs still queued and waits for every worker, also those
  // serving event streams (the server ends the streams first).
  void Shutdown() {
    std::unique_lock lock(mu_);
    closing_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return threads_.empty(); });
    reap();
  }

  // On a worker: its connection stays open for long (an event stream), so a
  // new worker takes its place. False when too many streams are open.
  static bool HoldConnection() {
    Workers* pool = current_;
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

  static thread_local Workers* current_;
  static thread_local bool held_;

  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  std::map<std::thread::id, std::thread> threads_;
  std::vector<std::thread> ended_;
  std::size_t holding_ = 0;
  bool closing_ = false;
};

thread_local Server::Workers* Server::Workers::current_ = nullptr;
thread_local bool Server::Workers::held_ = false;

namespace {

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
// length, chunked, until the connection closes, compressed). The room the
// text takes is drawn from the budget of all bodies in flight before it is
// taken, and given back when the body goes.
class Body {
 public:
  enum class Outcome { Complete, Unreadable, TooLarge, Busy };

  Body() = default;
  ~Body() { bodyBudget().Give(held_); }
  Body(const Body&) = delete;
  Body& operator=(const Body&) = delete;

  Outcome Read(const httplib::Request& req, const httplib::ContentReader& reader) {
    if (req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
      auto declared = req.get_header_value<std::uint64_t>("Content-Length");
      if (declared > kMaxBody) return Outcome::TooLarge;  // refused before a byte of it is read
      if (!room(static_cast<std::size_t>(declared))) return Outcome::Busy;
    }
    auto take = [&](const char* data, std::size_t n) {
      if (n > kMaxBody - text_.size()) {
        outcome_ = Outcome::TooLarge;
        return false;
      }
      if (!room(text_.size() + n)) {
        outcome_ = Outcome::Busy;
        return false;
      }
      text_.append(data, n);
      return true;
    };
    bool read = req.is_multipart_form_data()
                    ? reader([](const httplib::MultipartFormData&) { return true; }, take)
                    : reader(take);
    if (outcome_ == Outcome::Complete && !read) outcome_ = Outcome::Unreadable;
    return outcome_;
  }

  const std::string& Text() const { return text_; }

 private:
  // Makes room for `size` bytes, growing as a string grows (doubling, up to
  // the cap), with the growth drawn from the budget first.
  bool room(std::size_t size) {
    if (size <= held_) return true;
    std::size_t want = std::min(std::max(size, 2 * held_), kMaxBody);
    if (!bodyBudget().Take(want - held_)) {
      if (!bodyBudget().Take(size - held_)) return false;  // no room to spare: exactly what is needed
      want = size;
    }
    held_ = want;
    text_.reserve(held_);
    return true;
  }

  std::string text_;
  std::size_t held_ = 0;  // drawn from the budget
  Outcome outcome_ = Outcome::Complete;
};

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

  http_ = std::make_unique<Http>([this](int fd) { gate_->Park(fd); });
  http_->set_payload_max_length(kMaxBody);
  http_->new_task_queue = [] { return new HandOver; };
  http_->set_pre_routing_handler(
      [this](const httplib::Request& req, httplib::Response& res) { return guard(req, res); });
  routes();

  int bound =
      port == 0 ? http_->bind_to_any_port("127.0.0.1") : (http_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0 || !http_->WidenListenQueue()) {
    return base::Error(fmt::format("serve: cannot listen on 127.0.0.1:{}", port));
  }
  port_ = bound;
  workers_ = std::make_unique<Workers>(kWorkers);
  gate_ = std::make_unique<Gate>([this](int fd) { workers_->Enqueue([this, fd] { serveConnection(fd); }); });
  auto ended = std::make_shared<std::atomic<bool>>(false);
  thread_ = std::thread([this, ended] {
    http_->listen_after_bind();
    *ended = true;
  });
  // The library's stop() does nothing until its loop runs: a Stop in
  // between would leave the loop in accept() for good.
  while (!http_->is_running() && !*ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return base::Ok();
}

void Server::Stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) http_->stop();
  if (gate_) gate_->Stop();  // also lets go of an accept waiting for room
  if (thread_.joinable()) thread_.join();
  {
    // Wakes workers waiting on a client: no more of a body is read.
    std::lock_guard lock(mu_);
    for (int fd : active_) ::shutdown(fd, SHUT_RDWR);
  }
  if (workers_) workers_->Shutdown();
}

void Server::serveConnection(int fd) {
  {
    std::lock_guard lock(mu_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    active_.insert(fd);
  }
  // The head is in the socket's queue whole (the gate saw it there).
  std::string head(kMaxHead, '\0');
  ssize_t peeked = ::recv(fd, head.data(), head.size(), MSG_PEEK | MSG_DONTWAIT);
  head.resize(peeked > 0 ? static_cast<std::size_t>(peeked) : 0);
  head.resize(headOf(head).size());
  std::size_t received = 0;
  {
    Connection conn(fd);
    http_->Serve(conn, head);
    received = conn.Received();
  }
  {
    std::lock_guard lock(mu_);
    active_.erase(fd);
  }
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  // The allocator keeps what a large body freed for its next use; this
  // process rarely sees another, so the memory goes back now.
  if (received >= kTrimAfter) ::malloc_trim(0);
}

std::string Server::AnswerBytes(std::string_view request) {
  switch (headState(request)) {
    case Head::Incomplete:
      return plainAnswer(408, "Request Timeout", "the request head did not arrive within 5 seconds");
    case Head::TooLarge:
      return plainAnswer(431, "Request Header Fields Too Large", "the request head is larger than 64 KiB");
    case Head::Complete:
      break;
  }
  MemoryStream strm(request);
  http_->Serve(strm, headOf(request));
  return std::move(strm.Out());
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

// Exactly as a browser writes this server's origin: scheme and host in lower
// case, the port, nothing else.
bool Server::originAllowed(std::string_view origin) const {
  return origin == fmt::format("http://127.0.0.1:{}", port_) || origin == fmt::format("http://localhost:{}", port_);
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
  auto origins = rawHeaderValues(tRawHead, "Origin");
  if (origins.size() > 1 || (origins.size() == 1 && !originAllowed(origins[0])) ||
      (origins.empty() && req.has_header("Origin"))) {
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
  http_->Post(R"(/api/([A-Za-z][A-Za-z0-9]*))", [this](const httplib::Request& req, httplib::Response& res,
                                                     const httplib::ContentReader& reader) {
    std::string method = req.matches[1];
    res.set_header("Cache-Control", "no-store");
    if (!registry_.Has(method)) {
      answer(res, 404, fmt::format("unknown method {}", base::Quote(method)));
      return;
    }
    Body body;
    switch (body.Read(req, reader)) {
      case Body::Outcome::Complete:
        break;
      case Body::Outcome::TooLarge:
        answer(res, 413, "request body too large: the limit is 64 MiB");
        return;
      case Body::Outcome::Busy:
        res.set_header("Retry-After", "1");
        answer(res, 503, "the server is receiving too much at once; try again in a moment");
        return;
      case Body::Outcome::Unreadable:
        answer(res, 400, "the request body could not be read");
        return;
    }
    auto out = registry_.ReplyText(method, body.Text());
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

  http_->Post(".*", [](const httplib::Request&, httplib::Response& res, const httplib::ContentReader&) {
    answer(res, 404, "not found");  // the body is left unread; the connection closes
  });

  http_->Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
    auto me = std::make_shared<Listener>();
    {
      std::lock_guard lock(mu_);
      if (stopping_) {
        res.status = 503;
        return;
      }
    }
    if (!Workers::HoldConnection()) {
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

  http_->Get(".*", [](const httplib::Request& req, httplib::Response& res) {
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
