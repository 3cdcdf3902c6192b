#pragma once
// The database's tables, numbered by a schema version kept in the database itself. Opening
// reads the version first, without writing: a database of a newer version, or one that is
// not this program's, is refused before anything in it changes. Then the steps from its
// version to ours run in one transaction, so a database is at one version or the next.

#include <QSqlDatabase>

#include "records/Dialect.h"
#include "records/Result.h"

namespace tarvolin::records {

inline constexpr int kSchemaVersion = 2;

// 0 for a database without any table; the kept version otherwise. Refuses (Foreign) a
// database with tables but no version, and reports what the engine says about the file.
Result<int> ReadSchemaVersion(QSqlDatabase& db, const Dialect& dialect);

// Brings the database to kSchemaVersion in one writing transaction. Taking the write lock
// is also how opening finds out that a database is read-only or held by another program.
Result<void> Migrate(QSqlDatabase& db, const Dialect& dialect);

}  // namespace tarvolin::records
