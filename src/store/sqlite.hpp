// A small RAII layer over the SQLite C API, built around the rule that the
// process has ONE database connection and runs one statement, result set or
// transaction on it at a time.
//
//   Connection  the one connection of a database file. Created cheaply from a
//               Target (path + settings); the file is opened, and the settings
//               applied, on the first Acquire (Ping() forces that).
//   Lease       exclusive use of the connection. Acquire() blocks while another
//               thread holds it. Everything below is done through a lease, and
//               must be finished (destroyed) before the lease is released.
//   Statement   a prepared statement: Bind… / Step / Column… / Reset.
//   Transaction BEGIN on creation; Commit(); ROLLBACK on destruction unless
//               committed.
//   Savepoint   a part of an open transaction that can be undone alone:
//               Release() keeps it, destruction without it rolls back to it.
//
// Typical use (the importer):
//
//   auto lease = db.Conn().Acquire();
//   if (!lease) return lease.error();
//   auto tx = lease->Begin();                       // Result<Transaction>
//   if (!tx) return Wrap("begin import", tx.error());
//   auto ins = lease->Prepare("INSERT INTO t (a, b) VALUES (?, ?)");
//   if (!ins) return ins.error();
//   for (auto& r : rows) {
//     ins->Reset();
//     ins->Bind(1, r.a).Bind(2, r.b);                // or ins->BindAll(r.a, r.b)
//     if (auto ok = ins->Exec(); !ok) return ok.error();   // tx rolls back
//   }
//   std::int64_t id = lease->LastInsertRowid();
//   return tx->Commit();
//
// Reading:
//
//   auto q = lease->Prepare("SELECT name, age FROM p WHERE id = ?");
//   q->Bind(1, id);
//   while (true) {
//     auto row = q->Step();                         // Result<bool>: true = a row
//     if (!row) return row.error();
//     if (!*row) break;
//     out.push_back({q->ColumnText(0), q->ColumnOptInt64(1)});
//   }
//
// Rules:
// - Declare the lease before the statements and the transaction that use it,
//   so C++ destroys them first. Releasing a lease while one of its statements or
//   its transaction is still alive is a programming error (asserted in debug
//   builds).
// - Do not Acquire() again on a thread that already holds the lease: that would
//   wait for ever, so it fails at once with an error instead. A lease stays on
//   the thread that acquired it; do not hand it to another thread.
// - Errors are base::Error whose text is SQLite's own message (for example
//   "no such table: foo" or "UNIQUE constraint failed: t.a"); the result codes
//   are attached as a Code detail: err.Find<sqlite::Code>().
// - Bind errors (index out of range, …) are kept and reported by the next
//   Step()/Exec(), so binding can be chained without checks.
// - Column indexes are 0-based, bind indexes 1-based, as in SQLite.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <type_traits>
#include <vector>

#include "base/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace sqlite {

using base::Error;
using base::Result;

// SQLite's primary and extended result codes of a failure.
struct Code {
  int primary = 0;
  int extended = 0;
  // The system's error number behind a file failure (EACCES, EROFS, ENOSPC,
  // …), 0 when none was reported.
  int systemErrno = 0;
};

// Whether `err` is a write that found no room: the disk (or the space allowed
// to the database) is full.
bool IsDiskFull(const Error& err);

// Fails every Acquire() after Connection::Close().
extern const Error kErrClosed;     // "sql: database is closed"
// Acquire() stopped by its stop token before the lease was free.
extern const Error kErrCanceled;   // "context canceled"

// For a process that writes in bulk, before its first connection: a
// statement or savepoint keeps the pages it changes as they were, to undo
// itself, in one block of memory of `bytes` (beyond it, in a temporary file).
// The usual 64 KB spill a card's import to a file, and temp_store = MEMORY
// keeps the copy in 1 KB pieces, each allocated and freed. Every statement
// that changes a page takes a whole block, so only bulk writers ask for
// large ones. False once SQLite is in use: then nothing changes.
bool KeepUndoInMemory(int bytes);
// For a process that writes in bulk, before its first connection: memory
// for `pages` cached pages of up to `pageSize` bytes, taken from the system
// in one piece rather than a page at a time; further pages are allocated as
// usual. False once SQLite is in use, or when the memory is not there: then
// nothing changes.
bool ReservePageMemory(int pageSize, int pages);

// Settings applied to the connection when it is opened, before any statement
// of the program runs. Empty / zero means "leave SQLite's default".
struct Settings {
  std::string journalMode;      // e.g. "WAL"
  bool foreignKeys = false;     // PRAGMA foreign_keys = ON
  int busyTimeoutMs = 0;        // sqlite3_busy_timeout
  bool readOnly = false;        // open without write access; the file must exist
  int newPageSize = 0;          // PRAGMA page_size for a database this connection creates; 0 keeps SQLite's
  // With readOnly: the file is read as a snapshot that nothing changes while
  // it is open, taking no locks and making no -wal or -shm file beside it.
  // The only way to read a WAL database in a folder that cannot be written
  // when it has no -wal file (it was closed cleanly); with a -wal file, a
  // plain read-only connection reads that too and must be used instead.
  bool immutable = false;
};

