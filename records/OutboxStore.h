#pragma once
// A server's store with the station's outbox (Outbox.h) in front of it, so the station goes
// on examining while the server is away.
//
//   - An examination saved while the server cannot be reached (refused connection, reset,
//     time-out, a server restarting, a lock held too long) is kept in the outbox at once and
//     the save answers Saved::Queued. So is every later version of an examination already
//     waiting: versions of one record reach the server in the order they were saved.
//   - In the background, on the store's thread (a QTimer: the thread needs an event loop,
//     as StoreThread's has), waiting examinations are sent in the order they were queued,
//     a few at a time between the thread's other calls, each removed from the outbox only
//     once the server has committed it. Sending again a record whose acknowledgement was
//     lost only saves it again by its id. While the server stays away it is tried again
//     after 0.25 s, then half as long again each time, up to 10 s.
//   - An examination the server refuses for a reason of its own (no rights, a broken rule)
//     is kept, marked refused with the server's message, and not offered again until
//     retryRefused() or the next start; the status says so. A direct save the server refuses
//     that way answers with the error and keeps the examination the same way.
//   - Examinee changes are not queued: while the server is away saveExaminee answers
//     Unavailable. An examinee's code is unique across the centre, which only the server can
//     check; a person created offline under a code another station took meanwhile would
//     leave the queued examinations pointing at nobody. Examinations are queued whole,
//     assigned or not, and an assignment made while one waits changes its waiting copy.
//   - An audit row (appendAudit) for an action taken while the server is away waits in the
//     outbox too and is sent after the examinations, with its own moment, station and
//     examiner; the server names the role that sends it, the station's own.
//   - The history (countHistory, historyPage) shows waiting examinations too, marked
//     HistoryRow::waiting: first when newest come first, last otherwise. While the server is
//     away it shows only those; the status tells why. Exports (forEachHistoryRow,
//     forEachTrial) and the reference group need the server and answer Unavailable then.
//   - One process at a time sends from an outbox file (Outbox::claimSending); another copy
//     of the program for the same user queues into it and leaves the sending to the first.
//   - Only examinations queued for this store's location are sent, listed and counted as
//     waiting; those for another are kept and counted apart (OutboxStatus::elsewhere).
//   - Closing keeps the outbox for the next start; nothing is lost and nothing is sent twice.

#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

#include <functional>
#include <memory>

#include "records/ExaminationStore.h"
#include "records/Outbox.h"

namespace tarvolin::records {

class OutboxStore final : public ExaminationStore {
public:
    using Connect = std::function<Result<std::unique_ptr<ExaminationStore>>()>;

    // `server` is null when it could not be reached at opening (`away` says why); `connect`
    // opens it again.
    // A `reader` (StoreOptions::reader) only reads: it never sends nor changes the outbox.
    OutboxStore(QString location, std::unique_ptr<Outbox> outbox,
                std::unique_ptr<ExaminationStore> server, Connect connect, StoreError away,
                bool reader = false);
    ~OutboxStore() override;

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
    Result<void> forEachExamination(
        const HistoryFilter& filter,
        const std::function<bool(const ExaminationRow&)>& visit) override;
    Result<void> forEachTrial(const HistoryFilter& filter,
                              const std::function<bool(const TrialRow&)>& visit) override;

    // Needs the server; the examinee's examinations waiting here are sent first, and the
    // erasure is refused, changing nothing, while any of them still waits.
    Result<void> eraseExaminee(const QString& id, bool keepExaminations) override;
    Result<std::optional<int>> retentionYears() override;
    Result<void> setRetentionYears(std::optional<int> years) override;
    Result<QList<RetentionRow>> examineesPastRetention(int years, const QDate& today) override;

    Result<ReferenceCounts> reference(const ReferenceQuery& query) override;
    Result<QStringList> stations() override;
    void setActor(const Actor& actor) override;
    Result<qint64> countAudit(const AuditFilter& filter) override;
    Result<QList<AuditRow>> auditPage(const AuditFilter& filter, qint64 offset, int limit) override;
    Result<void> appendAuditRow(const AuditRow& row) override;

