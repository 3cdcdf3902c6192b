#pragma once
// A store on a thread of its own, for the window: the store is opened there (so opening a
// large or busy database never holds up a window) and every call runs there in the order
// given (Qt Sql connections belong to the thread that opened them). Each answer comes back
// on the caller's thread through its event loop, and only while the receiver still exists.
//
//   store.call<QList<HistoryRow>>(this,
//       [filter](ExaminationStore& s) { return s.historyPage(filter, 0, 50); },
//       [this](Result<QList<HistoryRow>> rows) { ... });
//
// The work runs on the store's thread: it may use the store and what it captured by value,
// never the receiver. Destroying the StoreThread runs what is still queued (a save asked
// for just before the window closes is kept), closes the store and ends the thread; the
// answers of those last calls are not delivered.
//
// A store with an outbox (a server's, opened with StationStoreOptions()) sends what waits in
// the background on the same thread; outboxChanged tells the window how many wait.
// `changed` says what every committed write changed, so views follow the records without
// being told by whoever wrote.

#include <QObject>
#include <QPointer>
#include <QThread>

#include <functional>
#include <memory>

#include "records/ExaminationStore.h"

namespace tarvolin::records {

class StoreThread : public QObject {
    Q_OBJECT
public:
    explicit StoreThread(QObject* parent = nullptr);
    ~StoreThread() override;
    StoreThread(const StoreThread&) = delete;
    StoreThread& operator=(const StoreThread&) = delete;

    // Opens the store at `location` (closing one open before). Until an open succeeds,
    // every call answers with the reason it did not.
    void open(const QString& location, const StoreOptions& options = {},
              QObject* receiver = nullptr, std::function<void(Result<void>)> done = {});

    // Runs `work` on the store's thread, then `done` on this object's thread if `receiver`
    // (which lives on this object's thread) still exists. A null receiver drops the answer.
    template <class T, class Work, class Done>
    void call(QObject* receiver, Work work, Done done) {
        QPointer<QObject> guard(receiver);
        post([this, guard, work = std::move(work), done = std::move(done)](
                 ExaminationStore* store, const StoreError& closed) {
            Result<T> result = store ? Result<T>(work(*store)) : Result<T>(closed);
            deliver([guard, done, result = std::move(result)]() {
                if (guard)
                    done(result);
            });
        });
    }

signals:
    // The open store's outbox: once after each successful open, then at every change (a
    // store without an outbox has nothing waiting). On this object's thread.
    void outboxChanged(const tarvolin::records::OutboxStatus& status);
    // After every write the open store committed (or kept in its outbox), whoever asked for
    // it; on this object's thread, before the answer of the call that wrote.
    void changed(const tarvolin::records::StoreChange& change);

private:
    class Worker;
    using Job = std::function<void(ExaminationStore* store, const StoreError& closed)>;
    void post(Job job);
    void deliver(std::function<void()> answer);

    QThread thread_;
    Worker* worker_ = nullptr;
};

}  // namespace tarvolin::records

Q_DECLARE_METATYPE(tarvolin::records::OutboxStatus)
Q_DECLARE_METATYPE(tarvolin::records::StoreChange)
