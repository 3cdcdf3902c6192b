#pragma once
// What differs between the SQL engines, kept in one small place: a few type names in the
// schema, how a writing transaction begins, and what the engine's error codes mean. All
// other SQL in records/ is written once and runs on SQLite and on PostgreSQL 15.

#include <QString>

#include "records/Result.h"

class QSqlError;

namespace tarvolin::records {

struct Dialect {
    QString blobType;      // bytes: BLOB / BYTEA
    QString identityKey;   // a local integer key the engine numbers itself
    QString compactTable;  // appended to tables keyed by their whole primary key
    QString beginWrite;    // starts a transaction that holds the write lock from the outset
    QString lockSchema;    // first in a migration's transaction: a lock that another program
                           // opening the same database at once waits for ("" when beginWrite
                           // already takes one)
    QString listTables;    // a query of the names of the user's tables in this database
    StoreError (*classify)(const QSqlError& error);
    // A server with its own functions for people's changes (assign, detach, delete,
    // examinees) and roles to check them against; false: the store writes them itself.
    bool serverFunctions = false;
    // Run after an erasure: what the engine still keeps of deleted rows beside the tables
    // (SQLite's log) is written over; "" when nothing needs it.
    QString afterErasure{};

    // `sql` with {BLOB}, {IDENTITY} and {COMPACT} replaced by this engine's words.
    QString expand(const char* sql) const;
    // Whether a migration's statement is this engine's: one that starts with {SQLITE} or
    // {POSTGRES} runs only there (expand drops the mark).
    bool runs(const char* sql) const;
};

const Dialect& SqliteDialect();
const Dialect& PostgresDialect();

}  // namespace tarvolin::records
