/*
 * Puts a local outbox in front of a database server so that examinations can still be saved while
 * the server is away. Calls get the server through server() and report its result back through
 * answered(), or through wentAway() and cameBack() directly; these keep the shared away flag and
 * back-off up to date. What can't be delivered goes through keep() into the outbox, and a
 * single-shot timer runs sendSome() to deliver it later. History calls join waiting rows with the
 * server's, leaving out of the server's part every id that waits here. publish() refreshes the
 * counts on which the sending decisions rest.
 */
#include "records/OutboxStore.h"

#include <QDateTime>

#include <algorithm>

#include "records/Validation.h"

namespace tarvolin::records {

namespace {

using Kind = StoreError::Kind;

// A server that refuses connections is asked again at once; one that does not answer at all
// holds the store's thread for the connect time-out on each try, so tries thin out.
constexpr int kFirstRetryMs = 250;
// Upper bound for two growing delays: the back-off in wentAway() and the wait after failed reads
// of the outbox file in sendSome().
constexpr int kLongestRetryMs = 10'000;
// A lock means the server is there but busy, so this wait is fixed and does not touch the away
// state or its back-off.
constexpr int kLockedRetryMs = 1'000;
constexpr int kOtherSenderRetryMs = 2'000;
// Rows read from the outbox at a time, for examinations and audit rows alike. A round may stop
// before the batch is through; rows not reached simply stay queued.
constexpr int kSendBatch = 16;
constexpr qint64 kSendSliceMs = 200;  // then the thread's other calls get their turn
constexpr int kMaxListed = 1000;

// Asking for a record no one has: NotFound from a server that is there.
const QString kNobody = QStringLiteral("00000000-0000-0000-0000-000000000000");

// Gives the user's message for an examinee that can't be saved now. The kind stays Unavailable and
// the technical detail of the cause is carried over, so only the wording differs from the error
// that led here.
StoreError ExamineeWhileAway(const StoreError& cause) {
    return StoreError::withMessage(
        Kind::Unavailable,
        QStringLiteral("Serwer bazy danych nie odpowiada. Danych badanego nie można teraz "
                       "zapisać: kod badanego sprawdza serwer. Badania zapisują się nadal i "
                       "zostaną wysłane później."),
        cause.detail);
}

// The same for an erasure. Its text promises that nothing was changed, so it suits only the paths
// on which the erasure was not carried out.
StoreError ErasureWhileAway(const StoreError& cause) {
    return StoreError::withMessage(
        Kind::Unavailable,
        QStringLiteral("Serwer bazy danych nie odpowiada. Badanego można usunąć tylko wtedy, gdy "
                       "serwer jest dostępny. Nic nie zostało zmienione."),
        cause.detail);
}

}  // namespace

// Takes either a connected server or, with a null one, the error that explains its absence in
// `away`. A reader leaves the refusal marks alone, and schedule() never arms its timer, so it does
// not send by itself.
OutboxStore::OutboxStore(QString location, std::unique_ptr<Outbox> outbox,
                         std::unique_ptr<ExaminationStore> server, Connect connect, StoreError away,
                         bool reader)
    : location_(std::move(location)),
      reader_(reader),
      outbox_(std::move(outbox)),
      server_(std::move(server)),
      connect_(std::move(connect)) {
    // Each round arms the timer again if more is to be done. The timer belongs to the thread that
    // builds the store, so that thread needs a running event loop for rounds to happen.
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { sendSome(); });
    // A new start offers what the server refused before once more: the reason (rights,
    // a missing examinee) may have been mended meanwhile.
    if (!reader_)
        (void)outbox_->clearRefusals();
    if (server_)
        passOnChanges();
    else
        wentAway(away);
    // No watcher is set yet, so this tells no one; it fills status_, which somethingToSend()
    // reads.
    publish();
    schedule(away_ ? backoffMs_ : 0);
}

OutboxStore::~OutboxStore() {
    // The order matters: no round may start once the parts go, and the server, whose change
    // callback points to this object, goes before the outbox.
    timer_.stop();
    server_.reset();
    outbox_.reset();
}

// ---- the server's presence

ExaminationStore* OutboxStore::server() {
    // Gives the server to use now, or null while the back-off runs. Null comes only while away,
    // with awayError_ set, so callers can return that error. A non-null result does not prove
    // presence: after the back-off an existing connection is handed out for a try with away_ still
    // set, and the caller must report how the try went.
    if (!away_)
        return server_.get();
    // An invalid awaySince_ means a try is due at once; sendNow() uses this. Otherwise calls
    // within the back-off fail immediately instead of each waiting for a connect time-out.
    if (awaySince_.isValid() && awaySince_.elapsed() < backoffMs_)
        return nullptr;
    if (!server_) {
        Result<std::unique_ptr<ExaminationStore>> opened = connect_();
        if (!opened) {
            // Whatever kind of error the connecting gives counts as absence here, unlike in
            // OpenOutboxStore(), where only Unavailable does.
            wentAway(opened.error());
            return nullptr;
        }
        server_ = std::move(opened).value();
        passOnChanges();
        cameBack();
    }
    return server_.get();
}

