// The import of one driver-card download file.
//
// ImportCard recognises a file seen before by the SHA-256 of its bytes,
// decodes a new one with ddd::ParseCard, and writes the driver, one `imports`
// row and every record kind of the card in one transaction: an import is
// stored whole or not at all.
//
//   auto r = importer::ImportCard(handle, "C_1234.ddd", bytes);
//   if (!r) …                                  // "decode card: …", "insert import: …", …
//   r->AlreadyImported, r->ImportID, r->Counts["daily_records"], …
//
// Many files at once go through ImportFiles: several files per transaction,
// each in a savepoint of its own, hashed and decoded on worker threads ahead
// of the writes (see store/import_files.hpp).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "ddd/model.hpp"
#include "ddd/verify/trust.hpp"
#include "ddd/parser.hpp"
#include "store/db.hpp"
#include "store/records.hpp"
#include "store/sqlite.hpp"
#include "store/writers.hpp"

namespace importer {

using db::ImportResult;

// True when the name, upper-cased, begins with "C_": a driver card's file.
// Only the start of the name is tested; callers pass a base name.
bool LooksLikeCard(std::string_view name);

// Imports `data`, the contents of the file called `filename`. `stop` ends the
// wait for the database connection early.
base::Result<ImportResult> ImportCard(const db::DB& db, std::string_view filename,
                                      std::span<const std::uint8_t> data,
                                      std::stop_token stop = {});

// ImportCard with another decoder in place of ddd::ParseCard: the same steps,
// for callers (and tests) that already hold the card the bytes decode to.
using CardDecoder = std::function<base::Result<ddd::Card>(std::span<const std::uint8_t>)>;
base::Result<ImportResult> importCard(const db::DB& db, std::string_view filename,
                                      std::span<const std::uint8_t> data,
                                      const CardDecoder& decode, std::stop_token stop = {});

// ImportCard with a decoder that also gives the file's authenticity verdict,
// which the import stores (an empty verdict stores "not checked").
using VerifiedCardDecoder = std::function<base::Result<ddd::VerifiedCard>(std::span<const std::uint8_t>)>;
base::Result<ImportResult> importVerifiedCard(const db::DB& db, std::string_view filename,
                                              std::span<const std::uint8_t> data,
                                              const VerifiedCardDecoder& decode, std::stop_token stop = {});

// ImportCard checking the signatures against `trust`: on a second thread,
// while the card is decoded and its rows are written.
base::Result<ImportResult> importCheckedCard(const db::DB& db, std::string_view filename,
                                             std::span<const std::uint8_t> data, const verify::TrustStore& trust,
                                             std::stop_token stop = {});

// The decoder imports use unless told otherwise: ddd::ParseAndVerifyCard with
// the built-in and the user's trust anchors.
VerifiedCardDecoder DefaultDecoder();
// A plain decoder as a verified one whose verdict is empty ("not checked").
VerifiedCardDecoder WithoutVerdict(CardDecoder decode);

// A file made ready for the store: its hash, and the card its bytes decode
// to. Built off the writer's thread by prepareFile.
struct PreparedFile {
  std::string filename;
  std::vector<std::uint8_t> bytes;
  std::string hash;
  // The decoded card, or why decoding failed; absent when decoding was left
  // out because the hash was known to be imported before.
  std::optional<base::Result<ddd::VerifiedCard>> card;
  // The row texts of a decoded card, built with it.
  RowTexts texts;
};

// Hashes `bytes` and, unless `knownBefore` says the hash is stored already,
// decodes them with `decode`.
PreparedFile prepareFile(std::string filename, std::vector<std::uint8_t> bytes, const VerifiedCardDecoder& decode,
                         const std::function<bool(std::string_view hash)>& knownBefore = {});

// Imports a prepared file on `tx`, which holds an open transaction: the
// duplicate check, the decoding outcome and every write, as ImportCard does
// after its transaction has begun. On failure part of the writes may stand;
// callers undo them (a savepoint or the transaction).
base::Result<ImportResult> importPrepared(sqlite::Lease& tx, const PreparedFile& file,
                                          const VerifiedCardDecoder& decode);

// An earlier import of the same bytes.
struct PriorImport {
  bool found = false;
  std::int64_t id = 0;
  std::string cardNumber;    // empty when the import has none
  std::string authenticity;  // empty when the import was never checked
};

// Looks the hash up among earlier imports: "check import by hash: %w".
base::Result<PriorImport> findImportByHash(const db::DB& db, std::string_view hash,
                                           std::stop_token stop = {});
// The same look-up on a lease already held, for instance inside the import's
// transaction, where it also sees what another process committed meanwhile.
base::Result<PriorImport> findImportByHash(sqlite::Lease& lease, std::string_view hash);

// True when the identification is present and has a card number.
bool hasUsableIdent(const std::optional<ddd::CardIdent>& ident);

// Inserts the driver of `ident`, or updates the stored one with what the new
// download gives: "upsert driver: %w". Runs inside the import's transaction.
base::Result<void> upsertDriver(sqlite::Lease& tx, const ddd::CardIdent& ident,
                                std::string_view importedAt);

}  // namespace importer
