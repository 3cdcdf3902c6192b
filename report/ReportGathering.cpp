/*
 * Collects from the store what the norm view and the report need about one examination. Both entry
 * points first pass the caller's copy through Resolved() and work from the record it answers. In
 * GatherReportData() a failure to read the examination or its examinee ends the call, while a
 * failed reference group or norm standing only leaves its message as a note, so the rest of the
 * report can still be made.
 */
#include "report/ReportGathering.h"

namespace tarvolin::report {

using records::StoreError;

namespace {

// The stored record of `known` (an assignment made since is kept), or `known` itself when the
// database does not have it (yet).
records::Result<records::Examination> Resolved(records::ExaminationStore& store,
                                               const records::Examination& known) {
    records::Result<records::Examination> stored = store.examination(known.id);
    if (stored) {
        records::Examination x = std::move(stored).value();
        // Details on their way to the store join the record here already.
        if (!x.summary)
            x.summary = known.summary;
        if (!x.details)
            x.details = known.details;
        return x;
    }
    // Only NotFound falls back to the caller's copy. Other errors are passed on, so a database
    // that cannot be read is not mistaken for an examination not yet stored.
    if (stored.error().kind == StoreError::Kind::NotFound)
        return known;
    return stored.error();
}

}  // namespace

records::Result<NormView> GatherNormView(records::ExaminationStore& store,
                                         const records::Examination& known) {
    records::Result<records::Examination> x = Resolved(store, known);
    if (!x)
        return x.error();
    if (x.value().examineeId.isEmpty())
        return NormViewOfNoOne();
    records::Result<records::NormStanding> standing = records::NormStandingOf(store, x.value());
    if (!standing) {
        if (standing.error().kind == StoreError::Kind::NotFound)
            return NormViewOfNoOne();  // the examinee is gone
        return standing.error();
    }
    return NormViewOf(standing.value());
}

records::Result<ReportData> GatherReportData(records::ExaminationStore& store,
                                             const records::Examination& known,
                                             const ReferenceNarrowing& narrowing) {
    ReportData data;
    data.made = records::Moment::now();
    records::Result<records::Examination> resolved = Resolved(store, known);
    if (!resolved)
        return resolved.error();
    data.examination = std::move(resolved).value();

    if (const QString& examineeId = data.examination.examineeId; !examineeId.isEmpty()) {
        records::Result<records::Examinee> examinee = store.examineeById(examineeId);
        if (examinee)
            data.examinee = std::move(examinee).value();
        else if (examinee.error().kind != StoreError::Kind::NotFound)
            return examinee.error();
    }

    // Without details there is nothing to rank, so neither the group nor its note is set.
    if (data.examination.details) {
        records::Result<ReferenceGroup> group =
            FindReferenceGroup(store, data.examination, data.examinee, narrowing);
        if (group)
            data.reference = std::move(group).value();
        else
            data.referenceNote = group.error().message;
    }

    // The test is on the examinee found, not on the id, so an id whose examinee is gone yields
    // neither norms nor a note about them.
    if (data.examinee) {
        records::Result<records::NormStanding> standing =
            records::NormStandingOf(store, data.examination);
        if (standing)
            data.norms = std::move(standing).value();
        else
            data.normsNote = standing.error().message;
    }
    return data;
}

}  // namespace tarvolin::report
