#pragma once
// Everything kept about one examinee (report/ExamineeData.h), written on a connection and a
// thread of its own, as the CSV export is (CsvExportJob.h): a person with many examinations
// takes a while to draw, and the store's own thread goes on saving meanwhile. The folder is
// written whole or not at all: a cancelled or failed job leaves nothing.

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

#include "records/ExaminationStore.h"
#include "report/ExamineeData.h"

class QThread;

namespace tarvolin::session {

struct ExamineeDataRequest {
    QString location;               // the database, as the store was opened
    records::StoreOptions options;  // as the store was opened (reader is set here)
    QString examineeId;
    QString folder;
};

class ExamineeDataJob : public QObject {
    Q_OBJECT
public:
    explicit ExamineeDataJob(ExamineeDataRequest request, QObject* parent = nullptr);
    // Stops a running job and waits for its thread; nothing is left.
    ~ExamineeDataJob() override;

    // Starts the writing; once.
    void start();
    // Asks a running job to stop after the report it draws; finished() follows.
    void cancel() { cancelled_ = true; }
    bool running() const { return running_; }

    // Run on the job's thread after each report drawn (and once before the first), before it
    // goes on: a test holds a job midway with it.
    void setBetweenExaminations(std::function<void(int examinations)> hook) {
        between_ = std::move(hook);
    }

signals:
    // Examinations drawn of the examinee's (the total is known from the first signal on).
    void progress(int examinations, int total);
    // What was written, or why there is no folder; `cancelled` when cancel() stopped it.
    void finished(const tarvolin::records::Result<tarvolin::report::ExamineeDataWritten>& written,
                  bool cancelled);

private:
    ExamineeDataRequest request_;
    std::atomic<bool> cancelled_{false};
    bool running_ = false;
    std::function<void(int)> between_;
    QThread* thread_ = nullptr;
};

}  // namespace tarvolin::session
