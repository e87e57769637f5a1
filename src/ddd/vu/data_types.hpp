// The vehicle unit's data types, read from spans whose length the caller has
// checked (a shorter span reads as unset rather than past its end).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "ddd/vu/model.hpp"

namespace ddd::vu {

using Bytes = std::span<const std::uint8_t>;

std::uint32_t U8(Bytes b, std::size_t at);
std::uint32_t U16(Bytes b, std::size_t at);
std::uint32_t U24(Bytes b, std::size_t at);
std::uint32_t U32(Bytes b, std::size_t at);

// `n` bytes from `at`, fewer when the span ends first.
Bytes Sub(Bytes b, std::size_t at, std::size_t n);

// TimeReal (4 bytes): absent when 0 or all FF.
OptTime TimeAt(Bytes b, std::size_t at);
// The UTC day of a TimeReal as YYYY-MM-DD ("" when unset).
std::string DateText(OptTime t);
// OdometerShort (3 bytes): absent when FFFFFF.
Km OdometerAt(Bytes b, std::size_t at);
// IA5 text without trailing spaces, NULs and FF filler.
std::string Ia5At(Bytes b, std::size_t at, std::size_t n);
// Name (36 bytes): code page then 35 text bytes.
std::string NameAt(Bytes b, std::size_t at);
// FullCardNumber (18 bytes: type, nation, 16-character number): the number's
// text; "" for an empty slot (filled with 00, FF or spaces).
std::string CardNumberAt(Bytes b, std::size_t at);
// The number part of an ExtendedSerialNumber (8 bytes).
std::int64_t SerialAt(Bytes b, std::size_t at);
// A GNSS coordinate (3 bytes, ±DDMM.M × 10): degrees, absent when unknown.
Degrees CoordinateAt(Bytes b, std::size_t at, bool longitude);

// VehicleRegistrationIdentification (15 bytes: nation, code page, 13 bytes)
// or a bare VehicleRegistrationNumber (14 bytes: code page, 13 bytes).
struct Registration {
  OnlyIn<std::int64_t> nation;
  std::string number;  // trimmed at both ends
};
Registration RegistrationAt(Bytes b, std::size_t at, bool withNation);

// An ActivityChangeInfo word.
ActivityChange ActivityChangeOf(std::uint32_t word);

}  // namespace ddd::vu
