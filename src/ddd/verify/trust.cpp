#include "ddd/verify/trust.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "base/file.hpp"

namespace verify {

namespace {

// Link certificates chain one root to the next; real chains are one or two
// links long, and the bound stops a loop of links naming each other.
constexpr int kMaxLinkDepth = 8;

}  // namespace

base::Result<void> TrustStore::Add(ByteView bytes) {
  if (bytes.size() == kGen1RootKeySize) {
    auto root = ParseGen1Root(bytes);
    if (!root) return base::Wrap("generation-1 root key", root.error());
    gen1_.push_back(std::move(*root));
    return base::Ok();
  }
  auto cert = ParseCvCertificate(bytes);
  if (!cert) return base::Wrap("not a root key or certificate", cert.error());
  if (!cert->SelfSigned()) {
    gen2Links_.push_back(std::move(*cert));
    return base::Ok();
  }
  if (!cert->SignedBy(cert->key)) return base::Error("root certificate's self-signature does not verify");
  gen2Roots_.push_back(std::move(*cert));
  return base::Ok();
}

const RsaKey* TrustStore::Gen1Root(const KeyRef& id) const {
  auto it = std::ranges::find_if(gen1_, [&](const verify::Gen1Root& r) { return r.id == id; });
  return it == gen1_.end() ? nullptr : &it->key;
}

std::optional<EcKey> TrustStore::Gen2Key(const KeyRef& ref, std::span<const CvCertificate> fileLinks) const {
  return gen2Key(ref, fileLinks, 0);
}

std::optional<EcKey> TrustStore::gen2Key(const KeyRef& ref, std::span<const CvCertificate> fileLinks,
                                         int depth) const {
  for (const CvCertificate& root : gen2Roots_) {
    if (root.holder == ref) return root.key;
  }
  if (depth >= kMaxLinkDepth) return std::nullopt;
  // A link certificate holds the next root's key and is signed by the
  // previous root: it counts once its own authority is reached.
  auto throughLinks = [&](std::span<const CvCertificate> links) -> std::optional<EcKey> {
    for (const CvCertificate& link : links) {
      if (link.holder != ref || link.SelfSigned()) continue;
      auto authority = gen2Key(link.authority, fileLinks, depth + 1);
      if (authority && link.SignedBy(*authority)) return link.key;
    }
    return std::nullopt;
  };
  if (auto key = throughLinks(gen2Links_)) return key;
  return throughLinks(fileLinks);
}

TrustStore BuiltInTrustStore() {
  TrustStore store;
  for (ByteView anchor : BuiltInAnchors()) {
    // The built-in anchors are known good; a failure here is a build fault
    // that the tests catch.
    (void)store.Add(anchor);
  }
  return store;
}

void AddTrustFolder(TrustStore& store, const std::string& folder, std::vector<std::string>* problems) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".bin" && entry.is_regular_file(ec)) files.push_back(entry.path());
  }
  std::ranges::sort(files);
  for (const fs::path& path : files) {
    auto bytes = base::ReadFile(path.string(), 64 * 1024);
    base::Result<void> added = bytes ? store.Add(*bytes) : base::Result<void>(bytes.error());
    if (!added && problems != nullptr) {
      problems->push_back(fmt::format("trust file {}: {}", path.string(), added.error().What()));
    }
  }
}

std::string UserTrustFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/kestrova-ui/trust";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/kestrova-ui/trust";
  return {};
}

const TrustStore& DefaultTrustStore(std::vector<std::string>* problems) {
  struct Loaded {
    TrustStore store;
    std::vector<std::string> problems;
  };
  static std::mutex mu;
  static std::map<std::string, Loaded> byFolder;  // entries are never erased: references stay valid
  const std::string folder = UserTrustFolder();
  std::lock_guard lock(mu);
  auto it = byFolder.find(folder);
  if (it == byFolder.end()) {
    Loaded loaded{BuiltInTrustStore(), {}};
    AddTrustFolder(loaded.store, folder, &loaded.problems);
    it = byFolder.emplace(folder, std::move(loaded)).first;
  }
  if (problems != nullptr) *problems = it->second.problems;
  return it->second.store;
}

}  // namespace verify