// Where and how to connect: a plain file path (no URI forms) and settings.
struct Target {
  std::string path;
  Settings settings;
};

// Column storage classes, as sqlite3_column_type reports them.
enum class Type { Integer = 1, Float = 2, Text = 3, Blob = 4, Null = 5 };

class Lease;
class Statement;
class Transaction;
class Savepoint;

class Connection {
 public:
  // Checks the target and makes the (not yet opened) connection.
  static Result<std::shared_ptr<Connection>> Create(Target target);

  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Waits until no other lease is held, then takes it. Opens the file and
  // applies the settings first if that has not happened yet (an open failure
  // is returned and the next Acquire tries again). Fails with kErrClosed after
  // Close(), with kErrCanceled when `stop` is requested while waiting.
  Result<Lease> Acquire(std::stop_token stop = {});
  // As Acquire, but gives no lease (nullopt) at once when another thread, or
  // this one, holds it.
  Result<std::optional<Lease>> TryAcquire();

  // Opens the connection if needed; the first point where file errors show.
  Result<void> Ping();

  // Waits for the lease, then closes the connection for good. Closing a closed
  // connection succeeds.
  Result<void> Close();

  bool IsClosed() const;
  const std::string& Path() const { return target_.path; }
  // Where and how this connection connects, to open another like it.
  const Target& Destination() const { return target_; }

 private:
  friend class Lease;
  friend class Statement;
  friend class Transaction;
  friend class Savepoint;

  explicit Connection(Target target);
  Result<Lease> take(std::stop_token stop);  // the lease, without opening
  Result<void> openLocked();
  void release();

  void finalizeKept();

  Target target_;
  sqlite3* handle_ = nullptr;       // touched only by the lease holder
  int liveChildren_ = 0;           // statements + transactions of the lease
  // Statements handed back for reuse (PrepareKept), by their text; touched
  // only by the lease holder, finalized when the connection closes.
  struct TextHash {
    using is_transparent = void;  // looked up by string_view, without a copy
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> kept_;

  mutable std::mutex mu_;           // guards the three fields below
  std::condition_variable_any freed_;
  bool held_ = false;
  bool closed_ = false;
  std::thread::id holder_;
};

// Read-only connections to one file, beside the connection that writes. In
// WAL mode each read sees the last committed state, so reads run side by side,
// and beside a write, without ever seeing a transaction half done. A lease is
// taken on a free connection; when all are busy the caller waits for one.
class ReadPool {
 public:
  // `size` connections to `target`, opened read-only on their first use.
  static Result<std::shared_ptr<ReadPool>> Create(Target target, int size);

  Result<Lease> Acquire(std::stop_token stop = {});
  // Closes every connection; later Acquires fail with kErrClosed.
  Result<void> Close();

 private:
  explicit ReadPool(std::vector<std::shared_ptr<Connection>> conns) : conns_(std::move(conns)) {}
  std::vector<std::shared_ptr<Connection>> conns_;
  std::atomic<std::size_t> next_{0};  // where the search for a free connection starts
};

// Exclusive use of the connection until destroyed or Release()d. Movable.
class Lease {
 public:
  Lease(Lease&& other) noexcept;
  Lease& operator=(Lease&& other) noexcept;
  ~Lease();

  // Gives the connection back early. Safe to call twice.
  void Release();

  Result<Statement> Prepare(std::string_view sql);
  // As Prepare, for a statement run again and again (every import runs the
  // same inserts): when the Statement is destroyed it is reset and kept on
  // the connection, and the next PrepareKept of the same text takes it back
  // instead of compiling the text again. At most kMaxKept are kept.
  Result<Statement> PrepareKept(std::string_view sql);
  static constexpr std::size_t kMaxKept = 128;

  // Runs a text of several statements (comments allowed); rows are ignored.
  Result<void> ExecScript(std::string_view script);

  // Prepares one statement, binds `args` to ?1..?n and runs it to the end.
  template <class... Args>
  Result<void> Exec(std::string_view sql, const Args&... args);
  // As Exec, with the statement kept on the connection (PrepareKept).
  template <class... Args>
  Result<void> ExecKept(std::string_view sql, const Args&... args);

  enum class TxMode { Deferred, Immediate };
  Result<Transaction> Begin(TxMode mode = TxMode::Deferred);
  // SAVEPOINT `name` inside the open transaction. The name is ours, never data.
  Result<Savepoint> BeginSavepoint(std::string_view name);

  // Rows changed by the last INSERT/UPDATE/DELETE.
  std::int64_t Changes() const;
  std::int64_t LastInsertRowid() const;
  // Whether a transaction is open. A failed statement normally undoes only
  // itself, but some failures (a full disk, an I/O error) end the whole
  // transaction; this tells the two apart.
  bool InTransaction() const;

