/*
 * Wraps OpenSSL for SHA-1, RSA public-key operations and ECDSA verification over a fixed table of
 * curves. Keys come from RsaKey::FromParts and EcKey::FromPoint, which refuse input they cannot
 * use, and then serve the checks. CurveByOid and CurveByName return pointers into one static
 * table, and the entry's address later finds the group for the point check. A point is checked
 * when its key is made, while the OpenSSL key object is built only at the first verification.
 */
#include "ddd/verify/crypto.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <mutex>
#include <string>

namespace verify {

namespace {

// These deleters let unique_ptr release OpenSSL objects on every early return.
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct ParamBldFree {
  void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
struct ParamFree {
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// Takes over the caller's reference; the last shared_ptr frees the key.
std::shared_ptr<EVP_PKEY> ownKey(EVP_PKEY* key) { return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free); }

// Builds a public key of `type` ("RSA", "EC") from the parameters `fill` adds.
template <class Fill>
std::shared_ptr<EVP_PKEY> publicKeyFromData(const char* type, Fill&& fill) {
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
  if (!bld || !fill(bld.get())) return nullptr;
  // The builder holds pushed strings by reference until this call, so whatever `fill` pushes must
  // live at least that long.
  std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld.get()));
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0) return nullptr;
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) return nullptr;
  return ownKey(key);
}

bool digestVerify(EVP_PKEY* key, const EVP_MD* md, ByteView data, ByteView signature) {
  MdCtx ctx(EVP_MD_CTX_new());
  // Setup failures and a signature that does not match both come back as false.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key) != 1) return false;
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), data.data(), data.size()) == 1;
}

// r‖s as the DER form OpenSSL verifies.
Bytes derSignature(ByteView rs) {
  // Expects an even length, r and s each filling one half: 64 bytes are two numbers of 32.
  // VerifyPlain checks the length beforehand.
  const std::size_t half = rs.size() / 2;
  ECDSA_SIG* sig = ECDSA_SIG_new();
  if (sig == nullptr) return {};
  BIGNUM* r = BN_bin2bn(rs.data(), static_cast<int>(half), nullptr);
  BIGNUM* s = BN_bin2bn(rs.data() + half, static_cast<int>(half), nullptr);
  // On success `sig` owns r and s and frees them with itself, so they are freed by hand only on
  // this failure path.
  if (r == nullptr || s == nullptr || ECDSA_SIG_set0(sig, r, s) != 1) {
    BN_free(r);
    BN_free(s);
    ECDSA_SIG_free(sig);
    return {};
  }
  Bytes der;
  // The first call only measures. The second writes and moves its pointer forward, which is why it
  // gets the copy `out`.
  int len = i2d_ECDSA_SIG(sig, nullptr);
  if (len > 0) {
    der.resize(static_cast<std::size_t>(len));
    unsigned char* out = der.data();
    i2d_ECDSA_SIG(sig, &out);
  }
  ECDSA_SIG_free(sig);
  return der;
}

// The identifiers are stored without their 06 tag and length, because CurveByOid compares them
// with the bare value of that object.
constexpr std::uint8_t kBrainpool256[] = {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x07};
constexpr std::uint8_t kBrainpool384[] = {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x0B};
constexpr std::uint8_t kBrainpool512[] = {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x0D};
constexpr std::uint8_t kNistP256[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
constexpr std::uint8_t kNistP384[] = {0x2B, 0x81, 0x04, 0x00, 0x22};
constexpr std::uint8_t kNistP521[] = {0x2B, 0x81, 0x04, 0x00, 0x23};

const Curve kCurves[] = {
    {"brainpoolP256r1", "brainpoolP256r1", 256, kBrainpool256},
    {"brainpoolP384r1", "brainpoolP384r1", 384, kBrainpool384},
    {"brainpoolP512r1", "brainpoolP512r1", 512, kBrainpool512},
    {"prime256v1", "NIST P-256", 256, kNistP256},
    {"secp384r1", "NIST P-384", 384, kNistP384},
    {"secp521r1", "NIST P-521", 521, kNistP521},
};

// OpenSSL's numbers for the curves above, in the same order. (Looking a
// name up would read OpenSSL's configuration file first.)
constexpr int kCurveNids[] = {NID_brainpoolP256r1, NID_brainpoolP384r1, NID_brainpoolP512r1,
                              NID_X9_62_prime256v1, NID_secp384r1,       NID_secp521r1};
// groupOf uses one index for both arrays, so a curve added to one needs its partner at the same
// place in the other.
static_assert(std::size(kCurveNids) == std::size(kCurves));

}  // namespace