// Updates the away state from a call's result and tells whether the server replied. Only
// Unavailable counts as no reply: NotFound, Locked or a refusal all prove the server is there.
// True therefore does not mean success, and callers still check the result itself.
template <class T>
bool OutboxStore::answered(const Result<T>& result) {
    if (!result && result.error().kind == Kind::Unavailable) {
        wentAway(result.error());
        return false;
    }
    if (away_)
        cameBack();
    return true;
}

// Records a failed try: keeps the error for the calls turned down meanwhile, lengthens the
// back-off and arms the next try.
void OutboxStore::wentAway(const StoreError& error) {
    away_ = true;
    awayError_ = error;
    if (awayError_.message.isEmpty())
        awayError_ = StoreError::of(Kind::Unavailable, error.detail);
    // Each failure in a row adds half: 250, 375, 562, 843 ms and so on, up to 9598 on the tenth,
    // then 10 000 from the eleventh. Integer division drops the fractions.
    backoffMs_ = backoffMs_ == 0 ? kFirstRetryMs : std::min(backoffMs_ * 3 / 2, kLongestRetryMs);
    awaySince_.start();
    schedule(backoffMs_);
    publish();
}

// Ends an absence. Setting the back-off to zero makes the next absence start from the shortest
// wait again.
void OutboxStore::cameBack() {
    away_ = false;
    backoffMs_ = 0;
    awaySince_.invalidate();
    // Must come before somethingToSend(), which looks at the counts stored here and not at the
    // file.
    publish();
    if (somethingToSend())
        schedule(0);
}

// Brings the next round forward but never puts it off: with 200 ms left on the timer, a request
// for 1000 changes nothing, while a request for 0 restarts it. Several callers can thus ask
// without losing the earliest time.
void OutboxStore::schedule(int ms) {
    if (reader_)
        return;
    if (!timer_.isActive() || timer_.remainingTime() > ms)
        timer_.start(ms);
}

// Reads the counts from the file and calls the watcher only when something differs from the last
// status. Other processes may change the file, so the counts are right only as of the latest call.
void OutboxStore::publish() {
    Result<Outbox::Counts> counts = outbox_->counts();
    // Starts from the former status, so a failed read of the file leaves the old figures standing
    // instead of showing zeros.
    OutboxStatus status = status_;
    if (counts) {
        status.waiting = counts.value().waiting;
        status.refused = counts.value().refused;
        status.setAside = counts.value().setAside;
        status.elsewhere = counts.value().elsewhere;
        status.elsewhereTo = counts.value().elsewhereTo;
    }
    if (Result<int> audit = outbox_->auditWaiting(); audit)
        status.auditWaiting = audit.value();
    status.anotherSender = anotherSender_;
    status.serverAway = away_;
    // An absence takes precedence over a refusal. The last refusal shows only while refused rows
    // remain, so the text disappears once they are sent, deleted or cleared.
    status.problem = away_ ? awayError_.message : (status.refused > 0 ? lastRefusal_ : QString());
    if (status == status_)
        return;
    status_ = status;
    if (changed_)
        changed_(status_);
}

void OutboxStore::watchOutbox(std::function<void(const OutboxStatus&)> changed,
                              std::function<void(const QString& id)> sent) {
    // The current status is not reported on registration; `changed` hears of the next difference
    // only.
    changed_ = std::move(changed);
    sent_ = std::move(sent);
}

// Makes refused rows eligible for next() again. While the server is away this does not shorten the
// back-off: with 1896 ms of it and 500 gone, the round is asked for in 1396 ms.
void OutboxStore::retryRefused() {
    (void)outbox_->clearRefusals();
    lastRefusal_.clear();
    publish();
    schedule(away_ ? std::max<qint64>(0, backoffMs_ - awaySince_.elapsed()) : 0);
}

// Narrows a filter for the server by adding all ids shown from the outbox, not just those that
// match. If a waiting version was reassigned to another examinee, the server's older version may
// still match the filter while the waiting one does not, and it must not appear.
Result<HistoryFilter> OutboxStore::onServer(const HistoryFilter& filter) {
    Result<QStringList> waiting = outbox_->ids();
    if (!waiting)
        return waiting.error();
    HistoryFilter f = filter;
    f.exceptIds << waiting.value();
    return f;
}

