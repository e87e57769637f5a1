#include "store/sqlite.hpp"

#include <sqlite3.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cassert>
#include <utility>

#include <fmt/format.h>

#include "base/strings.hpp"

namespace sqlite {

const Error kErrClosed = Error::Sentinel("sql: database is closed");
const Error kErrCanceled = Error::Sentinel("context canceled");

namespace {

// An error carrying SQLite's message for the last failure on `db` (or the
// generic text of `rc` when there is no handle to ask).
Error errorFrom(sqlite3* db, int rc) {
  std::string text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  int extended = db != nullptr ? sqlite3_extended_errcode(db) : rc;
  // The system's number is kept only for failures that come from a file; on
  // others it may be left over from an earlier call.
  int primary = rc & 0xff;
  bool fromFile = primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY || primary == SQLITE_IOERR ||
                  primary == SQLITE_FULL || primary == SQLITE_PERM;
  int systemErrno = db != nullptr && fromFile ? sqlite3_system_errno(db) : 0;
  return Error::WithDetail(std::move(text), Code{primary, extended, systemErrno});
}

// The path as a URI for sqlite3_open_v2, so that options can follow it:
// every byte but the unreserved ones and '/' is percent-encoded. An absolute
// path gets an empty authority ("file:///…"), so that one beginning with "//"
// is not read as a host name.
std::string fileUri(const std::string& path, std::string_view query) {
  std::string out = path.starts_with('/') ? "file://" : "file:";
  for (unsigned char c : path) {
    if (std::isalnum(c) != 0 || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  out += '?';
  out += query;
  return out;
}

// Process-wide settings, made before SQLite's first use: it keeps no memory
// statistics, which would take a process-wide lock on every allocation of
// every connection.
void configureOnce() {
  static const bool configured = [] {
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);  // refused once SQLite is in use: then as it was
    return true;
  }();
  (void)configured;
}

}  // namespace

bool IsDiskFull(const Error& err) {
  const Code* code = err.Find<Code>();
  if (code == nullptr) return false;
  return code->primary == SQLITE_FULL || code->systemErrno == ENOSPC || code->systemErrno == EDQUOT;
}

bool KeepUndoInMemory(int bytes) {
  return sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, bytes) == SQLITE_OK;
}

bool ReservePageMemory(int pageSize, int pages) {
  int header = 0;
  if (pageSize <= 0 || pages <= 0 || sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &header) != SQLITE_OK) return false;
  const auto slot = static_cast<std::size_t>((pageSize + header + 7) & ~7);
  const std::size_t bytes = slot * static_cast<std::size_t>(pages);
  // Filled in by the kernel at once: touched a page at a time instead, each
  // first touch of each 4 KB is a fault of its own.
  void* mem = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (mem == MAP_FAILED) return false;
  if (sqlite3_config(SQLITE_CONFIG_PAGECACHE, mem, static_cast<int>(slot), pages) != SQLITE_OK) {
    ::munmap(mem, bytes);
    return false;
  }
  return true;  // SQLite uses it for as long as the process lives
}

namespace {

bool knownJournalMode(std::string_view mode) {
  static constexpr std::array<std::string_view, 6> kModes = {"delete", "truncate", "persist",
                                                             "memory", "wal",      "off"};
  std::string lower = base::ToLower(mode);
  return std::find(kModes.begin(), kModes.end(), lower) != kModes.end();
}

// Runs every statement of `script` on `db`, stepping each to its end.
Result<void> execScript(sqlite3* db, std::string_view script) {
  const char* rest = script.data();
  const char* end = script.data() + script.size();
  while (rest < end) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, rest, static_cast<int>(end - rest), &stmt, &tail);
    if (rc != SQLITE_OK) return errorFrom(db, rc);
    rest = tail;
    if (stmt == nullptr) continue;  // only whitespace or a comment
    do {
      rc = sqlite3_step(stmt);
    } while (rc == SQLITE_ROW);
    if (rc != SQLITE_DONE) {
      Error err = errorFrom(db, rc);
      sqlite3_finalize(stmt);
      return err;
    }
    sqlite3_finalize(stmt);
  }
  return base::Ok();
}

}  // namespace

// ---- Connection ---------------------------------------------------------

