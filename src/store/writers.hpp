// The record writers of an import: each copies one record kind of a decoded
// card into its per-driver table, inside the import's open transaction (the
// lease that began it), and returns the number of rows it wrote.
//
// All eight run one course: choose the source records, skip records without
// a usable time, write the rest several rows per statement (a failing batch
// is written again record by record, so that its error names the record),
// give the statements back. A record that replaces a row written earlier in
// the same import counts again.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/timefmt.hpp"
#include "ddd/model.hpp"
#include "store/sqlite.hpp"

namespace importer {

// RFC 3339 text of a time, or empty text for the zero time.
std::string formatTime(base::Time t);

// The days to store: the generation-1 activity when it holds any, else the
// generation-2 activity; never both. Null when the card has neither.
const std::vector<ddd::DecodedDailyRecord>* preferredDailyRecords(const ddd::Card& card);

// Texts of a card's rows that take long to build and need no database, so
// that they can be built ahead of the writes on another thread: the date
// and the stored activity of each day of preferredDailyRecords, in its order.
struct RowTexts {
  std::vector<std::string> dailyDates;
  std::vector<std::string> dailyActivity;
};
RowTexts renderRowTexts(const ddd::Card& card);

using WriteCount = base::Result<std::int64_t>;

// Uses the texts of `texts` when given (built from the same card).
WriteCount insertDailyRecords(sqlite::Lease& tx, std::string_view cardNumber, std::int64_t importId,
                              const ddd::Card& card, const RowTexts* texts = nullptr);
WriteCount insertPlaceRecords(sqlite::Lease& tx, std::string_view cardNumber, std::int64_t importId,
                              const ddd::Card& card);
// Also records each vehicle in `vehicles`, seen at the import time stamp.
WriteCount insertVehicles(sqlite::Lease& tx, std::string_view cardNumber, std::int64_t importId,
                          const ddd::Card& card, std::string_view importedAt);
WriteCount insertGnssPoints(sqlite::Lease& tx, std::string_view cardNumber, std::int64_t importId,
                            const ddd::Card& card);
WriteCount insertEventsFaults(sqlite::Lease& tx, std::string_view cardNumber, std::int64_t importId,
                              const ddd::Card& card);
WriteCount insertBorderCrossings(sqlite::Lease& tx, std::string_view cardNumber,
                                 std::int64_t importId, const ddd::Card& card);
WriteCount insertLoadUnload(sqlite::Lease& tx, std::string_view cardNumber, std::int64_t importId,
                            const ddd::Card& card);
WriteCount insertLoadTypes(sqlite::Lease& tx, std::string_view cardNumber, std::int64_t importId,
                           const ddd::Card& card);

// Applies the card's authentication statuses to the place and GNSS rows of
// the driver with the same time stamps. Runs after the writers. The place
// and GNSS writers already give the rows they write the status for their
// time, so only a driver with rows from earlier imports needs this.
base::Result<void> backfillAuthStatus(sqlite::Lease& tx, std::string_view cardNumber,
                                      const ddd::Card& card);

// The writers in the order an import runs them, with the key of their count.
// `texts` may be null.
struct WriterStep {
  std::string_view countKey;
  WriteCount (*write)(sqlite::Lease& tx, std::string_view cardNumber, std::int64_t importId,
                      const ddd::Card& card, std::string_view importedAt, const RowTexts* texts);
};
extern const std::array<WriterStep, 8> kWriters;

}  // namespace importer
