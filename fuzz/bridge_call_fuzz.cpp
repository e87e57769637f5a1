// A call as the page makes it, "Method\nargs-json", through the bridge of an
// application with a database of its own: the arguments' JSON is parsed and
// checked, the method dispatched. No crash, no sanitizer report; an answer
// is well-formed JSON, a failure has a text.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <unistd.h>

#include "app/app.hpp"
#include "app/bridge.hpp"

namespace {

struct Fixture {
  std::unique_ptr<app::App> app;
  bridge::Registry registry;
};

Fixture& fixture() {
  static Fixture* f = [] {
    char dir[] = "/tmp/kestrova-fuzz-XXXXXX";
    if (::mkdtemp(dir) == nullptr) std::abort();
    app::Options options;
    options.userConfigDir = [path = std::string(dir)]() -> base::Result<std::string> { return path; };
    auto* out = new Fixture{app::NewApp(options), {}};
    out->app->startup(nullptr);
    if (!out->app->store()) std::abort();
    out->registry = bridge::ForApp(*out->app);
    return out;
  }();
  return *f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t eol = input.find('\n');
  std::string method(input.substr(0, eol));
  std::string_view args = eol == std::string_view::npos ? std::string_view() : input.substr(eol + 1);
  // These reach outside the process (a path of the file system) or take
  // seconds each (compacting the database); they are called with fixed
  // arguments in the tests instead.
  if (method == "ImportDDDFromPath" || method == "WipeDatabase") return 0;
  auto& f = fixture();
  auto out = f.registry.ReplyText(method, args);
  if (!out) {
    if (out.error().What().empty()) {
      std::fputs("a call failed without a message\n", stderr);
      std::abort();
    }
    return 0;
  }
  if (!nlohmann::json::accept(*out)) {
    std::fprintf(stderr, "%s answered malformed JSON: %.200s\n", method.c_str(), out->c_str());
    std::abort();
  }
  return 0;
}
