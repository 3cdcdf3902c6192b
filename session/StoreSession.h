#pragma once
// The store as the window has it: where it is, opening it on its own thread after the window
// is shown and trying again when it did not open, the station's outbox, and what the window
// shows of them: the "NIEZAPISANE" and "oczekuje na wysłanie" lines (text, tooltip, colour)
// and the texts of the one box about the database. No widget here; the window draws what it
// is told and says what the recorder reports.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "records/ExaminationStore.h"
#include "records/Queries.h"
#include "report/ExamineeData.h"

namespace tarvolin::records {
class StoreThread;
}

namespace tarvolin::session {

class CsvExportJob;
class ExamineeDataJob;

// One of the status lines under the examinee group: hidden while its text is empty.
struct StatusLine {
    QString text;
    QString toolTip;
    quint32 colour = 0x000080;  // 0xRRGGBB
    bool visible() const { return !text.isEmpty(); }
    friend bool operator==(const StatusLine&, const StatusLine&) = default;

    // Results kept in memory because the database did not take them.
    static StatusLine unsaved(int count);
    // Examinations kept at the station for a server that could not take them yet.
    static StatusLine outbox(const records::OutboxStatus& status);
};

class StoreSession : public QObject {
    Q_OBJECT
public:
    // Without a database nothing is opened and nothing is kept (tests of the device alone).
    explicit StoreSession(std::optional<QString> database, QObject* parent = nullptr);
    ~StoreSession() override;

    const std::optional<QString>& database() const { return database_; }
    // Who the audit trail names for the changes made through the store; set before open().
    void setActor(const records::Actor& actor) { actor_ = actor; }
    // Creates the store's thread and opens the database there; once.
    void open();
    // Opens it again when it is not open (before unsaved results are tried again).
    void reopen();
    // Runs the saves still queued, then closes the store; their answers are not awaited. An
    // export or an examinee's data still being written is stopped and leaves nothing.
    void close();

    records::StoreThread* store() const { return store_.get(); }  // null before open()
    bool isOpen() const { return open_; }

    // One audit row for an action that changed no record (ExaminationStore::appendAudit),
    // now, by this session's actor, on the store's thread in turn with the other calls; `done`
    // (when given) hears whether the database took it. A row the database could not take (not
    // open, locked) is kept here with its moment and sent again when the database opens.
    void appendAudit(const QString& action, const QString& examinationId, const QString& examineeId,
                     const QString& details,
                     std::function<void(const records::Result<void>&)> done = {});

    const records::OutboxStatus& outboxStatus() const { return outbox_; }
    void setOutboxStatus(const records::OutboxStatus& status);
    int unsaved() const { return unsaved_; }
    void setUnsaved(int count);
    // A result the recorder could not save; said at most once while the database stays shut.
    void saveFailed(const QString& message);

    // The examinations (or their stimuli, `perTrial`) that `filter` finds, written as CSV
    // privately (0600) and whole at `path`, on a connection and a thread of their own
    // (CsvExportJob.h), so saves and the history go on meanwhile; `done` gets the rows
    // written or why there is no file. One export at a time: the job, to follow its progress
    // and cancel it, or null (with `done` told why) when another one still runs.
    CsvExportJob* writeCsv(const records::HistoryFilter& filter, bool perTrial, const QString& path,
                           std::function<void(const records::Result<qint64>&)> done);
    CsvExportJob* csvExport() const { return export_.get(); }  // the one running, or null

    // Everything kept about the examinee `examineeId`, written into the new `folder`
    // (report/ExamineeData.h) on a connection and a thread of their own (ExamineeDataJob.h);
    // `done` gets what was written or why nothing was. One at a time, as writeCsv.
    ExamineeDataJob* writeExamineeData(
        const QString& examineeId, const QString& folder,
        std::function<void(const records::Result<report::ExamineeDataWritten>&, bool cancelled)>
            done);
    // Given to each job it starts from now on (ExamineeDataJob::setBetweenExaminations).
    void setExamineeDataHook(std::function<void(int)> hook) { examineeDataHook_ = std::move(hook); }

signals:
    void openAnswered(bool open);  // after every attempt to open
    void opened();                 // it was shut and is open now: unsaved results may follow
    void problem(const QString& text);
    void unsavedLineChanged(const tarvolin::session::StatusLine& line);
    void outboxLineChanged(const tarvolin::session::StatusLine& line);
    void outboxChanged(const tarvolin::records::OutboxStatus& status);
    // What a committed write changed, whoever wrote it (this window, its dialogs, the outbox).
    void changed(const tarvolin::records::StoreChange& change);

private:
    void tryOpen();
    void send(const records::AuditRow& row, std::function<void(const records::Result<void>&)> done);
    void sendPendingAudit();
    void answered(bool ok, const QString& message);

    std::optional<QString> database_;
    records::Actor actor_;
    std::unique_ptr<records::StoreThread> store_;
    std::unique_ptr<CsvExportJob> export_;
    std::unique_ptr<ExamineeDataJob> examineeData_;
    std::function<void(int)> examineeDataHook_;
    bool open_ = false;
    bool problemShown_ = false;  // the database could not be opened, and the examiner knows
    int unsaved_ = 0;
    records::OutboxStatus outbox_;
    QList<records::AuditRow> pendingAudit_;  // rows of actions taken while it was shut
};

}  // namespace tarvolin::session
