#pragma once
// An examination's place among earlier examinations of the same program (the reference
// group): the percentile ranks of its median reaction time and of its error count, as the
// store counts them (records/Queries.h: examinations with details and no flag, the
// examination itself left out), narrowed as the examiner chooses by the examinee's sex and
// age on the day of each examination.
//
// The percentile rank of a value is the percent of the group with a smaller value, ties
// counting half: 62 for a median time means that 62 % of the group reacted faster (in
// the median), 40 for errors that 40 % made fewer errors. Below kMinimumReferenceGroup
// examinations the group is too small for a rank to mean much, and the text says so
// instead of giving ranks.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

#include "records/ExaminationStore.h"
#include "records/Types.h"

namespace tarvolin::report {

inline constexpr qint64 kMinimumReferenceGroup = 30;

// What the examiner narrows the group to beyond the program. An age band around the
// examinee's age wins over explicit limits.
struct ReferenceNarrowing {
    bool sameSex = false;          // the examinee's sex (which must be known)
    std::optional<int> ageBand{};  // ± years around the examinee's age on the day
    std::optional<int> minAge{};   // years, inclusive
    std::optional<int> maxAge{};
    friend bool operator==(const ReferenceNarrowing&, const ReferenceNarrowing&) = default;
};

struct ReferenceGroup {
    // The group as it was asked for.
    int program = 0;
    std::optional<records::Sex> sex;
    std::optional<int> minAge;
    std::optional<int> maxAge;

    qint64 size = 0;     // examinations in the group
    QDateTime earliest;  // when its first and last examinations finished (UTC); invalid
    QDateTime latest;    // for an empty group

    // The examination's own values: its median reaction time in hundredths (none when it
    // has no reaction time) and its error count (records/Aggregates.h).
    std::optional<int> medianTime;
    int errorCount = 0;
    // Percent, 0..100; none for an empty group or for a value the examination lacks. The
    // median time is ranked among the members that have one.
    std::optional<double> medianTimeRank;
    std::optional<double> errorCountRank;

    bool tooSmall() const { return size < kMinimumReferenceGroup; }
};

// The group of `examination` (which needs its details) and the ranks of its values in it.
// `examinee` is the examination's examinee, when it has one; narrowing by sex or by an age
// band needs the examinee's sex or birth date. Errors: Invalid with a Polish message for
// what cannot be asked; the store's own errors as they come.
records::Result<ReferenceGroup> FindReferenceGroup(records::ExaminationStore& store,
                                                   const records::Examination& examination,
                                                   const std::optional<records::Examinee>& examinee,
                                                   const ReferenceNarrowing& narrowing);

// Who is in the group: "Program badania 2. prosty - 110 s - 30 b, kobiety, wiek od 30 do 40 lat".
QString ReferenceGroupDescription(const ReferenceGroup& group);

// Exactly "za mała grupa odniesienia (12)" for a group that is too small; otherwise its
// size and time span and the two ranks, one a line:
//   "Grupa: 1234 badania, 2023-01-05 – 2024-06-30"
//   "Mediana czasu reakcji 250 ms: ranga centylowa 62"
//   "Liczba błędów 3: ranga centylowa 40"
QStringList ReferenceGroupLines(const ReferenceGroup& group);
QString ReferenceGroupText(const ReferenceGroup& group);  // the lines joined by '\n'

// A percentile rank as a whole number, "62"; "---" for none.
QString PercentileRankText(std::optional<double> rank);

}  // namespace tarvolin::report
