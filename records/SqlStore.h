#pragma once
// The store over any Qt Sql connection: the records' SQL, written once for every engine,
// with the dialect's words where engines differ. An engine (SqliteEngine.h) opens the
// connection, sets it up and brings its schema up to date, then hands it over.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <map>

#include "records/Dialect.h"
#include "records/ExaminationStore.h"

namespace tarvolin::records {

class SqlStore final : public ExaminationStore {
public:
    // Takes over the open connection named `connectionName`; closes and removes it when
    // destroyed.
    SqlStore(const QString& connectionName, const Dialect& dialect, QString location);
    ~SqlStore() override;
    SqlStore(const SqlStore&) = delete;
    SqlStore& operator=(const SqlStore&) = delete;

    QString location() const override { return location_; }

    Result<void> saveExaminee(const Examinee& examinee) override;
    Result<Examinee> examineeById(const QString& id) override;
    Result<Examinee> examineeByCode(const QString& code) override;
    Result<QList<Examinee>> findExaminees(const QString& typed, int limit) override;

    Result<void> saveExamination(const Examination& examination) override;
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

    Result<ReferenceCounts> reference(const ReferenceQuery& query) override;

private:
    // The statement for `sql`, prepared once for the life of the connection (the save path
    // runs the same few statements again and again).
    Result<QSqlQuery*> prepared(const QString& sql);
    Result<Examinee> oneExaminee(const char* condition, const QString& value);
    Result<bool> examineeExists(const QString& id);

    QString connectionName_;
    QSqlDatabase db_;
    std::map<QString, QSqlQuery> prepared_;
    const Dialect& dialect_;
    QString location_;
};

}  // namespace tarvolin::records
