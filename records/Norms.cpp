/*
 * Checks norm tables, turns raw results into the values they are compared by, and finds the score
 * for one examinee. A NormScorer sorts a table's bands by measure and group once; score() then
 * takes the first group that admits the sex and age, and the first band of that group that holds
 * the value. That gives a clear answer only if banded groups and their ranges do not overlap,
 * which is what CheckNormTable enforces. The scale and measure names must convert both ways,
 * because NormStore keeps them in the database.
 */
#include "records/Norms.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "records/Aggregates.h"

namespace tarvolin::records {
namespace {

// Raw values compared within this: edges read from text and values computed from hundredths
// are the same decimal, but need not be the same double.
constexpr double kRawTolerance = 1e-9;

// An open end counts as 0 or as the largest int, and both ends belong to the group. 20-29 and
// 30-39 do not meet, since 30 <= 29 fails; 20-30 and 30-39 meet at 30.
bool AgesMeet(const NormGroup& a, const NormGroup& b) {
    const int aFrom = a.ageFrom.value_or(0);
    const int bFrom = b.ageFrom.value_or(0);
    const int aTo = a.ageTo.value_or(std::numeric_limits<int>::max());
    const int bTo = b.ageTo.value_or(std::numeric_limits<int>::max());
    return aFrom <= bTo && bFrom <= aTo;
}

// In a group, Sex::Unknown means either sex, so it meets both.
bool SexesMeet(Sex a, Sex b) {
    return a == Sex::Unknown || b == Sex::Unknown || a == b;
}

// Three decimals without their trailing zeros, and without the point if nothing is left after it:
// 0.350 becomes 0.35 and 12.000 becomes 12.
QString Number(double value) {
    return QString::number(value, 'f', 3).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

QString RangeText(const NormBand& band) {
    return Number(band.rawFrom) + QLatin1Char('-') + Number(band.rawTo);
}

// A time at the device's resolution, hundredths of a second half up.
double AtResolution(double seconds) {
    return std::floor(seconds * 100.0 + 0.5) / 100.0;
}

// `lacking` is set but never cleared here, so after several groups it tells whether one of them
// was passed over for want of a sex or an age. score() uses it to tell missing data from an
// examinee whom no group covers. A group that limits neither sex nor age takes everyone.
bool GroupFits(const NormGroup& group, Sex sex, std::optional<int> age, bool& lacking) {
    if (group.sex != Sex::Unknown) {
        if (sex == Sex::Unknown) {
            lacking = true;
            return false;
        }
        if (sex != group.sex)
            return false;
    }
    if (group.ageFrom || group.ageTo) {
        if (!age) {
            lacking = true;
            return false;
        }
        // Both ends are inclusive: 29 fits 20-29 and 30 does not. An open end tests nothing.
        if ((group.ageFrom && *age < *group.ageFrom) || (group.ageTo && *age > *group.ageTo))
            return false;
    }
    return true;
}

}  // namespace

// Both ends are themselves allowed scores; CheckNormTable refuses a band whose score lies outside
// them.
ScoreRange RangeOf(NormScale scale) {
    switch (scale) {
        case NormScale::Sten:
            return {1, 10};
        case NormScale::Stanine:
            return {1, 9};
        case NormScale::T:
            return {20, 80};
        case NormScale::Centile:
            return {1, 99};
    }
    return {};
}

// These texts are what norm_table.scale holds. Changing one would make tables already saved
// unreadable, since HeadAt would not recognise their scale and would report Corrupt.
QString ScaleName(NormScale scale) {
    switch (scale) {
        case NormScale::Sten:
            return QStringLiteral("sten");
        case NormScale::Stanine:
            return QStringLiteral("stanine");
        case NormScale::T:
            return QStringLiteral("T");
        case NormScale::Centile:
            return QStringLiteral("centile");
    }
    return {};
}

std::optional<NormScale> ScaleNamed(const QString& name) {
    // The scales are listed by hand, so a new one must be added here as well as in ScaleName, or
    // tables saved with it cannot be read back. The match is exact and minds upper and lower case.
    for (NormScale scale :
         {NormScale::Sten, NormScale::Stanine, NormScale::T, NormScale::Centile}) {
        if (name == ScaleName(scale))
            return scale;
    }
    return std::nullopt;
}

QString MeasureName(NormMeasure measure) {
    switch (measure) {
        case NormMeasure::MedianRt:
            return QStringLiteral("median_rt");
        case NormMeasure::MeanRt:
            return QStringLiteral("mean_rt");
        case NormMeasure::SdRt:
            return QStringLiteral("sd_rt");
        case NormMeasure::Errors:
            return QStringLiteral("errors");
    }
    return {};
}

std::optional<NormMeasure> MeasureNamed(const QString& name) {
    // A measure missing from kNormMeasures is not recognised here, even if MeasureName has a text
    // for it.
    for (NormMeasure measure : kNormMeasures) {
        if (name == MeasureName(measure))
            return measure;
    }
    return std::nullopt;
}

QString SexName(Sex sex) {
    switch (sex) {
        case Sex::Female:
            return QStringLiteral("female");
        case Sex::Male:
            return QStringLiteral("male");
        case Sex::Unknown:
            break;
    }
    return {};
}

std::optional<Sex> SexNamed(const QString& name) {
    // Unknown is among those tried and has no text of its own, so a blank name is read as Unknown
    // and only some other word gives no result.
    for (Sex sex : {Sex::Unknown, Sex::Female, Sex::Male}) {
        if (name == SexName(sex))
            return sex;
    }
    return std::nullopt;
}

bool IsTimeMeasure(NormMeasure measure) {
    return measure != NormMeasure::Errors;
}

QString GroupText(const NormGroup& group) {
    // Sex::Unknown reads as everyone here, since the text describes a group and not a person.
    QString text = group.sex == Sex::Female ? QStringLiteral("kobiety")
                   : group.sex == Sex::Male ? QStringLiteral("mężczyźni")
                                            : QStringLiteral("wszyscy");
    if (group.ageFrom && group.ageTo)
        text += QStringLiteral(", %1-%2 lat").arg(*group.ageFrom).arg(*group.ageTo);
    else if (group.ageFrom)
        text += QStringLiteral(", od %1 lat").arg(*group.ageFrom);
    else if (group.ageTo)
        text += QStringLiteral(", do %1 lat").arg(*group.ageTo);
    return text;
}

// Returns the first fault found, with the index of the band at fault, or -1 when it concerns the
// table as a whole. A table without bands passes. The order of the steps matters: each range is
// known to be finite and the right way round before ranges are compared with one another.
std::optional<NormFault> CheckNormTable(const NormTable& table) {
    if (table.name.trimmed().isEmpty())
        return NormFault{-1, QStringLiteral("table"), QStringLiteral("brak nazwy tabeli")};
    if (table.program < 1 || table.program > 9)
        return NormFault{-1, QStringLiteral("program"),
                         QStringLiteral("program musi być liczbą od 1 do 9")};
    const ScoreRange range = RangeOf(table.scale);
    for (int i = 0; i < table.bands.size(); ++i) {
        const NormBand& b = table.bands[i];
        if (b.score < range.low || b.score > range.high)
            return NormFault{i, QStringLiteral("score"),
                             QStringLiteral("wynik %1 poza skalą %2 (%3-%4)")
                                 .arg(b.score)
                                 .arg(ScaleName(table.scale))
                                 .arg(range.low)
                                 .arg(range.high)};
        if (b.group.ageFrom && *b.group.ageFrom < 0)
            return NormFault{i, QStringLiteral("age_from"), QStringLiteral("wiek ujemny")};
        if (b.group.ageTo && *b.group.ageTo < 0)
            return NormFault{i, QStringLiteral("age_to"), QStringLiteral("wiek ujemny")};
        if (b.group.ageFrom && b.group.ageTo && *b.group.ageTo < *b.group.ageFrom)
            return NormFault{i, QStringLiteral("age_to"),
                             QStringLiteral("wiek do jest mniejszy niż wiek od")};
        // A comparison with NaN is false, so `< 0` alone would let a NaN through, and it would
        // then upset the sort below.
        if (!std::isfinite(b.rawFrom) || b.rawFrom < 0)
            return NormFault{i, QStringLiteral("raw_from"),
                             QStringLiteral("wartość musi być liczbą nieujemną")};
        if (!std::isfinite(b.rawTo) || b.rawTo < 0)
            return NormFault{i, QStringLiteral("raw_to"),
                             QStringLiteral("wartość musi być liczbą nieujemną")};
        if (b.rawTo < b.rawFrom)
            return NormFault{i, QStringLiteral("raw_to"),
                             QStringLiteral("koniec zakresu mniejszy niż początek")};
    }
    // Groups an examinee could fall into at once, in the order they first appear.
    std::vector<int> firstOfGroup;
    // A band of a group already seen passes; a new group must not meet an earlier one of its
    // measure, because score() stops at the first that fits. Women aged 25-34 after everyone aged
    // 20-29 is a fault, since a woman of 27 belongs to both, and it is put down to sex because the
    // two differ in it.
    for (int i = 0; i < table.bands.size(); ++i) {
        const NormGroup& g = table.bands[i].group;
        bool known = false;
        for (int j : firstOfGroup) {
            const NormGroup& h = table.bands[j].group;
            if (h == g) {
                known = true;
                break;
            }
            if (h.measure == g.measure && SexesMeet(h.sex, g.sex) && AgesMeet(h, g))
                return NormFault{
                    i, h.sex != g.sex ? QStringLiteral("sex") : QStringLiteral("age_from"),
                    QStringLiteral("grupa (%1) nakłada się na grupę (%2) tej samej miary")
                        .arg(GroupText(g), GroupText(h))};
        }
        if (!known)
            firstOfGroup.push_back(i);
    }
    // Bands of one group, by where they begin: each must begin after the one before ends. The
    // later of two in the table is the one at fault.
    std::vector<int> order(static_cast<std::size_t>(table.bands.size()));
    std::iota(order.begin(), order.end(), 0);
    const auto groupIndex = [&](int band) {
        for (int j : firstOfGroup) {
            if (table.bands[j].group == table.bands[band].group)
                return j;
        }
        return band;
    };
    // Worked out once for each band, so the sort compares numbers and does not search the groups
    // at each comparison.
    std::vector<int> groupOf(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        groupOf[i] = groupIndex(static_cast<int>(i));
    // Within a group the bands end up side by side by where they begin. As no band ends before it
    // begins, comparing neighbours is enough to find an overlap.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const auto ua = static_cast<std::size_t>(a);
        const auto ub = static_cast<std::size_t>(b);
        if (groupOf[ua] != groupOf[ub])
            return groupOf[ua] < groupOf[ub];
        return table.bands[a].rawFrom < table.bands[b].rawFrom;
    });
    for (std::size_t k = 1; k < order.size(); ++k) {
        const int a = order[k - 1];
        const int b = order[k];
        if (groupOf[static_cast<std::size_t>(a)] != groupOf[static_cast<std::size_t>(b)])
            continue;
        // Both edges belong to a band, so two bands may not share one: after 0.31-0.35, a band
        // from 0.35 is a fault and one from 0.36 is not.
        if (table.bands[b].rawFrom <= table.bands[a].rawTo + kRawTolerance) {
            const int later = std::max(a, b);
            const int earlier = std::min(a, b);
            return NormFault{
                later, QStringLiteral("raw_from"),
                QStringLiteral("zakres %1 nakłada się na zakres %2 tej samej grupy")
                    .arg(RangeText(table.bands[later]), RangeText(table.bands[earlier]))};
        }
    }
    return std::nullopt;
}

// There is no age without two valid dates or for a day before birth, and scoring then treats the
// age as missing. For someone born on 15 June, twenty calendar years later, 14 June gives 19 and
// 15 June gives 20.
std::optional<int> AgeOn(const QDate& birthDate, const QDate& day) {
    if (!birthDate.isValid() || !day.isValid() || birthDate > day)
        return std::nullopt;
    int age = day.year() - birthDate.year();
    // Compared as (month, day): one born on 29 February is a year older on 1 March of a
    // common year.
    if (day.month() < birthDate.month() ||
        (day.month() == birthDate.month() && day.day() < birthDate.day()))
        --age;
    return age;
}

std::optional<double> NormValues::of(NormMeasure measure) const {
    switch (measure) {
        case NormMeasure::MedianRt:
            return medianRt;
        case NormMeasure::MeanRt:
            return meanRt;
        case NormMeasure::SdRt:
            return sdRt;
        case NormMeasure::Errors:
            if (errors)
                return static_cast<double>(*errors);
            return std::nullopt;
    }
    return std::nullopt;
}

NormValues NormValuesOf(const protocol::ResultDetails& details) {
    NormValues values;
    // The median comes in hundredths of a second, so 35 becomes 0.35. Without one medianRt stays
    // unset, while the error count is filled in regardless.
    if (const std::optional<int> median = MedianReactionTime(details))
        values.medianRt = *median / 100.0;
    const TimeSpread spread = TimeSpreadOf(details);
    // Rounded in hundredths, where the figures are computed, so no half is lost to a division.
    const auto hundredths = [](double h) { return std::floor(h + 0.5) / 100.0; };
    if (spread.mean)
        values.meanRt = hundredths(*spread.mean);
    if (spread.standardDeviation)
        values.sdRt = hundredths(*spread.standardDeviation);
    values.errors = ErrorCount(details);
    return values;
}

// Copies the table and sorts its bands anew on each call. To score many values with one table,
// keep a NormScorer.
NormScore ScoreOf(const NormTable& table, NormMeasure measure, const NormValues& values, Sex sex,
                  const QDate& birthDate, const QDate& day) {
    return NormScorer(table).score(measure, values, sex, birthDate, day);
}

NormScorer::NormScorer(NormTable table) : table_(std::move(table)) {
    // Each measure's groups: those with bands, then a built table's groups that got none.
    const auto groupOf = [this](const NormGroup& group) -> Group& {
        // The measure's number is the index, so the enum's values must stay within groups_. The
        // returned reference is good only until another group is added, since the list may then
        // move.
        QList<Group>& list = groups_[static_cast<std::size_t>(group.measure)];
        for (Group& g : list) {
            if (g.group == group)
                return g;
        }
        return list.emplace_back(Group{group, {}});
    };
    for (const NormBand& band : table_.bands)
        groupOf(band.group).bands << band;
    if (table_.origin) {
        // Called for its side effect: a group that has no bands is added with an empty band list,
        // which score() reports as TooSmall.
        for (const NormGroupSize& built : table_.origin->groups)
            groupOf(built.group);
    }
}

NormScore NormScorer::score(NormMeasure measure, const NormValues& values, Sex sex,
                            const QDate& birthDate, const QDate& day) const {
    using Outcome = NormScore::Outcome;
    const QList<Group>& groups = groups_[static_cast<std::size_t>(measure)];
    if (groups.isEmpty())
        return {Outcome::NotInTable};
    const std::optional<int> age = AgeOn(birthDate, day);
    bool lacking = false;
    const Group* fit = nullptr;
    for (const Group& g : groups) {
        if (GroupFits(g.group, sex, age, lacking)) {
            fit = &g;
            break;
        }
    }
    // NoData means that some group was passed over because the sex or age is not known; NoGroup
    // means that what is known rules every group out.
    if (!fit)
        return {lacking ? Outcome::NoData : Outcome::NoGroup};
    std::optional<double> raw = values.of(measure);
    if (!raw)
        return {Outcome::NoValue, 0, fit->group};
    // Bands given in hundredths leave gaps between them. With 0.31-0.35 and 0.36-0.40, a time of
    // 0.354 would fit neither; rounded to 0.35 it fits the first.
    if (IsTimeMeasure(measure))
        raw = AtResolution(*raw);
    for (const NormBand& band : fit->bands) {
        if (*raw >= band.rawFrom - kRawTolerance && *raw <= band.rawTo + kRawTolerance)
            return {Outcome::Scored, band.score, fit->group};
    }
    return {fit->bands.isEmpty() ? Outcome::TooSmall : Outcome::OutsideTable, 0, fit->group};
}

QString ScoreText(const NormScore& score) {
    using Outcome = NormScore::Outcome;
    switch (score.outcome) {
        case Outcome::Scored:
            return QString::number(score.score);
        case Outcome::OutsideTable:
            return QStringLiteral("poza tabelą");
        case Outcome::NoGroup:
            return QStringLiteral("brak grupy w tabeli");
        case Outcome::TooSmall:
            return QStringLiteral("grupa za mała");
        case Outcome::NoData:
            return QStringLiteral("brak danych do normy");
        case Outcome::NoValue:
            return QStringLiteral("brak wyniku");
        // A measure the table does not cover gets no text at all, unlike the outcomes above, which
        // state why there is no score.
        case Outcome::NotInTable:
            break;
    }
    return {};
}

}  // namespace tarvolin::records
