#pragma once
// What the program keeps: people examined (Examinee) and their examinations (Examination).
// Plain values; the store (ExaminationStore.h) checks, saves and loads them.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFlags>
#include <QString>

#include <optional>

#include "protocol/Frame.h"

namespace tarvolin::records {

// A moment as a station saw it: the instant, and the station's offset from UTC then, so a
// record shows the clock time of the place it was made at.
struct Moment {
    qint64 utcMs = 0;       // milliseconds since 1970-01-01 00:00 UTC
    int offsetMinutes = 0;  // local time minus UTC

    static Moment now();
    static Moment fromDateTime(const QDateTime& time);
    QDateTime toDateTime() const;  // the same instant at the recorded offset
    QDate localDate() const;       // the calendar date at the station
    friend bool operator==(const Moment&, const Moment&) = default;
};

enum class Sex { Unknown = 0, Female = 1, Male = 2 };

// Who makes the changes a store is asked for: the station's name and the examiner's login
// name, written into the audit trail beside each change.
struct Actor {
    QString station;
    QString examiner;
    friend bool operator==(const Actor&, const Actor&) = default;
};

// The audit trail's actions, as kept in its action column.
namespace audit {
inline constexpr const char* kExaminationSaved = "examination_saved";
inline constexpr const char* kDetailsAdded = "details_added";
inline constexpr const char* kAssigned = "assigned";
inline constexpr const char* kDetached = "detached";
inline constexpr const char* kExaminationDeleted = "examination_deleted";
inline constexpr const char* kExamineeCreated = "examinee_created";
inline constexpr const char* kExamineeChanged = "examinee_changed";
inline constexpr const char* kExamineeErased = "examinee_erased";
// Actions that change no record but hand records out: the details name ids and filters,
// never a person.
inline constexpr const char* kReportMade = "report_made";
inline constexpr const char* kReportPrinted = "report_printed";
inline constexpr const char* kCsvExported = "csv_exported";
inline constexpr const char* kExamineeDataExported = "examinee_data_exported";
}  // namespace audit

struct Examinee {
    QString id;    // a record id (NewRecordId), made by the station that created it
    QString code;  // the laboratory's file number: required, unique (see CodeKey)
    QString surname;
    QString givenNames;
    QDate birthDate;  // null when not known
    Sex sex = Sex::Unknown;
    QString notes;
    Moment changed;          // last change, set by whoever saves
    QString changedStation;  // station name of the last change
    friend bool operator==(const Examinee&, const Examinee&) = default;
};

// How sure the station is that a result belongs where it was filed. The store keeps these
// as given; a record so flagged is kept unassigned by the window rather than guessed at.
enum class AttributionFlag : quint32 {
    ArrivedAfterCancel = 0x1,     // the reply came after its wait was cancelled
    DetailsWithoutSummary = 0x2,  // details arrived with no summary of this examination
    Doubtful = 0x4,               // any other reason not to trust the assignment
    // Nothing was sent to the device in this session before START: program and layout are the
    // ones the window showed, which the device may not have been set to.
    ProgramNotSent = 0x8,
};
Q_DECLARE_FLAGS(Attribution, AttributionFlag)

struct ExaminationDetails {
    protocol::ResultDetails results;  // Entries and Reactions of the same length, frame order
    QByteArray frame;                 // the exact bytes of the accepted results frame
    friend bool operator==(const ExaminationDetails&, const ExaminationDetails&) = default;
};

struct ExaminationSummary {
    protocol::SummaryResults values;  // exactly as received
    QByteArray frame;                 // the exact bytes of the accepted summary frame
    friend bool operator==(const ExaminationSummary&, const ExaminationSummary&) = default;
};

// What an examination kept after its examinee's erasure still says of them.
struct KeptPerson {
    Sex sex = Sex::Unknown;
    std::optional<int> age{};  // whole years on the examination's day; none without a birth date
    friend bool operator==(const KeptPerson&, const KeptPerson&) = default;
};

struct Examination {
    QString id;          // a record id made by the station (NewRecordId)
    QString examineeId;  // empty: not assigned to anyone (yet)
    QString station;     // the station's name
    QString examiner;    // the OS user name at the station
    QString port;        // "COM1"
    int program = 0;     // 1..9, as last sent
    int layout = 0;      // 1..9, as last sent
    Moment started;      // START pressed
    Moment finished;     // the summary accepted (the details, for a record without one)
    std::optional<ExaminationSummary> summary;  // absent only for details without a summary
    std::optional<ExaminationDetails> details;
    Attribution attribution;
    // Set by the store on every save from the summary and the details (TalliesDisagree in
    // Aggregates.h); what a caller puts here is ignored.
    bool talliesDisagree = false;
    // Read from the store for an examination kept after its examinee's erasure (no examinee);
    // written only by the erasure: what a caller puts here is ignored.
    std::optional<KeptPerson> kept{};
    friend bool operator==(const Examination&, const Examination&) = default;
};

// A birth date that makes someone `age` whole years old on `day`: how an examination kept
// without its erased examinee, which holds only their age then, is grouped by age.
QDate BirthDateForAge(int age, const QDate& day);

// A new random id: a UUID as 36 lower-case characters without braces.
QString NewRecordId();
// Whether text is an id in exactly that form.
bool IsRecordId(const QString& text);

}  // namespace tarvolin::records

Q_DECLARE_OPERATORS_FOR_FLAGS(tarvolin::records::Attribution)
