/*
 * Turns certificate bytes of both generations into references, dates and public keys. A
 * generation-1 certificate must be opened with its authority's key before its content can be read,
 * so Gen1Authority tells which key is needed and OpenGen1Certificate checks the signature on the
 * way. ParseCvCertificate reads a generation-2 certificate in the clear and checks its structure
 * only; the signature is tested separately through SignedBy.
 */
#include "ddd/verify/certificate.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "ddd/primitives/timereal.hpp"

namespace verify {

namespace {

// Does no bounds check: eight bytes must be there from `offset`, which the callers ensure by
// testing sizes first.
KeyRef refAt(ByteView bytes, std::size_t offset) {
  KeyRef ref{};
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), ref.size(), ref.begin());
  return ref;
}

// ---- generation 1 -----------------------------------------------------------

constexpr std::size_t kSignSize = 128;
// What is left of the 128 opened bytes after the 6A, the 20-byte hash and the BC: 128 - 1 - 20 -
// 1.
constexpr std::size_t kRecoveredSize = 106;  // Cr'
constexpr std::size_t kContentSize = 164;    // C = Cr' ‖ Cn'
constexpr std::uint8_t kGen1Cpi = 0x01;

// ---- generation 2: BER-TLV with one- or two-byte tags ------------------------

struct Tlv {
  unsigned tag = 0;
  // Both views point into the bytes given to readTlv and must not outlive them.
  ByteView whole;  // tag, length and value
  ByteView value;
};

// Reads the object at the start of `bytes` and leaves the rest alone. For 7F 21 81 C8 the low five
// bits of 7F are all set, so a second tag byte follows and the tag is 7F21; 81 then announces one
// length byte, C8, for a value of 200 bytes.
base::Result<Tlv> readTlv(ByteView bytes) {
  std::size_t p = 0;
  auto need = [&](std::size_t n) { return p + n <= bytes.size(); };
  if (!need(1)) return base::Error("cut short");
  unsigned tag = bytes[p++];
  if ((tag & 0x1F) == 0x1F) {
    if (!need(1)) return base::Error("cut short");
    tag = (tag << 8) | bytes[p++];
  }
  if (!need(1)) return base::Error("cut short");
  std::size_t len = bytes[p++];
  if (len == 0x81 || len == 0x82) {
    const std::size_t n = len - 0x80;
    if (!need(n)) return base::Error("cut short");
    len = 0;
    for (std::size_t i = 0; i < n; ++i) len = (len << 8) | bytes[p++];
  } else if (len > 0x7F) {
    return base::Error(fmt::format("unsupported length form {:02x}", len));
  }
  if (!need(len)) return base::Error(fmt::format("cut short (tag {:x} needs {} bytes, has {})", tag, len, bytes.size() - p));
  return Tlv{tag, bytes.first(p + len), bytes.subspan(p, len)};
}

// The data objects of a constructed value, in order.
base::Result<std::vector<Tlv>> readAll(ByteView value) {
  std::vector<Tlv> out;
  while (!value.empty()) {
    auto t = readTlv(value);
    if (!t) return t.error();
    // An object takes at least a tag byte and a length byte, so the view shrinks on every pass and
    // the loop ends.
    value = value.subspan(t->whole.size());
    out.push_back(*t);
  }
  return out;
}

// Gives the first object with the tag; a `size` of 0 accepts every length.
base::Result<ByteView> field(const std::vector<Tlv>& objects, unsigned tag, std::string_view name,
                             std::size_t size = 0) {
  for (const Tlv& t : objects) {
    if (t.tag != tag) continue;
    if (size != 0 && t.value.size() != size) {
      return base::Error(fmt::format("{} ({:X}) has {} bytes, expected {}", name, tag, t.value.size(), size));
    }
    return t.value;
  }
  return base::Error(fmt::format("{} ({:X}) missing", name, tag));
}

base::Result<base::Time> dateField(const std::vector<Tlv>& objects, unsigned tag, std::string_view name) {
  auto v = field(objects, tag, name, 4);
  if (!v) return v.error();
  return primitives::TimeReal(*v);
}

base::Result<EcKey> publicKey(const std::vector<Tlv>& body) {
  auto pk = field(body, 0x7F49, "public key");
  if (!pk) return pk.error();
  auto objects = readAll(*pk);
  if (!objects) return base::Wrap("public key", objects.error());
  auto oid = field(*objects, 0x06, "curve identifier");
  if (!oid) return oid.error();
  // The curve has to be known before the point is read, since it sets the point's expected size.
  const Curve* curve = CurveByOid(*oid);
  if (curve == nullptr) return base::Error("curve not supported");
  auto point = field(*objects, 0x86, "public point");
  if (!point) return point.error();
  auto key = EcKey::FromPoint(*curve, *point);
  if (!key) return base::Wrap(fmt::format("{} key", curve->display), key.error());
  return key;
}

}  // namespace

std::string HexRef(const KeyRef& ref) {
  std::string out;
  for (std::uint8_t b : ref) out += fmt::format("{:02x}", b);
  return out;
}