std::array<std::uint8_t, 20> Sha1(ByteView data) {
  std::array<std::uint8_t, 20> out{};
  EVP_Digest(data.data(), data.size(), out.data(), nullptr, EVP_sha1(), nullptr);
  return out;
}

base::Result<RsaKey> RsaKey::FromParts(ByteView modulus, ByteView exponent) {
  Bn n(BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr));
  Bn e(BN_bin2bn(exponent.data(), static_cast<int>(exponent.size()), nullptr));
  // A zero exponent would open every signature to 1, so it is refused, as is a modulus under 512
  // bits.
  if (!n || !e || BN_is_zero(e.get()) || BN_num_bits(n.get()) < 512) {
    return base::Error("not a usable RSA public key");
  }
  RsaKey out;
  // Counted from the number itself, without leading zero bytes; Open accepts only signatures of
  // exactly this length.
  out.modulusSize_ = static_cast<std::size_t>(BN_num_bytes(n.get()));
  // Ownership moves into shared pointers to const, so the numbers can be shared without being
  // copied or changed.
  out.modulus_ = std::shared_ptr<const BIGNUM>(n.release(), BN_free);
  out.exponent_ = std::shared_ptr<const BIGNUM>(e.release(), BN_free);
  return out;
}

base::Result<Bytes> RsaKey::Open(ByteView signature) const {
  if (signature.size() != modulusSize_) return base::Error("signature length differs from the key's modulus");
  Bn s(BN_bin2bn(signature.data(), static_cast<int>(signature.size()), nullptr));
  if (!s) return base::Error("RSA public operation unavailable");
  // Opening works modulo n, so s and s + n would give the same result; only the smaller one is
  // accepted.
  if (BN_cmp(s.get(), modulus_.get()) >= 0) return base::Error("signature is not a number below the modulus");
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
  Bn m(BN_new());
  if (!ctx || !m || BN_mod_exp(m.get(), s.get(), exponent_.get(), modulus_.get(), ctx.get()) != 1) {
    return base::Error("RSA public operation unavailable");
  }
  // The full width: a value with leading zero bytes is right-aligned.
  Bytes out(modulusSize_);
  if (BN_bn2binpad(m.get(), out.data(), static_cast<int>(out.size())) < 0) {
    return base::Error("RSA public operation unavailable");
  }
  return out;
}