void OutboxStore::passOnChanges() {
    // A new connection knows nothing of the actor, so the one kept by the base class is handed
    // over here; setActor() covers later changes.
    server_->setActor(actor());
    // A version sent from the outbox is announced once, as sent.
    server_->watchChanges([this](const StoreChange& change) {
        if (!sending_)
            announce(change);
    });
}

// ---- sending what waits

Result<void> OutboxStore::keep(const Examination& x, const QString& refused) {
    // Builds a fresh row and lets put() replace any waiting one. Without a `refused` text the new
    // row carries no refusal, so saving or assigning a refused examination offers it to the server
    // again.
    WaitingExamination entry;
    entry.examination = x;
    // The names come from what the server returned or accepted earlier in this run, gathered by
    // remember(). For an examinee not seen yet they stay empty, and the row is queued all the
    // same.
    if (auto known = names_.constFind(x.examineeId); known != names_.constEnd()) {
        entry.examineeCode = known->code;
        entry.surname = known->surname;
        entry.givenNames = known->givenNames;
    }
    entry.queuedMs = QDateTime::currentMSecsSinceEpoch();
    entry.refused = refused;
    return outbox_->put(entry);
}

// One sending round: at most one batch of examinations, then audit rows in what is left of the
// time slice. Each way out either arms the timer for what remains or leaves nothing to wait for.
void OutboxStore::sendSome() {
    publish();
    if (!somethingToSend()) {
        // Nothing to send; while the server is away, see whether it is back.
        if (away_) {
            // The probe asks for an id that does not exist. NotFound passes through answered() as
            // a reply and ends the absence; Unavailable starts a longer back-off.
            if (ExaminationStore* s = server())
                (void)answered(s->examination(kNobody));
            if (away_)
                schedule(std::max<qint64>(0, backoffMs_ - awaySince_.elapsed()));
        }
        return;
    }
    ExaminationStore* s = server();
    if (!s) {
        // The timer may fire a little before the back-off is over, or another call may have
        // restarted it; the rest of the wait is then asked for.
        if (away_)
            schedule(std::max<qint64>(0, backoffMs_ - awaySince_.elapsed()));
        return;
    }
    // Another copy of the program may be sending from this file: it alone does, and this one
    // keeps queueing and looks again later (it takes over when that copy ends, however).
    anotherSender_ = !outbox_->claimSending();
    // Checked on each round, before any row is read, so two processes do not send the same rows
    // side by side.
    if (anotherSender_) {
        publish();
        schedule(kOtherSenderRetryMs);
        return;
    }
    QElapsedTimer slice;
    slice.start();
    Result<QList<WaitingExamination>> entries = outbox_->next(kSendBatch);
    if (!entries) {
        // A busy or spoiled file now is no reason to stop for good.
        readFailures_ = std::min(readFailures_ + 1, 8);
        // The shift gives 500 ms after the first failure, then 1000, 2000, 4000 and 8000, and 10
        // 000 from the sixth. The failure count stops at 8, which keeps the shifted value (64 000)
        // well within an int.
        schedule(std::min(kFirstRetryMs << readFailures_, kLongestRetryMs));
        publish();
        return;
    }
    readFailures_ = 0;
    for (const WaitingExamination& entry : entries.value()) {
        const QString& id = entry.examination.id;
        // Silences the server's own change notice during this one call; the notice below, sent
        // after the row has been removed, takes its place.
        sending_ = true;
        Result<Saved> saved = s->saveExamination(entry.examination);
        sending_ = false;
        if (saved) {
            // The save bypasses answered() because each kind of error needs its own step here, so
            // the end of an absence has to be noted by hand.
            if (away_)
                cameBack();
            // Committed on the server: only now may it leave the outbox, and only if it is
            // still the version sent (a newer one queued meanwhile goes next).
            (void)outbox_->removeSent(id, entry.version);
            announce({StoreChange::Kind::ExaminationSent, id, entry.examination.examineeId});
            if (sent_)
                sent_(id);
        } else if (saved.error().kind == Kind::Unavailable) {
            // The row stays as it is, and the rest of the batch is not tried: each try could cost
            // another connect time-out.
            wentAway(saved.error());
            break;
        } else if (saved.error().kind == Kind::Locked) {
            // A lock ends the round with the row unmarked, so the order of the queue is kept and
            // the same row comes first next time.
            schedule(kLockedRetryMs);
            publish();
            return;
        } else {
            if (away_)
                cameBack();
            // A refusal concerns this record alone. Marking it takes it out of next(), so it can't
            // block the rows behind it, and the loop goes on.
            lastRefusal_ = saved.error().message;
            (void)outbox_->refuse(id, saved.error().message);
        }
        // Tested after a send, so even a slow server gets at least one row through per round.
        if (slice.elapsed() > kSendSliceMs)
            break;
    }
    if (!away_)
        sendAudit(*s, slice);
    publish();
    if (!away_ && somethingToSend())
        schedule(0);
}

