// Emptying the whole store.
#pragma once

#include <stop_token>

#include "base/error.hpp"
#include "store/db.hpp"
#include "store/records.hpp"

namespace db {

// Deletes every row of every table but schema_migrations in one transaction,
// then gives the freed space back to the file system. New imports continue
// the identifiers used before. A failure before the commit deletes nothing.
//
// The vacuum runs after the commit; when it alone fails the rows are gone all
// the same: the error reads "vacuum (non-fatal): …" and, when `deleted` is
// given, the counts are still written there.
Result<WipeStats> Wipe(const DB& db, std::stop_token stop = {}, WipeStats* deleted = nullptr);

}  // namespace db
