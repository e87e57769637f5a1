// The public-key operations signature checks need, all done by OpenSSL: the
// raw RSA public operation, RSA PKCS #1 v1.5 with SHA-1, and ECDSA with the
// signature as plain r‖s on the named curves tachograph certificates use.
#pragma once

#include <openssl/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace verify {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

std::array<std::uint8_t, 20> Sha1(ByteView data);

// An RSA public key. Copies share the one OpenSSL number pair. The public
// operation is done on the numbers themselves, so checking a generation-1
// chain needs none of OpenSSL's algorithm providers (loading them costs
// more than the check).
class RsaKey {
 public:
  // Modulus and public exponent as unsigned big-endian numbers.
  static base::Result<RsaKey> FromParts(ByteView modulus, ByteView exponent);

  std::size_t ModulusSize() const { return modulusSize_; }
  // signature^e mod n, exactly ModulusSize() bytes; fails when the signature
  // is not a number below the modulus.
  base::Result<Bytes> Open(ByteView signature) const;
  // A PKCS #1 v1.5 signature over SHA-1 of `data`.
  bool VerifySha1(ByteView data, ByteView signature) const;

 private:
  std::shared_ptr<const BIGNUM> modulus_;
  std::shared_ptr<const BIGNUM> exponent_;
  std::size_t modulusSize_ = 0;
};

// A named curve, known by the object identifier certificates carry.
struct Curve {
  std::string_view name;     // OpenSSL's group name
  std::string_view display;  // for messages
  int bits = 0;
  std::span<const std::uint8_t> oid;  // the identifier's encoded value (no tag, no length)
};

// The curve whose identifier value is `oid`, or nullptr.
const Curve* CurveByOid(ByteView oid);
const Curve* CurveByName(std::string_view name);

// An elliptic-curve public key. Copies share the one OpenSSL key, which is
// made at the first signature check: a point is checked against its curve
// when it is read, but loading OpenSSL's algorithms waits until a signature
// is to be checked (reading the trust anchors alone needs none).
class EcKey {
 public:
  // `point` is the uncompressed point 04‖x‖y; it must lie on the curve.
  static base::Result<EcKey> FromPoint(const Curve& curve, ByteView point);

  const Curve& curve() const { return *curve_; }
  // Bytes of r and of s in a plain signature.
  std::size_t ScalarSize() const { return (curve_->bits + 7) / 8; }
  // ECDSA over `data` with the hash the curve size calls for (SHA-256 up to
  // 256 bits, SHA-384 up to 384, SHA-512 above); `rs` is r‖s, each
  // ScalarSize() bytes.
  bool VerifyPlain(ByteView data, ByteView rs) const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  const Curve* curve_ = nullptr;
};

// The digest the verifier uses for a curve of `bits`.
const EVP_MD* DigestForCurveBits(int bits);

}  // namespace verify