bool OutboxStore::somethingToSend() const {
    // Refused rows are included in `waiting`, hence the comparison: 3 waiting with 3 refused
    // leaves nothing to send, 4 with 3 leaves one. This relies on a recent publish().
    return status_.waiting > status_.refused || status_.auditWaiting > 0;
}

// Shares the slice begun in sendSome(): if the examinations took 150 ms, new batches may start for
// about 50 more; if they took over 200, none starts. Rows go in queue order, and the first one not
// taken ends the pass so that later ones do not overtake it.
void OutboxStore::sendAudit(ExaminationStore& s, const QElapsedTimer& slice) {
    while (slice.elapsed() <= kSendSliceMs) {
        Result<QList<WaitingAudit>> rows = outbox_->nextAudit(kSendBatch);
        if (!rows || rows.value().isEmpty())
            return;
        for (const WaitingAudit& waiting : rows.value()) {
            Result<void> added = s.appendAuditRow(waiting.row);
            if (!answered(added))
                return;
            // The trail takes any row, so a refusal is a fault of the moment (a lock): the
            // row stays for the next round rather than being lost.
            if (!added) {
                schedule(kLockedRetryMs);
                return;
            }
            (void)outbox_->removeAudit(waiting.seq);
        }
    }
}

// Sends in the caller's thread until nothing sendable is left or a round makes no progress. True
// means no examination waits at all, refused ones included. With 20 waiting, 2 of them refused,
// and 3 audit rows, it starts from 21; when the other 18 and the audit rows are gone it returns
// false, since the 2 refused remain.
bool OutboxStore::sendNow() {
    for (;;) {
        awaySince_.invalidate();  // due now, whatever the back-off says
        publish();
        const int before = status_.waiting - status_.refused + status_.auditWaiting;
        if (before == 0)
            return status_.waiting == 0;
        sendSome();
        publish();
        // Requiring the number to fall in every round is what ends the loop when another process
        // holds the right to send or the file can't be read.
        if (away_ || status_.waiting - status_.refused + status_.auditWaiting >= before)
            return false;  // away, or held by a lock (the timer tries again)
    }
}

// ---- examinees: the server's, never queued

void OutboxStore::remember(const Examinee& e) {
    // Overwrites what was known, so rows queued later carry the latest code and names. Rows
    // already queued keep theirs.
    names_.insert(e.id, {e.code, e.surname, e.givenNames});
}

Result<void> OutboxStore::saveExaminee(const Examinee& e) {
    ExaminationStore* s = server();
    if (!s)
        return ExamineeWhileAway(awayError_);
    Result<void> saved = s->saveExaminee(e);
    if (!answered(saved))
        return ExamineeWhileAway(saved.error());
    if (saved)
        remember(e);
    return saved;
}

Result<Examinee> OutboxStore::examineeById(const QString& id) {
    ExaminationStore* s = server();
    if (!s)
        return awayError_;
    Result<Examinee> found = s->examineeById(id);
    // answered() goes first so that the away state is updated even on failure; a NotFound is a
    // reply but leaves nothing to remember.
    if (answered(found) && found)
        remember(found.value());
    return found;
}

Result<Examinee> OutboxStore::examineeByCode(const QString& code) {
    ExaminationStore* s = server();
    if (!s)
        return awayError_;
    Result<Examinee> found = s->examineeByCode(code);
    if (answered(found) && found)
        remember(found.value());
    return found;
}

Result<QList<Examinee>> OutboxStore::findExaminees(const QString& typed, int limit) {
    ExaminationStore* s = server();
    if (!s)
        return awayError_;
    Result<QList<Examinee>> found = s->findExaminees(typed, limit);
    if (answered(found) && found) {
        for (const Examinee& e : found.value())
            remember(e);
    }
    return found;
}

// ---- examinations

