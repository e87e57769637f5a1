// The single-instance lock: one process of Kestrova per user session, keyed
// by the application id on the session bus (GApplication, GIO only, so it
// also works without a display). A second launch hands its arguments to the
// running instance and exits with status 0.
//
//   instance::SingleInstance lock;
//   switch (lock.Register()) {
//     case Role::Remote:  return lock.HandOver(files);   // the running instance gets them
//     case Role::Primary: case Role::Alone: ...           // this process runs the application
//   }
//   lock.Run(callbacks);                                  // main loop until Quit()
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _GApplication GApplication;

namespace instance {

inline constexpr const char* kAppID = "com.kestrova.app.file-association";

// The arguments whose lower-cased text ends with ".ddd", unchanged and in
// their order. A second launch hands only these to the running instance.
std::vector<std::string> filterDDDPaths(const std::vector<std::string>& args);

enum class Role {
  Primary,  // this process holds the lock
  Remote,   // another process holds it
  Alone,    // no session bus: this process runs without a lock
};

struct Callbacks {
  // A second launch's arguments, without the program name, unfiltered.
  std::function<void(std::vector<std::string> args)> secondLaunch;
  // One file the desktop asked to open (GApplication "open").
  std::function<void(std::string path)> openFile;
};

class SingleInstance {
 public:
  SingleInstance();
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the lock if it is free. Without a session bus the process goes on
  // alone; `why` (if given) receives the reason.
  Role Register(std::string* why = nullptr);

  // Remote role: sends `args` to the running instance and returns the exit
  // status it answers (0).
  int HandOver(const std::vector<std::string>& args);

  // Primary or alone: runs the main loop, routing requests to `callbacks`,
  // until Quit(). `onStarted` runs on the main thread once the loop runs.
  int Run(Callbacks callbacks, std::function<void()> onStarted = {});

  // Ends Run(); safe from any thread and before Run() has started.
  void Quit();
  // Runs on the main thread when a quit is carried out, before the loop is
  // told to end (the window closes its modal dialogs there, whose nested
  // loops would otherwise hold the quit up). Set it before Run().
  void BeforeQuit(std::function<void()> fn) { beforeQuit_ = std::move(fn); }

  // Releases the lock without running (a process that only checked for a
  // running instance).
  void Release();

  GApplication* Application() const { return app_; }

 private:
  GApplication* app_ = nullptr;
  Callbacks callbacks_;
  std::function<void()> onStarted_;
  std::function<void()> beforeQuit_;
};

// For a process that does not run a shell of its own: when another
// instance holds the lock, hands `args` to it and gives the exit status;
// otherwise nothing.
std::optional<int> HandOverIfRunning(const std::vector<std::string>& args);

// Schedules `fn` on the main loop (the default main context); safe from any
// thread.
void OnMainThread(std::function<void()> fn);

}  // namespace instance
