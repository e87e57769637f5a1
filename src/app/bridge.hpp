// The bridge between the page and the application: a method name leads to
// its handler, which takes the call's arguments as a JSON array and gives a
// JSON result or an error whose text reaches the page unchanged. Both shells
// (the window and `kestrova serve`) dispatch through the same Registry.
//
// Conventions every handler keeps:
//   - arguments are decoded from the array in declaration order; a wrong
//     count or a wrong type fails the call with a plain text, e.g.
//     "ListImports: expected 1 argument, got 0" or
//     "DeleteImport: argument 1 must be an integer, got string";
//   - a list with no items is null, an absent record is null, a method
//     without a result completes with null;
//   - a failure is the error's text, as a plain string.
//
// ---------------------------------------------------------------------------
// The page's side of the protocol (what frontend/src/lib/bridge.ts speaks)
// ---------------------------------------------------------------------------
//
// Window (WebKitGTK). Before any page script runs, the window injects a small
// script that defines:
//
//   window.kestrova = {
//     transport: "webkit",
//     call(method: string, args: unknown[]): Promise<unknown>,
//     on(event: string, fn: (...args: unknown[]) => void): () => void,  // returns "off"
//   }
//
//   call() posts the JSON text of {id, method, args} (id: a number unique per
//   page load) to the script message handler "kestrova":
//     window.webkit.messageHandlers.kestrova.postMessage(JSON.stringify({id, method, args}))
//   The window runs the method on a worker thread and answers on the main
//   thread by evaluating
//     window.kestrova.__settle(id, true, <result JSON>)      // resolve(result)
//     window.kestrova.__settle(id, false, "<error text>")    // reject(text)
//   Events are delivered by evaluating
//     window.kestrova.__emit("<event name>", [<arg JSON>, ...])
//   which calls every function registered with on(name, fn) as fn(...args).
//   A page can use window.kestrova directly; bridge.ts only wraps it.
//
// Browser (`kestrova serve`). window.kestrova is absent. The page calls
//     fetch("/api/" + method, {method: "POST",
//                              headers: {"Content-Type": "application/json"},
//                              body: JSON.stringify(args)})
//   status 200: the body is the result's JSON ("null" for none);
//   any other status: the body is the error's text (text/plain), and the
//   promise rejects with that string.
//   Events: new EventSource("/api/events"); each message's data is the JSON
//     {"name": "<event name>", "args": [...]}
//   PrintWindow answers null in the browser; the page then calls
//   window.print() itself.
//   The session cookie is set when the page is first opened with the
//   ?token=... address that `kestrova serve` prints; same-origin fetch and
//   EventSource send it without further work.
//
// So bridge.ts: if (window.kestrova?.transport === "webkit") use it, else
// use fetch + EventSource as above.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "base/json_string.hpp"

namespace app {
class App;
}

namespace bridge {

using Json = nlohmann::ordered_json;
// A method: the argument array in, the result's JSON text (as Dump writes it)
// or the error out.
using Handler = std::function<base::Result<std::string>(const Json& args)>;

// JSON text of a value as the shells send it: compact, ASCII only (so it can
// be placed inside a script), invalid UTF-8 replaced by U+FFFD.
std::string Dump(const Json& value);

// How deeply arguments may nest: every method takes a list of plain values,
// so two levels are all a call uses; the rest of the room is for the future.
// Deeper text is refused before it is parsed, because a parsed value is
// copied and freed recursively (a few hundred thousand levels exhaust a
// thread's stack).
inline constexpr std::size_t kMaxArgsDepth = 32;

// Whether JSON text opens more than `limit` arrays or objects inside one
// another; brackets inside strings do not count. A cheap scan of the raw
// text, safe on text that is not JSON at all.
bool NestedDeeperThan(std::string_view text, std::size_t limit);

// The name of a JSON value's kind for messages: "text", "number", "list"...
std::string KindName(const Json& value);

namespace detail {

template <class T>
struct ResultValue {
  using type = T;
};
template <class T>
struct ResultValue<base::Result<T>> {
  using type = T;
};

template <class T>
base::Result<T> decodeArg(std::string_view method, const Json& args, std::size_t index);

// The JSON text of a method's value, as Dump writes it. Records and lists
// of records are written by ToJsonText of the record's own namespace, which
// gives the same text without building a JSON value first.
template <class T>
std::string encode(const T& value) {
  if constexpr (std::is_same_v<T, Json>) {
    return Dump(value);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_arithmetic_v<T>) {
    return Dump(Json(value));
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    if (value.empty()) return "null";
    return Dump(Json(value));
  } else {
    return ToJsonText(value, base::JsonCharset::Ascii);
  }
}

base::Error argCountError(std::string_view method, std::size_t want, std::size_t got);

}  // namespace detail

class Registry {
 public:
  // Adds a raw handler; a later Add of the same name replaces it.
  void Add(std::string name, Handler handler);