Result<Saved> OutboxStore::saveExamination(const Examination& x) {
    // Checked before anything is stored, so a record that fails is neither sent nor queued.
    if (Result<void> valid = Check(x); !valid)
        return valid.error();
    Result<std::optional<WaitingExamination>> waiting = outbox_->find(x.id);
    if (!waiting)
        return waiting.error();
    // An earlier version still waits: this one takes its place, so the server never gets
    // an older version after a newer one.
    bool direct = !waiting.value().has_value();
    // With no earlier version waiting, the server is tried first. Success returns here; an absence
    // or a lock falls through to the queue and yields Queued; any other error is a refusal, which
    // is kept with its message and returned as an error.
    if (direct) {
        if (ExaminationStore* s = server()) {
            Result<Saved> saved = s->saveExamination(x);
            if (saved) {
                if (away_)
                    cameBack();
                return saved;
            }
            const StoreError& error = saved.error();
            if (error.kind == Kind::Unavailable) {
                wentAway(error);
            } else if (error.kind != Kind::Locked) {
                // Refused by a server that is there: kept, marked, and the caller told.
                if (away_)
                    cameBack();
                lastRefusal_ = error.message;
                if (keep(x, error.message))
                    announce({StoreChange::Kind::ExaminationQueued, x.id, x.examineeId});
                publish();
                return error;
            }
        }
    }
    if (Result<void> kept = keep(x); !kept)
        return kept.error();
    announce({StoreChange::Kind::ExaminationQueued, x.id, x.examineeId});
    publish();
    // While away, the back-off timer is already armed. Otherwise a direct save can only have got
    // here through a lock, so it waits a second, while a replaced version can go at once.
    if (!away_)
        schedule(direct ? kLockedRetryMs : 0);
    return Saved::Queued;
}

Result<Examination> OutboxStore::examination(const QString& id) {
    Result<std::optional<WaitingExamination>> waiting = outbox_->find(id);
    if (!waiting)
        return waiting.error();
    // The waiting version wins over the server's, being the newer of the two.
    if (waiting.value())
        return waiting.value()->examination;
    ExaminationStore* s = server();
    if (!s)
        return awayError_;
    Result<Examination> found = s->examination(id);
    (void)answered(found);
    return found;
}

Result<void> OutboxStore::assignExamination(const QString& examinationId,
                                            const QString& examineeId) {
    Result<std::optional<WaitingExamination>> waiting = outbox_->find(examinationId);
    if (!waiting)
        return waiting.error();
    // A waiting examination is changed in the outbox, without asking the server. It is queued anew
    // under a new version, so a send of the former version can't remove it.
    if (waiting.value()) {
        Examination x = waiting.value()->examination;
        x.examineeId = examineeId;
        if (Result<void> valid = Check(x); !valid)
            return valid;
        if (Result<void> kept = keep(x); !kept)
            return kept;
        announce({StoreChange::Kind::ExaminationAssigned, examinationId, examineeId});
        publish();
        if (!away_)
            schedule(0);
        return {};
    }
    ExaminationStore* s = server();
    if (!s)
        return awayError_;
    Result<void> assigned = s->assignExamination(examinationId, examineeId);
    (void)answered(assigned);
    return assigned;
}

Result<void> OutboxStore::deleteExamination(const QString& id) {
    Result<std::optional<WaitingExamination>> waiting = outbox_->find(id);
    if (!waiting)
        return waiting.error();
    // The server is needed even for an examination that waits here: dropping only the local row
    // could leave a copy the server had already committed.
    ExaminationStore* s = server();
    if (!s)
        return awayError_;
    Result<void> deleted = s->deleteExamination(id);
    if (!answered(deleted))
        return deleted;
    if (!waiting.value())
        return deleted;
    // The server may hold it already (an acknowledgement lost); either way it goes.
    if (!deleted && deleted.error().kind != Kind::NotFound)
        return deleted;
    Result<void> removed = outbox_->remove(id);
    // When the server deleted a copy, the notice is left to its own change report, passed on by
    // passOnChanges(). Only when it had none is the deletion announced here.
    if (removed && !deleted)
        announce(
            {StoreChange::Kind::ExaminationDeleted, id, waiting.value()->examination.examineeId});
    publish();
    return removed;
}

// ---- history: waiting examinations with the server's

Result<qint64> OutboxStore::countHistory(const HistoryFilter& filter) {
    // While the server is away the local number alone is returned as a success, not an error. With
    // it there, 3 waiting and 40 stored give 43, no id counted twice thanks to onServer().
    Result<qint64> local = outbox_->count(filter);
    if (!local)
        return local.error();
    ExaminationStore* s = server();
    if (!s)
        return local;
    Result<HistoryFilter> there = onServer(filter);
    if (!there)
        return there.error();
    Result<qint64> remote = s->countHistory(there.value());
    if (!answered(remote))
        return local;
    if (!remote)
        return remote.error();
    return local.value() + remote.value();
}

