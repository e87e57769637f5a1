// A folder import that fills the disk: the files that fitted stay, the first
// that did not is named with the disk's error, and the import stops there.
//
// The disk is a quota inside SQLite's file layer (QuotaVfs): the real files,
// whose growth past a set number of bytes fails as a full disk fails,
// SQLITE_FULL at the write. Unlike a small mounted file system it needs no
// privilege, so it runs the same on every machine; unlike PRAGMA
// max_page_count it fails where a full disk does, at the write of the log
// when a batch commits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "import_support.hpp"
#include "store/import_files.hpp"
#include "store/sqlite.hpp"

namespace {

using namespace importtest;
using ::testing::HasSubstr;

// SQLite's own file layer, with a limit on how much the files may grow.
// While registered it is the default, so every connection opened meanwhile
// uses it.
class QuotaVfs {
 public:
  QuotaVfs() {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.zName = "kestrova-quota";
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.pNext = nullptr;
    vfs_.pAppData = this;
    vfs_.xOpen = &QuotaVfs::open;
    vfs_.xDelete = &QuotaVfs::remove;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~QuotaVfs() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(real_, 1);
  }
  QuotaVfs(const QuotaVfs&) = delete;
  QuotaVfs& operator=(const QuotaVfs&) = delete;

  // From now on the files may grow by `bytes` in all, no more.
  void Allow(sqlite3_int64 bytes) {
    std::lock_guard lock(mu_);
    left_ = bytes;
  }
  void Unlimited() {
    std::lock_guard lock(mu_);
    left_.reset();
  }
  // How much the files have grown since the last call.
  sqlite3_int64 TakeGrowth() {
    std::lock_guard lock(mu_);
    return std::exchange(grown_, 0);
  }

 private:
  struct File {
    sqlite3_file base;
    QuotaVfs* owner;
    bool deleteOnClose;  // a temporary file: its room comes back when it is closed
    sqlite3_file* real;  // SQLite's own, in the bytes after this struct
  };

  static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

  // Takes what a write adds to the file's length from the quota.
  bool take(sqlite3_int64 growth) {
    std::lock_guard lock(mu_);
    if (growth <= 0) return true;
    if (left_ && growth > *left_) return false;
    if (left_) *left_ -= growth;
    grown_ += growth;
    return true;
  }
  void giveBack(sqlite3_int64 bytes) {
    std::lock_guard lock(mu_);
    if (left_ && bytes > 0) *left_ += bytes;
  }

  static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* out, int flags, int* outFlags) {
    auto* self = static_cast<QuotaVfs*>(vfs->pAppData);
    auto* file = reinterpret_cast<File*>(out);
    file->owner = self;
    file->deleteOnClose = (flags & SQLITE_OPEN_DELETEONCLOSE) != 0;
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    std::memset(file->real, 0, static_cast<std::size_t>(self->real_->szOsFile));
    int rc = self->real_->xOpen(self->real_, name, file->real, flags, outFlags);
    file->base.pMethods = file->real->pMethods != nullptr ? &kMethods : nullptr;
    return rc;
  }

