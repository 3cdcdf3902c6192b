#pragma once
// A CSV export on a connection and a thread of its own. An export of millions of stimuli
// takes a while; on the store's own thread it would hold up every save, history page and
// outbox send meanwhile. Here the store's thread goes on: SQLite's WAL lets this reader run
// beside the writer, and a server gets a second connection. The file is written whole or not
// at all (report::PrivateFile): a cancelled or failed export leaves nothing at the path.

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

#include "records/ExaminationStore.h"
#include "records/Queries.h"

class QThread;

namespace tarvolin::session {

struct CsvExportRequest {
    QString location;               // the database, as the store was opened
    records::StoreOptions options;  // as the store was opened (reader is set here)
    records::HistoryFilter filter;
    bool perTrial = false;  // one row per stimulus instead of one per examination
    QString path;
};

class CsvExportJob : public QObject {
    Q_OBJECT
public:
    explicit CsvExportJob(CsvExportRequest request, QObject* parent = nullptr);
    // Stops a running export and waits for its thread; nothing is left at the path.
    ~CsvExportJob() override;

    // Starts the export; once.
    void start();
    // Asks a running export to stop after the examination it writes; finished() follows.
    void cancel() { cancelled_ = true; }
    bool running() const { return running_; }

    // Run on the export's thread after each examination written, before it goes on: a
    // test holds an export midway with it.
    void setBetweenExaminations(std::function<void(qint64 examinations)> hook) {
        between_ = std::move(hook);
    }

signals:
    // How far it is: examinations written of those the filter found (the total is 0 until
    // counted). At most about a hundred times per export.
    void progress(qint64 examinations, qint64 total);
    // The rows written, or why there is no file; `cancelled` when cancel() stopped it.
    void finished(const tarvolin::records::Result<qint64>& rows, bool cancelled);

private:
    records::Result<qint64> run();
    void post(qint64 examinations, qint64 total);

    CsvExportRequest request_;
    std::atomic<bool> cancelled_{false};
    bool running_ = false;
    std::function<void(qint64)> between_;
    QThread* thread_ = nullptr;
};

}  // namespace tarvolin::session
