/*
 * Joins reader and verifier: a read failure returns before any signature is checked, and the
 * results are then copied into the download.
 */
#include "ddd/vu/parse.hpp"

#include "ddd/verify/vu_verifier.hpp"
#include "ddd/vu/reader.hpp"

namespace ddd::vu {

base::Result<Download> ParseVehicleUnit(std::span<const std::uint8_t> data, const verify::TrustStore& trust) {
  auto read = ReadVehicleUnit(data);
  if (!read) return read.error();
  const verify::VuReport report = verify::VerifyVehicleUnit(*read, trust);
  // Entry i of the report must describe entry i of Blocks, and the report must not be longer.
  for (std::size_t i = 0; i < report.blocks.size(); ++i) read->download.Blocks[i].Verified = report.blocks[i].verified;
  read->download.Verdict = report.verdict;
  return std::move(read->download);
}

base::Result<Download> ParseVehicleUnit(std::span<const std::uint8_t> data) {
  return ParseVehicleUnit(data, verify::DefaultTrustStore());
}

}  // namespace ddd::vu
