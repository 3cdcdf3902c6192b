#pragma once
// The store: where examinees and examinations are kept, behind one interface with an
// engine per kind of database. OpenStore picks the engine from a location: a file path
// (SQLite), or "postgresql://user@host[:port]/db?sslmode=..." for a centre's server
// (PostgresLocation.h), which several stations share.
//
// Schema (version 5; Schema.cpp holds the SQL, Dialect.cpp the few words that differ):
//   schema_version (version, current_version, compatible_from)
//                                            one row: what a program needs to use the tables
//                                            and the version they are at (Schema.h)
//   examinee    (id, code, code_key UNIQUE, surname, given_names, birth_date, sex, notes,
//                search_key, changed_ms, changed_offset, changed_station)
//   examination (seq, id UNIQUE, examinee_id -> examinee, station, examiner, port, program,
//                layout, started_ms/_offset, finished_ms/_offset, finished_date,
//                has_summary, the nine summary values, summary_frame, has_details,
//                duration, details_frame, stimulus_count, median_time, error_count,
//                tallies_disagree, attribution, saved_by: the server role that saved it)
//   stimulus    (examination_seq -> examination, position, seconds, hundredths, kinds,
//                reaction)                   one row per stimulus, in frame order
//   audit       (seq, moment_ms/_offset, station, examiner, server_role, action,
//                examination_id, examinee_id, details)    append-only
//   norm_table, norm_group, norm_band, norm_in_use   the norm tables (NormStore.h)
//   laboratory_setting (name, value)        what every station of the database shares
//                                            (retention_years)
//   examination.kept_sex, kept_age: what an examination kept after its examinee's erasure
//   says of them (eraseExaminee); written by the erasure alone
//   Ids are UUID text made by the stations, so records from several stations never collide;
//   seq is a key local to one database. Moments are BIGINT milliseconds since the epoch
//   (UTC) plus the station's UTC offset in minutes; dates are ISO text; frames are bytes.
//   Indexes: examinations by finished time, by examinee, by station; the kept aggregates
//   (median_time, error_count) by program, over unflagged records only and carrying what
//   the reference group's count reads, so that count never touches the table.
//
// Guarantees:
//   - Every call answers with a value or a StoreError (Result.h): nothing is thrown, and a
//     bad file, a bad record or a lost server never crashes the program.
//   - A save is one transaction: a crash or power loss at any instant leaves the old record
//     or the new one, never part of one (SQLite: WAL, synchronous=FULL, foreign keys on).
//   - Measurements are written once. Saving an examination again by its id adds its
//     details when the stored record has none, and fills in its examinee only where it has
//     none; everything else stored stays as it is, stimuli included, so saving twice, or
//     again once its details have arrived, leaves exactly one record and changes nothing
//     more. Assigning, detaching and deleting go through their own calls.
//   - Every change leaves one row in the audit trail (audit), in the same transaction: who
//     (station, examiner, and on a server the login role), when, what, and the ids touched,
//     never personal data. A refused change leaves none. On a server, people's changes run
//     as server functions that check them and write the row; stations may add rows but
//     never change or delete them (on SQLite, triggers refuse it).
//   - Records are kept exactly as given: texts of any length and content (quotes, SQL,
//     right-to-left, emoji, U+0000) and the frames' bytes come back unchanged. A record
//     that breaks a rule (Validation.cpp) is refused as a whole and nothing is written.
//   - Opening never writes to a database it then refuses: a file that is not a database,
//     a damaged one, another program's, one of a newer schema version, an unreadable or a
//     read-only one each give their own error, and nothing is created beside it. A new
//     SQLite file is created with mode 0600, and its -wal and -shm files are 0600 too.
//   - Every query binds its values; no SQL is ever made from data. No password is stored,
//     and no record data is logged.
//   - A store is used from the one thread that opened it (Qt Sql's rule). StoreThread runs
//     one on its own thread for the window.
//   - Opening a database held by another program waits StoreOptions::busyTimeoutMs and then
//     gives Locked; so does a save. A Locked or Unavailable save changed nothing and can be
//     tried again with the same record.
//   - On a server: ids are made by the stations, so stations never collide, and saving a
//     record again is harmless. Of two changes of one examinee the later one (by its
//     `changed` moment) is kept, whichever arrives last; the earlier gives Superseded. A lost
//     connection is opened again by the next call; a call never waits for a server that does
//     not answer for longer than the connect time-out, the keep-alives or
//     StoreOptions::statementTimeoutMs. Texts are kept exactly there too (ServerText.h).
//   - With an outbox (StoreOptions::outboxPath, OutboxStore.h) a station goes on working
//     while the server is away: its examinations are kept in a local file and sent when the
//     server answers again.
//
// Files: Types.h (the records), Queries.h (filters, rows, the reference group), Result.h
// (errors), Aggregates.h (figures kept beside a record), Validation.h and SearchKey.h (rules
// and keys shared by engines), SqlStore (the store's methods), Catalogue (each table's
// columns, once), StoreRows (statements and row readers made from them), ReferenceGroups
// (the reference group's counting), Statement (how every statement runs and reconnects),
// Dialect and Schema (what engines differ in, the tables and their migrations), SqliteEngine and
// DatabaseFile (the SQLite file), PostgresEngine, PostgresLocation and ServerText (a centre's
// server), Outbox and OutboxStore (examinations kept while the server is away), StationSettings
// (the station's name and database), StoreThread (a store on its own thread), HistoryModel (the
// history for a view).

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "records/NormBuilding.h"
#include "records/Queries.h"
#include "records/Result.h"
#include "records/Types.h"

