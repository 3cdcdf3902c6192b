#pragma once
// What the store is asked for beyond single records: the history of a filter, the stimuli
// of its examinations, and a value's place among the examinations of one program.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

#include "protocol/Frame.h"
#include "records/Norms.h"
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
    // Calendar days at the station: an examination's day is its finishing date by the clock
    // of the station that recorded it (its UTC offset then), the same on every machine.
    QDate firstDay{};   // finished on this day or later; null: no lower bound
    QDate lastDay{};    // finished on this day or earlier; null: no upper bound
    QString station{};  // empty: every station
    int program = 0;    // 0: every program
    Order order = Order::NewestFirst;
    QStringList exceptIds{};  // examinations left out (those an outbox shows in their place)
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
    bool waiting = false;  // kept in the station's outbox, not yet on the server
    friend bool operator==(const HistoryRow&, const HistoryRow&) = default;
};

// One stimulus of one examination, with what a table of trials needs beside it.
struct TrialRow {
    QString examinationId;
    Moment started;
    Moment finished;
    QString examineeCode;  // empty when not assigned
    QString station;
    int program = 0;
    int layout = 0;
    int stimulusCount = 0;  // stimuli of the examination
    int position = 0;       // 0-based, in frame order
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

// Percent of a group below a value, counting ties as half; nullopt for no group.
inline std::optional<double> PercentileRank(qint64 size, qint64 below, qint64 equal) {
    if (size <= 0)
        return std::nullopt;
    return 100.0 * (static_cast<double>(below) + 0.5 * static_cast<double>(equal)) /
           static_cast<double>(size);
}

struct ReferenceCounts {
    qint64 size = 0;     // examinations in the group
    qint64 below = 0;    // with a smaller value
    qint64 equal = 0;    // with the same value
    QDateTime earliest;  // when the group's first and last examinations finished (UTC);
    QDateTime latest;    // invalid for an empty group

    std::optional<double> percentileRank() const { return PercentileRank(size, below, equal); }
};

// An examination's place in the reference group of its program with no narrowing and itself
// left out: the counts reference() gives for that query, without the group's dates.
struct ReferencePlace {
    qint64 size = 0;
    qint64 below = 0;
    qint64 equal = 0;
    std::optional<double> percentileRank() const { return PercentileRank(size, below, equal); }
    friend bool operator==(const ReferencePlace&, const ReferencePlace&) = default;
};

// One examination with what a table of examinations needs beside its history row.
struct ExaminationRow {
    HistoryRow history;
    Moment started;
    QDate birthDate;         // the examinee's; null when not known or not assigned
    Sex sex = Sex::Unknown;  // the examinee's; Unknown too when not assigned
    std::optional<protocol::ResultDetails> details;  // the stored stimuli (no frame bytes)
    std::optional<ReferencePlace> medianPlace;       // by its median time; none without one
    std::optional<ReferencePlace> errorPlace;        // by its error count; none without details
};

// Which rows of the audit trail, newest first: every condition that is set must hold.
struct AuditFilter {
    QString examineeId{};  // empty: about anyone
    // With examineeId: also the rows that name only an examination now filed under that
    // examinee (its details added, say), so everything about one person is found together.
    bool withTheirExaminations = false;
    QString examiner{};  // empty: by anyone
    // Calendar days at the station that wrote the row (its UTC offset then).
    QDate firstDay{};
    QDate lastDay{};
    friend bool operator==(const AuditFilter&, const AuditFilter&) = default;
};

// One row of the audit trail: who did what, to which records; never personal data.
struct AuditRow {
    Moment moment;
    QString station;
    QString examiner;    // the login name at the station
    QString serverRole;  // the role the server knew the station by ("" on a local file)
    QString action;      // one of audit::k...
    QString examinationId;
    QString examineeId;
    QString details;  // e.g. the fields an examinee's change touched
    // Looked up when read, never kept in the trail: the examinee's code while the examinee
    // exists ("" once erased, or for no examinee).
    QString examineeCode;
    friend bool operator==(const AuditRow&, const AuditRow&) = default;
};

// A row for an action `actor` takes now; the server role is the server's to fill in.
inline AuditRow AuditRowNow(const Actor& actor, const QString& action, const QString& examinationId,
                            const QString& examineeId, const QString& details) {
    AuditRow row;
    row.moment = Moment::now();
    row.station = actor.station;
    row.examiner = actor.examiner;
    row.action = action;
    row.examinationId = examinationId;
    row.examineeId = examineeId;
    row.details = details;
    return row;
}

// An examinee kept longer than the laboratory's retention: who, and their examinations.
inline constexpr int kMaxRetentionYears = 100;
struct RetentionRow {
    QString examineeId;
    QString code;
    QString surname;
    QString givenNames;
    QDate lastExamination;  // the day their last examination finished, at its station
    int examinations = 0;
    friend bool operator==(const RetentionRow&, const RetentionRow&) = default;
};

// One of the same person's earlier examinations of the same program.
struct EarlierExamination {
    QString id;
    Moment finished;
    QDate day;          // its finishing day at its station
    NormValues values;  // none without details
    friend bool operator==(const EarlierExamination&, const EarlierExamination&) = default;
};

}  // namespace tarvolin::records
