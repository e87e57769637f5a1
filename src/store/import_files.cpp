#include "store/import_files.hpp"

#include <condition_variable>
#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "base/strings.hpp"
#include "ddd/parser.hpp"

namespace importer {

using base::Error;
using base::Result;
using base::Wrap;

namespace {

using Clock = std::chrono::steady_clock;

// A file as a worker hands it over: prepared, or the reason it could not be
// read.
struct Item {
  std::size_t index = 0;
  Result<PreparedFile> file;
};

// The workers' files on their way to the writer. Workers take the files in
// turn and may finish them out of order; the writer receives them in the
// order of the list. No worker takes a file more than kAhead places past the
// one the writer waits for, so memory stays bounded however long the list.
class Handover {
 public:
  static constexpr std::size_t kAhead = 8;

  explicit Handover(std::size_t total) : total_(total) {}

  // The index of the next file to prepare; empty when every file is taken or
  // the writer has stopped the workers.
  std::optional<std::size_t> Take(std::stop_token stop) {
    std::unique_lock lock(mu_);
    if (!space_.wait(lock, stop, [&] { return taken_ >= total_ || taken_ < next_ + kAhead; })) return std::nullopt;
    if (taken_ >= total_) return std::nullopt;
    return taken_++;
  }

  void Put(Item item) {
    std::vector<Item> spent;
    std::lock_guard lock(mu_);
    spent.swap(spent_);  // freed once the lock is given back
    const std::size_t index = item.index;
    done_.emplace(index, std::move(item));
    if (index == next_) ready_.notify_one();
  }

  // A file the writer is done with. A decoded card is thousands of small
  // blocks of memory: a worker frees them, on its next hand-over, while the
  // writer goes on writing.
  void GiveBack(Item item) {
    std::lock_guard lock(mu_);
    spent_.push_back(std::move(item));
  }

  enum class Got { kItem, kTimeout, kEnd };
  // The next file in order; waits until `deadline` when one is given.
  Got Pop(std::optional<Clock::time_point> deadline, Item& out) {
    std::unique_lock lock(mu_);
    auto has = [&] { return next_ >= total_ || done_.contains(next_); };
    if (deadline) {
      if (!ready_.wait_until(lock, *deadline, has)) return Got::kTimeout;
    } else {
      ready_.wait(lock, has);
    }
    if (next_ >= total_) return Got::kEnd;
    auto node = done_.extract(next_);
    out = std::move(node.mapped());
    ++next_;
    space_.notify_all();
    return Got::kItem;
  }

