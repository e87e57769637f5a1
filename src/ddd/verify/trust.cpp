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

TrustStore TrustStore::Deferred(std::function<TrustStore()> fill) {
  TrustStore store;
  store.pending_ = std::make_shared<Pending>();
  store.pending_->fill = std::move(fill);
  return store;
}

const TrustStore::Anchors& TrustStore::anchors() const {
  if (!pending_) return anchors_;
  Pending& p = *pending_;
  std::call_once(p.once, [&p] { p.made = p.fill().anchors(); });
  return p.made;
}

base::Result<void> TrustStore::Add(ByteView bytes) { return add(bytes, true); }

base::Result<void> TrustStore::add(ByteView bytes, bool checkRoot) {
  if (pending_) {  // from here on this store is its own
    anchors_ = anchors();
    pending_.reset();
  }
  if (bytes.size() == kGen1RootKeySize) {
    auto root = ParseGen1Root(bytes);
    if (!root) return base::Wrap("generation-1 root key", root.error());
    anchors_.gen1.push_back(std::move(*root));
    return base::Ok();
  }
  auto cert = ParseCvCertificate(bytes);
  if (!cert) return base::Wrap("not a root key or certificate", cert.error());
  if (!cert->SelfSigned()) {
    anchors_.gen2Links.push_back(std::move(*cert));
    return base::Ok();
  }
  if (checkRoot && !cert->SignedBy(cert->key)) {
    return base::Error("root certificate's self-signature does not verify");
  }
  anchors_.gen2Roots.push_back(std::move(*cert));
  return base::Ok();
}

std::size_t TrustStore::size() const {
  const Anchors& a = anchors();
  return a.gen1.size() + a.gen2Roots.size() + a.gen2Links.size();
}

const RsaKey* TrustStore::Gen1Root(const KeyRef& id) const {
  const auto& gen1 = anchors().gen1;
  auto it = std::ranges::find_if(gen1, [&](const verify::Gen1Root& r) { return r.id == id; });
  return it == gen1.end() ? nullptr : &it->key;
}

std::optional<EcKey> TrustStore::Gen2Key(const KeyRef& ref, std::span<const CvCertificate> fileLinks) const {
  return gen2Key(ref, fileLinks, 0);
}

std::optional<EcKey> TrustStore::gen2Key(const KeyRef& ref, std::span<const CvCertificate> fileLinks,
                                         int depth) const {
  const Anchors& a = anchors();
  for (const CvCertificate& root : a.gen2Roots) {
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
  if (auto key = throughLinks(a.gen2Links)) return key;
  return throughLinks(fileLinks);
}

TrustStore BuiltInTrustStore() {
  TrustStore store;
  for (ByteView anchor : BuiltInAnchors()) {
    // The built-in anchors are known good; a failure here is a build fault
    // that the tests catch.
    (void)store.add(anchor, false);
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
    std::vector<std::string> problems;  // written once, as the store is made
  };
  static std::mutex mu;
  // Entries are never erased: references stay valid.
  static std::map<std::string, std::unique_ptr<Loaded>> byFolder;
  const std::string folder = UserTrustFolder();
  Loaded* loaded = nullptr;
  {
    std::lock_guard lock(mu);
    std::unique_ptr<Loaded>& slot = byFolder[folder];
    if (!slot) {
      slot = std::make_unique<Loaded>();
      slot->store = TrustStore::Deferred([l = slot.get(), folder] {
        TrustStore store = BuiltInTrustStore();
        AddTrustFolder(store, folder, &l->problems);
        return store;
      });
    }
    loaded = slot.get();
  }
  if (problems != nullptr) {
    (void)loaded->store.size();  // makes the store now, so its problems are known
    *problems = loaded->problems;
  }
  return loaded->store;
}

}  // namespace verify
