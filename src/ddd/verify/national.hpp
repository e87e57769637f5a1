// Certificates of national signature schemes that some cards carry instead of
// (or beside) the European ones: an X.509 certificate in element 0xC209 and
// signatures of element type 0x81 after the data elements. Such a card's
// chain ends at a national authority, never at a stored European root, so
// what can be said of it is which scheme signed it.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.hpp"
#include "ddd/verify/crypto.hpp"

namespace verify {

inline constexpr std::uint16_t kNationalCertificate = 0xC209;
inline constexpr std::uint8_t kNationalSignatureType = 0x81;

// The scheme of a DER X.509 certificate, named by its public key algorithm:
// "GOST R 34.10-2012, 256-bit key (1.2.643.7.1.1.1.1)"; an algorithm without a
// name here reads "key algorithm <dotted identifier>". Fails when the bytes
// are not an X.509 certificate.
base::Result<std::string> NationalScheme(ByteView der);

}  // namespace verify
