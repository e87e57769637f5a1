/*
 * Wraps a GApplication to decide whether this process runs the application or passes its arguments
 * to one already running. Register comes first, since it settles the role and may replace the
 * application object that Run connects its handlers to. A remote process then calls HandOver,
 * which reaches the primary's command-line handler and so its secondLaunch callback. Quit and the
 * start callback go through OnMainThread, so they execute inside the main loop.
 */
#include "serve/instance.hpp"

#include <gio/gio.h>

#include "base/strings.hpp"

namespace instance {

std::vector<std::string> filterDDDPaths(const std::vector<std::string>& args) {
  std::vector<std::string> kept;
  for (const auto& a : args) {
    std::string lower = base::ToLower(a);
    if (lower.size() >= 4 && lower.ends_with(".ddd")) kept.push_back(a);
  }
  return kept;
}

namespace {

GApplication* newApplication(GApplicationFlags extra) {
  return g_application_new(kAppID, static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE |
                                                                   G_APPLICATION_HANDLES_OPEN | extra));
}

gboolean runOnce(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  (*fn)();
  // Removing the source makes it one-shot; GLib then calls deleteFn, which frees the heap copy of
  // the function.
  return G_SOURCE_REMOVE;
}

void deleteFn(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void OnMainThread(std::function<void()> fn) {
  // Always queued, never run in place: g_main_context_invoke would run it on
  // the calling thread while no loop owns the context.
  g_idle_add_full(G_PRIORITY_DEFAULT, runOnce, new std::function<void()>(std::move(fn)), deleteFn);
}

SingleInstance::SingleInstance() : app_(newApplication(G_APPLICATION_DEFAULT_FLAGS)) {}

SingleInstance::~SingleInstance() {
  if (app_ != nullptr) g_object_unref(app_);
}

Role SingleInstance::Register(std::string* why) {
  GError* err = nullptr;
  if (g_application_register(app_, nullptr, &err)) {
    return g_application_get_is_remote(app_) ? Role::Remote : Role::Primary;
  }
  if (why != nullptr) *why = err != nullptr ? err->message : "unknown reason";
  g_clear_error(&err);
  // No session bus: the same application, without the lock.
  g_object_unref(app_);
  // A non-unique application claims no name on the bus, so Run works the same without one.
  app_ = newApplication(G_APPLICATION_NON_UNIQUE);
  g_application_register(app_, nullptr, nullptr);
  return Role::Alone;
}

int SingleInstance::HandOver(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = "kestrova";
  argv.push_back(program.data());
  // g_application_run wants mutable strings, so argv points into this copy, which has to outlive
  // the call. One file gives argc 2, the closing null not counted.
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  return g_application_run(app_, static_cast<int>(argv.size() - 1), argv.data());
}

int SingleInstance::Run(Callbacks callbacks, std::function<void()> onStarted) {
  callbacks_ = std::move(callbacks);
  onStarted_ = std::move(onStarted);
  g_signal_connect(app_, "command-line",
                   G_CALLBACK(+[](GApplication*, GApplicationCommandLine* cl, gpointer self) -> int {
                     auto* me = static_cast<SingleInstance*>(self);
                     // Run's own g_application_run call also arrives here as a local command line;
                     // only launches from another process are routed.
                     if (!g_application_command_line_get_is_remote(cl)) return 0;
                     int argc = 0;
                     gchar** argv = g_application_command_line_get_arguments(cl, &argc);
                     std::vector<std::string> args;
                     for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
                     g_strfreev(argv);
                     if (me->callbacks_.secondLaunch) me->callbacks_.secondLaunch(std::move(args));
                     return 0;
                   }),
                   this);
  g_signal_connect(app_, "open",
                   G_CALLBACK(+[](GApplication*, GFile** files, int n, const char*, gpointer self) {
                     auto* me = static_cast<SingleInstance*>(self);
                     for (int i = 0; i < n; ++i) {
                       gchar* path = g_file_get_path(files[i]);
                       // A file with no local path yields its URI instead; either string is owned
                       // here and freed below.
                       gchar* text = path != nullptr ? path : g_file_get_uri(files[i]);
                       if (me->callbacks_.openFile) me->callbacks_.openFile(text);
                       g_free(text);
                     }
                   }),
                   this);
  // Without a hold or a window, GApplication would leave its loop once the command line is
  // handled.
  g_application_hold(app_);
  if (onStarted_) OnMainThread(onStarted_);
  char program[] = "kestrova";
  char* argv[] = {program, nullptr};
  return g_application_run(app_, 1, argv);
}

void SingleInstance::Quit() {
  GApplication* app = app_;
  // This reference keeps the application alive until the queued call has run. The call also reads
  // beforeQuit_ through this, so the SingleInstance must still exist then.
  g_object_ref(app);
  OnMainThread([this, app] {
    if (beforeQuit_) beforeQuit_();
    g_application_quit(app);
    g_object_unref(app);
  });
}

void SingleInstance::Release() {
  if (app_ != nullptr) g_object_unref(app_);
  // Null stops the destructor from dropping the same reference twice.
  app_ = nullptr;
}

std::optional<int> HandOverIfRunning(const std::vector<std::string>& args) {
  // The local object is destroyed on return, so a process that finds no other instance doesn't
  // keep the lock.
  SingleInstance lock;
  if (lock.Register() != Role::Remote) return std::nullopt;
  return lock.HandOver(args);
}

}  // namespace instance