  static int close(sqlite3_file* f) {
    auto* file = reinterpret_cast<File*>(f);
    sqlite3_int64 size = 0;
    if (file->deleteOnClose && real(f)->pMethods->xFileSize(real(f), &size) == SQLITE_OK) file->owner->giveBack(size);
    return real(f)->pMethods->xClose(real(f));
  }
  // A file removed gives its room back.
  static int remove(sqlite3_vfs* vfs, const char* name, int syncDir) {
    auto* self = static_cast<QuotaVfs*>(vfs->pAppData);
    struct stat st{};
    const bool known = ::stat(name, &st) == 0;
    int rc = self->real_->xDelete(self->real_, name, syncDir);
    if (rc == SQLITE_OK && known) self->giveBack(st.st_size);
    return rc;
  }
  static int read(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
    return real(f)->pMethods->xRead(real(f), buf, n, at);
  }
  static int write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
    sqlite3_int64 size = 0;
    if (int rc = real(f)->pMethods->xFileSize(real(f), &size); rc != SQLITE_OK) return rc;
    if (!reinterpret_cast<File*>(f)->owner->take(at + n - size)) return SQLITE_FULL;
    return real(f)->pMethods->xWrite(real(f), buf, n, at);
  }
  static int truncate(sqlite3_file* f, sqlite3_int64 to) {
    sqlite3_int64 size = 0;
    if (int rc = real(f)->pMethods->xFileSize(real(f), &size); rc != SQLITE_OK) return rc;
    int rc = real(f)->pMethods->xTruncate(real(f), to);
    if (rc == SQLITE_OK) reinterpret_cast<File*>(f)->owner->giveBack(size - to);
    return rc;
  }
  static int sync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
  static int fileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
  static int lock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
  static int unlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
  static int checkLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
  static int control(sqlite3_file* f, int op, void* arg) {
    // A size hint would grow the file behind the quota's back.
    if (op == SQLITE_FCNTL_SIZE_HINT || op == SQLITE_FCNTL_CHUNK_SIZE) return SQLITE_NOTFOUND;
    return real(f)->pMethods->xFileControl(real(f), op, arg);
  }
  static int sectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
  static int characteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
  static int shmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
  }
  static int shmLock(sqlite3_file* f, int offset, int n, int flags) {
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
  }
  static void shmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
  static int shmUnmap(sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); }
  // No memory-mapped reads: every page goes through read().
  static int fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
    *out = nullptr;
    return SQLITE_OK;
  }
  static int unfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

  static constexpr sqlite3_io_methods kMethods = {
      3,       &close,     &read,       &write,           &truncate, &sync,     &fileSize,   &lock,
      &unlock, &checkLock, &control,    &sectorSize,      &characteristics,     &shmMap,     &shmLock,
      &shmBarrier,         &shmUnmap,   &fetch,           &unfetch};

  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
  std::mutex mu_;
  std::optional<sqlite3_int64> left_;
  sqlite3_int64 grown_ = 0;
};

class FullDisk : public StoreTest {
 protected:
  // A card with a year of days, so that each file takes some pages.
  static ddd::Card BigCard(const std::string& number) {
    ddd::Card c = FullCard(number);
    std::vector<ddd::DecodedDailyRecord> days;
    auto day = std::chrono::sys_days{std::chrono::year{2023} / 1 / 1};
    for (int i = 0; i < 365; ++i, day += std::chrono::days{1}) days.push_back(Day(base::FormatDate(day), 100 + i));
    c.DriverActivity1 = ddd::DriverActivity{std::move(days)};
    return c;
  }
};

