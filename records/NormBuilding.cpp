/*
 * Turns a sample of examinations into the score bands of a norm table. BuildAndSaveNormTable()
 * reads the sample, lets BuildNormTable() sort it into groups, and saves the result if any group
 * got bands. Within a group, values become whole units, BandsOf() ranks them, and ScaleScore()
 * maps each rank to a score, through NormalQuantile() for every scale but centiles. The build does
 * not call CheckNormBuildRequest(), so a caller with typed input must check the request first; the
 * age band parsers likewise only read text.
 */
#include "records/NormBuilding.h"

#include <QRegularExpression>

#include "records/ExaminationStore.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace tarvolin::records {
namespace {

// The largest raw value of a measure, in its units: a time byte reaches 2.55 s, and a frame
// holds at most 106 stimuli.
int LargestUnits(NormMeasure measure) {
    return IsTimeMeasure(measure) ? 255 : static_cast<int>(protocol::kEntryRoom);
}

double FromUnits(NormMeasure measure, long long units) {
    return IsTimeMeasure(measure) ? static_cast<double>(units) / 100.0 : static_cast<double>(units);
}

// Whole units let BandsOf() find ties with ==, which fractions of a second would not allow
// reliably. A mean of 0.318 s becomes 31.8, then floor(32.3) = 32 units. A row without the measure
// gives nothing and so does not count in the group's N.
std::optional<long long> Units(NormMeasure measure, const NormValues& values) {
    const std::optional<double> raw = values.of(measure);
    if (!raw)
        return std::nullopt;
    return std::llround(IsTimeMeasure(measure) ? std::floor(*raw * 100.0 + 0.5) : *raw);
}

// A group of Sex::Unknown takes every row, also those whose sex is known. Both age limits are
// inclusive, so 18-24 takes 18 and 24. Once either limit is set, a row of unknown age is refused.
bool Fits(const NormGroup& group, const NormSampleRow& row, const std::optional<int>& age) {
    if (group.sex != Sex::Unknown && row.sex != group.sex)
        return false;
    if (group.ageFrom || group.ageTo) {
        if (!age || (group.ageFrom && *age < *group.ageFrom) ||
            (group.ageTo && *age > *group.ageTo))
            return false;
    }
    return true;
}

// The bands of one group from its values (any order).
QList<NormBand> BandsOf(const NormGroup& group, NormScale scale, std::vector<long long> values) {
    QList<NormBand> bands;
    std::sort(values.begin(), values.end());
    const double n = static_cast<double>(values.size());
    long long previous = -1;  // the last value placed; the next range begins after it
    std::size_t i = 0;
    while (i < values.size()) {
        const long long v = values[i];
        // Finds the run of equal values [i, j). As the values are sorted, everything from j on is
        // larger and therefore worse.
        std::size_t j = i;
        while (j < values.size() && values[j] == v)
            ++j;
        const double worse = static_cast<double>(values.size() - j);
        const double equal = static_cast<double>(j - i);
        // On the sten scale the values 30, 30, 40, 50 give 30 the percentile (2 + 2 / 2) / 4 =
        // 0.75 and score 7, 40 gets 0.375 and score 5, and 50 gets 0.125 and score 3. For a time
        // measure the bands are 0-0.30, 0.31-0.40 and 0.41-2.55 s.
        const int score = ScaleScore(scale, (worse + equal / 2.0) / n);
        const long long from = previous + 1;
        // The last range runs to the measure's largest value, so no worse result falls outside the
        // table. The max keeps that range from ending below its own value.
        const long long to =
            j == values.size() ? std::max<long long>(v, LargestUnits(group.measure)) : v;
        // The percentile falls as the values rise, so the score never goes up again and equal
        // scores are always neighbours. Extending the last band is therefore enough to merge them.
        if (!bands.isEmpty() && bands.back().score == score)
            bands.back().rawTo = FromUnits(group.measure, to);
        else
            bands << NormBand{group, FromUnits(group.measure, from), FromUnits(group.measure, to),
                              score};
        previous = v;
        i = j;
    }
    return bands;
}

}  // namespace