Result<QList<HistoryRow>> OutboxStore::historyPage(const HistoryFilter& filter, qint64 offset,
                                                   int limit) {
    // The page size is brought into 1 to 1000, so a zero or negative limit still asks for one row,
    // and a negative offset becomes 0.
    limit = std::clamp(limit, 1, kMaxListed);
    offset = std::max<qint64>(offset, 0);
    QList<HistoryRow> rows;
    auto local = [&](qint64 from, qint64 count) -> Result<void> {
        return outbox_->forEach(filter, from, count, [&rows](const WaitingExamination& entry) {
            rows << entry.historyRow();
            return true;
        });
    };
    Result<qint64> localCount = outbox_->count(filter);
    if (!localCount)
        return localCount.error();
    ExaminationStore* s = server();
    Result<HistoryFilter> there = onServer(filter);
    if (!there)
        return there.error();
    if (filter.order == HistoryFilter::Order::NewestFirst) {
        // Waiting examinations first, then the server's.
        const qint64 l = localCount.value();
        // The two sources form one list. With 3 waiting, offset 2 and limit 10, one row comes from
        // here and the server is asked for 9 from its offset 0. With offset 12 none comes from
        // here, and the server starts at 12 - 3 = 9.
        if (offset < l) {
            if (Result<void> r = local(offset, std::min<qint64>(limit, l - offset)); !r)
                return r.error();
        }
        if (rows.size() < limit && s) {
            Result<QList<HistoryRow>> remote = s->historyPage(
                there.value(), std::max<qint64>(0, offset - l), limit - int(rows.size()));
            if (!answered(remote))
                return rows;
            if (!remote)
                return remote.error();
            rows << remote.value();
        }
        return rows;
    }
    // Oldest first: the server's, then the waiting ones.
    qint64 r = 0;
    // With 40 stored, offset 35 and limit 10, the server gives 5 rows and the outbox 5 from its
    // start; with offset 42 the outbox starts at its row 2. With no server, r stays 0 and the
    // offset applies to the waiting rows directly.
    if (s) {
        Result<qint64> remoteCount = s->countHistory(there.value());
        if (answered(remoteCount)) {
            if (!remoteCount)
                return remoteCount.error();
            r = remoteCount.value();
            if (offset < r) {
                Result<QList<HistoryRow>> remote =
                    s->historyPage(there.value(), offset, int(std::min<qint64>(limit, r - offset)));
                if (answered(remote) && !remote)
                    return remote.error();
                if (remote)
                    rows << remote.value();
            }
        }
    }
    if (rows.size() < limit) {
        if (Result<void> done = local(std::max<qint64>(0, offset - r), limit - rows.size()); !done)
            return done.error();
    }
    return rows;
}

// Walks both sources in the filter's order for the three forEach calls: `waiting` turns an outbox
// entry into rows, `stored` names the server's method for the same row type. Unlike historyPage()
// it fails when the server is away. An absence that begins midway is returned as an error after
// some rows have been visited.
template <class Row>
Result<void> OutboxStore::waitingAndStored(
    const HistoryFilter& filter, const std::function<bool(const Row&)>& visit,
    const std::function<bool(const WaitingExamination&, const std::function<bool(const Row&)>&)>&
        waiting,
    Result<void> (ExaminationStore::*stored)(const HistoryFilter&,
                                             const std::function<bool(const Row&)>&)) {
    ExaminationStore* s = server();
    if (!s)
        return awayError_;
    // Remembers that the visitor asked to stop. A walk stopped early may still end without an
    // error, so the result alone could not tell that the second source must be skipped.
    bool going = true;
    const std::function<bool(const Row&)> each = [&](const Row& row) {
        going = visit(row);
        return going;
    };
    auto local = [&]() -> Result<void> {
        return outbox_->forEach(filter, 0, -1, [&](const WaitingExamination& entry) {
            return waiting(entry, each) && going;
        });
    };
    Result<HistoryFilter> there = onServer(filter);
    if (!there)
        return there.error();
    auto remote = [&]() -> Result<void> {
        Result<void> done = (s->*stored)(there.value(), each);
        (void)answered(done);
        return done;
    };
    const bool newest = filter.order == HistoryFilter::Order::NewestFirst;
    if (Result<void> first = newest ? local() : remote(); !first || !going)
        return first;
    return newest ? remote() : local();
}

Result<void> OutboxStore::forEachHistoryRow(const HistoryFilter& filter,
                                            const std::function<bool(const HistoryRow&)>& visit) {
    return waitingAndStored<HistoryRow>(
        filter, visit,
        [](const WaitingExamination& entry, const std::function<bool(const HistoryRow&)>& each) {
            return each(entry.historyRow());
        },
        &ExaminationStore::forEachHistoryRow);
}

// Waiting examinations come without their places in the reference group, which only the
// server can count, and without the birth date, which the outbox does not keep.
Result<void> OutboxStore::forEachExamination(
    const HistoryFilter& filter, const std::function<bool(const ExaminationRow&)>& visit) {
    return waitingAndStored<ExaminationRow>(
        filter, visit,
        [](const WaitingExamination& entry,
           const std::function<bool(const ExaminationRow&)>& each) {
            ExaminationRow row;
            row.history = entry.historyRow();
            row.started = entry.examination.started;
            // An examination without details still gives a row, with its details left as
            // constructed.
            if (entry.examination.details)
                row.details = entry.examination.details->results;
            return each(row);
        },
        &ExaminationStore::forEachExamination);
}

