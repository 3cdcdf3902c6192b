#include "tools/export/Export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <memory>
#include <optional>

#include "records/AuditDetails.h"
#include "records/ExaminationStore.h"
#include "records/StationSettings.h"
#include "report/CsvExport.h"
#include "report/ExaminationReport.h"
#include "report/ExamineeData.h"
#include "report/PrivateFile.h"
#include "report/ReportGathering.h"
#include "tools/common/ToolLines.h"

namespace tarvolin::exporter {
namespace {

using records::StoreError;
using tools::Located;

// The id of the examinee the options name by code ("" for anyone); none, said, when there
// is no such examinee. An unknown code is an error, never an empty file.
std::optional<QString> ExamineeIdOf(const Options& o, records::ExaminationStore& store) {
    if (o.examinee.isEmpty())
        return QString();
    records::Result<records::Examinee> examinee = store.examineeByCode(o.examinee);
    if (!examinee) {
        // The code is not repeated: it is personal data.
        Complain(examinee.error().kind == StoreError::Kind::NotFound
                     ? QStringLiteral("Nie ma badanego o podanym kodzie.")
                     : Located(store.location(), examinee.error()));
        return std::nullopt;
    }
    return examinee.value().id;
}

// Records handed out are in the trail, or not handed out: a file or a folder (`path`, empty
// for the standard output) whose row could not be kept is taken back.
int Logged(records::ExaminationStore& store, const QString& path, const QString& action,
           const QString& examinationId, const QString& examineeId, const QString& details) {
    if (records::Result<void> logged =
            store.appendAudit(action, examinationId, examineeId, details);
        !logged) {
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        else if (!path.isEmpty())
            QFile::remove(path);
        Complain(Located(store.location(), logged.error()));
        return kExitFailed;
    }
    return kExitOk;
}

// The examination's report as a PDF file, with its reference group among the whole
// program's examinations (the window's default).
int WriteReport(const Options& o, records::ExaminationStore& store) {
    records::Result<records::Examination> examination = store.examination(o.report);
    if (!examination) {
        Complain(examination.error().kind == StoreError::Kind::NotFound
                     ? QStringLiteral("Nie ma badania o podanym identyfikatorze.")
                     : Located(store.location(), examination.error()));
        return kExitFailed;
    }
    records::Result<report::ReportData> data =
        report::GatherReportData(store, examination.value(), {});
    if (!data) {
        Complain(Located(store.location(), data.error()));
        return kExitFailed;
    }
    const report::ReportOutcome outcome = report::WritePdfReport(data.value(), o.out);
    if (!outcome.ok()) {
        Complain(QStringLiteral("%1: %2").arg(o.out, outcome.error));
        return kExitFailed;
    }
    return Logged(store, o.out, QString::fromLatin1(records::audit::kReportMade),
                  examination.value().id, examination.value().examineeId,
                  records::ReportDetails(outcome.pages));
}

// Everything kept about one examinee, into a new folder.
int WriteExamineeData(const Options& o, records::ExaminationStore& store) {
    records::Result<records::Examinee> examinee = store.examineeByCode(o.examineeData);
    if (!examinee) {
        // The code is not repeated: it is personal data.
        Complain(examinee.error().kind == StoreError::Kind::NotFound
                     ? QStringLiteral("Nie ma badanego o podanym kodzie.")
                     : Located(store.location(), examinee.error()));
        return kExitFailed;
    }
    records::Result<report::ExamineeDataWritten> written =
        report::WriteExamineeData(store, examinee.value().id, o.out);
    if (!written) {
        Complain(written.error().kind == StoreError::Kind::Failed
                     ? written.error().message
                     : Located(store.location(), written.error()));
        return kExitFailed;
    }
    return Logged(store, o.out, QString::fromLatin1(records::audit::kExamineeDataExported),
                  QString(), examinee.value().id,
                  records::ExamineeDataDetails(written.value().examinations));
}

}  // namespace

void Complain(const QString& message) {
    tools::Complain("tarvolin-export", message);
}

int Run(const Options& o) {
    // The station's own database, as the window would open it, unless one is named.
    const records::StationSettings station = records::CurrentStation(o.database);
    const QString location = station.database;
    records::Result<std::unique_ptr<records::ExaminationStore>> opened = records::OpenStore(
        location, {.createMissing = false, .actor = {station.name, records::LoginName()}});
    if (!opened) {
        Complain(Located(location, opened.error()));
        return kExitFailed;
    }
    records::ExaminationStore& store = *opened.value();
    if (o.mode == Mode::Report)
        return WriteReport(o, store);
    if (o.mode == Mode::ExamineeData)
        return WriteExamineeData(o, store);
    const std::optional<QString> examineeId = ExamineeIdOf(o, store);
    if (!examineeId)
        return kExitFailed;
    const records::HistoryFilter filter{.examineeId = *examineeId,
                                        .firstDay = o.firstDay,
                                        .lastDay = o.lastDay,
                                        .order = records::HistoryFilter::Order::OldestFirst};
    const records::AuditFilter trail{
        .examineeId = *examineeId, .firstDay = o.firstDay, .lastDay = o.lastDay};

    std::optional<report::PrivateFile> file;
    QFile standardOutput;
    QIODevice* out = &standardOutput;
    if (o.out.isEmpty()) {
        // Unbuffered: the rows come in large writes already, and a failed write shows at once.
        if (!standardOutput.open(1, QIODevice::WriteOnly | QIODevice::Unbuffered,
                                 QFileDevice::DontCloseHandle)) {
            Complain(QStringLiteral("Nie można pisać na standardowe wyjście."));
            return kExitFailed;
        }
    } else {
        file.emplace(o.out);
        if (!file->open()) {
            Complain(file->errorString());
            return kExitFailed;
        }
        out = &file->device();
    }
    const report::CsvOutcome written =
        o.mode == Mode::Examinations ? report::WriteExaminationsCsv(store, filter, *out)
        : o.mode == Mode::Trials     ? report::WriteTrialsCsv(store, filter, *out)
                                     : report::WriteAuditCsv(store, trail, *out);
    // A file not committed is removed with its PrivateFile: nothing half written stays.
    if (!written.outputError.isEmpty()) {
        Complain(file ? QStringLiteral("%1: Nie można zapisać pliku (%2).")
                            .arg(o.out, written.outputError)
                      : QStringLiteral("Nie można pisać na standardowe wyjście (%1).")
                            .arg(written.outputError));
        return kExitFailed;
    }
    if (written.storeError) {
        Complain(Located(store.location(), *written.storeError));
        return kExitFailed;
    }
    if (file && !file->commit()) {
        Complain(file->errorString());
        return kExitFailed;
    }
    return Logged(store, file ? o.out : QString(),
                  QString::fromLatin1(records::audit::kCsvExported), QString(), *examineeId,
                  o.mode == Mode::Audit
                      ? records::AuditExportedDetails(trail, written.rows)
                      : records::CsvExportedDetails(filter, o.mode == Mode::Trials, written.rows));
}

}  // namespace tarvolin::exporter
