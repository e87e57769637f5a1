// Tachograph certificates of both generations.
//
// Generation 1: 194 bytes, Sign (128) ‖ Cn' (58) ‖ CAR (8). Opening Sign with
// the authority's RSA key gives 6A ‖ Cr' (106) ‖ H' (20, SHA-1) ‖ BC; the
// content Cr' ‖ Cn' (164 bytes) is CPI (1) ‖ CAR (8) ‖ CHA (7) ‖ EOV (4) ‖
// CHR (8) ‖ n (128) ‖ e (8), and H' must be the SHA-1 of it.
//
// Generation 2: a card-verifiable certificate 7F21 { 7F4E body, 5F37 r‖s },
// the body holding CPI 5F29, CAR 42, CHA 5F4C, the public key 7F49 { 06 curve,
// 86 point }, CHR 5F20, effective date 5F25 and expiry date 5F24. The
// signature covers the whole encoded body, tag and length included.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "base/timefmt.hpp"
#include "ddd/verify/crypto.hpp"

namespace verify {

// A key reference: the eight bytes that name a key (CAR, CHR).
using KeyRef = std::array<std::uint8_t, 8>;

std::string HexRef(const KeyRef& ref);

inline constexpr std::size_t kGen1CertificateSize = 194;
inline constexpr std::size_t kGen1RootKeySize = 144;  // KID (8) ‖ n (128) ‖ e (8)

// The authority reference of a generation-1 certificate: its last 8 bytes,
// readable before the certificate is opened.
base::Result<KeyRef> Gen1Authority(ByteView certificate);

struct Gen1Certificate {
  KeyRef authority{};  // CAR
  KeyRef holder{};     // CHR
  std::optional<base::Time> expiry;  // EOV; absent when not used (all FF)
  RsaKey key;
};

// Opens a generation-1 certificate with its authority's key. Errors say what
// does not hold ("signature does not open with the authority's key", ...).
base::Result<Gen1Certificate> OpenGen1Certificate(ByteView certificate, const RsaKey& authorityKey);

// A generation-1 root key file: KID (8) ‖ n (128) ‖ e (8).
struct Gen1Root {
  KeyRef id{};
  RsaKey key;
};
base::Result<Gen1Root> ParseGen1Root(ByteView bytes);

struct CvCertificate {
  Bytes body;          // the encoded body, 7F4E tag and length included
  Bytes signature;     // r‖s
  KeyRef authority{};  // CAR
  KeyRef holder{};     // CHR
  std::uint8_t equipmentType = 0;  // last byte of the CHA
  base::Time effective = base::kZeroTime;
  base::Time expiry = base::kZeroTime;
  EcKey key;

  bool SelfSigned() const { return authority == holder; }
  // True when the signature verifies with `authorityKey`.
  bool SignedBy(const EcKey& authorityKey) const { return authorityKey.VerifyPlain(body, signature); }
};

// Reads one card-verifiable certificate from the start of `bytes`; bytes
// after its end (padding of the card's file) are ignored.
base::Result<CvCertificate> ParseCvCertificate(ByteView bytes);

}  // namespace verify
