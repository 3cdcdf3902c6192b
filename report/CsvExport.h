#pragma once
// The records as CSV for analysis elsewhere (a spreadsheet, a statistics package): one row per
// examination, or one per stimulus. The export tool and the window write the same files.
//
// The dialect: RFC 4180, comma separated, CR LF after every row, a field quoted when it holds
// a comma, a quote, CR or LF, with its quotes doubled; UTF-8 without a byte-order mark; one
// header row of the column names below. Numbers have "." as the decimal point whatever the
// locale. Moments are ISO 8601 to the second at the UTC offset of the station that recorded
// them (2026-12-15T14:03:07+01:00, +00:00 for UTC). A field without a value is empty. A field
// that begins with =, +, - or @ is written with a ' before it, so that a spreadsheet never
// takes it for a formula.
//
// Examinations (WriteExaminationsCsv), in the filter's order:
//   examination_id, examinee_code, surname, given_names, birth_date (YYYY-MM-DD)
//   started_at, finished_at, station, program, layout
//   mean_s, min_s, max_s      the summary's times, seconds with two decimals; empty for 255
//                             ("---") and for a record without a summary
//   correct, no_reaction, no_reaction_correct, wrong_button, should_not_react,
//   between_stimuli           the summary's counts as received
//   stimuli                   the number of stimuli of the details; empty without details
//   details                   "yes" once the details are saved, "no" before
//   median_s, sd_s, p10_s, p90_s
//                             the median, standard deviation, 10th and 90th percentile of the
//                             stored details' reaction times (Statistics.h), seconds with
//                             three decimals; empty without details or without times (and the
//                             deviation with fewer than two)
//   median_rank, errors_rank  the percentile rank (ties count half, one decimal, 0 to 100) of
//                             the examination's median time (hundredths, Aggregates.h) and of
//                             its error count among the reference group of its program: every
//                             other examination of the program with details and no flag. Empty
//                             without details, or when the group has fewer than
//                             kMinimumReferenceGroup examinations.
// Trials (WriteTrialsCsv), examination by examination in the filter's order, stimuli in the
// frame's order; examinations without details have none:
//   examination_id, examinee_code, started_at, program, layout
//   index                     0-based position in the frame
//   row_number                as the results table numbers its rows: n - index - 1
//   stimulus_time             when the stimulus came, seconds with two decimals
//   kinds                     as the table names them ("czerwony, wysoki")
//   reaction_code             the device's byte, 0..255
//   reaction                  as the table shows it: a time, or br, nnr, nP, brP
//   rt_s                      the reaction time, seconds with two decimals; empty for the four
//                             outcome codes 240..243

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <functional>
#include <optional>

#include "records/ExaminationStore.h"
#include "report/ReferenceGroup.h"

class QIODevice;

namespace tarvolin::report {

inline constexpr std::array<const char*, 27> kExaminationColumns = {
    "examination_id",
    "examinee_code",
    "surname",
    "given_names",
    "birth_date",
    "started_at",
    "finished_at",
    "station",
    "program",
    "layout",
    "mean_s",
    "min_s",
    "max_s",
    "correct",
    "no_reaction",
    "no_reaction_correct",
    "wrong_button",
    "should_not_react",
    "between_stimuli",
    "stimuli",
    "details",
    "median_s",
    "sd_s",
    "p10_s",
    "p90_s",
    "median_rank",
    "errors_rank",
};

inline constexpr std::array<const char*, 12> kTrialColumns = {
    "examination_id", "examinee_code", "started_at", "program",       "layout",   "index",
    "row_number",     "stimulus_time", "kinds",      "reaction_code", "reaction", "rt_s",
};

// The audit trail (WriteAuditCsv), newest first as the store gives it:
//   moment                    ISO 8601 at the station's offset, like the other moments
//   station, examiner, server_role (empty on a local file), action (audit::k...),
//   examination_id, examinee_id (empty where none), details
inline constexpr std::array<const char*, 8> kAuditColumns = {
    "moment", "station",        "examiner",    "server_role",
    "action", "examination_id", "examinee_id", "details",
};

// One field as it is written, from UTF-8 text: the formula guard, then the quoting.
QByteArray CsvField(QByteArrayView utf8);

// How writing a CSV ended: the rows written (the header not counted), or why it stopped.
struct CsvOutcome {
    qint64 rows = 0;
    std::optional<records::StoreError> storeError;  // the store could not give the rows
    QString outputError;   // the device refused a write: its own words, never record data
    bool stopped = false;  // the progress call asked to stop; the output is not whole
    bool ok() const { return !storeError && outputError.isEmpty() && !stopped; }
};

// Called once an examination's rows are written, with how many examinations are, on the
// writer's thread; false stops the writing (a cancelled export).
using CsvProgress = std::function<bool(qint64 examinations)>;

// Writes the header and every row of `filter` to `out`, which must be open for writing, in
// memory that does not grow with the number of rows.
CsvOutcome WriteExaminationsCsv(records::ExaminationStore& store,
                                const records::HistoryFilter& filter, QIODevice& out,
                                const CsvProgress& progress = {});
// Every row of the trail that `filter` selects, a page at a time.
CsvOutcome WriteAuditCsv(records::ExaminationStore& store, const records::AuditFilter& filter,
                         QIODevice& out);
// Progress counts the examinations with stimuli only: those without write no row here.
CsvOutcome WriteTrialsCsv(records::ExaminationStore& store, const records::HistoryFilter& filter,
                          QIODevice& out, const CsvProgress& progress = {});

}  // namespace tarvolin::report