Connection::Connection(Target target) : target_(std::move(target)) {}

Result<std::shared_ptr<Connection>> Connection::Create(Target target) {
  if (target.path.find('\0') != std::string::npos) {
    return Error(fmt::format("invalid database path {}: contains a NUL byte", base::Quote(target.path)));
  }
  if (!target.settings.journalMode.empty() && !knownJournalMode(target.settings.journalMode)) {
    return Error(fmt::format("unknown journal mode {}", base::Quote(target.settings.journalMode)));
  }
  if (target.settings.busyTimeoutMs < 0) {
    return Error(fmt::format("negative busy time-out {}", target.settings.busyTimeoutMs));
  }
  return std::shared_ptr<Connection>(new Connection(std::move(target)));
}

Connection::~Connection() {
  finalizeKept();
  if (handle_ != nullptr) sqlite3_close_v2(handle_);
}

void Connection::finalizeKept() {
  for (auto& [sql, stmt] : kept_) sqlite3_finalize(stmt);
  kept_.clear();
}

Result<Lease> Connection::take(std::stop_token stop) {
  std::unique_lock lock(mu_);
  if (held_ && holder_ == std::this_thread::get_id()) {
    return Error("sqlite: connection lease already held by this thread");
  }
  bool free = freed_.wait(lock, stop, [&] { return !held_ || closed_; });
  if (closed_) return kErrClosed;
  if (!free) return kErrCanceled;
  held_ = true;
  holder_ = std::this_thread::get_id();
  return Lease(this);
}

Result<Lease> Connection::Acquire(std::stop_token stop) {
  auto lease = take(stop);
  if (!lease) return lease.error();
  if (handle_ == nullptr) {
    if (auto ok = openLocked(); !ok) return ok.error();  // the lease is released here
  }
  return lease;
}

Result<std::optional<Lease>> Connection::TryAcquire() {
  {
    std::lock_guard lock(mu_);
    if (closed_) return kErrClosed;
    if (held_) return std::optional<Lease>();
    held_ = true;
    holder_ = std::this_thread::get_id();
  }
  Lease lease(this);
  if (handle_ == nullptr) {
    if (auto ok = openLocked(); !ok) return ok.error();  // the lease is released here
  }
  return std::optional<Lease>(std::move(lease));
}

Result<void> Connection::openLocked() {
  // The path is a file name, never a URI: this SQLite reads "file:…" names as
  // URIs (with options) even without SQLITE_OPEN_URI, so such a relative name
  // is made explicit.
  std::string path = target_.path;
  if (path.starts_with("file:")) path.insert(0, "./");
  sqlite3* db = nullptr;
  const Settings& s = target_.settings;
  // Only the thread holding the lease uses the connection, so SQLite's own
  // lock around every call is left out.
  int flags = (s.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
              SQLITE_OPEN_NOMUTEX;
  if (s.readOnly && s.immutable) {
    path = fileUri(path, "immutable=1");
    flags |= SQLITE_OPEN_URI;
  }
  configureOnce();
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    Error err = errorFrom(db, rc);
    sqlite3_close_v2(db);
    return err;
  }
  sqlite3_extended_result_codes(db, 1);
  if (s.busyTimeoutMs > 0) sqlite3_busy_timeout(db, s.busyTimeoutMs);
  std::string pragmas;
  // A page size only applies to a file that has no pages yet, and it must
  // come before the journal mode, which writes the first page. An existing
  // database keeps the size it was made with.
  if (s.newPageSize > 0 && !s.readOnly) pragmas += fmt::format("PRAGMA page_size = {};", s.newPageSize);
  // The journal mode was checked against the fixed list in Create, so it is
  // safe to place in the statement text.
  if (!s.journalMode.empty()) pragmas += fmt::format("PRAGMA journal_mode = {};", s.journalMode);
  if (s.foreignKeys) pragmas += "PRAGMA foreign_keys = ON;";
  // Reading the schema is what makes SQLite look at the file: a file that is
  // not a database fails here even without settings.
  pragmas += "SELECT count(*) FROM sqlite_master;";
  if (auto ok = execScript(db, pragmas); !ok) {
    sqlite3_close_v2(db);
    return ok.error();
  }
  handle_ = db;
  return base::Ok();
}

