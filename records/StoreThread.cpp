/*
 * Each request becomes a closure queued to a Worker that lives on the store's thread, and each
 * answer becomes a closure queued back to this object. The store pointer and the last open error
 * sit in the Worker and are touched only by those closures until the thread has ended, so queue
 * order does the job of a lock.
 */
#include "records/StoreThread.h"

namespace tarvolin::records {

class StoreThread::Worker : public QObject {
public:
    std::unique_ptr<ExaminationStore> store;
    // What calls get while `store` is null; a failed open replaces it with its own reason.
    StoreError closed = StoreError::withMessage(StoreError::Kind::Unavailable,
                                                QStringLiteral("Baza danych nie jest otwarta."));
};

StoreThread::StoreThread(QObject* parent) : QObject(parent), worker_(new Worker) {
    thread_.setObjectName(QStringLiteral("tarvolin-records"));
    worker_->moveToThread(&thread_);
    thread_.start();
}

StoreThread::~StoreThread() {
    // Queued after every call asked for so far, so those still run; then the store closes
    // on the thread that opened it.
    Worker* worker = worker_;
    QMetaObject::invokeMethod(
        worker_,
        [worker] {
            worker->store.reset();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    // The queued closure still uses the worker, so it may be deleted only once the thread has
    // finished.
    thread_.wait();
    delete worker_;
}

void StoreThread::open(const QString& location, const StoreOptions& options, QObject* receiver,
                       std::function<void(Result<void>)> done) {
    QPointer<QObject> guard(receiver);
    Worker* worker = worker_;
    QMetaObject::invokeMethod(
        worker_,
        [this, worker, location, options, guard, done] {
            // The old store goes first, so a failed reopen leaves none open.
            worker->store.reset();
            Result<std::unique_ptr<ExaminationStore>> opened = OpenStore(location, options);
            Result<void> result;
            if (opened) {
                worker->store = std::move(opened).value();
                auto announce = [this](const OutboxStatus& status) {
                    deliver([this, status] { emit outboxChanged(status); });
                };
                worker->store->watchOutbox(announce);
                worker->store->watchChanges([this](const StoreChange& change) {
                    deliver([this, change] { emit changed(change); });
                });
                // Queued before the answer below, so the window has the outbox status by the time
                // `done` runs.
                announce(worker->store->outboxStatus());
            } else {
                worker->closed = opened.error();
                result = opened.error();
            }
            if (done) {
                // The guard is tested when the answer runs, since the receiver may be destroyed
                // while it waits in the queue.
                deliver([guard, done, result] {
                    if (guard)
                        done(result);
                });
            }
        },
        Qt::QueuedConnection);
}

void StoreThread::post(Job job) {
    Worker* worker = worker_;
    QMetaObject::invokeMethod(
        worker_, [worker, job = std::move(job)] { job(worker->store.get(), worker->closed); },
        Qt::QueuedConnection);
}

void StoreThread::deliver(std::function<void()> answer) {
    QMetaObject::invokeMethod(this, std::move(answer), Qt::QueuedConnection);
}

}  // namespace tarvolin::records
