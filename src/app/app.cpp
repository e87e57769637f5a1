/*
 * Takes the application from start to exit and hands out the store handle in between. startup
 * publishes the shell, finds the configuration directory, opens the database there and then starts
 * the updater; a failed step ends in failStart. One lock covers the shell and the queued paths,
 * another the store handle, and neither is held during a call to the shell.
 */
#include "app/app.hpp"

#include <fmt/format.h>

#include <utility>

#include "base/log.hpp"

namespace app {

namespace {

const base::Error kErrNotInitialised = base::Error::Sentinel("database not initialised");

}  // namespace

App::App(Options options) : options_(std::move(options)) {
  // startup calls this without a check, and calling an empty std::function throws.
  if (!options_.userConfigDir) options_.userConfigDir = db::UserConfigDir;
}

std::unique_ptr<App> NewApp(Options options) { return std::make_unique<App>(std::move(options)); }

void App::startup(std::shared_ptr<Shell> ctx) {
  {
    // Published before the database work, so printing and opened files reach the shell while the
    // database is still opening.
    std::lock_guard lock(pendingMu_);
    ctx_ = ctx;
  }

  auto configDir = options_.userConfigDir();
  if (!configDir) {
    failStart(ctx, "UserConfigDir failed", "Could not locate user config directory", configDir.error());
    return;
  }

  // The directory just located is the one the store uses.
  db::Options openOptions;
  openOptions.userConfigDir = [dir = *configDir]() -> base::Result<std::string> { return dir; };
  auto handle = db::Open(openOptions);
  if (!handle) {
    failStart(ctx, "db open failed", "Could not open the local database", handle.error());
    return;
  }

  // Path and writability are read now because the handle is moved away below.
  std::string path = handle->Path();
  auto writable = handle->Writable();
  {
    std::unique_lock lock(dbMu_);
    db_ = std::move(*handle);
  }
  if (!writable) {
    // The page still shows what is stored; imports and wiping say why not.
    base::Logf("database ready for reading only: {}: {}", path, writable.error().What());
  } else {
    base::Logf("database ready: {}", path);
  }

  if (options_.updater) options_.updater->Start();
}

void App::failStart(const std::shared_ptr<Shell>& ctx, std::string_view logPrefix, std::string_view what,
                    const base::Error& cause) {
  base::Logf("{}: {}", logPrefix, cause.What());
  // Without a shell the failure is only logged.
  if (!ctx) return;
  ctx->ShowErrorDialog(kStartupFailedTitle,
                       fmt::format("{}:\n\n{}\n\nThe app will now exit.", what, cause.What()));
  ctx->Quit();
}

void App::shutdown(std::shared_ptr<Shell> /*ctx*/) {
  auto handle = store();
  if (!handle) return;
  (void)handle->Close();  // nothing useful to do with a close error on the way out
}

base::Result<db::DB> App::store() const {
  std::shared_lock lock(dbMu_);
  if (!db_) return kErrNotInitialised;
  return *db_;
}

void App::handleOpenedFiles(std::vector<std::string> paths) {
  if (paths.empty()) return;
  std::shared_ptr<Shell> ctx;
  {
    std::lock_guard lock(pendingMu_);
    pendingFiles_.insert(pendingFiles_.end(), paths.begin(), paths.end());
    // Read under the same lock as the append: if startup has not set the shell yet, the paths
    // simply wait in the queue.
    ctx = ctx_;
  }
  // The extra list makes all paths one event argument: /a and /b are sent as [["/a","/b"]].
  if (ctx) ctx->EmitEvent("file-opened", nlohmann::ordered_json::array({paths}));
}

std::vector<std::string> App::PendingFileOpens() {
  std::lock_guard lock(pendingMu_);
  // Taking and emptying in one locked step hands each queued entry out once, even to overlapping
  // calls.
  return std::exchange(pendingFiles_, {});
}

std::string App::AppVersion() const { return KESTROVA_VERSION_TEXT; }

std::shared_ptr<Shell> App::context() {
  std::lock_guard lock(pendingMu_);
  return ctx_;
}

void App::PrintWindow() {
  if (auto ctx = context()) ctx->PrintWindow();
}

void App::CheckForUpdates() {
  if (options_.updater) options_.updater->CheckForUpdates();
}

}  // namespace app