void Connection::release() {
  assert(liveChildren_ == 0 && "lease released while a statement or transaction is alive");
  {
    std::lock_guard lock(mu_);
    held_ = false;
    holder_ = {};
  }
  freed_.notify_one();
}

Result<void> Connection::Ping() {
  auto lease = Acquire();
  if (!lease) return lease.error();
  return base::Ok();
}

Result<void> Connection::Close() {
  auto lease = take({});
  if (!lease) return lease.error().Is(kErrClosed) ? base::Ok() : Result<void>(lease.error());
  sqlite3* db = std::exchange(handle_, nullptr);
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  freed_.notify_all();  // waiters give up with kErrClosed
  finalizeKept();
  int rc = db != nullptr ? sqlite3_close(db) : SQLITE_OK;
  if (rc != SQLITE_OK) {
    Error err = errorFrom(db, rc);
    sqlite3_close_v2(db);  // frees it once the stray statements are finalized
    return err;
  }
  return base::Ok();
}

bool Connection::IsClosed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

// ---- ReadPool -------------------------------------------------------------

Result<std::shared_ptr<ReadPool>> ReadPool::Create(Target target, int size) {
  if (size < 1) return Error(fmt::format("read pool of {} connections", size));
  target.settings.readOnly = true;
  // The journal mode belongs to the file and is set by the writer; a
  // read-only connection cannot change it.
  target.settings.journalMode.clear();
  std::vector<std::shared_ptr<Connection>> conns;
  for (int i = 0; i < size; ++i) {
    auto conn = Connection::Create(target);
    if (!conn) return conn.error();
    conns.push_back(std::move(*conn));
  }
  return std::shared_ptr<ReadPool>(new ReadPool(std::move(conns)));
}

Result<Lease> ReadPool::Acquire(std::stop_token stop) {
  const std::size_t start = next_.fetch_add(1, std::memory_order_relaxed);
  for (std::size_t i = 0; i < conns_.size(); ++i) {
    auto lease = conns_[(start + i) % conns_.size()]->TryAcquire();
    if (!lease) return lease.error();
    if (*lease) return std::move(**lease);
  }
  // All busy: wait for the one this caller's turn points at.
  return conns_[start % conns_.size()]->Acquire(stop);
}

Result<void> ReadPool::Close() {
  Result<void> result = base::Ok();
  for (auto& conn : conns_) {
    if (auto ok = conn->Close(); !ok && result) result = ok.error();
  }
  return result;
}

// ---- Lease ----------------------------------------------------------------

Lease::Lease(Lease&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}

Lease& Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    Release();
    conn_ = std::exchange(other.conn_, nullptr);
  }
  return *this;
}

Lease::~Lease() { Release(); }

void Lease::Release() {
  if (conn_ != nullptr) std::exchange(conn_, nullptr)->release();
}

Result<Statement> Lease::Prepare(std::string_view sql) {
  assert(conn_ != nullptr);
  sqlite3* db = conn_->handle_;
  if (db == nullptr) return kErrClosed;
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK) return errorFrom(db, rc);
  if (stmt == nullptr) return Error("sqlite: empty statement");
  std::string_view rest(tail, sql.data() + sql.size() - tail);
  if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos) {
    sqlite3_finalize(stmt);
    return Error("sqlite: Prepare takes one statement; use ExecScript for several");
  }
  return Statement(conn_, stmt);
}

Result<Statement> Lease::PrepareKept(std::string_view sql) {
  assert(conn_ != nullptr);
  if (auto it = conn_->kept_.find(sql); it != conn_->kept_.end()) {
    auto node = conn_->kept_.extract(it);
    return Statement(conn_, node.mapped(), std::move(node.key()));
  }
  auto stmt = Prepare(sql);
  if (!stmt) return stmt.error();
  stmt->keptAs_ = std::string(sql);
  return stmt;
}

Result<void> Lease::ExecScript(std::string_view script) {
  assert(conn_ != nullptr);
  if (conn_->handle_ == nullptr) return kErrClosed;
  return execScript(conn_->handle_, script);
}

