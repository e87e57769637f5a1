// The application-update layer. Both operations only schedule work on the
// shell's main thread and return at once; the updater shows its own windows.
#pragma once

namespace updater {

class Updater {
 public:
  virtual ~Updater() = default;
  // Makes sure the update controller exists (once per process).
  virtual void Start() = 0;
  // A check the user asked for; creates the controller first if needed.
  virtual void CheckForUpdates() = 0;
};

}  // namespace updater
