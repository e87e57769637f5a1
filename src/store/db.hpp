// The application's one SQLite database: where it lives, how it is opened and
// how its schema is brought up to date from the migration scripts compiled
// into the program.
//
//   auto handle = db::Open();                // <config dir>/kestrova-ui/tacho.db
//   if (!handle) …                           // "locate user config dir: …", "open database …", "migrate: …"
//   auto lease = handle->Conn().Acquire();   // the single connection, see store/sqlite.hpp
//   …
//   handle->Close();
//
// A DB is a small copyable handle; copies share the one connection, and
// closing through any copy closes it for all. Writes of the whole process are
// serialised by that connection's lease. Reads go through Read(): read-only
// connections beside the writer, so the page's reads run side by side and
// are not held up by an import (each sees the last committed state).
//
// A database whose folder (or file) cannot be written is still opened, for
// reading only, when its schema is current: ReadOnly() says so, and every
// write is refused up front by Writable() with the folder and the system's
// reason ("folder /mnt/cfg/kestrova-ui cannot be written: read-only file
// system"). When its schema would need an upgrade, the open fails and says
// that plainly.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "store/sqlite.hpp"

namespace db {

using base::Error;
using base::Result;

// The directory of migration scripts: names like "0003_gen2v2.sql" and their
// text. The program's own scripts are EmbeddedMigrations(); tests hand in
// others.
class MigrationSource {
 public:
  virtual ~MigrationSource() = default;
  // The names of the directory's entries, in any order.
  virtual Result<std::vector<std::string>> List() const = 0;
  // The text of one entry.
  virtual Result<std::string> Read(std::string_view name) const = 0;
};

// Scripts held in memory, name → text.
class MemoryMigrations : public MigrationSource {
 public:
  MemoryMigrations() = default;
  explicit MemoryMigrations(std::map<std::string, std::string> files) : files_(std::move(files)) {}
  Result<std::vector<std::string>> List() const override;
  Result<std::string> Read(std::string_view name) const override;
  std::map<std::string, std::string>& Files() { return files_; }

 private:
  std::map<std::string, std::string> files_;
};

// The scripts of src/store/migrations, compiled into the program.
const MigrationSource& EmbeddedMigrations();

// The user configuration directory: $XDG_CONFIG_HOME when it is an absolute
// path, else $HOME/.config; fails when neither can be determined.
Result<std::string> UserConfigDir();

// What Open and friends may be given instead of the real platform and scripts.
struct Options {
  std::function<Result<std::string>()> userConfigDir;  // empty: UserConfigDir
  const MigrationSource* migrations = nullptr;         // null: EmbeddedMigrations()
};

// What every write on a database that cannot be written fails with, in its
// cause chain: err.Is(kErrNotWritable).
extern const Error kErrNotWritable;  // "database cannot be written"

// The fixed connection settings: WAL journal, foreign keys on, busy
// time-out 5000 ms.
sqlite::Settings ConnectionSettings();

class DB {
 public:
  DB() = default;  // a handle without a connection
  DB(std::shared_ptr<sqlite::Connection> conn, std::string path,
     std::shared_ptr<sqlite::ReadPool> readers = nullptr, std::optional<Error> notWritable = std::nullopt)
      : conn_(std::move(conn)), readers_(std::move(readers)), path_(std::move(path)) {
    if (notWritable) notWritable_ = std::make_shared<const Error>(std::move(*notWritable));
  }

  // The database file's path as given when it was opened.
  const std::string& Path() const { return path_; }
  // The single connection. Only valid on a handle returned by an open.
  sqlite::Connection& Conn() const { return *conn_; }
  bool HasConn() const { return conn_ != nullptr; }
  // A lease for reading: on a read-only connection, or on the single
  // connection when the handle has none.
  Result<sqlite::Lease> Read(std::stop_token stop = {}) const;
  // Whether the handle was opened for reading only, because the database's
  // folder or file cannot be written.
  bool ReadOnly() const { return notWritable_ != nullptr; }
  // Nothing on a handle that can write; on a read-only one, why not: "folder
  // /x cannot be written: permission denied" (err.Is(kErrNotWritable)).
  // Everything that writes asks first, so a refused write changes nothing
  // and says why.
  Result<void> Writable() const;
  // Closes the connections; a handle without one closes nothing.
  Result<void> Close() const;

  // Applies the scripts of `source` that are not recorded yet.
  Result<void> migrate(const MigrationSource& source) const;

 private:
  std::shared_ptr<sqlite::Connection> conn_;
  std::shared_ptr<sqlite::ReadPool> readers_;
  std::string path_;
  std::shared_ptr<const Error> notWritable_;  // set on a read-only handle
};

// Locates, creates and migrates the database at
// <user configuration directory>/kestrova-ui/tacho.db.
Result<DB> Open(const Options& options = {});
// Opens (and migrates) the database file at `path` with ConnectionSettings().
Result<DB> openAt(const std::string& path, const Options& options = {});
// Opens `target`, checks the connection and migrates; `pathLabel` becomes
// DB::Path(). When the file or its folder cannot be written, opens it for
// reading only instead, provided no migration is pending. Leaves no open
// connection behind on failure.
Result<DB> openDSN(const sqlite::Target& target, const std::string& pathLabel,
                   const Options& options = {});

// The version number at the front of a script name: 3 for "0003_gen2v2.sql".
// Fails with "expected NNNN_name.sql, got %q" when there is no usable "_".
Result<std::int64_t> parseMigrationVersion(std::string_view name);

}  // namespace db
