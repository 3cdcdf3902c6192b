#pragma once
// The station's outbox: a small SQLite file (outbox.db, mode 0600, WAL, synchronous=FULL)
// that keeps whole examinations a server could not take yet, one row per examination id, so
// a record saved again while it waits replaces its waiting version. A row leaves only when
// the server has committed it (OutboxStore.h). Besides the record it keeps what the history
// shows of the examinee at the moment it was queued, since the server cannot be asked then.

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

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

    HistoryRow historyRow() const;
};

class Outbox {
public:
    // Opens (or creates, with its folders, private) the outbox file at `path`.
    static Result<std::unique_ptr<Outbox>> open(const QString& path, int busyTimeoutMs);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // Keeps `entry` (replacing a version of the same id, which keeps its place in the
    // queue and its first queuing time).
    Result<void> put(const WaitingExamination& entry);
    Result<std::optional<WaitingExamination>> find(const QString& id);
    // The first `limit` rows not refused, in the order they were first queued.
    Result<QList<WaitingExamination>> next(int limit);
    Result<void> remove(const QString& id);
    Result<void> refuse(const QString& id, const QString& message);
    Result<void> clearRefusals();

    struct Counts {
        int waiting = 0;
        int refused = 0;
    };
    Result<Counts> counts();

    // The rows a history filter selects, in its order, as examinations.
    Result<qint64> count(const HistoryFilter& filter);
    Result<void> forEach(const HistoryFilter& filter, qint64 offset, qint64 limit,
                         const std::function<bool(const WaitingExamination&)>& visit);
    Result<QStringList> stations();

private:
    explicit Outbox(QString connectionName);
    QSqlDatabase db() const;

    QString connectionName_;
};

}  // namespace tarvolin::records
