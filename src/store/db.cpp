#include "store/db.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <string_view>

#include <fmt/format.h>

#include "base/strings.hpp"
#include "base/timefmt.hpp"

namespace db::embedded {
extern const std::pair<std::string_view, std::string_view> kMigrations[];
extern const int kMigrationCount;
}  // namespace db::embedded

namespace db {

const Error kErrNotWritable = Error::Sentinel("database cannot be written");

namespace {

constexpr std::string_view kDataDirName = "kestrova-ui";
constexpr std::string_view kFileName = "tacho.db";
// Read-only connections beside the writer: enough for the driver page's
// reads to run side by side.
constexpr int kReadConnections = 4;

// The system's text for `err`, in lower case like the rest of our messages:
// "permission denied".
std::string reasonText(int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  return reason;
}

// "mkdir /a/b: permission denied".
Error errnoError(std::string_view op, const std::string& path, int err) {
  return Error(fmt::format("{} {}: {}", op, path, reasonText(err)));
}

std::string_view parentDir(std::string_view path) {
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// Why the database at `path` cannot be written, when that is so: its folder
// (where the write-ahead log and its index are made) or the file itself is
// refused to this user or lies on a read-only file system.
std::optional<Error> whyNotWritable(const std::string& path) {
  auto refused = [](int err) { return err == EACCES || err == EPERM || err == EROFS; };
  const std::string dir(parentDir(path));
  if (::access(dir.c_str(), W_OK) != 0 && refused(errno)) {
    return Error::WithCause(fmt::format("folder {} cannot be written: {}", dir, reasonText(errno)), kErrNotWritable);
  }
  if (::access(path.c_str(), W_OK) != 0 && refused(errno)) {
    return Error::WithCause(fmt::format("database file {} cannot be written: {}", path, reasonText(errno)),
                            kErrNotWritable);
  }
  return std::nullopt;
}

// A failure to open or first read the file, with the path and the system's
// reason SQLite's own text leaves out: "open database /x/tacho.db: unable
// to open database file: read-only file system".
Error openFailure(std::string_view what, const std::string& label, const Error& cause) {
  std::string text = fmt::format("{} {}: {}", what, label, cause.What());
  const auto* code = cause.Find<sqlite::Code>();
  if (code != nullptr && code->systemErrno != 0) text += ": " + reasonText(code->systemErrno);
  return Error::WithCause(std::move(text), cause);
}

// Creates `dir` and any missing parent with mode 0755 (less the umask);
// directories that exist already are fine.
Result<void> mkdirAll(const std::string& dir) {
  struct stat st{};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return base::Ok();
    return errnoError("mkdir", dir, ENOTDIR);
  }
  std::string_view trimmed = dir;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  auto slash = trimmed.rfind('/');
  if (slash != std::string_view::npos && slash > 0) {
    if (auto ok = mkdirAll(std::string(trimmed.substr(0, slash))); !ok) return ok;
  }
  if (::mkdir(dir.c_str(), 0755) != 0) {
    int err = errno;
    // Someone else may have made it meanwhile.
    if (err == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return base::Ok();
    return errnoError("mkdir", dir, err);
  }
  return base::Ok();
}

std::string joinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

const MigrationSource& sourceOf(const Options& options) {
  return options.migrations != nullptr ? *options.migrations : EmbeddedMigrations();
}

// The compiled-in scripts, read-only for the life of the process.
class EmbeddedSource : public MigrationSource {
 public:
  Result<std::vector<std::string>> List() const override {
    std::vector<std::string> names;
    for (int i = 0; i < embedded::kMigrationCount; ++i) names.emplace_back(embedded::kMigrations[i].first);
    return names;
  }
  Result<std::string> Read(std::string_view name) const override {
    for (int i = 0; i < embedded::kMigrationCount; ++i) {
      if (embedded::kMigrations[i].first == name) return std::string(embedded::kMigrations[i].second);
    }
    return Error(fmt::format("open migrations/{}: file does not exist", name));
  }
};

// Whether `version` was recorded since the versions were read: by another
// process, which committed before this one took the write lock.
Result<bool> appliedMeanwhile(sqlite::Lease& lease, std::int64_t version) {
  auto q = lease.Prepare("SELECT 1 FROM schema_migrations WHERE version = ?");
  if (!q) return q.error();
  q->Bind(1, version);
  auto row = q->Step();
  if (!row) return row.error();
  return *row;
}

// The versions recorded in schema_migrations; none when the table is not
// there yet.
Result<std::set<std::int64_t>> appliedVersions(sqlite::Lease& lease) {
  std::set<std::int64_t> applied;
  auto table = lease.Prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'schema_migrations'");
  if (!table) return Wrap("read schema_migrations", table.error());
  auto found = table->Step();
  if (!found) return Wrap("read schema_migrations", found.error());
  if (!*found) return applied;
  auto rows = lease.Prepare("SELECT version FROM schema_migrations");
  if (!rows) return Wrap("read schema_migrations", rows.error());
  while (true) {
    auto row = rows->Step();
    if (!row) return Wrap("read schema_migrations", row.error());
    if (!*row) break;
    if (rows->ColumnType(0) != sqlite::Type::Integer) {
      return Wrap("scan schema_migrations",
                  Error(fmt::format("converting {} to an integer", base::Quote(rows->ColumnText(0)))));
    }
    applied.insert(rows->ColumnInt64(0));
  }
  return applied;
}

struct Script {
  std::string name;
  std::int64_t version = 0;
};

// The scripts of `source` not in `applied`, in the order they are applied.
Result<std::vector<Script>> pendingScripts(const MigrationSource& source, const std::set<std::int64_t>& applied) {
  auto names = source.List();
  if (!names) return Wrap("read migrations dir", names.error());
  std::sort(names->begin(), names->end());
  std::vector<Script> pending;
  for (const std::string& name : *names) {
    if (!endsWith(name, ".sql")) continue;
    auto version = parseMigrationVersion(name);
    if (!version) {
      return Error::WithCause(
          fmt::format("parse migration version {}: {}", base::Quote(name), version.error().What()),
          version.error());
    }
    if (!applied.contains(*version)) pending.push_back({name, *version});
  }
  return pending;
}

}  // namespace

Result<std::vector<std::string>> MemoryMigrations::List() const {
  std::vector<std::string> names;
  names.reserve(files_.size());
  for (const auto& [name, text] : files_) names.push_back(name);
  return names;
}

Result<std::string> MemoryMigrations::Read(std::string_view name) const {
  auto it = files_.find(std::string(name));
  if (it == files_.end()) return Error(fmt::format("open migrations/{}: file does not exist", name));
  return it->second;
}

const MigrationSource& EmbeddedMigrations() {
  static const EmbeddedSource source;
  return source;
}

Result<std::string> UserConfigDir() {
  // A relative $XDG_CONFIG_HOME is invalid and ignored, as the XDG base
  // directory rules say.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg);
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return joinPath(home, ".config");
  return Error("neither $XDG_CONFIG_HOME nor $HOME are defined");
}

sqlite::Settings ConnectionSettings() {
  // New databases get 16 KB pages rather than 4 KB: an import writes the
  // same bytes in a quarter of the pages, so a quarter of the log frames,
  // system calls and page splits. Reads fetch a driver's rows in fewer pages.
  return sqlite::Settings{.journalMode = "WAL", .foreignKeys = true, .busyTimeoutMs = 5000, .newPageSize = 16384};
}

Result<void> DB::Close() const {
  if (conn_ == nullptr) return base::Ok();
  if (readers_ != nullptr) {
    if (auto ok = readers_->Close(); !ok) {
      (void)conn_->Close();  // the first failure is the one reported
      return ok.error();
    }
  }
  return conn_->Close();
}

Result<sqlite::Lease> DB::Read(std::stop_token stop) const {
  if (readers_ != nullptr) return readers_->Acquire(stop);
  return conn_->Acquire(stop);
}

Result<DB> Open(const Options& options) {
  auto configDir = options.userConfigDir ? options.userConfigDir() : UserConfigDir();
  if (!configDir) return Wrap("locate user config dir", configDir.error());
  std::string dataDir = joinPath(*configDir, kDataDirName);
  if (auto ok = mkdirAll(dataDir); !ok) {
    return Error::WithCause(fmt::format("create data dir {}: {}", dataDir, ok.error().What()), ok.error());
  }
  return openAt(joinPath(dataDir, kFileName), options);
}

Result<DB> openAt(const std::string& path, const Options& options) {
  return openDSN(sqlite::Target{path, ConnectionSettings()}, path, options);
}

namespace {

// The open that can write: the connection, its check, the migrations and the
// readers beside it.
Result<DB> openWritable(const sqlite::Target& target, const std::string& pathLabel, const Options& options) {
  // The connection object is the whole pool: it never holds more than one
  // connection, so there is no limit to set.
  auto conn = sqlite::Connection::Create(target);
  if (!conn) {
    return Error::WithCause(fmt::format("open sqlite {}: {}", pathLabel, conn.error().What()), conn.error());
  }
  if (auto ok = (*conn)->Ping(); !ok) {
    (void)(*conn)->Close();
    return openFailure("open database", pathLabel, ok.error());
  }
  DB handle(*conn, pathLabel);
  if (auto ok = handle.migrate(sourceOf(options)); !ok) {
    (void)handle.Close();
    return Wrap("migrate", ok.error());
  }
  // Reads beside the writer need the write-ahead log (in the other journal
  // modes a reader blocks the writer's commit) and a file they can share.
  if (base::ToLower(target.settings.journalMode) != "wal" || target.path.empty() ||
      target.path == ":memory:") {
    return handle;
  }
  // The readers open the file once the writer has made it and set its
  // journal mode.
  auto readers = sqlite::ReadPool::Create(target, kReadConnections);
  if (!readers) {
    (void)handle.Close();
    return Error::WithCause(fmt::format("open sqlite {}: {}", pathLabel, readers.error().What()), readers.error());
  }
  return DB(*conn, pathLabel, *readers);
}

// The open for reading only, of a database that cannot be written for the
// reason `notWritable`. Its schema must be current: nothing can migrate it.
Result<DB> openReadOnly(const sqlite::Target& target, const std::string& pathLabel, const Options& options,
                        const Error& notWritable) {
  if (!exists(target.path)) {
    return Error::WithCause(fmt::format("create database {}: {}", pathLabel, notWritable.What()), notWritable);
  }
  sqlite::Settings settings = target.settings;
  settings.readOnly = true;
  settings.journalMode.clear();  // the file's own; a reader cannot set it
  settings.newPageSize = 0;
  // Without a -wal file everything committed is in the database file, and a
  // WAL database can then only be read as a snapshot: SQLite would have to
  // make the -wal and -shm files in the folder. With one (a writer with
  // rights of its own has it open, or was stopped), the plain read-only
  // connection reads the log too. A writer that starts after this open is
  // not seen until the next one.
  settings.immutable = !exists(target.path + "-wal");
  const sqlite::Target readTarget{target.path, settings};
  auto conn = sqlite::Connection::Create(readTarget);
  if (!conn) {
    return Error::WithCause(fmt::format("open sqlite {}: {}", pathLabel, conn.error().What()), conn.error());
  }
  auto close = [&] { (void)(*conn)->Close(); };
  auto lease = (*conn)->Acquire();
  if (!lease) {
    close();
    Error cause = openFailure("open database", pathLabel, lease.error());
    return Error::WithCause(fmt::format("{} (opened for reading only: {})", cause.What(), notWritable.What()), cause);
  }
  auto applied = appliedVersions(*lease);
  auto pending = applied ? pendingScripts(sourceOf(options), *applied) : Result<std::vector<Script>>(applied.error());
  lease->Release();
  if (!pending) {
    close();
    return Wrap("migrate", pending.error());
  }
  if (!pending->empty()) {
    close();
    return Error::WithCause(
        fmt::format("database {} needs an upgrade to this version of the program ({}) and cannot have it: {}",
                    pathLabel, pending->back().name, notWritable.What()),
        notWritable);
  }
  auto readers = sqlite::ReadPool::Create(readTarget, kReadConnections);
  if (!readers) {
    close();
    return Error::WithCause(fmt::format("open sqlite {}: {}", pathLabel, readers.error().What()), readers.error());
  }
  return DB(*conn, pathLabel, *readers, notWritable);
}

}  // namespace

Result<DB> openDSN(const sqlite::Target& target, const std::string& pathLabel, const Options& options) {
  // Asked before SQLite is: it would open such a file read-only without a
  // word, and fail only at the first write, or at the first read when the
  // -wal and -shm files cannot be made.
  if (!target.settings.readOnly && !target.path.empty() && target.path != ":memory:") {
    if (auto notWritable = whyNotWritable(target.path)) return openReadOnly(target, pathLabel, options, *notWritable);
  }
  return openWritable(target, pathLabel, options);
}

Result<void> DB::Writable() const {
  if (notWritable_ == nullptr) return base::Ok();
  return *notWritable_;
}

Result<void> DB::migrate(const MigrationSource& source) const {
  if (conn_ == nullptr) return sqlite::kErrClosed;
  if (auto ok = Writable(); !ok) return ok;
  auto lease = conn_->Acquire();
  if (!lease) return lease.error();

  if (auto ok = lease->ExecScript(
          "CREATE TABLE IF NOT EXISTS schema_migrations ("
          "version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at TEXT NOT NULL)");
      !ok) {
    return Wrap("create schema_migrations", ok.error());
  }
  auto applied = appliedVersions(*lease);
  if (!applied) return applied.error();
  auto pending = pendingScripts(source, *applied);
  if (!pending) return pending.error();

  std::set<std::int64_t> recordedNow;
  for (const auto& [name, version] : *pending) {
    auto step = [&](std::string_view what, const Error& cause) {
      return Error::WithCause(fmt::format("{} migration {}: {}", what, name, cause.What()), cause);
    };
    auto script = source.Read(name);
    if (!script) return step("read", script.error());
    // Another process opening the same new database may be migrating it
    // too: take the write lock first (waiting out the busy time-out), then
    // see whether the script is still pending.
    auto tx = lease->Begin(sqlite::Lease::TxMode::Immediate);
    if (!tx) return step("begin", tx.error());
    // (A version this run recorded itself is a second script with the same
    // number: it goes on and fails to record.)
    auto done = recordedNow.contains(version) ? Result<bool>(false) : appliedMeanwhile(*lease, version);
    if (!done) return Wrap("read schema_migrations", done.error());
    if (*done) {
      if (auto ok = tx->Commit(); !ok) return step("commit", ok.error());
      continue;
    }
    if (auto ok = lease->ExecScript(*script); !ok) return step("apply", ok.error());  // ~tx rolls back
    if (auto ok = lease->Exec("INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, ?, ?)",
                              version, name, base::FormatRFC3339(base::Now()));
        !ok) {
      return step("record", ok.error());
    }
    if (auto ok = tx->Commit(); !ok) return step("commit", ok.error());
    recordedNow.insert(version);
  }
  return base::Ok();
}

Result<std::int64_t> parseMigrationVersion(std::string_view name) {
  auto underscore = name.find('_');
  if (underscore == std::string_view::npos || underscore == 0) {
    return Error(fmt::format("expected NNNN_name.sql, got {}", base::Quote(name)));
  }
  // A decimal integer at the front: leading blanks and a sign are accepted,
  // anything after the digits is ignored.
  std::string_view text = name.substr(0, underscore);
  std::size_t i = text.find_first_not_of(" \t\r\n");
  if (i == std::string_view::npos) return Error("unexpected EOF");
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  std::size_t digitsStart = i;
  std::uint64_t value = 0;
  constexpr std::uint64_t kLimit = std::numeric_limits<std::int64_t>::max();
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    auto digit = static_cast<std::uint64_t>(text[i] - '0');
    if (value > (kLimit + (negative ? 1 : 0) - digit) / 10) {
      return Error(fmt::format("integer overflow on token {}", text.substr(digitsStart)));
    }
    value = value * 10 + digit;
  }
  if (i == digitsStart) return Error("expected integer");
  if (negative) return static_cast<std::int64_t>(0 - value);
  return static_cast<std::int64_t>(value);
}

}  // namespace db