Result<Transaction> Lease::Begin(TxMode mode) {
  assert(conn_ != nullptr);
  if (conn_->handle_ == nullptr) return kErrClosed;
  const char* sql = mode == TxMode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN";
  if (auto ok = execScript(conn_->handle_, sql); !ok) return ok.error();
  return Transaction(conn_);
}

Result<Savepoint> Lease::BeginSavepoint(std::string_view name) {
  assert(conn_ != nullptr);
  if (conn_->handle_ == nullptr) return kErrClosed;
  if (auto ok = execScript(conn_->handle_, fmt::format("SAVEPOINT {}", name)); !ok) return ok.error();
  return Savepoint(conn_, std::string(name));
}

std::int64_t Lease::Changes() const { return sqlite3_changes64(conn_->handle_); }

std::int64_t Lease::LastInsertRowid() const { return sqlite3_last_insert_rowid(conn_->handle_); }

bool Lease::InTransaction() const { return conn_->handle_ != nullptr && sqlite3_get_autocommit(conn_->handle_) == 0; }

// ---- Statement ------------------------------------------------------------

Statement::Statement(Connection* conn, sqlite3_stmt* stmt, std::string keptAs)
    : conn_(conn), stmt_(stmt), keptAs_(std::move(keptAs)) {
  ++conn_->liveChildren_;
}

Statement::Statement(Statement&& other) noexcept
    : conn_(std::exchange(other.conn_, nullptr)),
      stmt_(std::exchange(other.stmt_, nullptr)),
      keptAs_(std::move(other.keptAs_)),
      bindError_(std::move(other.bindError_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    finalize();
    conn_ = std::exchange(other.conn_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
    keptAs_ = std::move(other.keptAs_);
    bindError_ = std::move(other.bindError_);
  }
  return *this;
}

Statement::~Statement() { finalize(); }

void Statement::finalize() {
  if (stmt_ == nullptr) return;
  sqlite3_stmt* stmt = std::exchange(stmt_, nullptr);
  auto& kept = conn_->kept_;
  if (!keptAs_.empty() && conn_->handle_ != nullptr && kept.size() < Lease::kMaxKept &&
      !kept.contains(keptAs_)) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    kept.emplace(std::move(keptAs_), stmt);
  } else {
    sqlite3_finalize(stmt);
  }
  keptAs_.clear();
  --conn_->liveChildren_;
  conn_ = nullptr;
}

void Statement::noteBind(int rc) {
  if (rc != SQLITE_OK && !bindError_) bindError_ = errorFrom(sqlite3_db_handle(stmt_), rc);
}

Statement& Statement::BindNull(int index) {
  noteBind(sqlite3_bind_null(stmt_, index));
  return *this;
}

