#pragma once
// The store over any Qt Sql connection: the records' SQL, written once for every engine,
// with the dialect's words where engines differ. An engine (SqliteEngine.h) opens the
// connection, sets it up and brings its schema up to date, then hands it over.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <functional>
#include <map>

#include "records/Dialect.h"
#include "records/ExaminationStore.h"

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
    // What a server's engine adds: noticing a connection the server has closed, and opening
    // it again.
    struct Reconnect {
        // Reads what the server sent while the connection was idle, without waiting, so a
        // connection it has closed (a restart) no longer counts as open.
        std::function<void(const QSqlDatabase&)> notice;
        // Opens the connection anew under the given name; removes the name when it fails.
        std::function<Result<void>(const QString& connectionName)> open;
    };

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

    Result<ReferenceCounts> reference(const ReferenceQuery& query) override;
    Result<QStringList> stations() override;

private:
    // Before any statement: a server's connection that is gone is opened again.
    Result<void> connected();
    // Forgets the connection, its driver first, so that what was prepared on it is freed
    // without a word to a server that is no longer there.
    void dropConnection();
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
    Reconnect reconnect_;
};

}  // namespace tarvolin::records
