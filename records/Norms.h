#pragma once
// Norm tables: a program's raw results turned into standard scores, by the examinee's sex and
// age on the day of the examination. Plain values and the rules they keep; the store keeps
// them (ExaminationStore.h), NormBuilding.h makes one from the laboratory's own data.
//
// A table has a name, a program (1..9), one scale and bands. A band belongs to a group (a
// measure, a sex or any, an age band in whole years with either end open) and gives a score
// to a raw range whose ends both belong to it. Every measure is better when lower (shorter
// times, fewer errors), and a higher score always means a better result. Within a measure,
// no two groups an examinee could fall into at once may exist (their sexes agree or one is
// "any", and their age bands meet), and no two bands of one group may share a raw value: a
// result is never scored by a guess between two rows.
//
// Times are compared at the device's resolution: a raw time is rounded to hundredths of a
// second (half up) before it is looked up, so a mean of 0.3449 s falls in a band that ends at
// 0.34.

#include <QDate>
#include <QList>
#include <QString>

#include <array>
#include <iterator>
#include <optional>
#include <vector>

#include "protocol/Frame.h"
#include "records/Types.h"

namespace tarvolin::records {

enum class NormScale { Sten, Stanine, T, Centile };
enum class NormMeasure { MedianRt, MeanRt, SdRt, Errors };

inline constexpr NormMeasure kNormMeasures[] = {NormMeasure::MedianRt, NormMeasure::MeanRt,
                                                NormMeasure::SdRt, NormMeasure::Errors};

struct ScoreRange {
    int low = 0;
    int high = 0;
};
ScoreRange RangeOf(NormScale scale);  // sten 1-10, stanine 1-9, T 20-80, centile 1-99

// The names files and the command line use: "sten", "stanine", "T", "centile"; "median_rt",
// "mean_rt", "sd_rt", "errors"; "female", "male", "" for any.
QString ScaleName(NormScale scale);
std::optional<NormScale> ScaleNamed(const QString& name);
QString MeasureName(NormMeasure measure);
std::optional<NormMeasure> MeasureNamed(const QString& name);
QString SexName(Sex sex);
std::optional<Sex> SexNamed(const QString& name);

// Whether a measure is a time (seconds) rather than a count.
bool IsTimeMeasure(NormMeasure measure);

// Who a band is for. Sex::Unknown is any sex; an absent age end is open.
struct NormGroup {
    NormMeasure measure = NormMeasure::MedianRt;
    Sex sex = Sex::Unknown;
    std::optional<int> ageFrom{};
    std::optional<int> ageTo{};
    friend bool operator==(const NormGroup&, const NormGroup&) = default;
};

// "kobiety, 25-39 lat", "wszyscy", "mężczyźni, od 60 lat": the group as the examiner reads it.
QString GroupText(const NormGroup& group);

struct NormBand {
    NormGroup group;
    double rawFrom = 0;  // seconds for times, a count for errors; both ends belong to the band
    double rawTo = 0;
    int score = 0;
    friend bool operator==(const NormBand&, const NormBand&) = default;
};

// A group of a table built from the laboratory's data, with the examinations it was built
// from. A group of fewer than kMinimumNormGroup has no bands.
struct NormGroupSize {
    NormGroup group;
    int size = 0;
    friend bool operator==(const NormGroupSize&, const NormGroupSize&) = default;
};
inline constexpr int kMinimumNormGroup = 30;

// Where a built table came from: when it was built, from which days, and its groups.
struct NormOrigin {
    Moment built;
    QDate firstDay;  // null: no bound
    QDate lastDay;
    QList<NormGroupSize> groups;
    friend bool operator==(const NormOrigin&, const NormOrigin&) = default;
};

struct NormTable {
    QString name{};
    int program = 0;
    NormScale scale = NormScale::Sten;
    QList<NormBand> bands{};
    std::optional<NormOrigin> origin{};  // none for a table imported from a file
    friend bool operator==(const NormTable&, const NormTable&) = default;
};

// A table in a list: what it is without its bands.
struct NormTableInfo {
    QString name;
    int program = 0;
    NormScale scale = NormScale::Sten;
    int bands = 0;
    bool inUse = false;  // the one its program's results are scored with
    std::optional<NormOrigin> origin{};
    friend bool operator==(const NormTableInfo&, const NormTableInfo&) = default;
};

// What breaks a table's rules: the band it is found at (-1 for the table itself), the
// column of the file that holds the fault, and why, in Polish.
struct NormFault {
    int band = -1;
    QString column;
    QString message;
};
// The first fault of a table, in band order; none for a good table.
std::optional<NormFault> CheckNormTable(const NormTable& table);

// Whole years of age on `day`: a birthday falling on the day counts. None when either date is
// missing or the birth is after the day.
std::optional<int> AgeOn(const QDate& birthDate, const QDate& day);

// An examination's raw values, from its details; a time in seconds at the device's resolution.
struct NormValues {
    std::optional<double> medianRt;
    std::optional<double> meanRt;
    std::optional<double> sdRt;  // the sample's, as Statistics.h; none with fewer than 2 times
    std::optional<int> errors;
    std::optional<double> of(NormMeasure measure) const;
    friend bool operator==(const NormValues&, const NormValues&) = default;
};
NormValues NormValuesOf(const protocol::ResultDetails& details);

// How one measure of one examination stands against a table.
struct NormScore {
    enum class Outcome {
        Scored,        // `score` within `group`
        OutsideTable,  // the group has bands, none holds the value: "poza tabelą"
        NoGroup,       // no group of the measure is for this examinee's sex and age
        TooSmall,      // the examinee's group was too small to give bands when built
        NoData,        // the table needs a sex or a birth date the examinee lacks
        NoValue,       // the examination has no such value (no details, no times)
        NotInTable,    // the table has nothing for this measure
    };
    Outcome outcome = Outcome::NotInTable;
    int score = 0;
    NormGroup group{};
    friend bool operator==(const NormScore&, const NormScore&) = default;
};

// The score of `measure` for an examinee of `sex` (Unknown when not known) born on
// `birthDate` (null when not known), examined on `day`.
NormScore ScoreOf(const NormTable& table, NormMeasure measure, const NormValues& values, Sex sex,
                  const QDate& birthDate, const QDate& day);

// A table made ready to score many examinations (an export's rows): each measure's groups and
// their bands found once. Scores exactly as ScoreOf.
class NormScorer {
public:
    explicit NormScorer(NormTable table);
    const NormTable& table() const { return table_; }
    NormScore score(NormMeasure measure, const NormValues& values, Sex sex, const QDate& birthDate,
                    const QDate& day) const;

private:
    struct Group {
        NormGroup group;
        QList<NormBand> bands;  // in the table's order
    };
    NormTable table_;
    std::array<QList<Group>, std::size(kNormMeasures)> groups_{};  // by the measure's number
};

// The outcome as the panel and the report show it: "7", "poza tabelą", "brak danych do normy".
QString ScoreText(const NormScore& score);

}  // namespace tarvolin::records