Result<void> OutboxStore::forEachTrial(const HistoryFilter& filter,
                                       const std::function<bool(const TrialRow&)>& visit) {
    return waitingAndStored<TrialRow>(
        filter, visit,
        [](const WaitingExamination& entry, const std::function<bool(const TrialRow&)>& each) {
            const Examination& x = entry.examination;
            // Without details there are no trials to show; returning true moves the walk on to the
            // next examination.
            if (!x.details)
                return true;
            const protocol::ResultDetails& r = x.details->results;
            TrialRow t;
            t.examinationId = x.id;
            t.started = x.started;
            t.finished = x.finished;
            t.examineeCode = x.examineeId.isEmpty() ? QString() : entry.examineeCode;
            t.station = x.station;
            t.program = x.program;
            t.layout = x.layout;
            t.stimulusCount = static_cast<int>(r.Count());
            // One row object is reused and only these three fields change, so a visitor has to
            // copy what it wants to keep. Positions count from 0: three trials give 0, 1 and 2,
            // each with a stimulusCount of 3.
            for (std::size_t i = 0; i < r.Count(); ++i) {
                t.position = static_cast<int>(i);
                t.stimulus = r.Entries[i];
                t.reaction = r.Reactions[i];
                if (!each(t))
                    return false;
            }
            return true;
        },
        &ExaminationStore::forEachTrial);
}

Result<ReferenceCounts> OutboxStore::reference(const ReferenceQuery& query) {
    ExaminationStore* s = server();
    if (!s)
        return awayError_;
    Result<ReferenceCounts> counts = s->reference(query);
    (void)answered(counts);
    return counts;
}

void OutboxStore::setActor(const Actor& actor) {
    ExaminationStore::setActor(actor);
    // With no connection yet, the base class keeps the actor until passOnChanges() hands it to the
    // new one.
    if (server_)
        server_->setActor(actor);
}

// The trail is the server's: nothing of it waits here.
Result<qint64> OutboxStore::countAudit(const AuditFilter& filter) {
    ExaminationStore* s = server();
    if (!s)
        return awayError_;
    Result<qint64> counted = s->countAudit(filter);
    (void)answered(counted);
    return counted;
}

Result<QList<AuditRow>> OutboxStore::auditPage(const AuditFilter& filter, qint64 offset,
                                               int limit) {
    ExaminationStore* s = server();
    if (!s)
        return awayError_;
    Result<QList<AuditRow>> page = s->auditPage(filter, offset, limit);
    (void)answered(page);
    return page;
}

Result<void> OutboxStore::appendAuditRow(const AuditRow& row) {
    if (ExaminationStore* s = server()) {
        Result<void> added = s->appendAuditRow(row);
        // Any reply is returned as it is, a refusal included; only an absence leads to the queue
        // below.
        if (answered(added))
            return added;
    }
    if (reader_)
        return awayError_;
    // The action was taken: its row waits here, like an examination, rather than be lost.
    Result<void> kept = outbox_->putAudit(row);
    // Brings the new row into auditWaiting, so that the return of the server finds something to
    // send. No round is asked for, because the absence has already armed the timer.
    publish();
    return kept;
}

Result<QStringList> OutboxStore::stations() {
    Result<QStringList> names = outbox_->stations();
    if (!names)
        return names;
    if (ExaminationStore* s = server()) {
        Result<QStringList> remote = s->stations();
        if (answered(remote)) {
            if (!remote)
                return remote;
            names.value() << remote.value();
        }
    }
    QStringList& all = names.value();
    // std::unique drops only neighbouring duplicates, so the sort has to come first: B, A from
    // here and A from the server become A, A, B and then A, B.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return names;
}

// ---- opening

Result<std::unique_ptr<ExaminationStore>> OpenOutboxStore(const QString& location,
                                                          const StoreOptions& options,
                                                          OutboxStore::Connect connect) {
    Result<std::unique_ptr<Outbox>> outbox =
        Outbox::open(options.outboxPath, options.busyTimeoutMs, location);
    if (!outbox)
        return outbox.error();
    Result<std::unique_ptr<ExaminationStore>> server = connect();
    // An absent server is accepted, and the store then starts away; any other failure to connect
    // stops the opening. A failure to open the outbox does so too, before the server is tried.
    if (!server && server.error().kind != Kind::Unavailable)
        return server.error();
    StoreError away = server ? StoreError{} : server.error();
    return std::unique_ptr<ExaminationStore>(std::make_unique<OutboxStore>(
        location, std::move(outbox).value(),
        server ? std::move(server).value() : std::unique_ptr<ExaminationStore>(),
        std::move(connect), std::move(away), options.reader));
}

