#pragma once
// The station's outbox: a small SQLite file (outbox.db, mode 0600, WAL, synchronous=FULL)
// that keeps whole examinations a server could not take yet, one row per examination id, so
// a record saved again while it waits replaces its waiting version. A row leaves only when
// the server has committed it (OutboxStore.h). Besides the record it keeps what the history
// shows of the examinee at the moment it was queued, since the server cannot be asked then.
//
// Each row keeps its destination (the database location it was saved for) and a version
// that changes with every put: a row is sent only to its destination and removed only when
// it is still the version that was sent, so a newer version queued meanwhile (by this
// process or another sharing the file) stays. Rows from an outbox file made before
// destinations were kept have none and go to the first server opened. A row whose record
// no longer decodes is set aside: kept, counted, never sent nor shown. Audit rows of
// actions taken meanwhile wait in a queue of their own, for their destination too.

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "records/DatabaseFile.h"
#include "records/Queries.h"
#include "records/Result.h"
#include "records/Types.h"

namespace tarvolin::records {

struct WaitingExamination {
    Examination examination;
    QString examineeCode;  // as known when queued; "" when not known or not assigned
    QString surname;
    QString givenNames;
    qint64 queuedMs = 0;  // when it was first queued (ms since the epoch, UTC)
    QString refused;      // the server's message when it refused it; "" while waiting
    qint64 version = 0;   // set by put()

    HistoryRow historyRow() const;
};

// An audit row kept until the server takes it; `seq` is its place in the queue.
struct WaitingAudit {
    qint64 seq = 0;
    AuditRow row;
};

class Outbox {
public:
    // Opens (or creates, with its folders, private) the outbox file at `path`, for the rows
    // meant for `destination`: only those are found, listed, sent and removed.
    static Result<std::unique_ptr<Outbox>> open(const QString& path, int busyTimeoutMs,
                                                const QString& destination);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // Keeps `entry` (replacing a version of the same id, which keeps its place in the
    // queue and its first queuing time).
    Result<void> put(const WaitingExamination& entry);
    Result<std::optional<WaitingExamination>> find(const QString& id);
    // The first `limit` rows not refused, in the order they were first queued.
    Result<QList<WaitingExamination>> next(int limit);
    // Removes the row whatever its version (the examination is deleted).
    Result<void> remove(const QString& id);
    // Forgets what the rows of an erased examinee kept of them (code and names); the rows
    // themselves stay (those that still decode are sent before an erasure).
    Result<void> forgetExaminee(const QString& examineeId);
    // Removes the row only while it is still `version`, the one the server committed.
    Result<void> removeSent(const QString& id, qint64 version);
    // One process at a time sends from an outbox file: true when this one may (it keeps
    // the right until it closes the outbox or dies).
    bool claimSending();
    Result<void> refuse(const QString& id, const QString& message);
    Result<void> clearRefusals();

    struct Counts {
        int waiting = 0;
        int refused = 0;
        int setAside = 0;   // undecodable, kept
        int elsewhere = 0;  // meant for another destination
        QStringList elsewhereTo;
    };
    Result<Counts> counts();

    // The rows a history filter selects, in its order, as examinations.
    Result<qint64> count(const HistoryFilter& filter);
    Result<void> forEach(const HistoryFilter& filter, qint64 offset, qint64 limit,
                         const std::function<bool(const WaitingExamination&)>& visit);
    Result<QStringList> stations();
    // The ids of every row shown (all but those for another destination or set aside).
    Result<QStringList> ids();

    // Audit rows of actions taken while the server was away, meant for this destination,
    // sent in the order they were kept.
    Result<void> putAudit(const AuditRow& row);
    Result<QList<WaitingAudit>> nextAudit(int limit);
    Result<void> removeAudit(qint64 seq);
    Result<int> auditWaiting();

private:
    Outbox(QString connectionName, QString destination, const QString& lockPath);
    QSqlDatabase db() const;
    // Reads the rows `q` selected, setting aside those that do not decode.
    Result<QList<WaitingExamination>> readAll(QSqlQuery& q);
    void setAside(const QString& id);

    QString connectionName_;
    QString destination_;
    FileLock sending_;
};

}  // namespace tarvolin::records