 private:
  friend class Connection;
  explicit Lease(Connection* conn) : conn_(conn) {}
  Connection* conn_;
};

// Text bound without a copy: it must stay as it is until the statement has
// run and been reset or bound again (rows written in bulk bind the same
// card number and prepared texts many times).
struct Lasting {
  std::string_view text;
};

// A prepared statement. Move-only; finalized on destruction.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  ~Statement();

  Statement& BindNull(int index);
  // Any integer (bool as 0/1). Unsigned values above INT64_MAX do not fit.
  template <class T>
    requires std::is_integral_v<T>
  Statement& Bind(int index, T value) {
    return bindInt64(index, static_cast<std::int64_t>(value));
  }
  Statement& Bind(int index, double value);
  Statement& Bind(int index, std::string_view text);
  Statement& Bind(int index, Lasting text);
  Statement& Bind(int index, const std::string& text) { return Bind(index, std::string_view(text)); }
  Statement& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
  Statement& Bind(int index, std::nullptr_t) { return BindNull(index); }
  Statement& Bind(int index, std::nullopt_t) { return BindNull(index); }
  Statement& BindBlob(int index, std::span<const std::uint8_t> bytes);
  template <class T>
  Statement& Bind(int index, const std::optional<T>& value) {
    return value ? Bind(index, *value) : BindNull(index);
  }
  // Binds the arguments to ?1..?n.
  template <class... Args>
  Statement& BindAll(const Args&... args) {
    return BindFrom(0, args...);
  }
  // Binds the arguments to ?(offset+1)..?(offset+n): one row of a statement
  // that inserts several rows.
  template <class... Args>
  Statement& BindFrom(int offset, const Args&... args) {
    int i = offset;
    (Bind(++i, args), ...);
    return *this;
  }

  // One step: true when a row is ready to read, false when done.
  Result<bool> Step();
  // Steps to the end, ignoring rows.
  Result<void> Exec();
  // Back to the start; bindings are kept. Clears a kept bind error.
  void Reset();

  int ColumnCount() const;
  std::string ColumnName(int col) const;
  Type ColumnType(int col) const;
  bool ColumnIsNull(int col) const { return ColumnType(col) == Type::Null; }
  std::int64_t ColumnInt64(int col) const;
  double ColumnDouble(int col) const;
  std::string ColumnText(int col) const;                 // "" for NULL
  std::vector<std::uint8_t> ColumnBlob(int col) const;   // empty for NULL
  std::optional<std::int64_t> ColumnOptInt64(int col) const;
  std::optional<double> ColumnOptDouble(int col) const;
  std::optional<std::string> ColumnOptText(int col) const;

 private:
  friend class Lease;
  Statement(Connection* conn, sqlite3_stmt* stmt, std::string keptAs = {});
  void finalize();
  void noteBind(int rc);
  Statement& bindInt64(int index, std::int64_t value);

  Connection* conn_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  std::string keptAs_;  // the text it is kept under; empty: finalized when done
  std::optional<Error> bindError_;
};

// BEGIN … COMMIT, rolled back on destruction unless committed.
class Transaction {
 public:
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&& other) noexcept;
  ~Transaction();

  Result<void> Commit();
  // Explicit rollback; the destructor does the same, ignoring errors.
  Result<void> Rollback();

 private:
  friend class Lease;
  explicit Transaction(Connection* conn);
  void end();

  Connection* conn_ = nullptr;   // null once committed or rolled back
};

// SAVEPOINT … RELEASE inside a transaction; on destruction without Release()
// everything since the savepoint is undone and the transaction goes on.
class Savepoint {
 public:
  Savepoint(Savepoint&& other) noexcept;
  Savepoint& operator=(Savepoint&& other) noexcept;
  ~Savepoint();

  // Keeps what was written since the savepoint, as part of the transaction.
  Result<void> Release();
  // Undoes what was written since the savepoint; the destructor does the
  // same, ignoring errors.
  Result<void> Rollback();

 private:
  friend class Lease;
  Savepoint(Connection* conn, std::string name);
  void end();

  Connection* conn_ = nullptr;  // null once released or rolled back
  std::string name_;
};

template <class... Args>
Result<void> Lease::Exec(std::string_view sql, const Args&... args) {
  auto stmt = Prepare(sql);
  if (!stmt) return stmt.error();
  if constexpr (sizeof...(Args) > 0) stmt->BindAll(args...);
  return stmt->Exec();
}

template <class... Args>
Result<void> Lease::ExecKept(std::string_view sql, const Args&... args) {
  auto stmt = PrepareKept(sql);
  if (!stmt) return stmt.error();
  if constexpr (sizeof...(Args) > 0) stmt->BindAll(args...);
  return stmt->Exec();
}

}  // namespace sqlite