// One batch for the whole list, and batches of two: either way the files
// that fitted are stored and reported imported, the first that did not is
// reported with the disk's error, nothing after it is written or reported,
// and the database is sound.
TEST_F(FullDisk, FolderImportKeepsWhatFittedAndStopsAtTheFirstFileThatDidNot) {
  struct Case {
    const char* label;
    std::size_t filesPerCommit;
  };
  for (const Case& c : {Case{"one batch", 64}, Case{"batches of two", 2}}) {
    SCOPED_TRACE(c.label);
    QuotaVfs quota;
    std::map<std::string, ddd::Card> cards;
    std::vector<importer::FileSource> files;
    constexpr int kFiles = 12;
    for (int i = 0; i < kFiles; ++i) {
      const std::string key = "card " + std::to_string(i);
      cards[key] = BigCard("D" + std::to_string(i));
      files.push_back({"C_" + std::to_string(i) + ".ddd", [key] {
                         return base::Result<std::vector<std::uint8_t>>(std::vector<std::uint8_t>(key.begin(), key.end()));
                       }});
    }
    importer::FilesOptions options{.filesPerCommit = c.filesPerCommit, .commitAfter = std::chrono::hours(1)};
    options.decode = [&](std::span<const std::uint8_t> data) -> base::Result<ddd::Card> {
      return cards.at(std::string(data.begin(), data.end()));
    };
    auto open = [&](const std::string& name) {
      auto handle = db::openAt((dir_ / (name + std::to_string(c.filesPerCommit) + ".db")).string());
      EXPECT_TRUE(handle) << handle.error().What();
      return handle;
    };
    // What the whole list takes, imported the same way with room enough.
    sqlite3_int64 needed = 0;
    {
      auto roomy = open("roomy-");
      ASSERT_TRUE(roomy);
      (void)quota.TakeGrowth();
      ASSERT_TRUE(importer::ImportFiles(*roomy, files, [](std::size_t, const auto&) {}, options));
      needed = quota.TakeGrowth();
      ASSERT_TRUE(roomy->Close());
    }
    auto handle = open("full-");
    ASSERT_TRUE(handle);
    // Room for about half of it.
    quota.Allow(needed / 2);

    std::vector<std::pair<std::size_t, base::Result<db::ImportResult>>> out;
    auto finished = importer::ImportFiles(*handle, files, [&](std::size_t i, const base::Result<db::ImportResult>& r) {
      out.emplace_back(i, r);
    }, options);

    ASSERT_FALSE(finished) << "the quota of " << needed / 2 << " bytes never ran out";
    const auto* stop = finished.error().Find<importer::FilesStopped>();
    ASSERT_NE(stop, nullptr) << finished.error().What();
    const std::size_t fitted = stop->index;
    EXPECT_GE(fitted, 1u) << "nothing was kept of what fitted: " << finished.error().What();
    EXPECT_LT(fitted, static_cast<std::size_t>(kFiles) - 1);
    EXPECT_TRUE(sqlite::IsDiskFull(finished.error()));
    EXPECT_THAT(finished.error().What(), HasSubstr("stopped at C_" + std::to_string(fitted) + ".ddd: "));
    EXPECT_THAT(finished.error().What(), HasSubstr("database or disk is full"));

    ASSERT_EQ(out.size(), fitted + 1) << "reported beyond the file that did not fit";
    for (std::size_t i = 0; i < fitted; ++i) {
      EXPECT_EQ(out[i].first, i);
      EXPECT_TRUE(out[i].second && !out[i].second->AlreadyImported)
          << i << ": " << (out[i].second ? "already imported" : out[i].second.error().What());
    }
    ASSERT_FALSE(out[fitted].second);
    EXPECT_TRUE(sqlite::IsDiskFull(out[fitted].second.error())) << out[fitted].second.error().What();

    quota.Unlimited();
    {
      auto lease = handle->Conn().Acquire();
      ASSERT_TRUE(lease);
      auto q = lease->Prepare("SELECT group_concat(filename, ',') FROM (SELECT filename FROM imports ORDER BY id)");
      ASSERT_TRUE(q && q->Step().value_or(false));
      std::string want;
      for (std::size_t i = 0; i < fitted; ++i) want += (i ? ",C_" : "C_") + std::to_string(i) + ".ddd";
      EXPECT_EQ(q->ColumnText(0), want);
      auto days = lease->Prepare("SELECT COUNT(*) FROM daily_records");
      ASSERT_TRUE(days && days->Step().value_or(false));
      EXPECT_EQ(days->ColumnInt64(0), static_cast<std::int64_t>(fitted) * 365);
      auto check = lease->Prepare("PRAGMA integrity_check");
      ASSERT_TRUE(check && check->Step().value_or(false));
      EXPECT_EQ(check->ColumnText(0), "ok");
    }
    // With room again, the same list takes the rest and skips what is in.
    std::size_t already = 0, imported = 0;
    auto rest = importer::ImportFiles(*handle, files, [&](std::size_t, const base::Result<db::ImportResult>& r) {
      ASSERT_TRUE(r) << r.error().What();
      ++(r->AlreadyImported ? already : imported);
    }, options);
    EXPECT_TRUE(rest) << rest.error().What();
    EXPECT_EQ(already, fitted);
    EXPECT_EQ(imported, kFiles - fitted);
    ASSERT_TRUE(handle->Close());
  }
}

}  // namespace
