#include "records/Schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <QVersionNumber>

#include <algorithm>
#include <vector>

#include "records/Transaction.h"
#include "tarvolin/Version.h"

namespace tarvolin::records {

namespace {

using Kind = StoreError::Kind;

// Types are those both engines know (TEXT, INTEGER, BIGINT) plus the dialect's words in
// braces. Moments are BIGINT milliseconds since the epoch (UTC) and the station's offset in
// minutes; dates are ISO text (YYYY-MM-DD).
const std::vector<SchemaStep>& Steps() {
    static const std::vector<SchemaStep> steps = {
        {"1.0",
         {
             "CREATE TABLE schema_version (version INTEGER NOT NULL)",
             "CREATE TABLE examinee ("
             " id TEXT NOT NULL PRIMARY KEY,"
             " code TEXT NOT NULL,"
             " code_key TEXT NOT NULL,"
             " surname TEXT NOT NULL,"
             " given_names TEXT NOT NULL,"
             " birth_date TEXT,"
             " sex INTEGER NOT NULL,"
             " notes TEXT NOT NULL,"
             " search_key TEXT NOT NULL,"
             " changed_ms BIGINT NOT NULL,"
             " changed_offset INTEGER NOT NULL,"
             " changed_station TEXT NOT NULL)",
             "CREATE UNIQUE INDEX examinee_code_key ON examinee (code_key)",
             "CREATE TABLE examination ("
             " seq {IDENTITY},"
             " id TEXT NOT NULL UNIQUE,"
             " examinee_id TEXT REFERENCES examinee (id),"
             " station TEXT NOT NULL,"
             " examiner TEXT NOT NULL,"
             " port TEXT NOT NULL,"
             " program INTEGER NOT NULL,"
             " layout INTEGER NOT NULL,"
             " started_ms BIGINT NOT NULL,"
             " started_offset INTEGER NOT NULL,"
             " finished_ms BIGINT NOT NULL,"
             " finished_offset INTEGER NOT NULL,"
             " finished_date TEXT NOT NULL,"
             " has_summary INTEGER NOT NULL,"
             " mean_time INTEGER,"
             " shortest_time INTEGER,"
             " longest_time INTEGER,"
             " correct INTEGER,"
             " no_reaction INTEGER,"
             " no_reaction_correct INTEGER,"
             " wrong_button INTEGER,"
             " should_not_react INTEGER,"
             " between_stimuli INTEGER,"
             " summary_frame {BLOB},"
             " has_details INTEGER NOT NULL,"
             " duration INTEGER,"
             " details_frame {BLOB},"
             " stimulus_count INTEGER,"
             " median_time INTEGER,"
             " error_count INTEGER,"
             " tallies_disagree INTEGER NOT NULL,"
             " attribution INTEGER NOT NULL)",
             "CREATE INDEX examination_finished ON examination (finished_ms, seq)",
             "CREATE INDEX examination_examinee ON examination (examinee_id, finished_ms, seq)",
             "CREATE INDEX examination_station ON examination (station, finished_ms, seq)",
             // The reference group's counts read these alone (partial: unflagged records;
             // examinee and date for narrowing by sex and age).
             "CREATE INDEX examination_median ON examination (program, median_time, finished_ms,"
             " examinee_id, finished_date) WHERE tallies_disagree = 0 AND attribution = 0",
             "CREATE INDEX examination_errors ON examination (program, error_count, finished_ms,"
             " examinee_id, finished_date) WHERE tallies_disagree = 0 AND attribution = 0",
             "CREATE TABLE stimulus ("
             " examination_seq BIGINT NOT NULL REFERENCES examination (seq) ON DELETE CASCADE,"
             " position INTEGER NOT NULL,"
             " seconds INTEGER NOT NULL,"
             " hundredths INTEGER NOT NULL,"
             " kinds INTEGER NOT NULL,"
             " reaction INTEGER NOT NULL,"
             " PRIMARY KEY (examination_seq, position)){COMPACT}",
             "INSERT INTO schema_version (version) VALUES (0)",
         }},
        // What a program needs, kept beside the version (Schema.h). Programs of version 1
        // read the version alone, which this leaves at 1.
        {nullptr,
         {
             "ALTER TABLE schema_version ADD COLUMN current_version INTEGER",
             "ALTER TABLE schema_version ADD COLUMN compatible_from TEXT",
         }},
        // Norm tables (NormStore.h), shared by the stations like the examinations. Earlier
        // programs never read them, so they go on using the database. IF NOT EXISTS: tables
        // whose version row was lost and made again as version 1 already hold them.
        {nullptr,
         {
             "CREATE TABLE IF NOT EXISTS norm_table ("
             " name TEXT NOT NULL PRIMARY KEY,"
             " program INTEGER NOT NULL,"
             " scale TEXT NOT NULL,"
             " saved_ms BIGINT NOT NULL,"
             " built_ms BIGINT,"
             " built_offset INTEGER,"
             " first_day TEXT,"
             " last_day TEXT)",
             "CREATE TABLE IF NOT EXISTS norm_group ("
             " table_name TEXT NOT NULL REFERENCES norm_table (name) ON DELETE CASCADE,"
             " position INTEGER NOT NULL,"
             " measure TEXT NOT NULL,"
             " sex INTEGER NOT NULL,"
             " age_from INTEGER,"
             " age_to INTEGER,"
             " size INTEGER NOT NULL,"
             " PRIMARY KEY (table_name, position)){COMPACT}",
             "CREATE TABLE IF NOT EXISTS norm_band ("
             " table_name TEXT NOT NULL REFERENCES norm_table (name) ON DELETE CASCADE,"
             " position INTEGER NOT NULL,"
             " measure TEXT NOT NULL,"
             " sex INTEGER NOT NULL,"
             " age_from INTEGER,"
             " age_to INTEGER,"
             " raw_from DOUBLE PRECISION NOT NULL,"
             " raw_to DOUBLE PRECISION NOT NULL,"
             " score INTEGER NOT NULL,"
             " PRIMARY KEY (table_name, position)){COMPACT}",
             "CREATE TABLE IF NOT EXISTS norm_in_use ("
             " program INTEGER NOT NULL PRIMARY KEY,"
             " table_name TEXT NOT NULL REFERENCES norm_table (name) ON DELETE CASCADE)",
             // A person's earlier examinations of a program, newest first.
             "CREATE INDEX IF NOT EXISTS examination_examinee_program ON examination (examinee_id, "
             "program,"
             " finished_ms, seq)",
         }},
    };
    return steps;
}

}  // namespace

const VersionedTables& DatabaseTables() {
    static const VersionedTables tables{"schema_version", &Steps(),
                                        "Baza danych pochodzi z nowszej wersji programu.",
                                        "Nie została zmieniona."};
    return tables;
}

Result<SchemaState> ReadSchemaState(QSqlDatabase& db, const Dialect& dialect,
                                    const VersionedTables& tables) {
    const QString table = QLatin1String(tables.versionTable);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(dialect.listTables))
        return dialect.classify(query.lastError());
    bool anyTable = false;
    bool versioned = false;
    while (query.next()) {
        anyTable = true;
        if (query.value(0).toString() == table)
            versioned = true;
    }
    query.finish();
    if (!anyTable)
        return SchemaState{};
    if (!versioned)
        return StoreError::of(Kind::Foreign);
    // Every column, since tables from before current_version and compatible_from lack them;
    // the largest of any rows (an outbox once added a row per version).
    if (!query.exec(QStringLiteral("SELECT * FROM ") + table))
        return dialect.classify(query.lastError());
    const QSqlRecord columns = query.record();
    const int version = columns.indexOf(QStringLiteral("version"));
    const int current = columns.indexOf(QStringLiteral("current_version"));
    const int from = columns.indexOf(QStringLiteral("compatible_from"));
    SchemaState state;
    bool any = false;
    while (query.next()) {
        if (version < 0 || query.value(version).isNull())
            continue;
        any = true;
        state.version = std::max(state.version, query.value(version).toInt());
        if (current >= 0 && !query.value(current).isNull())
            state.current = std::max(state.current, query.value(current).toInt());
        if (from >= 0 && !query.value(from).toString().isEmpty())
            state.compatibleFrom = query.value(from).toString();
    }
    if (!query.isActive())
        return dialect.classify(query.lastError());
    query.finish();
    if (!any)
        return StoreError::of(Kind::Corrupt, table + QStringLiteral(" holds no row"));
    state.current = std::max(state.current, state.version);
    return state;
}

