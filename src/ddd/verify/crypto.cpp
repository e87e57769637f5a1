#include "ddd/verify/crypto.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <algorithm>

namespace verify {

namespace {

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

std::shared_ptr<EVP_PKEY> ownKey(EVP_PKEY* key) { return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free); }

// Builds a public key of `type` ("RSA", "EC") from the parameters `fill` adds.
template <class Fill>
std::shared_ptr<EVP_PKEY> publicKeyFromData(const char* type, Fill&& fill) {
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
  if (!bld || !fill(bld.get())) return nullptr;
  std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld.get()));
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0) return nullptr;
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) return nullptr;
  return ownKey(key);
}

bool digestVerify(EVP_PKEY* key, const EVP_MD* md, ByteView data, ByteView signature) {
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key) != 1) return false;
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), data.data(), data.size()) == 1;
}

// r‖s as the DER form OpenSSL verifies.
Bytes derSignature(ByteView rs) {
  const std::size_t half = rs.size() / 2;
  ECDSA_SIG* sig = ECDSA_SIG_new();
  if (sig == nullptr) return {};
  BIGNUM* r = BN_bin2bn(rs.data(), static_cast<int>(half), nullptr);
  BIGNUM* s = BN_bin2bn(rs.data() + half, static_cast<int>(half), nullptr);
  if (r == nullptr || s == nullptr || ECDSA_SIG_set0(sig, r, s) != 1) {
    BN_free(r);
    BN_free(s);
    ECDSA_SIG_free(sig);
    return {};
  }
  Bytes der;
  int len = i2d_ECDSA_SIG(sig, nullptr);
  if (len > 0) {
    der.resize(static_cast<std::size_t>(len));
    unsigned char* out = der.data();
    i2d_ECDSA_SIG(sig, &out);
  }
  ECDSA_SIG_free(sig);
  return der;
}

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

}  // namespace

std::array<std::uint8_t, 20> Sha1(ByteView data) {
  std::array<std::uint8_t, 20> out{};
  EVP_Digest(data.data(), data.size(), out.data(), nullptr, EVP_sha1(), nullptr);
  return out;
}

base::Result<RsaKey> RsaKey::FromParts(ByteView modulus, ByteView exponent) {
  Bn n(BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr));
  Bn e(BN_bin2bn(exponent.data(), static_cast<int>(exponent.size()), nullptr));
  if (!n || !e || BN_is_zero(e.get()) || BN_num_bits(n.get()) < 512) {
    return base::Error("not a usable RSA public key");
  }
  auto key = publicKeyFromData("RSA", [&](OSSL_PARAM_BLD* b) {
    return OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_RSA_N, n.get()) == 1 &&
           OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_RSA_E, e.get()) == 1;
  });
  if (!key) return base::Error("not a usable RSA public key");
  RsaKey out;
  out.key_ = std::move(key);
  out.modulusSize_ = static_cast<std::size_t>(BN_num_bytes(n.get()));
  return out;
}

base::Result<Bytes> RsaKey::Open(ByteView signature) const {
  if (signature.size() != modulusSize_) return base::Error("signature length differs from the key's modulus");
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key_.get(), nullptr));
  if (!ctx || EVP_PKEY_verify_recover_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) <= 0) {
    return base::Error("RSA public operation unavailable");
  }
  Bytes out(modulusSize_);
  std::size_t outLen = out.size();
  if (EVP_PKEY_verify_recover(ctx.get(), out.data(), &outLen, signature.data(), signature.size()) <= 0) {
    return base::Error("signature is not a number below the modulus");
  }
  // Keep the full width: a recovered value with leading zero bytes is
  // right-aligned.
  if (outLen < out.size()) {
    std::move_backward(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(outLen), out.end());
    std::fill(out.begin(), out.end() - static_cast<std::ptrdiff_t>(outLen), 0);
  }
  return out;
}

bool RsaKey::VerifySha1(ByteView data, ByteView signature) const {
  if (signature.size() != modulusSize_) return false;
  return digestVerify(key_.get(), EVP_sha1(), data, signature);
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

const EVP_MD* DigestForCurveBits(int bits) {
  if (bits <= 256) return EVP_sha256();
  if (bits <= 384) return EVP_sha384();
  return EVP_sha512();
}

base::Result<EcKey> EcKey::FromPoint(const Curve& curve, ByteView point) {
  const std::size_t scalar = (static_cast<std::size_t>(curve.bits) + 7) / 8;
  if (point.size() != 1 + 2 * scalar || point[0] != 0x04) {
    return base::Error("public point is not an uncompressed point of the curve size");
  }
  std::string group(curve.name);
  auto key = publicKeyFromData("EC", [&](OSSL_PARAM_BLD* b) {
    return OSSL_PARAM_BLD_push_utf8_string(b, OSSL_PKEY_PARAM_GROUP_NAME, group.c_str(), 0) == 1 &&
           OSSL_PARAM_BLD_push_octet_string(b, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) == 1;
  });
  if (!key) return base::Error("public point is not on the curve");
  EcKey out;
  out.key_ = std::move(key);
  out.curve_ = &curve;
  return out;
}

bool EcKey::VerifyPlain(ByteView data, ByteView rs) const {
  if (rs.size() != 2 * ScalarSize()) return false;
  Bytes der = derSignature(rs);
  if (der.empty()) return false;
  return digestVerify(key_.get(), DigestForCurveBits(curve_->bits), data, der);
}

}  // namespace verify
