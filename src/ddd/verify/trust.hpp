// The trust anchors signature checks end in: the European root keys built
// into the program, plus every `.bin` file in the user's
// <config dir>/kestrova-ui/trust/ folder, so a new root or link certificate
// can be added without a new build.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "ddd/verify/certificate.hpp"

namespace verify {

class TrustStore {
 public:
  TrustStore() = default;

  // A store that `fill` makes the first time a key is asked for, so that a
  // file without certificates never pays for reading and checking anchors.
  // Copies share what it makes; `fill` runs once, on whichever thread asks
  // first.
  static TrustStore Deferred(std::function<TrustStore()> fill);

  // Adds one anchor: a 144-byte generation-1 root key, a self-signed
  // generation-2 root certificate (its self-signature must verify), or a
  // generation-2 link certificate (checked when a chain goes through it).
  base::Result<void> Add(ByteView bytes);

  // The generation-1 root key named `id`, or nullptr.
  const RsaKey* Gen1Root(const KeyRef& id) const;
  // The generation-2 key named `ref` when it is a stored root or is reached
  // from one through link certificates: stored ones or `fileLinks`.
  std::optional<EcKey> Gen2Key(const KeyRef& ref, std::span<const CvCertificate> fileLinks = {}) const;

  std::size_t size() const;

 private:
  struct Anchors {
    std::vector<verify::Gen1Root> gen1;
    std::vector<CvCertificate> gen2Roots;
    std::vector<CvCertificate> gen2Links;
  };
  struct Pending {
    std::once_flag once;
    std::function<TrustStore()> fill;
    Anchors made;
  };
  friend TrustStore BuiltInTrustStore();

  // The anchors, made first when the store is deferred.
  const Anchors& anchors() const;
  // Adds one anchor; a root's self-signature is checked when `checkRoot`.
  base::Result<void> add(ByteView bytes, bool checkRoot);
  std::optional<EcKey> gen2Key(const KeyRef& ref, std::span<const CvCertificate> fileLinks, int depth) const;

  Anchors anchors_;
  std::shared_ptr<Pending> pending_;  // set while the anchors are still to be made
};

// The anchor files compiled into the program.
std::span<const ByteView> BuiltInAnchors();

// The built-in anchors. They are compiled-in published bytes, so the root's
// self-signature is not checked again at every start (the tests check it).
TrustStore BuiltInTrustStore();

// Adds every `.bin` file of `folder` (a missing folder adds nothing); a file
// that is not an anchor is skipped and described in `problems`.
void AddTrustFolder(TrustStore& store, const std::string& folder, std::vector<std::string>* problems = nullptr);

// $XDG_CONFIG_HOME/kestrova-ui/trust (an absolute $XDG_CONFIG_HOME), else
// $HOME/.config/kestrova-ui/trust; empty when neither is set.
std::string UserTrustFolder();

// The built-in anchors plus the user's trust folder, read once per process
// and folder when a key is first asked for (or at once when `problems` is
// given). `problems` receives the folder's unusable files.
const TrustStore& DefaultTrustStore(std::vector<std::string>* problems = nullptr);

}  // namespace verify