namespace tarvolin::records {

// How a saved examination was kept.
enum class Saved {
    Stored,  // in the database
    Queued,  // in the station's outbox, because the server could not be reached; it is sent
             // when the server answers again
};

// The examinations a station keeps for a server that could not take them yet.
struct OutboxStatus {
    int waiting = 0;             // kept here, not yet on the server ("oczekuje na wysłanie: n")
    int refused = 0;             // of those, refused by the server for a reason of its own; not
                                 // tried again until retryRefused() or the next start
    bool serverAway = false;     // the server could not be reached at the last attempt
    QString problem;             // the server's or the last refusal's message; "" when none
    int setAside = 0;            // kept but unreadable (the record no longer decodes); never sent
    int elsewhere = 0;           // kept for another database than this one; sent when it is open
    QStringList elsewhereTo;     // those databases' locations
    bool anotherSender = false;  // another copy of the program sends from this outbox
    int auditWaiting = 0;        // audit rows of actions taken while the server was away
    friend bool operator==(const OutboxStatus&, const OutboxStatus&) = default;
};

// What one committed write changed, for whatever shows the records.
struct StoreChange {
    enum class Kind {
        ExaminationSaved,     // stored in the database (new, or a new version)
        ExaminationQueued,    // kept in the station's outbox (new or a new version)
        ExaminationSent,      // left the outbox: the server committed it
        ExaminationAssigned,  // given to an examinee, or taken from one
        ExaminationDeleted,
        ExamineeSaved,      // created or changed (names, code, birth date...)
        ExamineeErased,     // and their examinations gone, or kept without them
        NormTablesChanged,  // a norm table saved or removed, or another one put in use
    };
    Kind kind = Kind::ExaminationSaved;
    QString examinationId;  // "" for an examinee's or the norm tables' change
    QString examineeId;     // the examinee saved, or the examination's examinee ("" for none)
    friend bool operator==(const StoreChange&, const StoreChange&) = default;
};

class ExaminationStore {
public:
    virtual ~ExaminationStore() = default;

    // `changed` is called after every write the store committed (or kept in its outbox),
    // on the store's thread, before the call that wrote returns.
    void watchChanges(std::function<void(const StoreChange&)> changed) {
        changed_ = std::move(changed);
    }

    // Where it is, as given to OpenStore (never with a password).
    virtual QString location() const = 0;

    // Who the audit trail names for the changes asked for from now on (assign, detach,
    // delete, examinees); a saved examination names its own station and examiner.
    virtual void setActor(const Actor& actor) { actor_ = actor; }
    const Actor& actor() const { return actor_; }