    // Norm tables and the examinee's past are the server's alone: Unavailable while it is away.
    Result<QList<NormTableInfo>> normTables() override;
    Result<NormTable> normTable(const QString& name) override;
    Result<std::optional<NormTable>> normTableInUse(int program) override;
    Result<void> saveNormTables(const QList<NormTable>& tables) override;
    Result<void> removeNormTable(const QString& name) override;
    Result<void> useNormTable(const QString& name) override;
    Result<std::vector<NormSampleRow>> normSample(const NormSampleQuery& query) override;
    Result<QList<EarlierExamination>> earlierExaminations(const QString& id) override;

    OutboxStatus outboxStatus() override { return status_; }
    void watchOutbox(std::function<void(const OutboxStatus&)> changed,
                     std::function<void(const QString& id)> sent) override;
    void retryRefused() override;

    // Sends what waits now, until the server stops answering or nothing is left; for tools
    // and tests that run no event loop. False when something is still waiting.
    bool sendNow();

private:
    // The server when it may be tried: null while it is away and its next try is not due.
    ExaminationStore* server();
    // Calls `call` on the server when it may be tried, noting whether it answered.
    template <class T, class Call>
    Result<T> onServer(Call call);
    // What a call to the server answered: whether the server is there (and, if not, why).
    template <class T>
    bool answered(const Result<T>& result);
    // Rows of the waiting examinations and of the server's, in the filter's order (waiting
    // ones first when the newest come first), until `visit` says stop: `waiting` gives one
    // waiting examination's rows to its second argument and says whether to go on; `stored`
    // is the server's own stream of the same rows.
    template <class Row>
    Result<void> waitingAndStored(
        const HistoryFilter& filter, const std::function<bool(const Row&)>& visit,
        const std::function<bool(const WaitingExamination&,
                                 const std::function<bool(const Row&)>&)>& waiting,
        Result<void> (ExaminationStore::*stored)(const HistoryFilter&,
                                                 const std::function<bool(const Row&)>&));
    // `filter` for the server: without the examinations the outbox shows itself (a copy
    // whose acknowledgement was lost is on both; the waiting one is the newer).
    Result<HistoryFilter> onServer(const HistoryFilter& filter);
    void passOnChanges();
    void wentAway(const StoreError& error);
    void cameBack();
    Result<void> keep(const Examination& examination, const QString& refused = {});
    void sendSome();
    bool somethingToSend() const;
    // Sends the waiting audit rows until none is left, the server goes or the slice ends.
    void sendAudit(ExaminationStore& server, const QElapsedTimer& slice);
    void schedule(int ms);
    void publish();
    void remember(const Examinee& examinee);

    QString location_;
    bool reader_ = false;
    std::unique_ptr<Outbox> outbox_;
    std::unique_ptr<ExaminationStore> server_;
    Connect connect_;
    bool away_ = false;
    bool sending_ = false;  // the server's own announcement of a version sent is held back
    StoreError awayError_;
    int backoffMs_ = 0;
    QElapsedTimer awaySince_;  // since the last failed try
    QString lastRefusal_;
    bool anotherSender_ = false;
    int readFailures_ = 0;
    QTimer timer_;
    struct Names {
        QString code;
        QString surname;
        QString givenNames;
    };
    QHash<QString, Names> names_;  // examinees this station has seen, for waiting rows
    OutboxStatus status_;
    std::function<void(const OutboxStatus&)> changed_;
    std::function<void(const QString&)> sent_;
};

// Opens the outbox at options.outboxPath and the server at `location` through `connect`;
// succeeds when the server could not be reached (the store then works from its outbox),
// fails when the server answered but refused (login, rights, certificate, newer schema).
Result<std::unique_ptr<ExaminationStore>> OpenOutboxStore(const QString& location,
                                                          const StoreOptions& options,
                                                          OutboxStore::Connect connect);

}  // namespace tarvolin::records
