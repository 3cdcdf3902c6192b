#include "records/Schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <vector>

#include "records/Transaction.h"

namespace tarvolin::records {

namespace {

using Kind = StoreError::Kind;

// Step n brings a database from version n - 1 to n. Steps are never edited once released;
// a change is a new step. Types are those both engines know (TEXT, INTEGER, BIGINT) plus
// the dialect's words in braces. Moments are BIGINT milliseconds since the epoch (UTC) and
// the station's offset in minutes; dates are ISO text (YYYY-MM-DD).
const std::vector<std::vector<const char*>>& Steps() {
    static const std::vector<std::vector<const char*>> steps = {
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
        },
        {
            // Norm tables (NormStore.h), shared by the stations like the examinations.
            "CREATE TABLE norm_table ("
            " name TEXT NOT NULL PRIMARY KEY,"
            " program INTEGER NOT NULL,"
            " scale TEXT NOT NULL,"
            " saved_ms BIGINT NOT NULL,"
            " built_ms BIGINT,"
            " built_offset INTEGER,"
            " first_day TEXT,"
            " last_day TEXT)",
            "CREATE TABLE norm_group ("
            " table_name TEXT NOT NULL REFERENCES norm_table (name) ON DELETE CASCADE,"
            " position INTEGER NOT NULL,"
            " measure TEXT NOT NULL,"
            " sex INTEGER NOT NULL,"
            " age_from INTEGER,"
            " age_to INTEGER,"
            " size INTEGER NOT NULL,"
            " PRIMARY KEY (table_name, position)){COMPACT}",
            "CREATE TABLE norm_band ("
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
            "CREATE TABLE norm_in_use ("
            " program INTEGER NOT NULL PRIMARY KEY,"
            " table_name TEXT NOT NULL REFERENCES norm_table (name) ON DELETE CASCADE)",
            // A person's earlier examinations of a program, newest first.
            "CREATE INDEX examination_examinee_program ON examination (examinee_id, program,"
            " finished_ms, seq)",
        },
    };
    return steps;
}

}  // namespace

Result<int> ReadSchemaVersion(QSqlDatabase& db, const Dialect& dialect) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(dialect.listTables))
        return dialect.classify(query.lastError());
    bool anyTable = false;
    bool versioned = false;
    while (query.next()) {
        anyTable = true;
        if (query.value(0).toString() == QLatin1String("schema_version"))
            versioned = true;
    }
    query.finish();
    if (!anyTable)
        return 0;
    if (!versioned)
        return StoreError::of(Kind::Foreign);
    if (!query.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")))
        return dialect.classify(query.lastError());
    if (!query.next() || query.value(0).isNull())
        return StoreError::of(Kind::Corrupt, QStringLiteral("schema_version holds no row"));
    const int version = query.value(0).toInt();
    query.finish();
    return version;
}

Result<void> Migrate(QSqlDatabase& db, const Dialect& dialect) {
    // Before the transaction: a statement freed inside one the server has aborted would fail.
    QSqlQuery query(db);
    WriteTransaction transaction(db, dialect);
    if (!transaction.begun())
        return transaction.begun().error();
    if (!dialect.lockSchema.isEmpty() && !query.exec(dialect.lockSchema))
        return dialect.classify(query.lastError());
    query.finish();
    // Read again under the lock: another program may have migrated since the first look.
    Result<int> version = ReadSchemaVersion(db, dialect);
    if (!version)
        return version.error();
    if (version.value() > kSchemaVersion)
        return StoreError::of(Kind::NewerSchema);
    if (version.value() == kSchemaVersion)
        return {};  // nothing to write; the transaction rolls back
    const auto& steps = Steps();
    for (int step = version.value() + 1; step <= kSchemaVersion; ++step) {
        for (const char* sql : steps[static_cast<std::size_t>(step - 1)]) {
            if (!query.exec(dialect.expand(sql)))
                return dialect.classify(query.lastError());
        }
    }
    query.prepare(QStringLiteral("UPDATE schema_version SET version = ?"));
    query.addBindValue(kSchemaVersion);
    if (!query.exec())
        return dialect.classify(query.lastError());
    return transaction.commit();
}

}  // namespace tarvolin::records
