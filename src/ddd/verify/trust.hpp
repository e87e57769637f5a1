// The trust anchors signature checks end in: the European root keys built
// into the program, plus every `.bin` file in the user's
// <config dir>/kestrova-ui/trust/ folder, so a new root or link certificate
// can be added without a new build.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "ddd/verify/certificate.hpp"

namespace verify {

class TrustStore {
 public:
  // Adds one anchor: a 144-byte generation-1 root key, a self-signed
  // generation-2 root certificate (its self-signature must verify), or a
  // generation-2 link certificate (checked when a chain goes through it).
  base::Result<void> Add(ByteView bytes);

  // The generation-1 root key named `id`, or nullptr.
  const RsaKey* Gen1Root(const KeyRef& id) const;
  // The generation-2 key named `ref` when it is a stored root or is reached
  // from one through link certificates: stored ones or `fileLinks`.
  std::optional<EcKey> Gen2Key(const KeyRef& ref, std::span<const CvCertificate> fileLinks = {}) const;

  std::size_t size() const { return gen1_.size() + gen2Roots_.size() + gen2Links_.size(); }

 private:
  std::optional<EcKey> gen2Key(const KeyRef& ref, std::span<const CvCertificate> fileLinks, int depth) const;

  std::vector<verify::Gen1Root> gen1_;
  std::vector<CvCertificate> gen2Roots_;
  std::vector<CvCertificate> gen2Links_;
};

// The anchor files compiled into the program.
std::span<const ByteView> BuiltInAnchors();

TrustStore BuiltInTrustStore();

// Adds every `.bin` file of `folder` (a missing folder adds nothing); a file
// that is not an anchor is skipped and described in `problems`.
void AddTrustFolder(TrustStore& store, const std::string& folder, std::vector<std::string>* problems = nullptr);

// $XDG_CONFIG_HOME/kestrova-ui/trust (an absolute $XDG_CONFIG_HOME), else
// $HOME/.config/kestrova-ui/trust; empty when neither is set.
std::string UserTrustFolder();

// The built-in anchors plus the user's trust folder, read once per process
// and folder. `problems` receives the folder's unusable files.
const TrustStore& DefaultTrustStore(std::vector<std::string>* problems = nullptr);

}  // namespace verify
