#pragma once
// What a report needs besides the examination, read from the store in one call (for the
// window, on the store's thread), so the window and the export tool make the same document:
// the stored record, the examinee, the reference group and the norm scores.

#include "records/ExaminationStore.h"
#include "records/Types.h"
#include "report/ExaminationReport.h"
#include "report/NormTexts.h"
#include "report/ReferenceGroup.h"

namespace tarvolin::report {

// The report of `known`, an examination as the caller holds it. The stored record of the same
// id wins (an assignment made since is kept), taking from `known` a summary or details it
// does not have yet; one not stored (yet) is reported as known. The examinee is read by id
// (one no longer stored leaves the report without one). The reference group, narrowed as
// asked, comes with an examination that has details; when it cannot be found, the reason is
// in `referenceNote`. For an examination of someone, its norm standing (or in `normsNote` why
// there is none). `made` is now. Errors: the store's, reading the record or the examinee.
records::Result<ReportData> GatherReportData(records::ExaminationStore& store,
                                             const records::Examination& known,
                                             const ReferenceNarrowing& narrowing);

// What the statistics panel shows of the norms for `known`, read as the report reads it: the
// stored record's examinee wins; an examination of no one has no scores and no past.
records::Result<NormView> GatherNormView(records::ExaminationStore& store,
                                         const records::Examination& known);

}  // namespace tarvolin::report