Statement& Statement::bindInt64(int index, std::int64_t value) {
  noteBind(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement& Statement::Bind(int index, double value) {
  noteBind(sqlite3_bind_double(stmt_, index, value));
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  noteBind(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

Statement& Statement::Bind(int index, Lasting text) {
  noteBind(sqlite3_bind_text64(stmt_, index, text.text.data(), text.text.size(), SQLITE_STATIC, SQLITE_UTF8));
  return *this;
}

Statement& Statement::BindBlob(int index, std::span<const std::uint8_t> bytes) {
  // A zero-length blob needs a non-null pointer, or SQLite stores NULL.
  static const std::uint8_t kEmpty = 0;
  const void* data = bytes.empty() ? &kEmpty : bytes.data();
  noteBind(sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT));
  return *this;
}

Result<bool> Statement::Step() {
  if (bindError_) return *bindError_;
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return errorFrom(sqlite3_db_handle(stmt_), rc);
}

Result<void> Statement::Exec() {
  while (true) {
    auto row = Step();
    if (!row) return row.error();
    if (!*row) return base::Ok();
  }
}

void Statement::Reset() {
  sqlite3_reset(stmt_);
  bindError_.reset();
}


int Statement::ColumnCount() const { return sqlite3_column_count(stmt_); }

std::string Statement::ColumnName(int col) const {
  const char* name = sqlite3_column_name(stmt_, col);
  return name != nullptr ? name : "";
}

Type Statement::ColumnType(int col) const { return static_cast<Type>(sqlite3_column_type(stmt_, col)); }

std::int64_t Statement::ColumnInt64(int col) const { return sqlite3_column_int64(stmt_, col); }

double Statement::ColumnDouble(int col) const { return sqlite3_column_double(stmt_, col); }

std::string Statement::ColumnText(int col) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  if (text == nullptr) return {};
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::vector<std::uint8_t> Statement::ColumnBlob(int col) const {
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, col));
  if (data == nullptr) return {};
  return std::vector<std::uint8_t>(data, data + sqlite3_column_bytes(stmt_, col));
}

std::optional<std::int64_t> Statement::ColumnOptInt64(int col) const {
  if (ColumnIsNull(col)) return std::nullopt;
  return ColumnInt64(col);
}

std::optional<double> Statement::ColumnOptDouble(int col) const {
  if (ColumnIsNull(col)) return std::nullopt;
  return ColumnDouble(col);
}

std::optional<std::string> Statement::ColumnOptText(int col) const {
  if (ColumnIsNull(col)) return std::nullopt;
  return ColumnText(col);
}

// ---- Transaction ----------------------------------------------------------

Transaction::Transaction(Connection* conn) : conn_(conn) { ++conn_->liveChildren_; }

Transaction::Transaction(Transaction&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}

Transaction& Transaction::operator=(Transaction&& other) noexcept {
  if (this != &other) {
    if (conn_ != nullptr) (void)Rollback();
    conn_ = std::exchange(other.conn_, nullptr);
  }
  return *this;
}

Transaction::~Transaction() {
  if (conn_ != nullptr) (void)Rollback();
}

void Transaction::end() {
  --conn_->liveChildren_;
  conn_ = nullptr;
}

Result<void> Transaction::Commit() {
  if (conn_ == nullptr) return Error("sql: transaction has already been committed or rolled back");
  auto ok = execScript(conn_->handle_, "COMMIT");
  if (!ok) {
    // A failed COMMIT may leave the transaction open (e.g. SQLITE_BUSY): roll
    // it back so the connection is clean for the next user.
    if (!sqlite3_get_autocommit(conn_->handle_)) (void)execScript(conn_->handle_, "ROLLBACK");
  }
  end();
  return ok;
}

Result<void> Transaction::Rollback() {
  if (conn_ == nullptr) return Error("sql: transaction has already been committed or rolled back");
  Result<void> ok = base::Ok();
  // SQLite may already have rolled back on its own (some errors do that).
  if (!sqlite3_get_autocommit(conn_->handle_)) ok = execScript(conn_->handle_, "ROLLBACK");
  end();
  return ok;
}

// ---- Savepoint ------------------------------------------------------------

Savepoint::Savepoint(Connection* conn, std::string name) : conn_(conn), name_(std::move(name)) {
  ++conn_->liveChildren_;
}

Savepoint::Savepoint(Savepoint&& other) noexcept
    : conn_(std::exchange(other.conn_, nullptr)), name_(std::move(other.name_)) {}

Savepoint& Savepoint::operator=(Savepoint&& other) noexcept {
  if (this != &other) {
    if (conn_ != nullptr) (void)Rollback();
    conn_ = std::exchange(other.conn_, nullptr);
    name_ = std::move(other.name_);
  }
  return *this;
}

Savepoint::~Savepoint() {
  if (conn_ != nullptr) (void)Rollback();
}

void Savepoint::end() {
  --conn_->liveChildren_;
  conn_ = nullptr;
}

Result<void> Savepoint::Release() {
  if (conn_ == nullptr) return Error("sql: savepoint has already been released or rolled back");
  auto ok = execScript(conn_->handle_, fmt::format("RELEASE {}", name_));
  end();
  return ok;
}

Result<void> Savepoint::Rollback() {
  if (conn_ == nullptr) return Error("sql: savepoint has already been released or rolled back");
  Result<void> ok = base::Ok();
  // Some failures (a full disk, an I/O error) end the whole transaction, and
  // the savepoint with it: then there is nothing left to undo here.
  if (!sqlite3_get_autocommit(conn_->handle_)) {
    ok = execScript(conn_->handle_, fmt::format("ROLLBACK TO {0}; RELEASE {0}", name_));
  }
  end();
  return ok;
}

}  // namespace sqlite
