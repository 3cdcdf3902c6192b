/*
 * Gives the window's thread access to a store that lives on a thread of its own, and turns what
 * comes back into signals and status texts. open() creates the thread, and each attempt to open
 * the database ends in answered(), which keeps open_ and emits opened on the change from shut to
 * open. That signal also sends the audit rows gathered in pendingAudit_ while the database could
 * not take them. The export jobs use their own connections and touch the store only for the audit
 * row that follows a success.
 */
#include "session/StoreSession.h"

#include <QDir>

#include <utility>

#include "records/AuditDetails.h"
#include "records/PostgresLocation.h"
#include "records/StationSettings.h"
#include "records/StoreThread.h"
#include "session/CsvExportJob.h"
#include "session/ExamineeDataJob.h"

namespace tarvolin::session {

// Zero or a negative count leaves the text empty, which hides the line through visible(). The
// colour is already set by then, so such a line still differs from a default StatusLine under
// operator==.
StatusLine StatusLine::unsaved(int count) {
    StatusLine line;
    line.colour = 0xFF0000;
    if (count <= 0)
        return line;
    line.text = QStringLiteral("NIEZAPISANE: %1").arg(count);
    line.toolTip = QStringLiteral("Wyniki badań, których nie zapisano jeszcze w bazie danych");
    return line;
}

namespace {

// A location as the tooltip names it. Those the program keeps never hold a password; one from
// an outbox file written otherwise that does not read as a location is not printed at all.
QString Named(const QString& location) {
    // Anything that is not a server location is taken for a file path and shown with the
    // platform's separators.
    if (!records::IsServerLocation(location))
        return QDir::toNativeSeparators(location);
    return records::ParsePostgresLocation(location)
               ? location
               : QStringLiteral("(adres bazy danych, którego nie da się odczytać)");
}

}  // namespace

// They leave by themselves when the server answers again, and stay for the next start when
// the program is closed, so this is news, not a warning; a refusal and a record that cannot
// be read need a person. The line names the first that applies of: waiting here, set aside,
// waiting for another database; the tooltip says all of them.
StatusLine StatusLine::outbox(const records::OutboxStatus& status) {
    StatusLine line;
    // Colour and text are chosen separately: with waiting 5 and setAside 2 the line reads
    // "oczekuje na wysłanie: 5" but is red, because the two records set aside need a person.
    line.colour = status.refused > 0 || status.setAside > 0 ? 0xFF0000 : 0x000080;
    QStringList texts;
    QStringList tips;
    if (status.waiting > 0) {
        texts << QStringLiteral("oczekuje na wysłanie: %1").arg(status.waiting);
        QString why;
        // One reason at most is given, the refusal before the other window and that before the
        // silent server. The server's own text goes in by the last arg(), so a "%1" inside it is
        // not taken for a placeholder.
        if (status.refused > 0)
            why = QStringLiteral(
                      "Serwer odrzucił %1 z nich: %2\nZostaną wysłane ponownie przy "
                      "następnym uruchomieniu programu.")
                      .arg(status.refused)
                      .arg(status.problem);
        else if (status.anotherSender)
            why = QStringLiteral(
                "Wysyła je inne okno programu, otwarte na tym samym koncie; gdy zostanie "
                "zamknięte, wysyłanie przejmie to okno.");
        else if (status.serverAway)
            why = QStringLiteral(
                "Serwer bazy danych nie odpowiada. Badania zostaną wysłane, gdy "
                "znów będzie dostępny.");
        // Without a reason the "%1" becomes empty and trimmed() takes away the line break left
        // before it.
        tips << QStringLiteral(
                    "Badania zapisane na tym stanowisku, które czekają na wysłanie na "
                    "serwer.\n%1")
                    .arg(why)
                    .trimmed();
    }
    if (status.setAside > 0) {
        texts << QStringLiteral("odłożone, nieczytelne: %1").arg(status.setAside);
        tips << QStringLiteral(
                    "Odłożone (nie da się odczytać): %1. Zapisy badań na tym stanowisku, "
                    "których program nie umie już odczytać; nie są wysyłane ani usuwane.")
                    .arg(status.setAside);
    }
    if (status.elsewhere > 0) {
        texts << QStringLiteral("czeka na inną bazę danych: %1").arg(status.elsewhere);
        QStringList where;
        for (const QString& location : status.elsewhereTo)
            where << QStringLiteral("  ") + Named(location);
        tips << QStringLiteral(
                    "Czeka na inną bazę danych: %1. Badania zapisane, gdy stanowisko "
                    "korzystało z innej bazy danych; zostaną tam wysłane, gdy program "
                    "znów się z nią połączy:\n%2")
                    .arg(status.elsewhere)
                    .arg(where.join(QLatin1Char('\n')));
    }
    if (texts.isEmpty())
        return line;
    line.text = texts.first();
    line.toolTip = tips.join(QStringLiteral("\n\n"));
    return line;
}

// Keeps the location and does no more; there is no store thread until open().
StoreSession::StoreSession(std::optional<QString> database, QObject* parent)
    : QObject(parent), database_(std::move(database)) {}

// Closes while the members are all still there. Left to the member destructors, pendingAudit_ and
// outbox_, declared after store_, would be gone before the store's thread was.
StoreSession::~StoreSession() {
    close();
}

void StoreSession::open() {
    // The test of store_ keeps a second call from making another thread and connecting the signals
    // again.
    if (!database_ || store_)
        return;
    store_ = std::make_unique<records::StoreThread>();
    connect(store_.get(), &records::StoreThread::outboxChanged, this,
            &StoreSession::setOutboxStatus);
    connect(store_.get(), &records::StoreThread::changed, this, &StoreSession::changed);
    // Connected before the first attempt, so rows already waiting are sent as soon as that attempt
    // succeeds.
    connect(this, &StoreSession::opened, this, &StoreSession::sendPendingAudit);
    tryOpen();
}

// Does nothing before open(), when there is no thread to ask, nor while the database is open.
void StoreSession::reopen() {
    if (!open_ && store_)
        tryOpen();
}

void StoreSession::close() {
    // The jobs go before the store. The pointers that writeCsv() and writeExamineeData() returned
    // are invalid from here on.
    export_.reset();
    examineeData_.reset();
    store_.reset();
    open_ = false;
}

// The station's options are read again for each attempt; the answer comes to answered().
void StoreSession::tryOpen() {
    records::StoreOptions options = records::StationStoreOptions();
    options.actor = actor_;
    store_->open(*database_, options, this, [this](const records::Result<void>& r) {
        answered(r.ok(), r.ok() ? QString() : r.error().message);
    });
}

void StoreSession::answered(bool ok, const QString& message) {
    // reopen() can ask again while an earlier attempt is unanswered, so two successes may arrive
    // in a row. The second emits openAnswered(true) but not opened, which stands for the change
    // from shut to open.
    const bool wasOpen = open_;
    open_ = ok;
    if (ok) {
        emit openAnswered(true);
        if (!wasOpen)
            emit opened();
        return;
    }
    // problemShown_ is not set back, so the box appears for the first failure and later ones give
    // openAnswered(false) alone. saveFailed() relies on the same flag.
    if (!problemShown_) {
        problemShown_ = true;
        // Both texts go in by one arg() call, so a "%2" within the path is left as it is.
        emit problem(
            QStringLiteral("Nie można otworzyć bazy danych badań:\n%1\n\n%2\n\nUrządzenie działa "
                           "dalej. Wyniki badań są przechowywane w pamięci do czasu zapisania.")
                .arg(QDir::toNativeSeparators(*database_), message));
    }
    emit openAnswered(false);
}

void StoreSession::saveFailed(const QString& message) {
    // Said once already when the database did not open; each result is not worth a box.
    if (!open_ && problemShown_)
        return;
    emit problem(QStringLiteral("Wyniku badania nie zapisano w bazie danych.\n\n%1\n\n"
                                "Wynik jest przechowywany w pamięci; program spróbuje "
                                "zapisać go ponownie.")
                     .arg(message));
}

CsvExportJob* StoreSession::writeCsv(const records::HistoryFilter& filter, bool perTrial,
                                     const QString& path,
                                     std::function<void(const records::Result<qint64>&)> done) {
    // Without a database the caller gets null and `done` is not called.
    if (!database_)
        return nullptr;
    // Here `done` is called before this method returns, so the caller must be ready for it by
    // then.
    if (export_ && export_->running()) {
        done(records::StoreError::withMessage(
            records::StoreError::Kind::Failed,
            QStringLiteral("Poprzedni eksport CSV jeszcze trwa. Poczekaj na jego koniec.")));
        return nullptr;
    }
    // Replaces the previous job, which has ended by now, and destroys it; a pointer to it must not
    // be kept. The connection is made before start(), so the end of a short job is not missed.
    export_ = std::make_unique<CsvExportJob>(
        CsvExportRequest{*database_, records::StationStoreOptions(), filter, perTrial, path});
    // Only a file written whole leaves its row: a cancelled or failed export handed nothing out.
    connect(export_.get(), &CsvExportJob::finished, this,
            [this, filter, perTrial, done = std::move(done)](const records::Result<qint64>& rows,
                                                             bool) {
                if (rows)
                    appendAudit(QString::fromLatin1(records::audit::kCsvExported), QString(),
                                filter.examineeId,
                                records::CsvExportedDetails(filter, perTrial, rows.value()));
                done(rows);
            });
    export_->start();
    return export_.get();
}

ExamineeDataJob* StoreSession::writeExamineeData(
    const QString& examineeId, const QString& folder,
    std::function<void(const records::Result<report::ExamineeDataWritten>&, bool)> done) {
    if (!database_)
        return nullptr;
    if (examineeData_ && examineeData_->running()) {
        // The false says that this was a refusal to start and not a cancellation.
        done(records::StoreError::withMessage(
                 records::StoreError::Kind::Failed,
                 QStringLiteral("Poprzedni zapis danych badanego jeszcze trwa. Poczekaj na jego "
                                "koniec.")),
             false);
        return nullptr;
    }
    examineeData_ = std::make_unique<ExamineeDataJob>(
        ExamineeDataRequest{*database_, records::StationStoreOptions(), examineeId, folder});
    // Only a folder written whole leaves its row: a stopped or failed one handed nothing out.
    connect(examineeData_.get(), &ExamineeDataJob::finished, this,
            [this, examineeId, done = std::move(done)](
                const records::Result<report::ExamineeDataWritten>& written, bool cancelled) {
                if (written)
                    appendAudit(QString::fromLatin1(records::audit::kExamineeDataExported),
                                QString(), examineeId,
                                records::ExamineeDataDetails(written.value().examinations));
                done(written, cancelled);
            });
    // Given before start(), so that the hook is in place from the first examination on.
    examineeData_->setBetweenExaminations(examineeDataHook_);
    examineeData_->start();
    return examineeData_.get();
}

// The row gets its moment and actor here, so one that has to wait still tells when the action was
// taken. With no database configured nothing is queued and `done` hears a failure.
void StoreSession::appendAudit(const QString& action, const QString& examinationId,
                               const QString& examineeId, const QString& details,
                               std::function<void(const records::Result<void>&)> done) {
    if (!database_) {
        if (done)
            done(records::StoreError::withMessage(records::StoreError::Kind::Failed,
                                                  QStringLiteral("Baza danych nie jest otwarta.")));
        return;
    }
    const records::AuditRow row =
        records::AuditRowNow(actor_, action, examinationId, examineeId, details);
    if (open_)
        sendPendingAudit();  // older first
    send(row, std::move(done));
}

void StoreSession::send(const records::AuditRow& row,
                        std::function<void(const records::Result<void>&)> done) {
    // Before open() or after close() the row is queued, and `done` is told of a failure although
    // the row is kept.
    if (!store_) {
        pendingAudit_ << row;
        if (done)
            done(records::StoreError::withMessage(records::StoreError::Kind::Failed,
                                                  QStringLiteral("Baza danych nie jest otwarta.")));
        return;
    }
    store_->call<void>(
        this, [row](records::ExaminationStore& s) { return s.appendAuditRow(row); },
        [this, row, done = std::move(done)](const records::Result<void>& kept) {
            // The action was taken: its row waits for the database rather than be lost,
            // unless the database refused the row itself.
            if (!kept && kept.error().kind != records::StoreError::Kind::Invalid)
                pendingAudit_ << row;
            if (done)
                done(kept);
        });
}

void StoreSession::sendPendingAudit() {
    // The queue is emptied before the loop because send() may put a row back into it. A row that
    // fails again waits for the next opening or the next appendAudit().
    const QList<records::AuditRow> pending = std::exchange(pendingAudit_, {});
    for (const records::AuditRow& row : pending)
        send(row, {});
}

void StoreSession::setUnsaved(int count) {
    unsaved_ = count;
    emit unsavedLineChanged(StatusLine::unsaved(count));
}

void StoreSession::setOutboxStatus(const records::OutboxStatus& status) {
    // Stored before the signals, so a listener that asks outboxStatus() gets the status being
    // announced.
    outbox_ = status;
    emit outboxLineChanged(StatusLine::outbox(status));
    emit outboxChanged(status);
}

}  // namespace tarvolin::session