    // ---- Examinees
    // Inserts or updates by id. Duplicate when another examinee's code has the same key;
    // Superseded, and nothing written, when the stored record was changed later than
    // `examinee.changed` (at the same instant: by a station whose name sorts after).
    virtual Result<void> saveExaminee(const Examinee& examinee) = 0;
    virtual Result<Examinee> examineeById(const QString& id) = 0;      // NotFound
    virtual Result<Examinee> examineeByCode(const QString& code) = 0;  // by CodeKey
    // As the examiner types: every typed word must occur in the code, surname or given
    // names (case and diacritics ignored); codes that begin with the first word come first.
    // An empty text lists examinees by code. At most `limit` of them.
    virtual Result<QList<Examinee>> findExaminees(const QString& typed, int limit) = 0;

    // ---- Examinations
    // Inserts the record, or adds its details (once) to the one stored by id, in one
    // transaction (see "Measurements are written once" above). The examinee, when given,
    // must exist. The kept aggregates and the tallies flag are computed here. Queued
    // only from a store with an outbox.
    virtual Result<Saved> saveExamination(const Examination& examination) = 0;
    virtual Result<Examination> examination(const QString& id) = 0;  // NotFound
    // An empty examineeId leaves the examination unassigned.
    virtual Result<void> assignExamination(const QString& examinationId,
                                           const QString& examineeId) = 0;
    virtual Result<void> deleteExamination(const QString& id) = 0;  // NotFound

    // ---- History
    virtual Result<qint64> countHistory(const HistoryFilter& filter) = 0;
    // Rows [offset, offset + limit) in the filter's order.
    virtual Result<QList<HistoryRow>> historyPage(const HistoryFilter& filter, qint64 offset,
                                                  int limit) = 0;
    // Every row, one at a time in constant memory, until `visit` returns false. `visit`
    // must not use the store.
    virtual Result<void> forEachHistoryRow(const HistoryFilter& filter,
                                           const std::function<bool(const HistoryRow&)>& visit) = 0;
    // Every stimulus of every examination with details, examination by examination in the
    // filter's order and in frame order within one; like forEachHistoryRow.
    virtual Result<void> forEachTrial(const HistoryFilter& filter,
                                      const std::function<bool(const TrialRow&)>& visit) = 0;
    // Every examination of the filter in its order, with its stimuli and its places in its
    // program's reference groups (ExaminationRow), like forEachHistoryRow: in memory bounded
    // by a batch of rows, and from one snapshot of the database where the engine keeps one.
    virtual Result<void> forEachExamination(
        const HistoryFilter& filter, const std::function<bool(const ExaminationRow&)>& visit) = 0;

    // ---- Audit trail: one row per change, appended in the change's own transaction and
    // never changed or removed by the program.
    virtual Result<qint64> countAudit(const AuditFilter& filter) = 0;
    // Rows [offset, offset + limit), newest first.
    virtual Result<QList<AuditRow>> auditPage(const AuditFilter& filter, qint64 offset,
                                              int limit) = 0;
    // One row for an action that changes no record (a report made or printed, an export,
    // audit::k...), now, by the store's actor, in a transaction of its own. `details` names
    // ids and filters, never a person. With an outbox the row waits there while the server is
    // away, like an examination.
    Result<void> appendAudit(const QString& action, const QString& examinationId,
                             const QString& examineeId, const QString& details = {}) {
        return appendAuditRow(AuditRowNow(actor_, action, examinationId, examineeId, details));
    }
    // Appends `row` as it is, but for its serverRole, which only the server names.
    virtual Result<void> appendAuditRow(const AuditRow& row) = 0;

    // ---- The examinee's erasure and the laboratory's retention
    // Erases the examinee at their request, in one transaction with its one audit row
    // (examinee_erased, ids only): the examinee's row goes; with `keepExaminations` their
    // examinations stay unassigned, keeping of the person only sex and age in whole years on
    // each one's day (they go on counting in the reference group and norms); otherwise the
    // examinations go too, stimuli and all, which on a server needs the right to delete
    // examinations (Denied). Audit rows about them, or whose text names them, keep their ids
    // and lose their details. NotFound; Unavailable from a server that cannot be reached.
    virtual Result<void> eraseExaminee(const QString& id, bool keepExaminations) = 0;
    // How many years the laboratory keeps examinations, shared by every station of the
    // database; none (the default) when not set: nothing is ever due.
    virtual Result<std::optional<int>> retentionYears() = 0;
    // Invalid outside 1..kMaxRetentionYears; none unsets it.
    virtual Result<void> setRetentionYears(std::optional<int> years) = 0;
    // Examinees whose last examination finished on a day before `today` less `years`, the
    // longest past first (an examinee with no examination is never due).
    virtual Result<QList<RetentionRow>> examineesPastRetention(int years, const QDate& today) = 0;

