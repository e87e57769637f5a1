// The VU reader and verifier on arbitrary bytes, then the JSON form of what
// they give: no crash, no sanitizer report, the blocks tile the input, and the
// JSON is always well formed.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "ddd/verify/vu_verifier.hpp"
#include "ddd/vu/reader.hpp"

namespace {

[[noreturn]] void failWith(const char* what) {
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const verify::TrustStore trust = verify::BuiltInTrustStore();
  auto read = ddd::vu::ReadVehicleUnit(std::span<const std::uint8_t>(data, size));
  if (!read) {
    if (read.error().What().empty()) failWith("ReadVehicleUnit failed without a message");
    return 0;
  }
  std::int64_t at = 0;
  for (const ddd::vu::Block& b : read->download.Blocks) {
    if (b.Offset != at || b.Length <= 0) failWith("the blocks do not tile the input");
    at += b.Length;
  }
  if (at != static_cast<std::int64_t>(size)) failWith("the blocks do not cover the input");
  if (read->layouts.size() != read->download.Blocks.size()) failWith("a block without its layout");
  const verify::VuReport report = verify::VerifyVehicleUnit(*read, trust);
  if (report.verdict.empty() || report.blocks.size() != read->download.Blocks.size()) {
    failWith("the verifier's report does not match the blocks");
  }
  std::string json = ddd::vu::ToJSON(read->download, ddd::JSONStyle::Compact);
  if (!nlohmann::json::accept(json)) {
    std::fprintf(stderr, "ToJSON wrote malformed JSON: %.200s\n", json.c_str());
    std::abort();
  }
  return 0;
}