 private:
  std::mutex mu_;
  std::condition_variable ready_;
  std::condition_variable_any space_;
  std::map<std::size_t, Item> done_;  // prepared, not yet handed to the writer
  std::vector<Item> spent_;           // written, to be freed by a worker
  const std::size_t total_;
  std::size_t taken_ = 0;  // files given to workers
  std::size_t next_ = 0;   // the file the writer waits for
};

// How many workers prepare files: as asked, else one per processor (decoding
// and checking signatures keep a processor busy), but never more than there
// are files or than the look-ahead lets work at once.
std::size_t workerCount(std::size_t asked, std::size_t files) {
  const std::size_t wanted = asked > 0 ? asked : std::max<std::size_t>(1, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(std::min({wanted, files, Handover::kAhead}), 1, Handover::kAhead);
}

// The hashes stored before the batch begins: such files need no decoding.
// Only a shortcut; the look-up inside the transaction decides.
std::unordered_set<std::string> storedHashes(const db::DB& db) {
  std::unordered_set<std::string> out;
  auto lease = db.Conn().Acquire();
  if (!lease) return out;
  auto q = lease->Prepare("SELECT file_sha256 FROM imports");
  if (!q) return out;
  while (true) {
    auto row = q->Step();
    if (!row || !*row) break;
    out.insert(q->ColumnText(0));
  }
  return out;
}

// Copies the write-ahead log into the database file after each commit, on a
// thread and connection of its own, while the writer goes on with the next
// batch: the copy and the sync of the database file take no time from the
// writes, and little is left to copy when the batches are done. Only for a
// database in WAL mode; otherwise it does nothing.
class Checkpointer {
 public:
  explicit Checkpointer(const db::DB& db) {
    const sqlite::Target& target = db.Conn().Destination();
    if (target.settings.readOnly || base::ToLower(target.settings.journalMode) != "wal") return;
    auto conn = sqlite::Connection::Create(target);
    if (!conn) return;
    conn_ = std::move(*conn);
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
  }
  ~Checkpointer() { Stop(); }
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  // Asks for a copy of what is committed now.
  void Kick() {
    {
      std::lock_guard lock(mu_);
      pending_ = true;
    }
    wake_.notify_one();
  }

  // Waits for a copy under way and closes the connection, so that the
  // writer's connection is the last and closing it removes the log.
  void Stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
    (void)conn_->Close();
  }

 private:
  void run(std::stop_token stop) {
    while (true) {
      {
        std::unique_lock lock(mu_);
        if (!wake_.wait(lock, stop, [&] { return pending_; })) return;
        pending_ = false;
      }
      auto lease = conn_->Acquire(stop);
      if (!lease) return;
      // Passive: copies what no reader still needs, never waits, and a
      // failure leaves the log as it was, to be copied later.
      (void)lease->ExecScript("PRAGMA wal_checkpoint(PASSIVE)");
    }
  }

  std::shared_ptr<sqlite::Connection> conn_;
  std::mutex mu_;
  std::condition_variable_any wake_;
  bool pending_ = false;
  std::jthread thread_;  // declared last: stopped before the rest goes
};

// The writer's side: the open transaction and the outcomes it holds.
class Writer {
 public:
  Writer(const db::DB& db, const std::vector<FileSource>& files, const VerifiedCardDecoder& decode,
         const FileDone& done, Checkpointer& checkpointer)
      : db_(db), files_(files), decode_(decode), done_(done), checkpointer_(checkpointer) {}

  // Imports one file inside the transaction, in a savepoint of its own.
  void Import(std::size_t index, const PreparedFile& file) {
    hold(index, importOne(file));
    if (full_) keepWhatFits();
  }

  // The file at which the import stopped because the disk was full, and the
  // failure: nothing after it is written or reported.
  const std::optional<std::pair<std::size_t, Error>>& Stopped() const { return stopped_; }

  // An outcome that touched nothing stored, kept in line with the others.
  void Hold(std::size_t index, Result<ImportResult> outcome) { hold(index, std::move(outcome)); }

  std::size_t Held() const { return held_.size(); }
  std::optional<Clock::time_point> FirstHeldAt() const {
    if (held_.empty()) return std::nullopt;
    return firstHeldAt_;
  }

  // Commits the transaction and hands every outcome held to `done`. When the
  // commit fails, the files it held are not stored and fail with its error.
  void Commit() {
    if (tx_) {
      Result<void> ok = lost_ ? Result<void>(*lost_) : tx_->Commit();
      if (ok) checkpointer_.Kick();
      if (!ok && sqlite::IsDiskFull(ok.error())) {
        keepWhatFits();
        return;
      }
      if (!ok) {
        const Error err = Wrap("commit", ok.error());
        for (auto& [index, outcome] : held_) {
          if (outcome && !outcome->AlreadyImported) outcome = err;
        }
      }
      tx_.reset();
      lease_.reset();  // given back between batches; the settings they share stay until Finish
      lost_.reset();
    }
    for (const auto& [index, outcome] : held_) done_(index, outcome);
    held_.clear();
  }

