/*
 * Parses a certificate with OpenSSL and puts the identifier of its public key's algorithm into
 * words, with a scheme name in front when a small table knows it. No signature is checked, so the
 * result tells what a certificate states about itself and nothing more.
 */
#include "ddd/verify/national.hpp"

#include <fmt/format.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <array>
#include <memory>
#include <string_view>

namespace verify {

namespace {

struct Named {
  std::string_view oid;
  std::string_view name;
};

// The key algorithms of the national schemes cards are known to carry.
constexpr Named kSchemes[] = {
    {"1.2.643.7.1.1.1.1", "GOST R 34.10-2012, 256-bit key"},
    {"1.2.643.7.1.1.1.2", "GOST R 34.10-2012, 512-bit key"},
    {"1.2.643.2.2.19", "GOST R 34.10-2001"},
    {"1.2.643.2.2.20", "GOST R 34.10-94"},
};

}  // namespace

base::Result<std::string> NationalScheme(ByteView der) {
  const unsigned char* p = der.data();
  // The parsed certificate owns the algorithm object read from it below, so it has to live until
  // that object has been turned into text.
  std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())), X509_free);
  if (!cert) return base::Error("not an X.509 certificate");
  const ASN1_OBJECT* algorithm = nullptr;
  if (X509_PUBKEY_get0_param(const_cast<ASN1_OBJECT**>(&algorithm), nullptr, nullptr, nullptr,
                             X509_get_X509_PUBKEY(cert.get())) != 1 ||
      algorithm == nullptr) {
    return base::Error("X.509 certificate without a public key algorithm");
  }
  std::array<char, 128> dotted{};
  // The last argument asks for dotted numbers, not OpenSSL's own name, because the table is
  // searched by dotted text.
  if (OBJ_obj2txt(dotted.data(), static_cast<int>(dotted.size()), algorithm, 1) <= 0) {
    return base::Error("X.509 certificate with an unreadable public key algorithm");
  }
  const std::string_view oid(dotted.data());
  for (const Named& s : kSchemes) {
    if (s.oid == oid) return fmt::format("{} ({})", s.name, oid);
  }
  return fmt::format("key algorithm {}", oid);
}

}  // namespace verify
