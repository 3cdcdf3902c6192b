/*
 * Places one examination among the stored ones of its program and puts the result into Polish
 * text. FindReferenceGroup() settles the limits, takes the examination's median time and error
 * count, and asks the store once for each value it has. The text functions then work from the
 * filled ReferenceGroup alone, without the store. A question that cannot be asked comes back as an
 * Invalid error whose message is ready to show.
 */
#include "report/ReferenceGroup.h"

#include <cmath>

#include "protocol/Captions.h"
#include "records/Aggregates.h"
#include "report/ReportTexts.h"

namespace tarvolin::report {
namespace {

using records::Result;
using records::StoreError;

StoreError Refused(const char* message) {
    return StoreError::withMessage(StoreError::Kind::Invalid, QString::fromUtf8(message));
}

// "lat" after "od"/"do": the genitive has one form for every number but 1.
QString YearsGenitive(int years) {
    return QStringLiteral("%1 %2").arg(years).arg(years == 1 ? QStringLiteral("roku")
                                                             : QStringLiteral("lat"));
}

QString AgeText(const ReferenceGroup& g) {
    // With both limits only the upper one carries the noun. Presence is tested, not the value, so
    // a lower limit of 0 is still written: 0 and 8 give "wiek od 0 do 8 lat".
    if (g.minAge && g.maxAge)
        return QStringLiteral("wiek od %1 do %2").arg(*g.minAge).arg(YearsGenitive(*g.maxAge));
    if (g.minAge)
        return QStringLiteral("wiek od %1").arg(YearsGenitive(*g.minAge));
    if (g.maxAge)
        return QStringLiteral("wiek do %1").arg(YearsGenitive(*g.maxAge));
    return {};
}

}  // namespace

// The checks come before any query, so a refused request never reaches the store. The
// examination's own id goes into the query as excludeId, which keeps its values from being ranked
// against themselves.
Result<ReferenceGroup> FindReferenceGroup(records::ExaminationStore& store,
                                          const records::Examination& examination,
                                          const std::optional<records::Examinee>& examinee,
                                          const ReferenceNarrowing& narrowing) {
    if (!examination.details)
        return Refused("Badanie nie ma szczegółowych wyników, więc nie ma czego porównać.");
    const protocol::ResultDetails& details = examination.details->results;

    ReferenceGroup group;
    group.program = examination.program;
    if (narrowing.sameSex) {
        if (!examinee || examinee->sex == records::Sex::Unknown)
            return Refused("Płeć badanego nie jest znana.");
        group.sex = examinee->sex;
    }
    if (narrowing.ageBand) {
        if (!examinee || !examinee->birthDate.isValid())
            return Refused("Data urodzenia badanego nie jest znana.");
        if (*narrowing.ageBand < 0)
            return Refused("Nieprawidłowy przedział wieku.");
        // The age is that on the local day the examination finished, not today's, so asking again
        // years later gives the same limits.
        const int age = AgeOn(examinee->birthDate, examination.finished.localDate());
        // Age 34 with a band of 5 gives 29 to 39; age 3 with the same band gives 0 to 8, as the
        // lower limit stops at zero.
        group.minAge = std::max(age - *narrowing.ageBand, 0);
        group.maxAge = age + *narrowing.ageBand;
    } else {
        group.minAge = narrowing.minAge;
        group.maxAge = narrowing.maxAge;
        // Equal limits pass and select a single year of age. A missing limit leaves that side
        // open.
        if (group.minAge && group.maxAge && *group.minAge > *group.maxAge)
            return Refused("Nieprawidłowy przedział wieku.");
    }
    group.medianTime = records::MedianReactionTime(details);
    group.errorCount = records::ErrorCount(details);

    records::ReferenceQuery query;
    query.program = examination.program;
    query.sex = group.sex;
    query.minAge = group.minAge;
    query.maxAge = group.maxAge;
    query.excludeId = examination.id;

    // Every member has an error count, so this count is the group.
    query.measure = records::Measure::ErrorCount;
    query.value = group.errorCount;
    Result<records::ReferenceCounts> errors = store.reference(query);
    if (!errors)
        return errors.error();
    group.size = errors.value().size;
    group.earliest = errors.value().earliest;
    group.latest = errors.value().latest;
    group.errorCountRank = errors.value().percentileRank();

    // Only the measure and the value change here; the limits set above carry over. The size and
    // dates stay those of the first query, because members without a median time are not ranked in
    // this one. When the examination has no median time the rank stays empty and is shown as
    // "---".
    if (group.medianTime) {
        query.measure = records::Measure::MedianTime;
        query.value = *group.medianTime;
        Result<records::ReferenceCounts> times = store.reference(query);
        if (!times)
            return times.error();
        group.medianTimeRank = times.value().percentileRank();
    }
    return group;
}

QString ReferenceGroupDescription(const ReferenceGroup& g) {
    QStringList parts{QString::fromStdString(protocol::ProgramName(g.program))};
    if (g.sex == records::Sex::Female)
        parts << QStringLiteral("kobiety");
    else if (g.sex == records::Sex::Male)
        parts << QStringLiteral("mężczyźni");
    if (const QString age = AgeText(g); !age.isEmpty())
        parts << age;
    return parts.join(QStringLiteral(", "));
}

QString PercentileRankText(std::optional<double> rank) {
    if (!rank || !std::isfinite(*rank))
        return QStringLiteral("---");
    // Halves go up: 62.5 becomes 63 and 62.4 becomes 62. The finite test above matters because
    // converting a NaN or an infinity to an integer is undefined.
    return QString::number(static_cast<long long>(std::floor(*rank + 0.5)));
}

QStringList ReferenceGroupLines(const ReferenceGroup& g) {
    // This has to come first: an empty group has no valid dates to write below. A size of 29 ends
    // here, 30 goes on.
    if (g.tooSmall())
        return {QStringLiteral("za mała grupa odniesienia (%1)").arg(g.size)};
    // The median is kept in hundredths of a second, so 25 is written as 250 ms.
    const QString time = g.medianTime ? QStringLiteral(" %1 ms").arg(*g.medianTime * 10)
                                      : QStringLiteral(" (brak czasów)");
    return {
        QStringLiteral("Grupa: %1 %2, %3 – %4")
            .arg(g.size)
            .arg(Plural(g.size, QStringLiteral("badanie"), QStringLiteral("badania"),
                        QStringLiteral("badań")))
            .arg(DateText(g.earliest.toLocalTime().date()),
                 DateText(g.latest.toLocalTime().date())),
        QStringLiteral("Mediana czasu reakcji%1: ranga centylowa %2")
            .arg(time, PercentileRankText(g.medianTimeRank)),
        QStringLiteral("Liczba błędów %1: ranga centylowa %2")
            .arg(g.errorCount)
            .arg(PercentileRankText(g.errorCountRank)),
    };
}

QString ReferenceGroupText(const ReferenceGroup& group) {
    return ReferenceGroupLines(group).join(QLatin1Char('\n'));
}

}  // namespace tarvolin::report
