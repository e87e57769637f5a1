// ParseCard on arbitrary bytes, then the JSON form of what it returns: no
// crash, no sanitizer report, and the JSON is always well formed.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "ddd/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto card = ddd::ParseCard(std::span<const std::uint8_t>(data, size));
  if (!card) {
    if (card.error().What().empty()) {
      std::fputs("ParseCard failed without a message\n", stderr);
      std::abort();
    }
    if (size == 0 && !card.error().Is(ddd::ErrEmptyInput())) {
      std::fputs("empty input did not give the empty-input error\n", stderr);
      std::abort();
    }
    return 0;
  }
  std::string json = ddd::ToJSON(*card);
  if (!nlohmann::json::accept(json)) {
    std::fprintf(stderr, "ToJSON wrote malformed JSON: %.200s\n", json.c_str());
    std::abort();
  }
  return 0;
}