  // Commits what is held and gives the connection its own settings back
  // once every batch is done.
  void Finish() {
    Commit();
    checkpointer_.Stop();
    if (!tuned_) return;
    if (auto lease = db_.Conn().Acquire()) {
      (void)lease->ExecScript("PRAGMA cache_size = " + std::to_string(cacheSize_) +
                              "; PRAGMA wal_autocheckpoint = " + std::to_string(autoCheckpoint_) +
                              "; PRAGMA wal_checkpoint(PASSIVE)");
    }
    tuned_ = false;
  }

 private:
  void hold(std::size_t index, Result<ImportResult> outcome) {
    if (held_.empty()) firstHeldAt_ = Clock::now();
    held_.emplace_back(index, std::move(outcome));
  }

  Result<void> begin() {
    if (tx_) return {};
    auto lease = db_.Conn().Acquire();
    if (!lease) return Wrap("begin tx", lease.error());
    lease_.emplace(std::move(*lease));
    if (!tuned_) tune();
    auto tx = lease_->Begin(sqlite::Lease::TxMode::Immediate);
    if (!tx) {
      lease_.reset();
      return Wrap("begin tx", tx.error());
    }
    tx_.emplace(std::move(*tx));
    return {};
  }

  // Settings for the batches, kept from the first batch to Finish:
  // - A batch's pages stay in memory until its commit (a batch of full cards
  //   changes some 8 MB): with the usual 2 MB, pages went to the log before
  //   the commit, often more than once, and were read back. Kept from batch
  //   to batch, the same memory serves them all; more only grows the process.
  // - The writer leaves copying the log into the database file to the
  //   checkpointer, after each commit, and copies what is left when the
  //   batches are done. Every commit is in the log and synced as before, so
  //   nothing is less safe.
  void tune() {
    if (auto q = lease_->Prepare("PRAGMA cache_size"); q && q->Step().value_or(false)) cacheSize_ = q->ColumnInt64(0);
    if (auto q = lease_->Prepare("PRAGMA wal_autocheckpoint"); q && q->Step().value_or(false)) {
      autoCheckpoint_ = q->ColumnInt64(0);
    }
    (void)lease_->ExecScript("PRAGMA cache_size = -12288; PRAGMA wal_autocheckpoint = 0");
    tuned_ = true;
  }

  Result<ImportResult> importOne(const PreparedFile& file) {
    if (lost_) return *lost_;
    if (auto ok = begin(); !ok) return ok.error();
    auto savepoint = lease_->BeginSavepoint("import_file");
    if (!savepoint) return Wrap("begin tx", savepoint.error());
    auto result = importPrepared(*lease_, file, decode_);  // a failure undoes the savepoint
    if (result) {
      if (auto ok = savepoint->Release(); !ok) result = Wrap("commit", ok.error());
    }
    if (!result && sqlite::IsDiskFull(result.error())) full_ = true;
    // Some failures (a full disk, an I/O error) end the whole transaction,
    // and the files before this one with it.
    if (!result && !lease_->InTransaction()) lost_ = result.error();
    return result;
  }

  // The disk filled during this batch, which is not committed, and SQLite may
  // have undone all of it already. Rather than lose the batch, its files are
  // written again one transaction each, in order, so that every file that
  // fits is kept, up to the first that does not: that one fails with the
  // disk's error and the import stops there (every later write would fail
  // the same way). The batch's decoded files were given back to be freed, so
  // they are read and decoded again; only this rare path pays for it.
  void keepWhatFits() {
    tx_.reset();  // rolls back whatever is left of the batch
    lease_.reset();
    lost_.reset();
    full_ = false;
    auto held = std::exchange(held_, {});
    for (auto& [index, outcome] : held) {
      // A file refused for what it is (unreadable, not a card) wrote
      // nothing and keeps its outcome; one that was written, found a
      // duplicate in the batch, or met the full disk is written again.
      const bool again = outcome || sqlite::IsDiskFull(outcome.error());
      if (again) outcome = importAlone(index);
      if (!outcome && sqlite::IsDiskFull(outcome.error())) stopped_.emplace(index, outcome.error());
      done_(index, outcome);
      if (stopped_) return;
    }
  }

