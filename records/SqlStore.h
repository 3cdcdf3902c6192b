#pragma once
// The store over any Qt Sql connection: the records' SQL, written once for every engine,
// with the dialect's words where engines differ. An engine (SqliteEngine.h) opens the
// connection, sets it up and brings its schema up to date, then hands it over.
// Catalogue.h holds the tables' columns, StoreRows.h the statements and row readers made
// from them, ReferenceGroups.h the reference group's counting, Statement.h how every
// statement runs.

#include <QString>
#include <QVariantList>

#include <functional>

#include "records/Catalogue.h"
#include "records/Dialect.h"
#include "records/ExaminationStore.h"
#include "records/Statement.h"

namespace tarvolin::records {

// A history filter in SQL over a table aliased x that has the examination's columns
// examinee_id, finished_ms, finished_date, station, program and seq, values bound in order:
// for other tables of examinations (the outbox's) to select and order as the store does.
struct HistorySql {
    QString where;  // "" or " WHERE ..."
    QVariantList values;
    QString order;  // " ORDER BY ..."
};
HistorySql HistorySqlOf(const HistoryFilter& filter);

class SqlStore final : public ExaminationStore {
public:
    using Reconnect = Connection::Reconnect;

    // Takes over the open connection named `connectionName`; closes and removes it when
    // destroyed. With `reconnect`, a call that finds the connection gone first opens it again.
    SqlStore(const QString& connectionName, const Dialect& dialect, QString location,
             Reconnect reconnect = {});
    ~SqlStore() override;
    SqlStore(const SqlStore&) = delete;
    SqlStore& operator=(const SqlStore&) = delete;

    QString location() const override { return location_; }

    Result<void> saveExaminee(const Examinee& examinee) override;
    Result<Examinee> examineeById(const QString& id) override;
    Result<Examinee> examineeByCode(const QString& code) override;
    Result<QList<Examinee>> findExaminees(const QString& typed, int limit) override;

    Result<Saved> saveExamination(const Examination& examination) override;
    Result<Examination> examination(const QString& id) override;
    Result<void> assignExamination(const QString& examinationId,
                                   const QString& examineeId) override;
    Result<void> deleteExamination(const QString& id) override;

    Result<qint64> countHistory(const HistoryFilter& filter) override;
    Result<QList<HistoryRow>> historyPage(const HistoryFilter& filter, qint64 offset,
                                          int limit) override;
    Result<void> forEachHistoryRow(const HistoryFilter& filter,
                                   const std::function<bool(const HistoryRow&)>& visit) override;
    Result<void> forEachTrial(const HistoryFilter& filter,
                              const std::function<bool(const TrialRow&)>& visit) override;
    Result<void> forEachExamination(
        const HistoryFilter& filter,
        const std::function<bool(const ExaminationRow&)>& visit) override;

    Result<void> eraseExaminee(const QString& id, bool keepExaminations) override;
    Result<std::optional<int>> retentionYears() override;
    Result<void> setRetentionYears(std::optional<int> years) override;
    Result<QList<RetentionRow>> examineesPastRetention(int years, const QDate& today) override;

    Result<ReferenceCounts> reference(const ReferenceQuery& query) override;
    Result<QStringList> stations() override;

    Result<qint64> countAudit(const AuditFilter& filter) override;
    Result<QList<AuditRow>> auditPage(const AuditFilter& filter, qint64 offset, int limit) override;
    Result<void> appendAuditRow(const AuditRow& row) override;
    Result<QList<NormTableInfo>> normTables() override;
    Result<NormTable> normTable(const QString& name) override;
    Result<std::optional<NormTable>> normTableInUse(int program) override;
    Result<void> saveNormTables(const QList<NormTable>& tables) override;
    Result<void> removeNormTable(const QString& name) override;
    Result<void> useNormTable(const QString& name) override;
    Result<std::vector<NormSampleRow>> normSample(const NormSampleQuery& query) override;
    Result<QList<EarlierExamination>> earlierExaminations(const QString& id) override;

private:
    // The examinations of `filter` in batches, from one snapshot: `columns` over x and e
    // (with seq, finished_ms, stimulus_count picked), `take` keeps a row and gives the details
    // its stimuli go into (null for none), `visit` is handed each batch once its stimuli are
    // read, in one ordered pass per batch, and says whether to go on.
    Result<void> inBatches(const HistoryFilter& filter, const QString& columns,
                           const Picked<ExaminationColumn>& x, const QString& extraCondition,
                           const std::function<void(const Statement&)>& take,
                           const std::function<protocol::ResultDetails*(std::size_t)>& details,
                           const std::function<bool()>& visit);
    Result<Examinee> oneExaminee(const char* condition, const QString& value);
    Result<bool> examineeExists(const QString& id);
    // A server function's answer (0 done, 1 and 2 its refusals) from `sql`, bound `values`.
    Result<int> callServer(Statement& q, const char* sql, const QVariantList& values);

    Connection connection_;
    QString location_;
};

}  // namespace tarvolin::records
