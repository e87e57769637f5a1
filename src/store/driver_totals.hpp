// The figures of a driver that the drivers list shows and that would
// otherwise be counted over every stored day: the number of days and the
// first and last day, kept in the driver's row.
#pragma once

#include <string_view>

#include "base/error.hpp"
#include "store/sqlite.hpp"

namespace db {

// Counts the card's stored days again into its driver row. Runs inside the
// transaction that changed the days, so readers see the days and the totals
// change together.
base::Result<void> RefreshDriverTotals(sqlite::Lease& lease, std::string_view cardNumber);

}  // namespace db
