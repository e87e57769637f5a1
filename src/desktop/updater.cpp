/*
 * Shows a dialog with the running version, on the main thread. Start and CheckForUpdates capture
 * shared_from_this, so the updater must already be held by a shared_ptr and lives until the
 * scheduled work has run. A check makes the controller itself when no Start came before it.
 */
#include "desktop/updater.hpp"

#include <gtk/gtk.h>

#include "serve/instance.hpp"

namespace updater {

class UpdateController {
 public:
  // A user-initiated check: a dialog with the running version.
  void Check(GtkWindow* parent) {
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_OK, "You are running Kestrova %s.", KESTROVA_VERSION_TEXT);
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(dialog),
        "Updates for Kestrova come through the system's package manager; install them from there.");
    gtk_window_set_title(GTK_WINDOW(dialog), "Check for Updates");
    // Check does not wait for the user: the dialog stays up on its own and the first response,
    // closing included, destroys it.
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show_all(dialog);
  }
};

GtkUpdater::GtkUpdater() = default;
GtkUpdater::~GtkUpdater() = default;

UpdateController& GtkUpdater::ensureController() {
  if (!controller_) {
    controller_ = std::make_unique<UpdateController>();
    ++made_;
  }
  return *controller_;
}

void GtkUpdater::Start() {
  instance::OnMainThread([self = shared_from_this()] { self->ensureController(); });
}

void GtkUpdater::CheckForUpdates() {
  instance::OnMainThread([self = shared_from_this()] { self->ensureController().Check(self->parent_); });
}

}  // namespace updater