    // ---- Reference group
    virtual Result<ReferenceCounts> reference(const ReferenceQuery& query) = 0;

    // ---- Norm tables (Norms.h, NormStore.h), shared by every station of the database
    // Every table, by program and name, with its band count and whether it is in use.
    virtual Result<QList<NormTableInfo>> normTables() = 0;
    virtual Result<NormTable> normTable(const QString& name) = 0;  // NotFound
    // The table its program's results are scored with; none when the program has none.
    virtual Result<std::optional<NormTable>> normTableInUse(int program) = 0;
    // Saves the tables in one transaction, each replacing a table of the same name whole. A
    // program that has no table in use takes the first of them saved for it. Invalid, and
    // nothing written, when one breaks a rule (CheckNormTable) or two share a name.
    virtual Result<void> saveNormTables(const QList<NormTable>& tables) = 0;
    virtual Result<void> removeNormTable(const QString& name) = 0;  // NotFound
    virtual Result<void> useNormTable(const QString& name) = 0;     // NotFound
    // What a table is built from (NormBuilding.h), in the order the examinations were stored.
    virtual Result<std::vector<NormSampleRow>> normSample(const NormSampleQuery& query) = 0;

    // ---- The examinee's past
    // The same person's earlier examinations of the same program as the examination `id`
    // (finished before it), newest first; none for an examination of no one. NotFound.
    virtual Result<QList<EarlierExamination>> earlierExaminations(const QString& id) = 0;

    // ---- Stations
    // Every station name the examinations hold, sorted: the choices of HistoryFilter::station.
    virtual Result<QStringList> stations() = 0;

    // ---- Outbox (a store without one has nothing waiting)
    virtual OutboxStatus outboxStatus() { return {}; }
    // `changed` is called with every new status, `sent` with the id of each examination the
    // server committed from the outbox; both on the store's thread, from within its calls
    // and its sending in the background.
    virtual void watchOutbox(std::function<void(const OutboxStatus&)> changed,
                             std::function<void(const QString& id)> sent = {}) {
        Q_UNUSED(changed);
        Q_UNUSED(sent);
    }
    // Offers the refused examinations to the server again.
    virtual void retryRefused() {}

protected:
    void announce(const StoreChange& change) const {
        if (changed_)
            changed_(change);
    }

private:
    std::function<void(const StoreChange&)> changed_;
    Actor actor_;
};

struct StoreOptions {
    // How long a call waits for another program that holds the database before it gives
    // up with Locked.
    int busyTimeoutMs = 5000;
    // False: a database that does not exist is not created; opening it gives NotFound.
    bool createMissing = true;
    // For a server: a local SQLite file that keeps examinations while the server cannot be
    // reached, opened at once even when it cannot (OutboxStore.h). Empty: no outbox, and a
    // server that cannot be reached fails the open with Unavailable.
    QString outboxPath{};
    // For a server: the longest one statement may run there (0: no limit).
    int statementTimeoutMs = 60'000;
    // Who the audit trail names for the changes asked for (ExaminationStore::setActor).
    Actor actor{};
    // A second store beside the one that writes, for a long read (an export) on a
    // connection of its own: it creates and migrates nothing, and reads an outbox without
    // sending from it or changing it. SQLite's WAL lets it read while the other one writes.
    bool reader = false;
};

// Opens (and creates, for a new SQLite file and its folder) the store at `location`. For a
// server, migrates its schema when the account may (the first station, or the
// administrator's tools/server/create-database.sh, does that).
Result<std::unique_ptr<ExaminationStore>> OpenStore(const QString& location,
                                                    const StoreOptions& options = {});

// The program's own database: tarvolin.db in the per-user data folder
// (QStandardPaths::AppDataLocation). Call it once the application's name is set.
QString DefaultDatabaseLocation();

// The station's outbox for a server: outbox.db in the same folder.
QString DefaultOutboxLocation();

}  // namespace tarvolin::records
