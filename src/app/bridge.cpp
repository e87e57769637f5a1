/*
 * Turns a method name and JSON arguments into the JSON text of a result, or an error. ReplyText
 * screens and parses raw text, then Reply finds the handler and runs it; a handler made by Bind
 * checks the argument count, decodes each argument with decodeArg and encodes what the function
 * returns. Call and CallText go the same way and parse the reply again. The handlers ForApp adds
 * hold a reference to the App, so it must outlive the Registry and its copies.
 */
#include "app/bridge.hpp"

#include <fmt/format.h>

#include <cmath>
#include <exception>
#include <limits>

#include "app/app.hpp"
#include "base/strings.hpp"

namespace bridge {

std::string Dump(const Json& value) {
  // The replace handler matters because dump's default one throws on invalid UTF-8.
  return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

// One pass with a counter and no recursion, so deep text costs no stack. With limit 2, "[[1],[2]]"
// peaks at depth 2 and passes, while "[[[" returns true at its third bracket.
bool NestedDeeperThan(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;  // the escaped character, a quote included
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++depth > limit) return true;
        break;
      case ']':
      case '}':
        // A stray closing bracket must not take the unsigned depth below zero, where it would wrap
        // and spoil the comparison with the limit.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

std::string KindName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean";
    case Json::value_t::string:
      return "text";
    case Json::value_t::array:
      return "list";
    case Json::value_t::object:
      return "object";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "number";
    default:
      return "value";
  }
}

namespace detail {

base::Error argCountError(std::string_view method, std::size_t want, std::size_t got) {
  return base::AsInvalidInput(
      base::Error(fmt::format("{}: expected {} argument{}, got {}", method, want, want == 1 ? "" : "s", got)));
}

namespace {

base::Error argTypeError(std::string_view method, std::size_t index, std::string_view want, const Json& got) {
  // The index counts from zero and the message from one, so index 0 reads "argument 1".
  return base::AsInvalidInput(
      base::Error(fmt::format("{}: argument {} must be {}, got {}", method, index + 1, want, KindName(got))));
}

}  // namespace

template <>
base::Result<std::string> decodeArg<std::string>(std::string_view method, const Json& args, std::size_t index) {
  // at() throws when the index is out of range; Bind compares the count before it decodes
  // anything.
  const Json& v = args.at(index);
  if (!v.is_string()) return argTypeError(method, index, "text", v);
  return v.get<std::string>();
}

template <>
base::Result<std::int64_t> decodeArg<std::int64_t>(std::string_view method, const Json& args, std::size_t index) {
  const Json& v = args.at(index);
  // is_number_integer is also true for unsigned values, hence the second test. The parser stores 5
  // as unsigned and -5 as signed, so only the latter returns here.
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    // A larger value, such as 9223372036854775808, falls through to the type error instead of
    // turning negative in the cast.
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(u);
  }
  if (v.is_number_float()) {
    // JavaScript has one number type; 3.0 is the integer 3.
    double d = v.get<double>();
    // Below 2^53 a double holds every integer exactly; from there on, neighbouring integers can
    // round to the same double. So 1e3 gives 1000, while 3.5 and 1e300 are refused. The range test
    // also keeps the cast below defined.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9007199254740992.0) {
      return static_cast<std::int64_t>(d);
    }
  }
  return argTypeError(method, index, "an integer", v);
}

template <>
base::Result<bool> decodeArg<bool>(std::string_view method, const Json& args, std::size_t index) {
  const Json& v = args.at(index);
  if (!v.is_boolean()) return argTypeError(method, index, "a boolean", v);
  return v.get<bool>();
}

}  // namespace detail

void Registry::Add(std::string name, Handler handler) { handlers_[std::move(name)] = std::move(handler); }

// The map's std::less<> comparator lets find take a string_view without building a string.
bool Registry::Has(std::string_view method) const { return handlers_.find(method) != handlers_.end(); }

std::vector<std::string> Registry::Names() const {
  std::vector<std::string> names;
  names.reserve(handlers_.size());
  // The map is ordered, so the names come out sorted.
  for (const auto& [name, _] : handlers_) names.push_back(name);
  return names;
}

base::Result<std::string> Registry::Reply(std::string_view method, const Json& args) const {
  auto it = handlers_.find(method);
  if (it == handlers_.end()) return base::Error(fmt::format("unknown method {}", base::Quote(method)));
  if (!args.is_array() && !args.is_null()) {
    return base::AsInvalidInput(
        base::Error(fmt::format("{}: arguments must be a list, got {}", method, KindName(args))));
  }
  try {
    // Handlers expect an array, so null becomes an empty one. The conditional yields a value,
    // which means the arguments are copied here.
    return it->second(args.is_null() ? Json::array() : args);
  } catch (const std::exception& e) {
    return base::Error(fmt::format("{}: {}", method, e.what()));
  } catch (...) {
    return base::Error(fmt::format("{}: unexpected failure", method));
  }
}