  // Adds a method whose arguments are decoded, in order, as Args...; `fn`
  // returns a value, a Result<value>, Result<void> or nothing.
  template <class... Args, class F>
  void Bind(std::string name, F fn) {
    std::string method = name;
    Add(std::move(name), [method, fn = std::move(fn)](const Json& args) -> base::Result<std::string> {
      std::size_t got = args.is_array() ? args.size() : 0;
      if (got != sizeof...(Args)) return detail::argCountError(method, sizeof...(Args), got);
      return invoke<Args...>(method, fn, args, std::index_sequence_for<Args...>{});
    });
  }

  bool Has(std::string_view method) const;
  std::vector<std::string> Names() const;

  // Runs a method and gives the JSON text of its result, as the shells send
  // it (see Dump). `args` is the JSON argument array (null counts as no
  // arguments). An unknown method fails with "unknown method %q"; an
  // exception escaping a handler becomes an error, never a crash.
  base::Result<std::string> Reply(std::string_view method, const Json& args) const;

  // As Reply, with the argument array as JSON text (empty text: no
  // arguments); text that is not a JSON array fails the call, and so does
  // text nested deeper than kMaxArgsDepth, before it is parsed.
  base::Result<std::string> ReplyText(std::string_view method, std::string_view argsText) const;

  // As Reply and ReplyText, with the result read back into a JSON value.
  base::Result<Json> Call(std::string_view method, const Json& args) const;
  base::Result<Json> CallText(std::string_view method, std::string_view argsText) const;

 private:
  template <class... Args, class F, std::size_t... I>
  static base::Result<std::string> invoke(const std::string& method, const F& fn, const Json& args,
                                          std::index_sequence<I...>) {
    std::tuple<base::Result<Args>...> decoded{detail::decodeArg<Args>(method, args, I)...};
    base::Error firstError("");
    bool failed = false;
    auto check = [&](auto& r) {
      if (!failed && !r) {
        failed = true;
        firstError = r.error();
      }
    };
    std::apply([&](auto&... r) { (check(r), ...); }, decoded);
    if (failed) return firstError;
    using R = std::invoke_result_t<const F&, Args...>;
    if constexpr (std::is_void_v<R>) {
      fn(std::move(*std::get<I>(decoded))...);
      return std::string("null");
    } else {
      R out = fn(std::move(*std::get<I>(decoded))...);
      using V = typename detail::ResultValue<R>::type;
      if constexpr (std::is_same_v<R, V>) {
        return detail::encode(out);
      } else if constexpr (std::is_void_v<V>) {
        if (!out) return out.error();
        return std::string("null");
      } else {
        if (!out) return out.error();
        return detail::encode(*out);
      }
    }
  }

  std::map<std::string, Handler, std::less<>> handlers_;
};

// Every bound method of the application object, by its name.
Registry ForApp(app::App& app);

}  // namespace bridge
