#pragma once
// An examination's report, as a laboratory files it: A4 portrait, in Polish. One renderer
// draws it on any paged device, a PDF file (QPdfWriter) or a printer (QPrinter), so what is
// printed and what is saved are the same document.
//
// Page 1 onwards, as room allows: the title with the program and layout; the examinee
// (code, names, birth date and age on the day, sex) and the examination (station, examiner,
// start and end at the station's clock); the device's summary in the window's words; the
// reference group; the reaction chart, drawn as vectors by the window's own chart code; the
// statistics of the reaction times, overall and by stimulus kind, with their histogram, and
// between them the norm scores and the examinee's earlier examinations; and the whole results
// table, over as many pages as it needs with its header on each. Every page ends with
// "Strona x/y" and the examination's id. The examinee's notes are not printed. Texts too long
// for their place wrap, and what still does not fit is elided.
//
// The data comes as plain values, so the window and the export tool each gather it their
// own way. Drawing needs a QGuiApplication (the offscreen platform will do).

#include <QPagedPaintDevice>
#include <QRectF>
#include <QString>

#include <optional>

#include "records/NormStanding.h"
#include "records/Types.h"
#include "report/ReferenceGroup.h"

class QPrinter;

namespace tarvolin::report {

struct ReportData {
    records::Examination examination;
    std::optional<records::Examinee> examinee;  // none: not assigned to anyone
    // The reference group, when one was looked up; otherwise `referenceNote` may say why
    // there is none (in Polish). Both empty: the report has no reference group section.
    std::optional<ReferenceGroup> reference;
    QString referenceNote;
    // The norm scores and the examinee's earlier examinations, for an examination of someone
    // read from the store; `normsNote` says why they could not be read. Both empty: no section.
    std::optional<records::NormStanding> norms;
    QString normsNote;
    std::optional<records::Moment> made;  // when the report was made, printed in its title
};

struct ReportOutcome {
    int pages = 0;  // pages drawn
    QString error;  // Polish, for a message box; empty when the report was drawn
    // Where the reaction chart went: its page (from 1; 0 for a report without one) and its
    // rectangle on that page in points (1/72 inch) from the paper's top-left corner.
    int chartPage = 0;
    QRectF chartRect;
    bool ok() const { return error.isEmpty(); }
};

// A4 portrait without the device's own margins: the report keeps its own.
void SetUpReportPage(QPagedPaintDevice& device);
// The same for a printer, as a full page, with the job's name; call it before the print
// dialog so the dialog starts from it. The job's name names no person.
void SetUpReportPrinter(QPrinter& printer);

// Draws the report on `device`, on pages of whatever size it has (SetUpReportPage gives
// A4), starting on its current page.
ReportOutcome RenderReport(QPagedPaintDevice& device, const ReportData& data);

// Writes the report as a PDF file at `path`: through a temporary file beside it, renamed
// into place when complete (an earlier file stays whole until then), readable by its owner
// alone (0600). Fonts are embedded.
ReportOutcome WritePdfReport(const ReportData& data, const QString& path);

}  // namespace tarvolin::report