base::Result<std::string> Registry::ReplyText(std::string_view method, std::string_view argsText) const {
  // An unknown method is reported first, whatever the argument text holds; Reply produces that
  // error itself.
  if (!Has(method)) return Reply(method, Json());
  // Blank text is not valid JSON, so it has to be caught before the parser sees it.
  if (argsText.find_first_not_of(" \t\r\n") == std::string_view::npos) return Reply(method, Json::array());
  if (NestedDeeperThan(argsText, kMaxArgsDepth)) {
    return base::AsInvalidInput(
        base::Error(fmt::format("{}: arguments are nested deeper than {} levels", method, kMaxArgsDepth)));
  }
  // With exceptions turned off, a syntax error comes back as a discarded value, tested next.
  Json args = Json::parse(argsText, nullptr, false);
  if (args.is_discarded()) {
    return base::AsInvalidInput(base::Error(fmt::format("{}: arguments are not valid JSON", method)));
  }
  // Valid JSON of the wrong kind is left to Reply: "{}" fails there with "arguments must be a
  // list, got object", and "null" counts as no arguments.
  return Reply(method, args);
}

namespace {

base::Result<Json> readBack(const base::Result<std::string>& text) {
  if (!text) return text.error();
  // A handler must return valid JSON text, because this parse throws on anything else and runs
  // outside the try block in Reply.
  return Json::parse(*text);
}

}  // namespace

base::Result<Json> Registry::Call(std::string_view method, const Json& args) const {
  return readBack(Reply(method, args));
}

base::Result<Json> Registry::CallText(std::string_view method, std::string_view argsText) const {
  return readBack(ReplyText(method, argsText));
}

}  // namespace bridge

namespace bridge {

Registry ForApp(app::App& a) {
  Registry r;
  // The call empties the queue, so a repeated call answers null until more files arrive.
  r.Bind<>("PendingFileOpens", [&a] { return a.PendingFileOpens(); });
  r.Bind<>("AppVersion", [&a] { return a.AppVersion(); });
  // The lambda returns nothing, which Bind answers with "null".
  r.Bind<>("PrintWindow", [&a] { a.PrintWindow(); });
  r.Bind<>("CheckForUpdates", [&a] { a.CheckForUpdates(); });

  using Text = std::string;
  // The types listed in Bind choose the decoders and must fit the lambda's parameters, in the same
  // order. A type other than text, 64-bit integer or boolean needs a decodeArg specialisation of
  // its own.
  r.Bind<Text>("ImportDDDFromPath", [&a](Text path) { return a.ImportDDDFromPath(path); });
  r.Bind<Text, Text>("ImportDDDFromBytes", [&a](Text name, Text data) { return a.ImportDDDFromBytes(name, data); });
  r.Bind<Text>("ListImports", [&a](Text card) { return a.ListImports(card); });
  r.Bind<std::int64_t>("DeleteImport", [&a](std::int64_t id) { return a.DeleteImport(id); });
  r.Bind<>("ListDrivers", [&a] { return a.ListDrivers(); });
  r.Bind<std::int64_t>("ListRecentDrivers", [&a](std::int64_t limit) { return a.ListRecentDrivers(limit); });
  r.Bind<Text>("GetDriverProfile", [&a](Text card) { return a.GetDriverProfile(card); });
  r.Bind<Text>("GetDailyRecords", [&a](Text card) { return a.GetDailyRecords(card); });
  r.Bind<Text>("GetPlaceRecords", [&a](Text card) { return a.GetPlaceRecords(card); });
  r.Bind<Text>("GetGnssPoints", [&a](Text card) { return a.GetGnssPoints(card); });
  r.Bind<Text>("GetEventsAndFaults", [&a](Text card) { return a.GetEventsAndFaults(card); });
  r.Bind<Text>("GetDriverVehicles", [&a](Text card) { return a.GetDriverVehicles(card); });
  r.Bind<Text>("GetBorderCrossings", [&a](Text card) { return a.GetBorderCrossings(card); });
  r.Bind<Text>("GetLoadUnloadOps", [&a](Text card) { return a.GetLoadUnloadOps(card); });
  r.Bind<Text>("GetLoadTypeEntries", [&a](Text card) { return a.GetLoadTypeEntries(card); });
  // Both arguments must be sent: a list holding only the card fails with "expected 2 arguments,
  // got 1", so asking for every day takes an explicit empty text.
  r.Bind<Text, Text>("GetDriverPage", [&a](Text card, Text day) { return a.GetDriverPage(card, day); });
  r.Bind<>("WipeDatabase", [&a] { return a.WipeDatabase(); });
  return r;
}

}  // namespace bridge
