// The bound methods that pass through to the local store. Each begins with
// store() and otherwise returns the store operation's result and error
// unchanged; only the two imports add their own steps and messages.
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <span>

#include "base/file.hpp"
#include "app/app.hpp"
#include "base/base64.hpp"
#include "store/importer.hpp"
#include "store/queries.hpp"
#include "store/recognise.hpp"
#include "store/sqlite.hpp"
#include "store/wipe.hpp"

namespace app {

namespace {

std::string baseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An import refused because of the file itself (it cannot be decoded, it
// names no card) is the caller's input; a failure of the database is a fault.
template <class T>
base::Result<T> importOutcome(base::Result<T> result) {
  if (result) return result;
  const base::Error& err = result.error();
  bool database = err.Find<sqlite::Code>() != nullptr || err.Is(sqlite::kErrClosed) || err.Is(sqlite::kErrCanceled);
  if (database) return result;
  return base::AsInvalidInput(err);
}

// store(), then `op` with the handle, once the handle is known to write: on
// a database that cannot be written the page is told the folder and the
// reason, and nothing is tried.
template <class F>
auto withWritableStore(const App& app, std::string_view what, F&& op) -> decltype(op(std::declval<const db::DB&>())) {
  auto handle = app.store();
  if (!handle) return handle.error();
  if (auto ok = handle->Writable(); !ok) return base::Wrap(what, ok.error());
  return op(*handle);
}

// store(), then `op` with the handle.
template <class F>
auto withStore(const App& app, F&& op) -> decltype(op(std::declval<const db::DB&>())) {
  auto handle = app.store();
  if (!handle) return handle.error();
  return op(*handle);
}

}  // namespace

base::Result<db::ImportResult> App::ImportDDDFromPath(const std::string& path) {
  auto handle = store();
  if (!handle) return handle.error();
  if (auto ok = handle->Writable(); !ok) return base::Wrap("cannot import", ok.error());
  // Read before the name is checked: a missing file reports the read error.
  auto bytes = base::ReadFile(path);
  if (!bytes) {
    return base::AsInvalidInput(
        base::Error::WithCause(fmt::format("read {}: {}", path, bytes.error().What()), bytes.error()));
  }
  std::string name = baseName(path);
  if (auto ok = importer::CheckCardFile(name, *bytes); !ok) return base::AsInvalidInput(ok.error());
  return importOutcome(importer::ImportCard(*handle, name, *bytes));
}

base::Result<db::ImportResult> App::ImportDDDFromBytes(const std::string& name, const std::string& data) {
  auto handle = store();
  if (!handle) return handle.error();
  if (auto ok = handle->Writable(); !ok) return base::Wrap("cannot import", ok.error());
  auto bytes = base::DecodeBase64(data);
  if (!bytes) return base::AsInvalidInput(base::Wrap("decode base64", bytes.error()));
  if (auto ok = importer::CheckCardFile(name, *bytes); !ok) return base::AsInvalidInput(ok.error());
  return importOutcome(importer::ImportCard(*handle, name, *bytes));
}

base::Result<std::vector<db::ImportInfo>> App::ListImports(const std::string& cardNumber) {
  return withStore(*this, [&](const db::DB& h) { return db::ListImports(h, cardNumber); });
}

base::Result<bool> App::DeleteImport(std::int64_t importId) {
  return withWritableStore(*this, "cannot delete the import", [&](const db::DB& h) { return db::DeleteImport(h, importId); });
}

base::Result<std::vector<db::DriverSummary>> App::ListDrivers() {
  return withStore(*this, [&](const db::DB& h) { return db::ListDrivers(h); });
}

base::Result<db::RecentDrivers> App::ListRecentDrivers(std::int64_t limit) {
  return withStore(*this, [&](const db::DB& h) { return db::ListRecentDrivers(h, limit); });
}

base::Result<std::optional<db::DriverProfile>> App::GetDriverProfile(const std::string& cardNumber) {
  return withStore(*this, [&](const db::DB& h) { return db::GetDriverProfile(h, cardNumber); });
}

base::Result<std::vector<db::DailyRecord>> App::GetDailyRecords(const std::string& cardNumber) {
  return withStore(*this, [&](const db::DB& h) { return db::GetDailyRecords(h, cardNumber); });
}

base::Result<std::vector<db::PlaceRecord>> App::GetPlaceRecords(const std::string& cardNumber) {
  return withStore(*this, [&](const db::DB& h) { return db::GetPlaceRecords(h, cardNumber); });
}

base::Result<std::vector<db::GnssPoint>> App::GetGnssPoints(const std::string& cardNumber) {
  return withStore(*this, [&](const db::DB& h) { return db::GetGnssPoints(h, cardNumber); });
}

base::Result<std::vector<db::CardEvent>> App::GetEventsAndFaults(const std::string& cardNumber) {
  return withStore(*this, [&](const db::DB& h) { return db::GetEventsAndFaults(h, cardNumber); });
}

base::Result<std::vector<db::DriverVehicle>> App::GetDriverVehicles(const std::string& cardNumber) {
  return withStore(*this, [&](const db::DB& h) { return db::GetDriverVehicles(h, cardNumber); });
}

base::Result<std::vector<db::BorderCrossing>> App::GetBorderCrossings(const std::string& cardNumber) {
  return withStore(*this, [&](const db::DB& h) { return db::GetBorderCrossings(h, cardNumber); });
}

base::Result<std::vector<db::LoadUnloadOp>> App::GetLoadUnloadOps(const std::string& cardNumber) {
  return withStore(*this, [&](const db::DB& h) { return db::GetLoadUnloadOps(h, cardNumber); });
}

base::Result<std::vector<db::LoadTypeEntry>> App::GetLoadTypeEntries(const std::string& cardNumber) {
  return withStore(*this, [&](const db::DB& h) { return db::GetLoadTypeEntries(h, cardNumber); });
}

base::Result<db::DriverPage> App::GetDriverPage(const std::string& cardNumber, const std::string& day) {
  return withStore(*this, [&](const db::DB& h) { return db::GetDriverPage(h, cardNumber, day); });
}

base::Result<db::WipeStats> App::WipeDatabase() {
  return withWritableStore(*this, "cannot wipe the database", [&](const db::DB& h) { return db::Wipe(h); });
}

}  // namespace app
