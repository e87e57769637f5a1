// A database whose folder cannot be written: it is read when its schema is
// current, every write is refused with the folder and the reason before
// anything is tried, and an upgrade it would need is refused plainly.
//
// The folder is made unwritable by file permissions, the reader running as
// "nobody" when the tests run as root (dbtest::AsUserWhoCannotWrite).
#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db_testing.hpp"
#include "import_support.hpp"
#include "store/import_files.hpp"
#include "store/queries.hpp"

namespace {

using namespace importtest;
using ::testing::HasSubstr;

class ReadOnlyFolder : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Others may come in and read, not write (the folder is root's when the
    // reader is "nobody").
    std::filesystem::permissions(dir_, std::filesystem::perms(0755));
  }

  // Moves db_ to a new database in a folder of its own under dir_.
  void StartOver(const std::string& name) {
    if (db_.HasConn()) ASSERT_TRUE(db_.Close());
    folder_ = (dir_ / name).string();
    std::filesystem::create_directories(folder_);
    std::filesystem::permissions(folder_, std::filesystem::perms(0755));
    auto opened = db::openAt(Path());
    ASSERT_TRUE(opened) << opened.error().What();
    db_ = *opened;
  }

  std::string Path() const { return folder_ + "/tacho.db"; }
  std::string Folder() const { return folder_; }

  // What a reader who cannot write the folder sees when it opens the
  // database and then tries to import into it, in one line.
  std::string OpenAndTryToImport() {
    const std::string path = Path();
    return dbtest::AsUserWhoCannotWrite(Folder(), [path]() -> std::string {
      auto handle = db::openAt(path);
      if (!handle) return "open failed: " + handle.error().What();
      std::string out = handle->ReadOnly() ? "read-only;" : "writable;";
      auto drivers = db::ListDrivers(*handle);
      if (!drivers) return out + " list failed: " + drivers.error().What();
      // In card number order: the list's own order follows the second each
      // driver was last seen, which a slow run may split.
      std::vector<std::string> numbers;
      for (const auto& d : *drivers) numbers.push_back(d.CardNumber);
      std::sort(numbers.begin(), numbers.end());
      out += " drivers:";
      for (const auto& n : numbers) out += " " + n;
      auto writable = handle->Writable();
      out += "; writable: " + (writable ? std::string("yes") : writable.error().What());
      int reported = 0;
      auto imported = importer::ImportFiles(
          *handle, {{"C_new.ddd", [] { return base::Result<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1}); }}},
          [&](std::size_t, const base::Result<db::ImportResult>&) { ++reported; });
      out += "; import: " + (imported ? std::string("done") : imported.error().What());
      out += imported || !imported.error().Is(db::kErrNotWritable) ? " (not refused as unwritable)" : "";
      out += "; files reported: " + std::to_string(reported);
      (void)handle->Close();
      return out;
    });
  }

  std::string folder_;
};

// Two ways the file can be found: closed cleanly (no -wal file: everything is
// in the database file) and open in a writer that has rights of its own,
// with its last import still only in the -wal file. Both are read whole.
TEST_F(ReadOnlyFolder, CurrentSchemaIsReadAndImportsAreRefused) {
  struct Case {
    const char* label;
    bool writerKeepsItOpen;
  };
  for (const Case& c : {Case{"closed cleanly", false}, Case{"a writer has it open", true}}) {
    SCOPED_TRACE(c.label);
    StartOver(c.writerKeepsItOpen ? "open" : "closed");
    ASSERT_TRUE(Import(FullCard("A1")));
    ASSERT_TRUE(db_.Close());  // a clean close folds the log into the file
    auto reopened = db::openAt(Path());
    ASSERT_TRUE(reopened) << reopened.error().What();
    db_ = *reopened;
    ASSERT_TRUE(Import(FullCard("B2")));  // in the log until a checkpoint
    const auto before = RowCounts();
    if (!c.writerKeepsItOpen) ASSERT_TRUE(db_.Close());
    ASSERT_EQ(std::filesystem::exists(Path() + "-wal"), c.writerKeepsItOpen);

    EXPECT_EQ(OpenAndTryToImport(),
              "read-only; drivers: A1 B2; writable: folder " + Folder() +
                  " cannot be written: permission denied; import: folder " + Folder() +
                  " cannot be written: permission denied; files reported: 0");

    if (!c.writerKeepsItOpen) {
      auto again = db::openAt(Path());
      ASSERT_TRUE(again) << again.error().What();
      db_ = *again;
    }
    EXPECT_EQ(RowCounts(), before);
  }
}

// A database that an older version made needs an upgrade it cannot have:
// the open fails and says both.
TEST_F(ReadOnlyFolder, PendingUpgradeIsRefusedPlainly) {
  StartOver("old");
  ASSERT_TRUE(db_.Close());
  std::filesystem::remove(Path());
  db::MemoryMigrations older;
  auto names = db::EmbeddedMigrations().List().value();
  std::sort(names.begin(), names.end());
  ASSERT_GE(names.size(), 2u);
  older.Files()[names.front()] = db::EmbeddedMigrations().Read(names.front()).value();
  auto old = db::openAt(Path(), {.migrations = &older});
  ASSERT_TRUE(old) << old.error().What();
  ASSERT_TRUE(old->Close());

  EXPECT_EQ(OpenAndTryToImport(), "open failed: database " + Path() +
                                      " needs an upgrade to this version of the program (" + names.back() +
                                      ") and cannot have it: folder " + Folder() +
                                      " cannot be written: permission denied");
}

// No database yet, and none can be made.
TEST_F(ReadOnlyFolder, MissingDatabaseCannotBeMade) {
  StartOver("none");
  ASSERT_TRUE(db_.Close());
  std::filesystem::remove(Path());
  EXPECT_EQ(OpenAndTryToImport(), "open failed: create database " + Path() + ": folder " + Folder() +
                                      " cannot be written: permission denied");
  EXPECT_FALSE(std::filesystem::exists(Path()));
}

}  // namespace
