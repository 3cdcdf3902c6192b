#pragma once
// Everything kept about one examinee, for the person to have: written into a new folder, whole
// or not at all. The window ("Badany → Dane badanego…") and tarvolin-export --examinee-data
// write the same folder:
//   badany.pdf   the examinee's record (code, names, birth date, sex, notes, when it was
//                created and last changed) with the list of her examinations; then every
//                examination's report in order of time, as the window saves it; then the rows
//                of the audit trail about her or about one of her examinations, oldest first
//   badania.csv  her examinations, with the columns and writer of --examinations (CsvExport.h)
//   bodzce.csv   their stimuli, as --trials writes them
// Everything goes first into a hidden folder beside the target, private to its owner (0700,
// files 0600) from the start, which is renamed to the target once every file is complete. Any
// failure or a cancel removes what was written and leaves no folder. The target must not exist
// yet, or be an empty folder; anything else there is refused and left as it is.
//
// Drawing needs a QGuiApplication (the offscreen platform will do).

#include <QString>

#include <functional>

#include "records/ExaminationStore.h"

namespace tarvolin::report {

inline constexpr const char* kExamineeDataPdf = "badany.pdf";
inline constexpr const char* kExamineeDataExaminations = "badania.csv";
inline constexpr const char* kExamineeDataTrials = "bodzce.csv";

struct ExamineeDataWritten {
    int examinations = 0;  // reports in the PDF, rows of badania.csv
    int auditRows = 0;
};

// Called before the work starts (done 0) and after each examination's report, on the
// writer's thread; false stops the writing and nothing is left.
using ExamineeDataProgress = std::function<bool(int done, int total)>;

// Writes the data of the examinee `examineeId` into `folder`. Errors: the store's (NotFound
// for an examinee that is not there), or Failed with a Polish message naming the folder.
records::Result<ExamineeDataWritten> WriteExamineeData(records::ExaminationStore& store,
                                                       const QString& examineeId,
                                                       const QString& folder,
                                                       const ExamineeDataProgress& progress = {});

// The message of the Failed error a stop through `progress` gives.
QString ExamineeDataStoppedText();

}  // namespace tarvolin::report