Result<void> CheckUsable(const SchemaState& state, const VersionedTables& tables) {
    if (state.version <= tables.known())
        return {};
    StoreError error = StoreError::of(Kind::NewerSchema);
    QStringList words{QString::fromUtf8(tables.newer)};
    // Only a version newer than this one is worth naming (a table changed by hand may say
    // anything).
    if (QVersionNumber::fromString(state.compatibleFrom) >
        QVersionNumber::fromString(QLatin1String(kVersion))) {
        error.needsVersion = state.compatibleFrom;
        words << QStringLiteral("Potrzebna jest wersja %1 lub nowsza.").arg(state.compatibleFrom);
    }
    words << QString::fromUtf8(tables.untouched);
    error.message = words.join(QLatin1Char(' '));
    return error;
}

Result<void> Migrate(QSqlDatabase& db, const Dialect& dialect, const VersionedTables& tables) {
    // Before the transaction: a statement freed inside one the server has aborted would fail.
    QSqlQuery query(db);
    WriteTransaction transaction(db, dialect);
    if (!transaction.begun())
        return transaction.begun().error();
    if (!dialect.lockSchema.isEmpty() && !query.exec(dialect.lockSchema))
        return dialect.classify(query.lastError());
    query.finish();
    // Read again under the lock: another program may have migrated since the first look.
    Result<SchemaState> state = ReadSchemaState(db, dialect, tables);
    if (!state)
        return state.error();
    if (Result<void> usable = CheckUsable(state.value(), tables); !usable)
        return usable;
    const int known = tables.known();
    if (state.value().current >= known)
        return {};  // nothing to write; the transaction rolls back
    const std::vector<SchemaStep>& steps = *tables.steps;
    for (int step = state.value().current + 1; step <= known; ++step) {
        for (const char* sql : steps[std::size_t(step - 1)].sql) {
            if (!query.exec(dialect.expand(sql)))
                return dialect.classify(query.lastError());
        }
    }
    // What a program needs for these tables is what the last step older programs cannot
    // work beside says; steps they can leave it.
    int version = 0;
    QString from;
    for (int step = 1; step <= known; ++step) {
        if (const char* needs = steps[std::size_t(step - 1)].needs) {
            version = step;
            from = QString::fromLatin1(needs);
        }
    }
    if (state.value().version > version) {  // set by hand above what the steps say: kept
        version = state.value().version;
        from = state.value().compatibleFrom;
    }
    query.prepare(QStringLiteral("UPDATE %1 SET version = ?, current_version = ?, "
                                 "compatible_from = ?")
                      .arg(QLatin1String(tables.versionTable)));
    query.addBindValue(version);
    query.addBindValue(known);
    query.addBindValue(from.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(from));
    if (!query.exec())
        return dialect.classify(query.lastError());
    return transaction.commit();
}

}  // namespace tarvolin::records
