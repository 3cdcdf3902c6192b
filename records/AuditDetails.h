#pragma once
// The short texts the audit trail keeps beside an action that hands records out: which
// records and how many, named by ids, days and numbers, never by a person's code or name
// (a path is left out too: an examiner may name a file after the person).

#include <QString>

#include "records/Queries.h"

namespace tarvolin::records {

// "badania: 12; od 2026-01-01 do 2026-01-31 stanowisko S program 3 badany <id>": what was
// written (examinations, or "bodźce" for their stimuli), how many rows, and every condition
// of the filter that is set.
QString CsvExportedDetails(const HistoryFilter& filter, bool perTrial, qint64 rows);

// "dziennik: 40; od 2026-01-01 badany <id>": the audit trail itself written out.
QString AuditExportedDetails(const AuditFilter& filter, qint64 rows);

// "stron: 2": a report's length.
QString ReportDetails(int pages);

// "badania: 3": how many examinations an examinee's data handed out.
QString ExamineeDataDetails(int examinations);

}  // namespace tarvolin::records
