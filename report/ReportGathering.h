#pragma once
// What a report needs besides the examination, read from the store in one call (for the
// window, on the store's thread), so the window and the export tool make the same document:
// the stored record, the examinee and the reference group.

#include "records/ExaminationStore.h"
#include "records/Types.h"
#include "report/ExaminationReport.h"
#include "report/ReferenceGroup.h"

namespace tarvolin::report {

// The report of `known`, an examination as the caller holds it. The stored record of the same
// id wins (an assignment made since is kept), taking from `known` a summary or details it
// does not have yet; one not stored (yet) is reported as known. The examinee is read by id
// (one no longer stored leaves the report without one). The reference group, narrowed as
// asked, comes with an examination that has details; when it cannot be found, the reason is
// in `referenceNote`. `made` is now. Errors: the store's, reading the record or the examinee.
records::Result<ReportData> GatherReportData(records::ExaminationStore& store,
                                             const records::Examination& known,
                                             const ReferenceNarrowing& narrowing);

}  // namespace tarvolin::report
