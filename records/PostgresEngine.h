#pragma once
// The PostgreSQL engine: a centre's server, through Qt Sql's QPSQL driver, the same schema
// and SQL as SQLite (Dialect.h, Schema.h, SqlStore.h).
//
// Opening tells a server that is away (Unavailable: nothing answers, it is starting or
// stopping, it has no connection left) from one that answers and refuses: the login
// (Denied), its certificate (Untrusted), a database that is not UTF-8, not this program's or
// of a newer schema. libpq's ping decides, not the wording of its messages, which follows
// the locale. A ping never sends a password, and only a ping that checks nothing about the
// certificate follows one that failed on it, to tell the two cases apart.
//
// Migrations run in one transaction under an advisory lock, so stations opening a new
// database at once create its tables once. A station's account normally may not create
// tables: it then gets a clear Denied until the administrator has migrated the database
// (tools/server/create-database.sh).

#include <QString>

#include <memory>

#include "records/ExaminationStore.h"

namespace tarvolin::records {

Result<std::unique_ptr<ExaminationStore>> OpenPostgresStore(const QString& location,
                                                            const StoreOptions& options);

}  // namespace tarvolin::records
