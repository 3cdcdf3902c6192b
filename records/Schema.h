#pragma once
// Versioned tables: the database's, and the station's outbox file's (Outbox.h), each with
// its steps and a version table kept beside them. Opening reads the versions first, without
// writing: tables this program cannot use, or that are not this program's, are refused
// before anything in them changes. Then the steps from their version to ours run in one
// transaction, so they are at one version or the next.
//
// A centre upgrades one station at a time, so the version table keeps, beside the steps the
// tables have had, what a program needs to use them (one row; columns):
//   version          the oldest version of the tables whose program can use them. Every
//                    program refuses tables whose `version` is above its own; programs from
//                    before the two columns below read nothing else. A step that older
//                    programs can work beside (a new table, a new column they need not
//                    write) leaves it as it is, so they go on working; a step they cannot
//                    sets it to its own number.
//   current_version  the steps the tables have had; a program whose own steps end below it
//                    uses the tables as they are and changes nothing of them.
//   compatible_from  the oldest program release that can use them, named when a program
//                    too old is refused.
// A newer program that migrates sets all three from its own steps: compatible_from rises
// only with a step older programs cannot work beside, and stays otherwise.

#include <QSqlDatabase>
#include <QString>

#include <vector>

#include "records/Dialect.h"
#include "records/Result.h"

namespace tarvolin::records {

// Step n brings tables from version n - 1 to n. Steps are never edited once released; a
// change is a new step.
struct SchemaStep {
    // The program release from which on the tables can be used once this step ran, when
    // programs that know only the steps before cannot use them; null when they can (the
    // step only adds what they never read or need not write).
    const char* needs;
    std::vector<const char*> sql;
};

struct VersionedTables {
    const char* versionTable;  // schema_version, outbox_version
    const std::vector<SchemaStep>* steps;
    const char* newer;      // a refusal's first words: "Baza danych pochodzi z nowszej ..."
    const char* untouched;  // and its last: "Nie została zmieniona."
    int known() const { return int(steps->size()); }
};

// The database's tables (version kSchemaVersion; Schema.cpp holds the SQL).
inline constexpr int kSchemaVersion = 5;
const VersionedTables& DatabaseTables();

struct SchemaState {
    int version = 0;         // 0: no tables at all
    int current = 0;         // the steps they have had (version, in tables older than the column)
    QString compatibleFrom;  // "" when not kept
};

// What the version table says. Refuses (Foreign) tables without a version table, and
// reports what the engine says about the file.
Result<SchemaState> ReadSchemaState(QSqlDatabase& db, const Dialect& dialect,
                                    const VersionedTables& tables = DatabaseTables());

// NewerSchema, naming the release needed when it is kept, for tables this program's steps
// do not reach as far as their `version`; nothing otherwise.
Result<void> CheckUsable(const SchemaState& state,
                         const VersionedTables& tables = DatabaseTables());

// Brings the tables to the program's last step in one writing transaction (nothing is
// written when they are there or beyond it already). Taking the write lock is also how
// opening finds out that a database is read-only or held by another program.
Result<void> Migrate(QSqlDatabase& db, const Dialect& dialect,
                     const VersionedTables& tables = DatabaseTables());

}  // namespace tarvolin::records