bool RsaKey::VerifySha1(ByteView data, ByteView signature) const {
  // PKCS #1 v1.5: the opened signature must be exactly
  // 00 01 FF..FF 00 ‖ DigestInfo(SHA-1) ‖ hash, with at least 8 bytes FF.
  static constexpr std::uint8_t kSha1DigestInfo[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                                     0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
  // 15 + 20 = 35 bytes. The further 11 are 00 01, eight FF and the 00 before the tail. With a
  // 128-byte modulus the tail starts at 93, the separator is byte 92 and FF fills bytes 2 to 91.
  constexpr std::size_t kTail = sizeof kSha1DigestInfo + 20;
  if (signature.size() != modulusSize_ || modulusSize_ < kTail + 11) return false;
  auto opened = Open(signature);
  if (!opened) return false;
  Bytes expected(modulusSize_, 0xFF);
  expected[0] = 0x00;
  expected[1] = 0x01;
  const std::size_t tail = modulusSize_ - kTail;
  expected[tail - 1] = 0x00;
  std::copy(std::begin(kSha1DigestInfo), std::end(kSha1DigestInfo), expected.begin() + static_cast<std::ptrdiff_t>(tail));
  const auto hash = Sha1(data);
  std::copy(hash.begin(), hash.end(), expected.end() - 20);
  // Comparing the whole block, instead of parsing the opened one, leaves no room for short padding
  // or extra bytes.
  return *opened == expected;
}

const Curve* CurveByOid(ByteView oid) {
  for (const Curve& c : kCurves) {
    if (std::ranges::equal(c.oid, oid)) return &c;
  }
  return nullptr;
}

const Curve* CurveByName(std::string_view name) {
  for (const Curve& c : kCurves) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// The hash grows with the curve: 256 bits take SHA-256, 384 take SHA-384, and 512 and 521 take
// SHA-512.
const EVP_MD* DigestForCurveBits(int bits) {
  if (bits <= 256) return EVP_sha256();
  if (bits <= 384) return EVP_sha384();
  return EVP_sha512();
}

namespace {

// The group of one of the known curves, for checking points; made once per
// curve, from OpenSSL's built-in curve data without its algorithm providers.
const EC_GROUP* groupOf(const Curve& curve) {
  static std::array<std::once_flag, std::size(kCurves)> once;
  static std::array<EC_GROUP*, std::size(kCurves)> groups{};
  for (std::size_t i = 0; i < std::size(kCurves); ++i) {
    // Matched by address, not by name: a copy of a Curve finds no group, and onCurve then refuses
    // the point.
    if (&kCurves[i] != &curve) continue;
    std::call_once(once[i], [i] { groups[i] = EC_GROUP_new_by_curve_name(kCurveNids[i]); });
    return groups[i];
  }
  return nullptr;
}

bool onCurve(const Curve& curve, ByteView point) {
  const EC_GROUP* group = groupOf(curve);
  if (group == nullptr) return false;
  std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> p(EC_POINT_new(group), EC_POINT_free);
  // Decoding an uncompressed point also tests the curve equation, so success means the point lies
  // on the curve.
  return p && EC_POINT_oct2point(group, p.get(), point.data(), point.size(), nullptr) == 1;
}

}  // namespace

// Held through a shared pointer, so the once_flag, which cannot be copied, and the key it guards
// stay together.
struct EcKey::Shared {
  Bytes point;
  std::once_flag once;
  std::shared_ptr<EVP_PKEY> key;  // made at the first check
};

base::Result<EcKey> EcKey::FromPoint(const Curve& curve, ByteView point) {
  // Rounded up to whole bytes: 521 bits give 528 / 8 = 66, so the point has 1 + 2 * 66 = 133
  // bytes.
  const std::size_t scalar = (static_cast<std::size_t>(curve.bits) + 7) / 8;
  if (point.size() != 1 + 2 * scalar || point[0] != 0x04) {
    return base::Error("public point is not an uncompressed point of the curve size");
  }
  if (!onCurve(curve, point)) {
    return base::Error("public point is not on the curve");
  }
  EcKey out;
  out.shared_ = std::make_shared<Shared>();
  out.shared_->point.assign(point.begin(), point.end());
  out.curve_ = &curve;
  return out;
}

bool EcKey::VerifyPlain(ByteView data, ByteView rs) const {
  // A default-made key has no shared state and verifies nothing.
  if (shared_ == nullptr || rs.size() != 2 * ScalarSize()) return false;
  // Concurrent first checks build the key once and the others wait. If the build fails, the null
  // key stays and later checks return false too.
  std::call_once(shared_->once, [&] {
    // A named string, so that its characters are still there when the parameters are built.
    std::string group(curve_->name);
    shared_->key = publicKeyFromData("EC", [&](OSSL_PARAM_BLD* b) {
      return OSSL_PARAM_BLD_push_utf8_string(b, OSSL_PKEY_PARAM_GROUP_NAME, group.c_str(), 0) == 1 &&
             OSSL_PARAM_BLD_push_octet_string(b, OSSL_PKEY_PARAM_PUB_KEY, shared_->point.data(),
                                              shared_->point.size()) == 1;
    });
  });
  if (shared_->key == nullptr) return false;
  Bytes der = derSignature(rs);
  if (der.empty()) return false;
  return digestVerify(shared_->key.get(), DigestForCurveBits(curve_->bits), data, der);
}

}  // namespace verify
