// The application object: the one App that the shell binds to the page.
//
// It owns the shell context, the store handle and the queue of files the
// desktop asked the application to open. Its exported methods are the bound
// API (see app/bridge.hpp for how they cross to the page); startup/shutdown
// are the shell's lifecycle callbacks.
//
// Threads: the shell runs startup on a thread of its own and every bound call
// on a thread of its own, so calls overlap each other and startup. dbMu_
// guards only the handle; the database work itself is serialised by the
// store's single connection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "app/shell.hpp"
#include "app/updater.hpp"
#include "base/error.hpp"
#include "store/db.hpp"
#include "store/driver_page.hpp"
#include "store/queries.hpp"
#include "store/records.hpp"

namespace app {

// What NewApp may be given; every field has a working default.
struct Options {
  // The update layer; none (e.g. `kestrova serve`, headless) when null.
  std::shared_ptr<updater::Updater> updater;
  // Locates the user configuration directory; db::UserConfigDir when empty.
  std::function<base::Result<std::string>()> userConfigDir;
};

// Title of the dialog shown when the start fails.
inline constexpr std::string_view kStartupFailedTitle = "Kestrova — startup failed";

class App {
 public:
  explicit App(Options options);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // ---- lifecycle (called by the shell, not by the page) ----

  // Keeps `ctx`, opens the database at the standard place and starts the
  // updater. On failure shows one error dialog, asks the shell to quit and
  // leaves the store empty.
  void startup(std::shared_ptr<Shell> ctx);
  // Closes the database connection, if one is open. The handle stays.
  void shutdown(std::shared_ptr<Shell> ctx);

  // The store handle, or "database not initialised" until startup has opened
  // it. The lock is held only to read the handle.
  base::Result<db::DB> store() const;

  // Files the desktop asked to open (file association, second launch). Queued
  // for PendingFileOpens; once startup has run, also announced to the page
  // with the event "file-opened". Safe from any thread, at any time.
  void handleOpenedFiles(std::vector<std::string> paths);

  // ---- bound methods ----

  // The queued paths, oldest first, leaving the queue empty. An empty list
  // here is what the page receives as null: the bridge turns every empty list
  // into JSON null.
  std::vector<std::string> PendingFileOpens();
  // "v1.1.0"
  std::string AppVersion() const;
  // Asks the shell to print the page; nothing before startup.
  void PrintWindow();
  // A user-initiated update check.
  void CheckForUpdates();

  // ---- store-backed bound methods (store_methods.cpp) ----
  // Each fails with store()'s error before the store is open; otherwise it
  // returns the store operation's result and error unchanged.

  // Imports the file at `path` under its base name: "read %s: %w" when it
  // cannot be read, then the card-name check.
  base::Result<db::ImportResult> ImportDDDFromPath(const std::string& path);
  // Imports `data` (standard Base64) under `name`: "decode base64: %w", then
  // the card-name check.
  base::Result<db::ImportResult> ImportDDDFromBytes(const std::string& name, const std::string& data);
  base::Result<std::vector<db::ImportInfo>> ListImports(const std::string& cardNumber);
  base::Result<bool> DeleteImport(std::int64_t importId);
  base::Result<std::vector<db::DriverSummary>> ListDrivers();
  base::Result<db::RecentDrivers> ListRecentDrivers(std::int64_t limit);
  // nullopt (no error) when no driver has that card number.
  base::Result<std::optional<db::DriverProfile>> GetDriverProfile(const std::string& cardNumber);
  base::Result<std::vector<db::DailyRecord>> GetDailyRecords(const std::string& cardNumber);
  base::Result<std::vector<db::PlaceRecord>> GetPlaceRecords(const std::string& cardNumber);
  base::Result<std::vector<db::GnssPoint>> GetGnssPoints(const std::string& cardNumber);
  base::Result<std::vector<db::CardEvent>> GetEventsAndFaults(const std::string& cardNumber);
  base::Result<std::vector<db::DriverVehicle>> GetDriverVehicles(const std::string& cardNumber);
  base::Result<std::vector<db::BorderCrossing>> GetBorderCrossings(const std::string& cardNumber);
  base::Result<std::vector<db::LoadUnloadOp>> GetLoadUnloadOps(const std::string& cardNumber);
  base::Result<std::vector<db::LoadTypeEntry>> GetLoadTypeEntries(const std::string& cardNumber);
  // What a driver's page draws first in one call: everything with every day
  // of the card when `day` is empty, else that day, the list of dates and the
  // place records.
  base::Result<db::DriverPage> GetDriverPage(const std::string& cardNumber, const std::string& day);
  base::Result<db::WipeStats> WipeDatabase();

 private:
  std::shared_ptr<Shell> context();
  void failStart(const std::shared_ptr<Shell>& ctx, std::string_view logPrefix, std::string_view what,
                 const base::Error& cause);

  std::shared_ptr<Shell> ctx_;           // written once by startup, under pendingMu_
  mutable std::shared_mutex dbMu_;       // guards db_
  std::optional<db::DB> db_;             // set once by startup
  mutable std::mutex pendingMu_;         // guards pendingFiles_ and ctx_
  std::vector<std::string> pendingFiles_;

  Options options_;
};

// A new App with nothing set: no context, no store, no pending files.
std::unique_ptr<App> NewApp(Options options = {});

}  // namespace app
