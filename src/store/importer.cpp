#include "store/importer.hpp"

#include <fmt/format.h>

#include <functional>
#include <future>

#include "ddd/parser.hpp"
#include "store/driver_totals.hpp"
#include "store/hash.hpp"
#include "store/writers.hpp"

namespace importer {

using base::Error;
using base::Result;
using base::Wrap;

bool LooksLikeCard(std::string_view name) {
  return name.size() >= 2 && (name[0] == 'C' || name[0] == 'c') && name[1] == '_';
}

bool hasUsableIdent(const std::optional<ddd::CardIdent>& ident) {
  return ident && ident->CardIdentification && !ident->CardIdentification->CardNumber.empty();
}

Result<PriorImport> findImportByHash(sqlite::Lease& lease, std::string_view hash) {
  constexpr std::string_view kPrefix = "check import by hash";
  auto q = lease.PrepareKept("SELECT id, driver_card_number, authenticity FROM imports WHERE file_sha256 = ?");
  if (!q) return Wrap(kPrefix, q.error());
  q->Bind(1, hash);
  auto row = q->Step();
  if (!row) return Wrap(kPrefix, row.error());
  if (!*row) return PriorImport{};
  return PriorImport{true, q->ColumnInt64(0), q->ColumnText(1), q->ColumnText(2)};
}

Result<PriorImport> findImportByHash(const db::DB& db, std::string_view hash, std::stop_token stop) {
  auto lease = db.Conn().Acquire(stop);
  if (!lease) return Wrap("check import by hash", lease.error());
  return findImportByHash(*lease, hash);
}

Result<void> upsertDriver(sqlite::Lease& tx, const ddd::CardIdent& ident, std::string_view importedAt) {
  static constexpr std::string_view kSql =
      "INSERT INTO drivers (card_number, surname, first_names, birth_date, issuing_state, "
      "card_issue_date, card_expiry_date, first_seen_at, last_seen_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
      "ON CONFLICT (card_number) DO UPDATE SET "
      "surname = COALESCE(NULLIF(excluded.surname, ''), drivers.surname), "
      "first_names = COALESCE(NULLIF(excluded.first_names, ''), drivers.first_names), "
      "birth_date = COALESCE(NULLIF(excluded.birth_date, ''), drivers.birth_date), "
      "issuing_state = COALESCE(NULLIF(excluded.issuing_state, 0), drivers.issuing_state), "
      "card_issue_date = COALESCE(NULLIF(excluded.card_issue_date, ''), drivers.card_issue_date), "
      "card_expiry_date = COALESCE(NULLIF(excluded.card_expiry_date, ''), drivers.card_expiry_date), "
      "last_seen_at = excluded.last_seen_at";

  // Callers choose an identification that hasUsableIdent accepts.
  const ddd::CardIdentification& card = *ident.CardIdentification;
  std::string surname, firstNames, birthDate;
  if (const auto& holder = ident.DriverCardHolderIdentification) {
    if (holder->CardHolderName) {
      surname = holder->CardHolderName->HolderSurname;
      firstNames = holder->CardHolderName->HolderFirstNames;
    }
    if (const auto& b = holder->CardHolderBirthDate; b && b->Year > 0) {
      birthDate = fmt::format("{:04d}-{:02d}-{:02d}", b->Year, b->Month, b->Day);
    }
  }
  auto ok = tx.ExecKept(kSql, card.CardNumber, surname, firstNames, birthDate,
                    card.CardIssuingMemberState, formatTime(card.CardIssueDate),
                    formatTime(card.CardExpiryDate), importedAt, importedAt);
  if (!ok) return Wrap("upsert driver", ok.error());
  return {};
}

namespace {

ImportResult alreadyImported(const PriorImport& prior, std::string_view filename, std::string authenticity) {
  return ImportResult{prior.id, "card", prior.cardNumber, true, std::string(filename), {}, {}, std::move(authenticity)};
}

// The identification an import is filed under: generation 1 when usable,
// else generation 2; null when neither has a card number.
const ddd::CardIdent* chosenIdent(const ddd::Card& card) {
  const auto& chosen = hasUsableIdent(card.Identification1) ? card.Identification1 : card.Identification2;
  return hasUsableIdent(chosen) ? &*chosen : nullptr;
}

// An import from before verification existed has no verdict; the same bytes
// given again are checked now and the verdict is kept with that import.
// Failing to store it leaves the import as it was: "not checked".
std::string fillVerdict(sqlite::Lease& lease, const PriorImport& prior, std::span<const std::uint8_t> data) {
  if (!prior.authenticity.empty()) return prior.authenticity;
  auto report = verify::VerifyCard(data, verify::DefaultTrustStore());
  if (!report) return {};
  auto ok = lease.Exec("UPDATE imports SET authenticity = ? WHERE id = ? AND authenticity IS NULL", report->verdict,
                       prior.id);
  return ok ? report->verdict : std::string();
}

// Steps 7 to 11 of an import: every write, on a lease inside the import's
// transaction. Each step is a call of its own.
Result<ImportResult> store(sqlite::Lease& tx, std::string_view filename, std::size_t size,
                           std::string_view hash, const ddd::CardIdent& ident, const ddd::Card& card,
                           const std::string& authenticity, const RowTexts* texts = nullptr) {
  const std::string& cardNumber = ident.CardIdentification->CardNumber;
  const std::string importedAt = base::FormatRFC3339(base::Now());

  // A driver seen before may have place and GNSS rows from earlier imports
  // that this card's authentication statuses apply to.
  auto seen = tx.PrepareKept("SELECT 1 FROM drivers WHERE card_number = ?");
  if (!seen) return Wrap("upsert driver", seen.error());
  seen->Bind(1, cardNumber);
  auto seenRow = seen->Step();
  if (!seenRow) return Wrap("upsert driver", seenRow.error());
  const bool driverBefore = *seenRow;
  seen->Reset();

  if (auto ok = upsertDriver(tx, ident, importedAt); !ok) return ok.error();

  auto ins = tx.ExecKept(
      "INSERT INTO imports (filename, file_type, file_sha256, driver_card_number, imported_at, "
      "size_bytes, card_download_at, authenticity) VALUES (?, ?, ?, ?, ?, ?, NULLIF(?, ''), ?)",
      filename, "card", hash, cardNumber, importedAt, static_cast<std::int64_t>(size),
      card.CardDownload ? base::FormatRFC3339(*card.CardDownload) : std::string(),
      authenticity.empty() ? std::optional<std::string>() : std::optional<std::string>(authenticity));
  if (!ins) return Wrap("insert import", ins.error());
  const std::int64_t importId = tx.LastInsertRowid();

  ImportResult result{importId, "card", cardNumber, false, std::string(filename), {}, {}, authenticity};
  for (const auto& step : kWriters) {
    auto n = step.write(tx, cardNumber, importId, card, importedAt, texts);
    if (!n) return n.error();
    result.Counts[std::string(step.countKey)] = *n;
  }
  if (driverBefore) {
    if (auto ok = backfillAuthStatus(tx, cardNumber, card); !ok) return ok.error();
  }
  if (auto ok = db::RefreshDriverTotals(tx, cardNumber); !ok) return ok.error();

  result.Warnings = card.DecodeErrors;
  return result;
}

// Steps 6 to 12 for one file alone: its own transaction and commit. The
// transaction takes the write lock at once, and the hash is looked up again
// under it: another import of the same bytes (another thread, another
// process) that passed the first look-up as well has committed by now, and
// this one answers "already imported" instead of failing on the stored hash.
//
// `verdict` gives the file's authenticity once the rows are written (its
// signatures may still be being checked on another thread); it is stored
// with the import in the same transaction.
Result<ImportResult> storeAlone(const db::DB& db, std::string_view filename, std::span<const std::uint8_t> data,
                                std::string_view hash, const ddd::Card& card,
                                const std::function<std::string()>& verdict, std::stop_token stop) {
  const ddd::CardIdent* ident = chosenIdent(card);
  if (ident == nullptr) return Error("card has no identification record");
  auto lease = db.Conn().Acquire(stop);
  if (!lease) return Wrap("begin tx", lease.error());
  auto tx = lease->Begin(sqlite::Lease::TxMode::Immediate);
  if (!tx) return Wrap("begin tx", tx.error());
  // From here every way out but the commit rolls back (Transaction's destructor).
  auto prior = findImportByHash(*lease, hash);
  if (!prior) return prior.error();
  if (prior->found) {
    auto result = alreadyImported(*prior, filename, prior->authenticity);
    if (auto ok = tx->Commit(); !ok) return Wrap("commit", ok.error());
    return result;
  }

  auto result = store(*lease, filename, data.size(), hash, *ident, card, std::string());
  if (!result) return result.error();
  result->Authenticity = verdict();
  if (!result->Authenticity.empty()) {
    auto ok = lease->Exec("UPDATE imports SET authenticity = ? WHERE id = ?", result->Authenticity, result->ImportID);
    if (!ok) return Wrap("store authenticity", ok.error());
  }

  if (auto ok = tx->Commit(); !ok) return Wrap("commit", ok.error());
  return result;
}

// The first steps of an import of one file: "already imported" when the
// same bytes were imported before (filling in a verdict that import lacks),
// else nothing.
Result<std::optional<ImportResult>> importedBefore(const db::DB& db, std::string_view filename,
                                                   std::span<const std::uint8_t> data, std::string_view hash,
                                                   std::stop_token stop) {
  auto prior = findImportByHash(db, hash, stop);
  if (!prior) return prior.error();
  if (!prior->found) return std::optional<ImportResult>();
  auto lease = db.Conn().Acquire(stop);
  if (!lease) return Wrap("check import by hash", lease.error());
  return std::optional<ImportResult>(alreadyImported(*prior, filename, fillVerdict(*lease, *prior, data)));
}

}  // namespace

Result<ImportResult> ImportCard(const db::DB& db, std::string_view filename,
                                std::span<const std::uint8_t> data, std::stop_token stop) {
  return importCheckedCard(db, filename, data, verify::DefaultTrustStore(), stop);
}

// One file from the page: its signatures are checked on a second thread
// while the card is decoded and its rows are written, so the check adds
// little to what the user waits for.
Result<ImportResult> importCheckedCard(const db::DB& db, std::string_view filename,
                                       std::span<const std::uint8_t> data, const verify::TrustStore& trust,
                                       std::stop_token stop) {
  const std::string hash = hashBytes(data);
  auto before = importedBefore(db, filename, data, hash, stop);
  if (!before) return before.error();
  if (*before) return std::move(**before);

  // Joined on every way out: the future's destructor waits for the check.
  std::future<std::string> checked = std::async(std::launch::async, [data, &trust] {
    auto report = verify::VerifyCard(data, trust);
    return report ? report->verdict : std::string();  // unreadable frames fail the decode below as well
  });
  auto card = ddd::DecodeCard(data);
  if (!card) return Wrap("decode card", card.error());
  return storeAlone(db, filename, data, hash, *card, [&checked] { return checked.get(); }, stop);
}

Result<ImportResult> importCard(const db::DB& db, std::string_view filename,
                                std::span<const std::uint8_t> data, const CardDecoder& decode,
                                std::stop_token stop) {
  return importVerifiedCard(db, filename, data, WithoutVerdict(decode), stop);
}

Result<ImportResult> importVerifiedCard(const db::DB& db, std::string_view filename,
                                        std::span<const std::uint8_t> data, const VerifiedCardDecoder& decode,
                                        std::stop_token stop) {
  const std::string hash = hashBytes(data);
  auto before = importedBefore(db, filename, data, hash, stop);
  if (!before) return before.error();
  if (*before) return std::move(**before);

  auto verified = decode(data);
  if (!verified) return Wrap("decode card", verified.error());
  const std::string& verdict = verified->authenticity.verdict;
  return storeAlone(db, filename, data, hash, verified->card, [&verdict] { return verdict; }, stop);
}

VerifiedCardDecoder DefaultDecoder() {
  return [](std::span<const std::uint8_t> bytes) { return ddd::ParseAndVerifyCard(bytes, verify::DefaultTrustStore()); };
}

VerifiedCardDecoder WithoutVerdict(CardDecoder decode) {
  return [decode = std::move(decode)](std::span<const std::uint8_t> bytes) -> Result<ddd::VerifiedCard> {
    auto card = decode(bytes);
    if (!card) return card.error();
    return ddd::VerifiedCard{std::move(*card), {}};
  };
}

PreparedFile prepareFile(std::string filename, std::vector<std::uint8_t> bytes, const VerifiedCardDecoder& decode,
                         const std::function<bool(std::string_view hash)>& knownBefore) {
  PreparedFile file{std::move(filename), std::move(bytes), {}, std::nullopt};
  file.hash = hashBytes(file.bytes);
  if (!knownBefore || !knownBefore(file.hash)) {
    file.card.emplace(decode(file.bytes));
    if (*file.card) file.texts = renderRowTexts((*file.card)->card);
  }
  return file;
}

Result<ImportResult> importPrepared(sqlite::Lease& tx, const PreparedFile& file, const VerifiedCardDecoder& decode) {
  auto prior = findImportByHash(tx, file.hash);
  if (!prior) return prior.error();
  if (prior->found) return alreadyImported(*prior, file.filename, fillVerdict(tx, *prior, file.bytes));

  // Known before, yet gone now (deleted meanwhile): decode after all.
  std::optional<Result<ddd::VerifiedCard>> decodedNow;
  const Result<ddd::VerifiedCard>& verified = file.card ? *file.card : decodedNow.emplace(decode(file.bytes));
  if (!verified) return Wrap("decode card", verified.error());

  const ddd::CardIdent* chosen = chosenIdent(verified->card);
  if (chosen == nullptr) return Error("card has no identification record");

  return store(tx, file.filename, file.bytes.size(), file.hash, *chosen, verified->card,
               verified->authenticity.verdict, file.card ? &file.texts : nullptr);
}

}  // namespace importer