// Returns the first problem found, so the order of the tests decides which message the user sees.
std::optional<QString> CheckNormBuildRequest(const NormBuildRequest& request) {
    if (request.name.trimmed().isEmpty())
        return QStringLiteral("Podaj nazwę tabeli.");
    if (request.program < 1 || request.program > 9)
        return QStringLiteral("Program musi być liczbą od 1 do 9.");
    if (request.measures.isEmpty())
        return QStringLiteral("Wybierz co najmniej jedną miarę.");
    // A bound that is not set skips the test, and equal days are accepted as a period of one day.
    if (request.firstDay.isValid() && request.lastDay.isValid() &&
        request.firstDay > request.lastDay)
        return QStringLiteral("Początek okresu jest późniejszy niż jego koniec.");
    for (qsizetype i = 0; i < request.ageBands.size(); ++i) {
        const AgeBand& a = request.ageBands[i];
        if ((a.from && *a.from < 0) || (a.to && *a.to < 0) || (a.from && a.to && *a.to < *a.from))
            return QStringLiteral("Nieprawidłowy przedział wieku.");
        for (qsizetype j = 0; j < i; ++j) {
            const AgeBand& b = request.ageBands[j];
            // Two inclusive ranges overlap when each begins no later than the other ends, with an
            // open end read as 0 or INT_MAX. 18-24 and 24-30 collide at 24, while 18-24 and 25- do
            // not. Overlapping bands would count one examination in two groups.
            if (a.from.value_or(0) <= b.to.value_or(INT_MAX) &&
                b.from.value_or(0) <= a.to.value_or(INT_MAX))
                return QStringLiteral("Przedziały wieku nakładają się.");
        }
    }
    return std::nullopt;
}

NormSampleQuery SampleQueryOf(const NormBuildRequest& request) {
    const bool spread = request.measures.contains(NormMeasure::MeanRt) ||
                        request.measures.contains(NormMeasure::SdRt);
    // The fields are filled by position, and the two dates share a type, so swapping them would
    // still compile.
    return {request.program, request.firstDay, request.lastDay, spread};
}

NormTable BuildNormTable(const NormBuildRequest& request, const std::vector<NormSampleRow>& rows,
                         const Moment& built) {
    NormTable table{.name = request.name,
                    .program = request.program,
                    .scale = request.scale,
                    .bands = {},
                    .origin = NormOrigin{built, request.firstDay, request.lastDay, {}}};
    QList<Sex> sexes;
    // With the sexes apart, a row of unknown sex fits neither group and drops out of the table.
    if (request.bySex)
        sexes << Sex::Female << Sex::Male;
    else
        sexes << Sex::Unknown;
    QList<AgeBand> ages = request.ageBands;
    if (ages.isEmpty())
        ages << AgeBand{};
    // Each row's age once; then each group's members once, for every measure.
    std::vector<std::optional<int>> agesOf(rows.size());
    if (request.ageBands.size() > 0) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            agesOf[i] = AgeOn(rows[i].birthDate, rows[i].day);
    }
    std::vector<std::vector<std::size_t>> members;
    for (Sex sex : sexes) {
        for (const AgeBand& age : ages) {
            // Membership does not depend on the measure, so the first one merely fills the field;
            // value(0) also copes with an empty list.
            const NormGroup group{request.measures.value(0), sex, age.from, age.to};
            std::vector<std::size_t>& in = members.emplace_back();
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (Fits(group, rows[i], agesOf[i]))
                    in.push_back(i);
            }
        }
    }
    std::vector<long long> values;
    for (NormMeasure measure : request.measures) {
        // Walks members in the order it was filled, so these loops over sexes and ages must nest
        // exactly as those above. Two sexes and three age bands give indices 0 to 5, starting
        // again for each measure.
        std::size_t g = 0;
        for (Sex sex : sexes) {
            for (const AgeBand& age : ages) {
                const NormGroup group{measure, sex, age.from, age.to};
                values.clear();
                for (std::size_t i : members[g++]) {
                    if (const std::optional<long long> units = Units(measure, rows[i].values))
                        values.push_back(*units);
                }
                // The size counts the values found, not the members, and is recorded even when the
                // group is too small for bands.
                table.origin->groups << NormGroupSize{group, static_cast<int>(values.size())};
                if (static_cast<int>(values.size()) >= kMinimumNormGroup)
                    table.bands << BandsOf(group, request.scale, values);
            }
        }
    }
    return table;
}

