#pragma once
// A norm table built from the laboratory's own examinations: a normalised scoring table.
//
// For each group (a measure, a sex or any, an age band), of its N examinations:
//   - each raw value is taken at the device's resolution: times in hundredths of a second
//     (the median as kept, the mean and standard deviation rounded half up), errors as counts;
//   - a value v gets the mid-rank percentile P = (W + E / 2) / N, where W examinations did
//     worse (a larger value: every measure is better lower) and E had exactly v; so 0 < P < 1;
//   - z = the standard normal quantile of P (the inverse of its distribution function);
//   - the score is the scale's linear map of z rounded half up (floor(x + 0.5)) and clamped to
//     the scale: sten 2z + 5.5 (1-10), stanine 2z + 5 (1-9), T 10z + 50 (20-80); centile is
//     100 P rounded half up (1-99).
// Each distinct value v(i), rising, holds the raw range above the value before it up to
// itself, (v(i-1), v(i)], so a value no examination had gets the score of the next worse one
// that was seen; the lowest begins at 0 and the highest reaches the measure's largest (2.55 s,
// or 106 errors). Neighbouring ranges with one score become one band. A group of fewer than
// kMinimumNormGroup examinations gets no bands; its size is kept and says why.

#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

#include "records/Norms.h"
#include "records/Result.h"

namespace tarvolin::records {

class ExaminationStore;

// An age band the examiner typed; either end may be open.
struct AgeBand {
    std::optional<int> from{};
    std::optional<int> to{};
    friend bool operator==(const AgeBand&, const AgeBand&) = default;
};

struct NormBuildRequest {
    QString name{};
    int program = 0;
    QList<NormMeasure> measures{};
    NormScale scale = NormScale::Sten;
    bool bySex = false;         // female and male apart; otherwise everyone together
    QList<AgeBand> ageBands{};  // empty: every age together
    QDate firstDay{};           // examinations finished on these days (null: no bound)
    QDate lastDay{};
};

// What is wrong with a request (Polish), or nothing.
std::optional<QString> CheckNormBuildRequest(const NormBuildRequest& request);

// One complete, unflagged examination of the program, with what grouping needs.
struct NormSampleRow {
    Sex sex = Sex::Unknown;
    QDate birthDate;  // null when not known
    QDate day;        // its finishing day at its station
    NormValues values;
};

// Which examinations a table is built from: the complete (summary and details), unflagged
// (tallies agree, attribution sure) examinations of a program finished on these days.
struct NormSampleQuery {
    int program = 0;
    QDate firstDay{};  // null: no bound
    QDate lastDay{};
    bool spread = false;  // the mean and deviation too, which are read from the details
};

// The examinations `request` is built from.
NormSampleQuery SampleQueryOf(const NormBuildRequest& request);

// The table of `request` from `rows`, built at `built`.
NormTable BuildNormTable(const NormBuildRequest& request, const std::vector<NormSampleRow>& rows,
                         const Moment& built);

// A table built from a store's examinations, and saved there when any of its groups got bands
// (in use when its program has none, as an imported one): `tarvolin-norms --build` and the
// window's form alike.
struct BuiltNormTable {
    NormTable table;
    qint64 examinations = 0;  // the sample: complete, unflagged, of the program and period
    bool saved = false;       // false: every group was too small, nothing was written
};
Result<BuiltNormTable> BuildAndSaveNormTable(ExaminationStore& store,
                                             const NormBuildRequest& request, const Moment& built);

// The standard normal quantile: z with Phi(z) = p, for 0 < p < 1.
double NormalQuantile(double p);

// The score of a mid-rank percentile P (0 < P < 1) on `scale`, as above.
int ScaleScore(NormScale scale, double percentile);

// "18-24", "25-", "-17": an age band as typed; none for anything else.
std::optional<AgeBand> AgeBandNamed(const QString& text);

// "18-24, 25-39, 40-": age bands as typed, comma separated; blank text gives none. On a band
// that is not one, none, with that band's text in `wrong`.
std::optional<QList<AgeBand>> AgeBandsNamed(const QString& text, QString* wrong = nullptr);

}  // namespace tarvolin::records
