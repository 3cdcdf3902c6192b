#pragma once
// Keeps every examination the device reports: which record a reply belongs to, and saving it
// through the store's thread without ever holding up the UI thread. No widget here; the window
// tells it what the examiner did and what the device answered, in the order it happened.
//
// Filing rules (a result is never filed under another examination or examinee):
//   - A summary accepted by the reader of the START being waited for is that examination's
//     record: the examinee chosen at START, START pressed and the summary accepted as its
//     moments, program and layout as last sent.
//   - A summary any other reader takes, or that START finds queued from before it, came after
//     its wait was cancelled: it becomes the record of the last cancelled START, flagged and
//     unassigned (the examiner may have moved on to someone else meanwhile). With no such
//     START it is kept as a record of its own, flagged doubtful, unassigned. So is a summary
//     the new START's reader takes sooner than any examination can end (kSoonestSummaryMs
//     after START went out) while an earlier START was cancelled: it began on the line after
//     START dropped what was there, before the device took the new START.
//   - Results details join the record whose summary came last, if the examiner asked for them
//     after it and did nothing since that starts anew (NOWY, START, PRZEŚLIJ). Any other
//     details are kept as a record of their own without a summary, flagged, unassigned.
//   - Program and layout details are no examination.
// Program and layout are the ones PRZEŚLIJ last sent in this session. When nothing was sent,
// the selection the window showed is recorded and flagged ProgramNotSent: the device keeps
// its own setting, so the window cannot know it.
//
// Saving: every record goes to the store in order. One that fails stays here, is reported
// once (saveFailed) and is tried again with the next save, on a timer, and on RetryNow; it
// is given up only by DiscardUnsaved. Details join a stored record by reading it afresh on
// the store's thread and writing it back in the same call, so an assignment made meanwhile
// (from the history, or by another station on the same database) is kept. While a server
// cannot be read, the whole record as known here (its summary with the details, no examinee)
// goes to the station's outbox at once; when it is sent, the server keeps its own filing.
// A record changed while its save is on the way (details joining it) is saved again after
// that save answers.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

#include "link/ReplyHandler.h"
#include "protocol/Frame.h"
#include "records/Result.h"
#include "records/Types.h"

namespace tarvolin::records {
class StoreThread;
}

namespace tarvolin::session {

// What a reader was started for; the window tags each one, and the reply it hands over comes
// with its tag.
enum class ReaderPurpose { Other, Start, ResultDetails };
struct ReaderTag {
    ReaderPurpose purpose = ReaderPurpose::Other;
    quint64 context = 0;  // the examination it was started for; 0 for none
};

// Where and by whom examinations are made.
struct StationInfo {
    QString station;
    QString examiner;
    static StationInfo OfThisMachine();  // host name and the OS user name
};

class ExaminationRecorder : public QObject {
    Q_OBJECT
public:
    // `store` may be null: then records are kept as unsaved until one is given.
    ExaminationRecorder(StationInfo station, QObject* parent = nullptr);
    ~ExaminationRecorder() override;

    void SetStore(records::StoreThread* store);
    // Runs before every retry, before the records are sent again (the window reopens a
    // database that did not open).
    void SetBeforeRetry(std::function<void()> beforeRetry) {
        beforeRetry_ = std::move(beforeRetry);
    }

    // ---- What the examiner did, as it happens (UI thread)
    void ParametersSent(int program, int layout);
    // START pressed, before anything is sent; `examineeId` is the examinee chosen now.
    void StartPressed(int shownProgram, int shownLayout, const QString& examineeId,
                      const QString& port);
    // What START dropped from the line before its request went out (up to a frame).
    void StaleInputDropped(const std::vector<std::uint8_t>& bytes, int shownProgram,
                           int shownLayout);
    void WaitCancelled();
    void NewExamination();

    // The tag for a reader about to start.
    ReaderTag TagFor(ReaderPurpose purpose) const;
    // A reply a reader with `tag` handed over, with its exact bytes.
    void ReplyAccepted(const ReaderTag& tag, const protocol::Reply& reply,
                       const link::FrameBytes& frame, int shownProgram, int shownLayout);

    // ---- Saving
    int Unsaved() const { return static_cast<int>(queue_.size()); }
    bool Busy() const { return inFlight_ > 0; }
    // Tries every unsaved record again now.
    void RetryNow();
    // Forgets the unsaved records (the examiner agreed to lose them).
    void DiscardUnsaved();

    static constexpr int kRetryIntervalMs = 30000;
    // No examination ends this soon after its START (the shortest program lasts 40 s; even a
    // simulated device four times faster takes seconds).
    static constexpr int kSoonestSummaryMs = 1000;

signals:
    void saveFailed(const QString& message);  // a record could not be saved; it is kept
    void saved(const QString& examinationId);
    void unsavedChanged(int count);
    void idle();  // nothing is on its way to the store any more
    // An accepted reply was filed as an examination: its record with everything known of it
    // here (details that joined a summary come with that summary's record). Not for what
    // START drops from the line, which the window does not show.
    void filed(const records::Examination& record);

private:
    struct Context {
        quint64 serial = 0;
        QString id;
        QString examineeId;
        records::Moment started;
        int program = 0;
        int layout = 0;
        records::Attribution attribution;
        QString port;
        bool summaryTaken = false;
        std::optional<records::Examination> record;  // as its summary was filed
    };
    struct Pending {
        quint64 serial = 0;
        records::Examination record;  // with joinDetails: the whole record as known here
        bool joinDetails = false;     // add record.details to the stored record of record.id
        bool inFlight = false;
        bool reported = false;
        int edits = 0;      // changes since it was made
        int editsSent = 0;  // the changes the save on its way carries
    };

    // Each keeps the record it makes, and answers it.
    records::Examination LateSummary(const protocol::SummaryResults& values,
                                     const link::FrameBytes& frame, records::Attribution extra,
                                     int shownProgram, int shownLayout);
    records::Examination LooseDetails(const protocol::ResultDetails& details,
                                      const link::FrameBytes& frame, records::Attribution extra,
                                      int shownProgram, int shownLayout);
    void Filed(records::Examination record);
    records::Examination Unattached(int shownProgram, int shownLayout) const;
    void Keep(records::Examination record, bool joinDetails);
    void Flush();
    void Send(Pending& item);
    void Answered(quint64 serial, bool ok, const records::StoreError& error);
    Pending* Find(quint64 serial);

    StationInfo station_;
    records::StoreThread* store_ = nullptr;
    std::optional<std::pair<int, int>> sent_;  // program and layout sent in this session
    quint64 nextContext_ = 0;
    std::optional<Context> current_;    // the START waited for, or whose summary came
    std::optional<Context> cancelled_;  // the last START whose wait ended without a summary
    quint64 detailsContext_ = 0;        // details join this START's record; 0: none
    QString lastPort_;
    QElapsedTimer startSent_;  // since START's request went out (or START was pressed)
    std::optional<records::Examination> filed_;  // the record of the last reply filed
    QList<Pending> queue_;
    quint64 nextSerial_ = 0;
    int inFlight_ = 0;
    QTimer retry_;
    std::function<void()> beforeRetry_;
};

}  // namespace tarvolin::session