// A store error ends it at either step. A sample too small for any bands is not an error: the
// table comes back with saved false, and its group sizes show why.
Result<BuiltNormTable> BuildAndSaveNormTable(ExaminationStore& store,
                                             const NormBuildRequest& request, const Moment& built) {
    Result<std::vector<NormSampleRow>> sample = store.normSample(SampleQueryOf(request));
    if (!sample)
        return sample.error();
    BuiltNormTable made{BuildNormTable(request, sample.value(), built),
                        static_cast<qint64>(sample.value().size()), false};
    if (made.table.bands.isEmpty())
        return made;
    if (Result<void> saved = store.saveNormTables({made.table}); !saved)
        return saved.error();
    made.saved = true;
    return made;
}

// Needs p strictly between 0 and 1, as the logarithms are infinite at the ends. The tails and the
// middle each have their own approximation, and the correction at the end serves all three.
double NormalQuantile(double p) {
    // A rational first guess (good to about 1e-9 relative), then one Halley step against the
    // distribution function itself.
    static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                                   -2.759285104469687e+02, 1.383577518672690e+02,
                                   -3.066479806614716e+01, 2.506628277459239e+00};
    static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                                   -1.556989798598866e+02, 6.680131188771972e+01,
                                   -1.328068155288572e+01};
    static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                                   -2.400758277161838e+00, -2.549732539343734e+00,
                                   4.374664141464968e+00,  2.938163982698783e+00};
    static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01,
                                   2.445134137142996e+00, 3.754408661907416e+00};
    constexpr double low = 0.02425;
    double x = 0;
    if (p < low) {
        const double q = std::sqrt(-2 * std::log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    } else if (p <= 1 - low) {
        // The result is an odd function of q, so p = 0.5 gives exactly 0.
        const double q = p - 0.5;
        const double r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    } else {
        // The distribution is symmetric, so the upper tail is the lower one taken at 1 - p with
        // its sign turned.
        const double q = std::sqrt(-2 * std::log(1 - p));
        x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    // Half of erfc(-x / sqrt 2) is the distribution function at x, so e is the error in
    // probability. Dividing e by the density gives u, the Newton step, and the divisor below adds
    // Halley's term for the curvature.
    const double e = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
    const double u = e * std::sqrt(2 * std::numbers::pi) * std::exp(x * x / 2);
    return x - u / (1 + x * u / 2);
}

// A percentile of 0.75 has z of about 0.674, which gives sten 7, stanine 6, T 57 and centile 75.
// The clamp matters at the ends: 0.999 has z of about 3.09 and would be sten 12 but becomes 10.
int ScaleScore(NormScale scale, double percentile) {
    const auto rounded = [](double x) { return static_cast<int>(std::floor(x + 0.5)); };
    const ScoreRange range = RangeOf(scale);
    int score = 0;
    if (scale == NormScale::Centile) {
        score = rounded(100.0 * percentile);
    } else {
        const double z = NormalQuantile(percentile);
        score = scale == NormScale::Sten      ? rounded(2 * z + 5.5)
                : scale == NormScale::Stanine ? rounded(2 * z + 5)
                                              : rounded(10 * z + 50);
    }
    return std::clamp(score, range.low, range.high);
}

// A hyphen is required and at least one limit with it, so "18" and "-" are refused, as is "24-18".
// Three digits at most keep toInt() within range.
std::optional<AgeBand> AgeBandNamed(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^\\s*([0-9]{1,3})?\\s*-\\s*([0-9]{1,3})?\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty()))
        return std::nullopt;
    AgeBand band;
    if (!m.captured(1).isEmpty())
        band.from = m.captured(1).toInt();
    if (!m.captured(2).isEmpty())
        band.to = m.captured(2).toInt();
    if (band.from && band.to && *band.to < *band.from)
        return std::nullopt;
    return band;
}

// An empty list means no bands were typed, while nullopt means a part could not be read, so
// callers must tell the two apart. An empty part, as after a trailing comma, is refused too.
// Overlaps are left to CheckNormBuildRequest().
std::optional<QList<AgeBand>> AgeBandsNamed(const QString& text, QString* wrong) {
    QList<AgeBand> bands;
    if (text.trimmed().isEmpty())
        return bands;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const std::optional<AgeBand> band = AgeBandNamed(part);
        if (!band) {
            if (wrong)
                *wrong = part.trimmed();
            return std::nullopt;
        }
        bands << *band;
    }
    return bands;
}

}  // namespace tarvolin::records
