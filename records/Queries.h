#pragma once
// What the store is asked for beyond single records: the history of a filter, the stimuli
// of its examinations, and a value's place among the examinations of one program.

#include <QDateTime>
#include <QString>

#include <optional>

#include "protocol/Frame.h"
#include "records/Types.h"

namespace tarvolin::records {

// Which examinations: every condition that is set must hold. Examinations are ordered by
// the moment they finished (then by when they were first stored).
struct HistoryFilter {
    enum class Order { NewestFirst, OldestFirst };
    QString examineeId{};         // empty: anyone
    bool unassignedOnly = false;  // only examinations of no examinee
    QDateTime from{};             // finished at or after; invalid: no lower bound
    QDateTime to{};               // finished before; invalid: no upper bound
    QString station{};            // empty: every station
    int program = 0;              // 0: every program
    Order order = Order::NewestFirst;
    friend bool operator==(const HistoryFilter&, const HistoryFilter&) = default;
};

struct HistoryRow {
    QString id;
    Moment finished;
    QString examineeId;  // empty when not assigned, and then so are code and names
    QString examineeCode;
    QString surname;
    QString givenNames;
    QString station;
    int program = 0;
    int layout = 0;
    std::optional<protocol::SummaryResults> summary;
    bool hasDetails = false;
    bool talliesDisagree = false;
    Attribution attribution;
    friend bool operator==(const HistoryRow&, const HistoryRow&) = default;
};

// One stimulus of one examination, with what a table of trials needs beside it.
struct TrialRow {
    QString examinationId;
    Moment finished;
    QString examineeCode;  // empty when not assigned
    QString station;
    int program = 0;
    int layout = 0;
    int position = 0;  // 0-based, in frame order
    protocol::StimulusEntry stimulus;
    protocol::ReactionCode reaction = 0;
    friend bool operator==(const TrialRow&, const TrialRow&) = default;
};

// The kept aggregates a value can be ranked by (Aggregates.h defines them).
enum class Measure { MedianTime, ErrorCount };

// The reference group: examinations of one program that have details and no flag (neither
// disagreeing tallies nor a doubtful attribution), narrowed by the examinee's sex and age
// on the day of the examination when those are given. It counts examinations, not people.
struct ReferenceQuery {
    int program = 0;
    Measure measure = Measure::MedianTime;
    int value = 0;  // hundredths for MedianTime, a count for ErrorCount
    std::optional<Sex> sex{};
    std::optional<int> minAge{};  // years, inclusive; needs a known birth date
    std::optional<int> maxAge{};
    QString excludeId{};  // the examination being ranked, left out of its own group
};

struct ReferenceCounts {
    qint64 size = 0;     // examinations in the group
    qint64 below = 0;    // with a smaller value
    qint64 equal = 0;    // with the same value
    QDateTime earliest;  // when the group's first and last examinations finished (UTC);
    QDateTime latest;    // invalid for an empty group

    // Percent of the group below the value, counting ties as half; nullopt for no group.
    std::optional<double> percentileRank() const {
        if (size == 0)
            return std::nullopt;
        return 100.0 * (static_cast<double>(below) + 0.5 * static_cast<double>(equal)) /
               static_cast<double>(size);
    }
};

}  // namespace tarvolin::records