base::Result<KeyRef> Gen1Authority(ByteView certificate) {
  if (certificate.size() != kGen1CertificateSize) {
    return base::Error(fmt::format("{} bytes, a certificate has {}", certificate.size(), kGen1CertificateSize));
  }
  return refAt(certificate, kGen1CertificateSize - 8);
}

base::Result<Gen1Certificate> OpenGen1Certificate(ByteView certificate, const RsaKey& authorityKey) {
  auto car = Gen1Authority(certificate);
  if (!car) return car.error();
  auto opened = authorityKey.Open(certificate.first(kSignSize));
  if (!opened) return base::Wrap("signature", opened.error());
  const Bytes& sr = *opened;
  // A wrong authority key yields unrelated bytes rather than an error from Open, so the fixed
  // first and last bytes are what reveal it.
  if (sr.size() != kSignSize || sr.front() != 0x6A || sr.back() != 0xBC) {
    return base::Error("signature does not open with the authority's key");
  }
  Bytes content(sr.begin() + 1, sr.begin() + 1 + kRecoveredSize);
  // Only 106 bytes fit inside the signature; the other 58 stand in the clear behind it. The hash
  // covers both together.
  content.insert(content.end(), certificate.begin() + kSignSize, certificate.begin() + kSignSize + 58);
  auto hash = Sha1(content);
  // The hash lies in bytes 107 to 126 of the opened block, just before the closing BC.
  if (!std::equal(hash.begin(), hash.end(), sr.begin() + 1 + kRecoveredSize)) {
    return base::Error("signature does not match the certificate's content");
  }
  if (content[0] != kGen1Cpi) return base::Error(fmt::format("unknown profile {:02x}", content[0]));
  Gen1Certificate out;
  out.authority = refAt(content, 1);
  // The outer reference is not covered by the hash, so it counts only if it equals the signed one.
  if (out.authority != *car) return base::Error("authority reference inside differs from the one outside");
  out.holder = refAt(content, 20);
  ByteView eov = ByteView(content).subspan(16, 4);
  // Four FF bytes leave `expiry` empty. Four zero bytes do not: they set it to the zero time.
  if (!std::ranges::all_of(eov, [](std::uint8_t b) { return b == 0xFF; })) {
    auto t = primitives::TimeReal(eov);
    if (!t) return base::Wrap("end of validity", t.error());
    out.expiry = *t;
  }
  // The offsets follow the content layout: 1 + 8 + 7 + 4 + 8 = 28 bytes before the modulus, and 28
  // + 128 = 156 for the exponent.
  auto key = RsaKey::FromParts(ByteView(content).subspan(28, 128), ByteView(content).subspan(156, 8));
  if (!key) return base::Wrap("holder key", key.error());
  out.key = std::move(*key);
  return out;
}

base::Result<Gen1Root> ParseGen1Root(ByteView bytes) {
  if (bytes.size() != kGen1RootKeySize) {
    return base::Error(fmt::format("{} bytes, a root key has {}", bytes.size(), kGen1RootKeySize));
  }
  auto key = RsaKey::FromParts(bytes.subspan(8, 128), bytes.subspan(136, 8));
  if (!key) return key.error();
  return Gen1Root{refAt(bytes, 0), std::move(*key)};
}

base::Result<CvCertificate> ParseCvCertificate(ByteView bytes) {
  auto outer = readTlv(bytes);
  if (!outer) return outer.error();
  if (outer->tag != 0x7F21) return base::Error(fmt::format("not a certificate (tag {:X})", outer->tag));
  auto parts = readAll(outer->value);
  if (!parts) return parts.error();
  const Tlv* body = nullptr;
  const Tlv* sig = nullptr;
  // The pointers lead into `parts`, which must stay unchanged while they are used. Other tags are
  // passed over.
  for (const Tlv& t : *parts) {
    if (t.tag == 0x7F4E) body = &t;
    if (t.tag == 0x5F37) sig = &t;
  }
  if (body == nullptr) return base::Error("certificate body (7F4E) missing");
  if (sig == nullptr) return base::Error("signature (5F37) missing");
  auto objects = readAll(body->value);
  if (!objects) return base::Wrap("certificate body", objects.error());

  CvCertificate out;
  // Copied out so that the certificate does not depend on the input buffer. The body is taken
  // whole because SignedBy verifies exactly these bytes.
  out.body.assign(body->whole.begin(), body->whole.end());
  out.signature.assign(sig->value.begin(), sig->value.end());
  auto car = field(*objects, 0x42, "authority reference", 8);
  if (!car) return car.error();
  out.authority = refAt(*car, 0);
  auto chr = field(*objects, 0x5F20, "holder reference", 8);
  if (!chr) return chr.error();
  out.holder = refAt(*chr, 0);
  auto cha = field(*objects, 0x5F4C, "holder authorisation", 7);
  if (!cha) return cha.error();
  // In range because field has just required seven bytes.
  out.equipmentType = (*cha)[6];
  auto effective = dateField(*objects, 0x5F25, "effective date");
  if (!effective) return effective.error();
  out.effective = *effective;
  auto expiry = dateField(*objects, 0x5F24, "expiry date");
  if (!expiry) return expiry.error();
  out.expiry = *expiry;
  auto key = publicKey(*objects);
  if (!key) return key.error();
  out.key = std::move(*key);
  return out;
}

}  // namespace verify
