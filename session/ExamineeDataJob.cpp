#include "session/ExamineeDataJob.h"

#include <QThread>

namespace tarvolin::session {

ExamineeDataJob::ExamineeDataJob(ExamineeDataRequest request, QObject* parent)
    : QObject(parent), request_(std::move(request)) {
    request_.options.reader = true;
}

ExamineeDataJob::~ExamineeDataJob() {
    cancelled_ = true;
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
}

void ExamineeDataJob::start() {
    if (thread_)
        return;
    running_ = true;
    thread_ = QThread::create([this] {
        using Written = records::Result<report::ExamineeDataWritten>;
        // Opened and closed on this thread: a Qt Sql connection belongs to the thread that made it.
        Written written = [this]() -> Written {
            records::Result<std::unique_ptr<records::ExaminationStore>> opened =
                records::OpenStore(request_.location, request_.options);
            if (!opened)
                return opened.error();
            return report::WriteExamineeData(
                *opened.value(), request_.examineeId, request_.folder, [this](int done, int total) {
                    if (between_)
                        between_(done);
                    QMetaObject::invokeMethod(
                        this, [this, done, total] { emit progress(done, total); },
                        Qt::QueuedConnection);
                    return !cancelled_.load();
                });
        }();
        // A folder renamed into place is a folder written, however late the cancel came.
        const bool cancelled = !written && cancelled_;
        // Dropped with the job's other events if it is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, written, cancelled] {
                running_ = false;
                emit finished(written, cancelled);
            },
            Qt::QueuedConnection);
    });
    thread_->setObjectName(QStringLiteral("tarvolin-examinee-data"));
    thread_->start();
}

}  // namespace tarvolin::session
