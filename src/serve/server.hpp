// The loopback HTTP shell of `kestrova serve`: the embedded page and the
// bound API for a browser on this machine.
//
//   GET  /                 the page (every embedded file by its path)
//   POST /api/<Method>     body: the JSON argument array; 200 with the JSON
//                          result, or 400/500 with the error's text
//   GET  /api/events       Server-Sent Events: data {"name": ..., "args": [...]}
//
// Only this machine's user is meant to reach it, so every request must pass:
//   - it listens on 127.0.0.1 only;
//   - exactly one Host header, 127.0.0.1:PORT or localhost:PORT (a page of
//     another site that resolves its own name to 127.0.0.1 gets 403);
//   - a request must carry the session cookie, which the server hands out
//     only in exchange for the per-launch token of the printed address
//     (GET /?token=T sets an HttpOnly, SameSite=Strict cookie and redirects
//     to /; the token on any other path gets 403); anything else gets 403;
//   - a request with an Origin header of another origin, or a POST that the
//     browser marks Sec-Fetch-Site: cross-site, gets 403;
//   - only GET, HEAD and POST are served (405);
//   - responses forbid framing (X-Frame-Options, CSP frame-ancestors).
//
// Limits: a request body over 64 MiB, however it is sent, gets 413 as soon
// as the cap is passed, and nothing past the cap is kept. The bodies being
// received at once share 128 MiB; a body that would take more gets 503 at
// once, and memory goes back to the system after a large body. Each
// connection carries one request.
//
// Slow senders do not hold up the others. Connections are accepted as fast
// as they come (the listen queue is the system's largest) and parked until
// the whole request head has arrived; only then does a worker take the
// connection, so eight slow clients cannot occupy the eight workers. A head
// must arrive within 5 seconds (408 otherwise) and be at most 64 KiB (431).
// A body must keep arriving: no pause of 10 seconds, and on average 256 KiB
// a second after the first 10 seconds.
//
// Event streams run on threads of their own, beside the workers that answer
// the API (at most 64 streams; more get 503); a stream whose browser has
// gone is noticed within a second.
// A bound call that fails on its input (arguments, a refused file, nesting
// deeper than the bridge takes) answers 400 with the error's text; other
// failures 500.
#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "app/bridge.hpp"
#include "base/error.hpp"

namespace serve {

// Random bytes from the system's CSPRNG as lower-case hex; fails when the
// generator cannot deliver.
base::Result<std::string> RandomHex(std::size_t bytes);

class Server {
 public:
  explicit Server(const bridge::Registry& registry);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds 127.0.0.1:port (0 picks a free port), draws the token and starts
  // answering on a thread of its own; when it returns, the server is
  // accepting, so a Stop at any moment after it ends the server.
  base::Result<void> Start(int port);
  // Ends every connection, event streams included, and waits for them.
  void Stop();

  int Port() const { return port_; }
  const std::string& Token() const { return token_; }
  // http://127.0.0.1:PORT/?token=T
  std::string URL() const;
  // The cookie's name; it carries the port, since browsers share cookies
  // between the ports of one host.
  std::string CookieName() const;

  // Sends an event to every connected event stream; safe from any thread.
  void Emit(std::string_view name, const bridge::Json& args);
  // The number of event streams connected now.
  std::size_t Listeners() const;

  // The answer to one request given as the bytes a client would send, as
  // the server's connections give it (the request head complete, at most
  // 64 KiB, or the answer a parked connection would get); for the fuzz
  // target of the request path. Call after Start; never blocks on a client.
  std::string AnswerBytes(std::string_view request);

 private:
  struct Listener {
    std::deque<std::string> queue;
  };
  class Http;        // the HTTP library's server, fed by the gate
  class Gate;        // parks connections until their request head is in
  class Workers;     // the threads that answer requests
  class Connection;  // one accepted connection, read under deadlines

  httplib::Server::HandlerResponse guard(const httplib::Request& req, httplib::Response& res);
  void routes();
  bool hasSession(const httplib::Request& req) const;
  bool hostAllowed(std::string_view host) const;
  bool originAllowed(std::string_view origin) const;
  void serveConnection(int fd);

  const bridge::Registry& registry_;
  std::unique_ptr<Http> http_;
  std::unique_ptr<Workers> workers_;
  std::unique_ptr<Gate> gate_;
  std::thread thread_;
  int port_ = 0;
  std::string token_;
  std::string session_;

  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::set<std::shared_ptr<Listener>> listeners_;
  bool stopping_ = false;
  std::set<int> active_;  // connections a worker is serving, under mu_
};

}  // namespace serve
