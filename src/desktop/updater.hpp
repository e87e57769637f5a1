// The update layer under GTK. Kestrova on this system is installed and
// updated by the system's package manager, so the "controller" only tells the
// user which version runs and where updates come from, in a dialog of its
// own. Both operations schedule their work on the main thread and return at
// once; the controller is created there, at most once per process.
#pragma once

#include <memory>

#include "app/updater.hpp"

typedef struct _GtkWindow GtkWindow;

namespace updater {

class UpdateController;

class GtkUpdater : public Updater, public std::enable_shared_from_this<GtkUpdater> {
 public:
  GtkUpdater();
  ~GtkUpdater() override;
  void Start() override;
  void CheckForUpdates() override;
  // The window the dialog belongs to; main thread only.
  void SetParent(GtkWindow* parent) { parent_ = parent; }
  // How many controllers were made (0 or 1); main thread only.
  int ControllersMade() const { return made_; }

 private:
  UpdateController& ensureController();

  std::unique_ptr<UpdateController> controller_;
  GtkWindow* parent_ = nullptr;
  int made_ = 0;
};

}  // namespace updater
