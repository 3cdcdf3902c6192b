#include "report/ReportGathering.h"

namespace tarvolin::report {

using records::StoreError;

records::Result<ReportData> GatherReportData(records::ExaminationStore& store,
                                             const records::Examination& known,
                                             const ReferenceNarrowing& narrowing) {
    ReportData data;
    data.made = records::Moment::now();
    records::Result<records::Examination> stored = store.examination(known.id);
    if (stored) {
        data.examination = std::move(stored).value();
        // Details on their way to the store join the record here already.
        if (!data.examination.summary)
            data.examination.summary = known.summary;
        if (!data.examination.details)
            data.examination.details = known.details;
    } else if (stored.error().kind == StoreError::Kind::NotFound) {
        data.examination = known;
    } else {
        return stored.error();
    }

    if (const QString& examineeId = data.examination.examineeId; !examineeId.isEmpty()) {
        records::Result<records::Examinee> examinee = store.examineeById(examineeId);
        if (examinee)
            data.examinee = std::move(examinee).value();
        else if (examinee.error().kind != StoreError::Kind::NotFound)
            return examinee.error();
    }

    if (data.examination.details) {
        records::Result<ReferenceGroup> group =
            FindReferenceGroup(store, data.examination, data.examinee, narrowing);
        if (group)
            data.reference = std::move(group).value();
        else
            data.referenceNote = group.error().message;
    }
    return data;
}

}  // namespace tarvolin::report
