#pragma once
// How one examination stands: its scores in the table in use for its program, by its
// examinee's sex and age on its day, and the same person's earlier examinations of the
// program with theirs. What the statistics panel's corner and the report read.

#include <QList>
#include <QString>

#include <array>
#include <optional>

#include "records/ExaminationStore.h"

namespace tarvolin::records {

using MeasureScores = std::array<NormScore, std::size(kNormMeasures)>;  // in kNormMeasures order

struct EarlierStanding {
    EarlierExamination examination;
    MeasureScores scores{};  // NotInTable throughout without a table in use
};

struct NormStanding {
    std::optional<NormTableInfo> table{};  // the table in use (without its bands); none: none
    NormValues values{};
    MeasureScores scores{};
    QList<EarlierStanding> earlier{};  // newest first; empty for an examination of no one
};

// Reads the table in use, the examinee and the earlier examinations. An examination not
// stored has no earlier ones; its examinee must be.
Result<NormStanding> NormStandingOf(ExaminationStore& store, const Examination& examination);

}  // namespace tarvolin::records
