#include "store/driver_totals.hpp"

namespace db {

base::Result<void> RefreshDriverTotals(sqlite::Lease& lease, std::string_view cardNumber) {
  // One card's days, read in the order of their key (driver_card_number,
  // date): the first and last date are one look-up each, and counting reads
  // no column. Run after every import, so the statement stays compiled.
  auto ok = lease.ExecKept(
      "UPDATE drivers SET (day_count, first_date, last_date) = ("
      "(SELECT COUNT(*) FROM daily_records WHERE driver_card_number = ?1), "
      "COALESCE((SELECT MIN(date) FROM daily_records WHERE driver_card_number = ?1), ''), "
      "COALESCE((SELECT MAX(date) FROM daily_records WHERE driver_card_number = ?1), '')) "
      "WHERE card_number = ?1",
      cardNumber);
  if (!ok) return base::Wrap("update driver totals", ok.error());
  return {};
}

}  // namespace db
