// The import of many files at once (`kestrova import` of a folder).
//
// One transaction per file costs one disk sync per file, which is what a
// bulk import waits for. ImportFiles writes several files per transaction,
// each inside a savepoint of its own: a file that fails is rolled back to its
// savepoint and leaves nothing, and the others go on. Reading, hashing,
// decoding and checking signatures run on worker threads (one per processor)
// a few files ahead of the writes; the writer takes the files in the order
// given, whichever worker finishes first. A file's
// outcome is handed to the caller only once the transaction holding it has
// committed, so what the caller reports is what is on disk; a process killed
// at any moment leaves whole files only.
//
//   std::vector<importer::FileSource> files = …;   // name + how to read the bytes
//   importer::ImportFiles(handle, files, [&](std::size_t i, const base::Result<db::ImportResult>& r) {
//     … report files[i] …                         // in order, after its commit
//   });
//
// A disk that fills up costs no committed file and no file that fitted before
// it: see ImportFiles.
//
// An import from the page stays one file, one transaction: ImportCard.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "store/db.hpp"
#include "store/importer.hpp"

namespace importer {

// One file of a bulk import: the name it is imported under, and how its bytes
// are read (on a worker thread, several files at the same time; a failure
// there is the file's outcome).
struct FileSource {
  std::string filename;
  std::function<base::Result<std::vector<std::uint8_t>>()> read;
};

struct FilesOptions {
  // A transaction is committed after this many files, or once this long has
  // passed since its first file, whichever comes first: the lock on the
  // database and the wait for a file's report both stay short.
  std::size_t filesPerCommit = 64;
  std::chrono::milliseconds commitAfter{250};
  // Threads that read, hash and decode files ahead of the writer; 0: one per
  // processor.
  std::size_t workers = 0;
  // How files are decoded. Both empty: DefaultDecoder (decoded and checked
  // against the trust anchors). `decodeVerified` comes first when set;
  // `decode` alone stores no verdict.
  CardDecoder decode;
  VerifiedCardDecoder decodeVerified;
};

// Called once per file, in the order of `files`, once its outcome is final:
// for a file that was written, after the commit of its transaction.
using FileDone = std::function<void(std::size_t index, const base::Result<ImportResult>& outcome)>;

// The detail of an import that stopped before the end of the list: files[index]
// was the first that did not fit on the disk.
struct FilesStopped {
  std::size_t index = 0;
};

// Imports `files`, reporting each to `done`. Fails without touching anything
// when the database cannot be written (db::kErrNotWritable). When the disk
// fills, what fitted stays committed (the batch under way is written again a
// file per transaction), the first file that did not fit is reported with the
// disk's error, and the import stops there: the files after it are neither
// written nor reported, and the result is "stopped at C_x.ddd: database or
// disk is full", with FilesStopped as its detail.
base::Result<void> ImportFiles(const db::DB& db, const std::vector<FileSource>& files, const FileDone& done,
                               const FilesOptions& options = {});

}  // namespace importer