// The common path for calls that concern the server alone: nothing is queued or answered from the
// outbox, and while away the stored error comes back at once. T must be named by the caller, which
// also tells this apart from the onServer() that takes a filter.
template <class T, class Call>
Result<T> OutboxStore::onServer(Call call) {
    ExaminationStore* s = server();
    if (!s)
        return awayError_;
    Result<T> result = call(*s);
    (void)answered(result);
    return result;
}

Result<QList<NormTableInfo>> OutboxStore::normTables() {
    return onServer<QList<NormTableInfo>>([](ExaminationStore& s) { return s.normTables(); });
}

Result<NormTable> OutboxStore::normTable(const QString& name) {
    return onServer<NormTable>([&](ExaminationStore& s) { return s.normTable(name); });
}

Result<std::optional<NormTable>> OutboxStore::normTableInUse(int program) {
    return onServer<std::optional<NormTable>>(
        [&](ExaminationStore& s) { return s.normTableInUse(program); });
}

Result<void> OutboxStore::saveNormTables(const QList<NormTable>& tables) {
    return onServer<void>([&](ExaminationStore& s) { return s.saveNormTables(tables); });
}

Result<void> OutboxStore::removeNormTable(const QString& name) {
    return onServer<void>([&](ExaminationStore& s) { return s.removeNormTable(name); });
}

Result<void> OutboxStore::useNormTable(const QString& name) {
    return onServer<void>([&](ExaminationStore& s) { return s.useNormTable(name); });
}

Result<std::vector<NormSampleRow>> OutboxStore::normSample(const NormSampleQuery& query) {
    return onServer<std::vector<NormSampleRow>>(
        [&](ExaminationStore& s) { return s.normSample(query); });
}

Result<QList<EarlierExamination>> OutboxStore::earlierExaminations(const QString& id) {
    return onServer<QList<EarlierExamination>>(
        [&](ExaminationStore& s) { return s.earlierExaminations(id); });
}

// ---- erasure and retention: the server's alone

Result<void> OutboxStore::eraseExaminee(const QString& id, bool keepExaminations) {
    ExaminationStore* s = server();
    if (!s)
        return ErasureWhileAway(awayError_);
    // Their examinations waiting here reach the server first, so the erasure there takes
    // them too and no copy here keeps them assigned.
    HistoryFilter theirs;
    theirs.examineeId = id;
    // Rows still in the outbox could bring the examinee's data to the server after the erasure, so
    // the erasure goes ahead only when this count is zero.
    Result<qint64> waiting = outbox_->count(theirs);
    if (!waiting)
        return waiting.error();
    if (waiting.value() > 0) {
        (void)sendNow();
        waiting = outbox_->count(theirs);
        if (!waiting)
            return waiting.error();
        if (away_)
            return ErasureWhileAway(awayError_);
        // Refused rows count too, so one refused examination of this person is enough to hold the
        // erasure back.
        if (waiting.value() > 0)
            return StoreError::withMessage(
                Kind::Locked,
                QStringLiteral("Badania tej osoby czekające na wysłanie (%1) nie zostały jeszcze "
                               "przyjęte przez serwer. Badanego można usunąć, gdy serwer je "
                               "przyjmie. Nic nie zostało zmienione.")
                    .arg(waiting.value()));
        s = server();
        if (!s)
            return ErasureWhileAway(awayError_);
    }
    Result<void> erased = s->eraseExaminee(id, keepExaminations);
    if (!answered(erased))
        return ErasureWhileAway(erased.error());
    if (!erased)
        return erased;
    // Otherwise keep() could write the erased person's code and names into rows queued later in
    // this run.
    names_.remove(id);
    (void)outbox_->forgetExaminee(id);
    publish();
    return erased;
}

// An empty optional is a successful reply and differs from an error, so callers have to test the
// Result first and the optional inside it afterwards.
Result<std::optional<int>> OutboxStore::retentionYears() {
    return onServer<std::optional<int>>([](ExaminationStore& s) { return s.retentionYears(); });
}

Result<void> OutboxStore::setRetentionYears(std::optional<int> years) {
    return onServer<void>([&](ExaminationStore& s) { return s.setRetentionYears(years); });
}

Result<QList<RetentionRow>> OutboxStore::examineesPastRetention(int years, const QDate& today) {
    return onServer<QList<RetentionRow>>(
        [&](ExaminationStore& s) { return s.examineesPastRetention(years, today); });
}

}  // namespace tarvolin::records
