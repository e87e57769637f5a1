#include "ddd/vu/parse.hpp"

#include "ddd/vu/reader.hpp"

namespace ddd::vu {

base::Result<Download> ParseVehicleUnit(std::span<const std::uint8_t> data, const verify::TrustStore& trust) {
  (void)trust;  // the signature check comes with the verifier of VU blocks
  auto read = ReadVehicleUnit(data);
  if (!read) return read.error();
  return std::move(read->download);
}

base::Result<Download> ParseVehicleUnit(std::span<const std::uint8_t> data) {
  return ParseVehicleUnit(data, verify::DefaultTrustStore());
}

}  // namespace ddd::vu