  // Reads, decodes and imports files_[index] in a transaction of its own.
  Result<ImportResult> importAlone(std::size_t index) {
    auto bytes = files_[index].read();
    if (!bytes) return bytes.error();
    const PreparedFile file = prepareFile(files_[index].filename, std::move(*bytes), decode_);
    auto result = importOne(file);
    Result<void> ok = lost_ ? Result<void>(*lost_) : tx_ ? tx_->Commit() : base::Ok();
    tx_.reset();
    lease_.reset();
    lost_.reset();
    full_ = false;
    if (!result) return result;
    if (!ok) return Wrap("commit", ok.error());
    checkpointer_.Kick();
    return result;
  }

  const db::DB& db_;
  const std::vector<FileSource>& files_;
  const VerifiedCardDecoder& decode_;
  const FileDone& done_;
  Checkpointer& checkpointer_;
  std::optional<sqlite::Lease> lease_;      // declared first: released last
  std::optional<sqlite::Transaction> tx_;
  std::optional<Error> lost_;
  bool full_ = false;  // a file of the batch met a full disk
  std::optional<std::pair<std::size_t, Error>> stopped_;
  bool tuned_ = false;
  std::int64_t cacheSize_ = -2000;  // the connection's own, given back by Finish
  std::int64_t autoCheckpoint_ = 1000;  // likewise
  std::vector<std::pair<std::size_t, Result<ImportResult>>> held_;
  Clock::time_point firstHeldAt_;
};

}  // namespace

Result<void> ImportFiles(const db::DB& db, const std::vector<FileSource>& files, const FileDone& done,
                         const FilesOptions& options) {
  if (auto ok = db.Writable(); !ok) return ok;
  const VerifiedCardDecoder decode = options.decodeVerified ? options.decodeVerified
                                     : options.decode      ? WithoutVerdict(options.decode)
                                                           : DefaultDecoder();
  const std::unordered_set<std::string> stored = storedHashes(db);
  auto storedBefore = [&](std::string_view hash) { return stored.contains(std::string(hash)); };

  Handover handover(files.size());
  auto prepare = [&](std::stop_token stop) {
    while (auto i = handover.Take(stop)) {
      auto bytes = files[*i].read();
      handover.Put(Item{*i, bytes ? Result<PreparedFile>(prepareFile(files[*i].filename, std::move(*bytes), decode,
                                                                     storedBefore))
                                  : Result<PreparedFile>(bytes.error())});
    }
  };
  std::vector<std::jthread> workers;
  for (std::size_t n = workerCount(options.workers, files.size()); n > 0; --n) workers.emplace_back(prepare);

  Checkpointer checkpointer(db);
  Writer writer(db, files, decode, done, checkpointer);
  Item item;
  while (true) {
    std::optional<Clock::time_point> deadline;
    if (auto first = writer.FirstHeldAt()) deadline = *first + options.commitAfter;
    auto got = handover.Pop(deadline, item);
    if (got == Handover::Got::kEnd) break;
    if (got == Handover::Got::kItem) {
      if (item.file) {
        writer.Import(item.index, *item.file);
      } else {
        writer.Hold(item.index, item.file.error());
      }
      handover.GiveBack(std::exchange(item, Item{}));
    }
    if (!writer.Stopped() && (got == Handover::Got::kTimeout || writer.Held() >= options.filesPerCommit)) {
      writer.Commit();
    }
    if (writer.Stopped()) break;
  }
  writer.Finish();
  for (auto& worker : workers) worker.request_stop();
  if (const auto& stopped = writer.Stopped()) {
    const auto& [index, why] = *stopped;
    return Error::WithDetail(fmt::format("stopped at {}: {}", files[index].filename, why.What()),
                             FilesStopped{index}, why);
  }
  return base::Ok();
}

}  // namespace importer
