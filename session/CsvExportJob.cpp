/*
 * Runs one CSV export on a thread and a store connection of its own. start() creates the thread;
 * there run() opens the store, counts the examinations, writes the file and commits it, while
 * progress and the result are queued back as signals to the job's thread. The atomic cancelled_
 * carries a cancel the other way. The request and the hook are read on the export's thread without
 * a lock, so a hook has to be set before start().
 */
#include "session/CsvExportJob.h"

#include <QThread>

#include "report/CsvExport.h"
#include "report/PrivateFile.h"

namespace tarvolin::session {

namespace {

records::StoreError Failure(const QString& why) {
    return records::StoreError::withMessage(records::StoreError::Kind::Failed, why);
}

}  // namespace

CsvExportJob::CsvExportJob(CsvExportRequest request, QObject* parent)
    : QObject(parent), request_(std::move(request)) {
    request_.options.reader = true;
}

CsvExportJob::~CsvExportJob() {
    // Set before the wait: run() tests the flag after each examination, so the wait need not last
    // for the whole export. The thread uses this object's members, which must outlive it.
    cancelled_ = true;
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
}

void CsvExportJob::start() {
    // thread_ is not reset when an export ends, so another export needs another job.
    if (thread_)
        return;
    running_ = true;
    thread_ = QThread::create([this] {
        records::Result<qint64> rows = run();
        // A file committed is a file written, however late the cancel came.
        const bool cancelled = !rows && cancelled_;
        // Dropped with the job's other events if it is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, rows, cancelled] {
                // Runs on the job's thread, so running_ needs no lock, and running() is already
                // false when finished() is emitted.
                running_ = false;
                emit finished(rows, cancelled);
            },
            Qt::QueuedConnection);
    });
    thread_->setObjectName(QStringLiteral("tarvolin-export"));
    thread_->start();
}

void CsvExportJob::post(qint64 examinations, qint64 total) {
    QMetaObject::invokeMethod(
        this, [this, examinations, total] { emit progress(examinations, total); },
        Qt::QueuedConnection);
}

records::Result<qint64> CsvExportJob::run() {
    // Opened and closed on this thread: a Qt Sql connection belongs to the thread that made it.
    records::Result<std::unique_ptr<records::ExaminationStore>> opened =
        records::OpenStore(request_.location, request_.options);
    if (!opened)
        return opened.error();
    records::ExaminationStore& store = *opened.value();
    records::Result<qint64> counted = store.countHistory(request_.filter);
    if (!counted)
        return counted.error();
    const qint64 total = counted.value();
    post(0, total);

    report::PrivateFile file(request_.path);
    if (!file.open())
        return Failure(file.errorString());
    // The count last posted. With a total of 5000, (examinations - shown) * 100 reaches it every
    // 50 examinations.
    qint64 shown = 0;
    const report::CsvProgress progress = [&](qint64 examinations) {
        if (between_)
            between_(examinations);
        // About a hundred steps however large: each is an event for the window.
        if (total > 0 && (examinations - shown) * 100 >= total) {
            shown = examinations;
            post(examinations, total);
        }
        return !cancelled_.load();
    };
    const report::CsvOutcome o =
        request_.perTrial
            ? report::WriteTrialsCsv(store, request_.filter, file.device(), progress)
            : report::WriteExaminationsCsv(store, request_.filter, file.device(), progress);
    if (o.storeError)
        return *o.storeError;
    if (!o.outputError.isEmpty())
        return Failure(QStringLiteral("%1: %2").arg(request_.path, o.outputError));
    // Tested once more because a cancel may come after the last progress call. Once commit() has
    // begun, a cancel changes nothing.
    if (o.stopped || cancelled_)
        return Failure(QStringLiteral("Eksport przerwano; pliku nie zapisano."));
    if (!file.commit())
        return Failure(file.errorString());
    return o.rows;
}

}  // namespace tarvolin::session
