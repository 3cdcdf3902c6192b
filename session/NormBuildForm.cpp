/*
 * Turns the typed fields of the norm building form into a checked request, and the outcome of a
 * building into Polish sentences. Parsing stops at the first fault and returns its message without
 * a request: age bands first, then the dates, then the rules that records applies to the request
 * as a whole.
 */
#include "session/NormBuildForm.h"

#include <QStringList>

namespace tarvolin::session {
namespace {

// A day as typed, strictly RRRR-MM-DD; a null date for a blank field.
std::optional<QDate> DayTyped(const QString& text) {
    // Three outcomes: blank gives a null date, which means no bound; a real day gives that day;
    // anything else, such as 2024-02-30, gives nullopt, which the caller reports as an error.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDate();
    const QDate day = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return std::nullopt;
    return day;
}

QString Bands(qsizetype n) {
    // Polish plural: 1 is "pasmo"; numbers ending in 2 to 4 take "pasma", except 12 to 14 in any
    // hundred. So 3 and 24 give "pasma", while 5, 12, 21 and 112 give "pasm".
    const char* word = n == 1                                                            ? "pasmo"
                       : (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 10 || n % 100 >= 20)) ? "pasma"
                                                                                         : "pasm";
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(word));
}

}  // namespace

NormBuildParse ParseNormBuild(const NormBuildInput& input) {
    records::NormBuildRequest r;
    r.name = input.name.trimmed();
    r.program = input.program;
    r.measures = input.measures;
    r.scale = input.scale;
    r.bySex = input.bySex;
    QString wrong;
    const std::optional<QList<records::AgeBand>> ages = records::AgeBandsNamed(input.ages, &wrong);
    if (!ages)
        return {std::nullopt,
                QStringLiteral("Nieprawidłowy przedział wieku: „%1” (np. 18-24, 60-).").arg(wrong)};
    r.ageBands = *ages;
    const std::optional<QDate> from = DayTyped(input.firstDay);
    const std::optional<QDate> to = DayTyped(input.lastDay);
    // Tests whether the optionals hold a value, not whether the dates are set: a blank field
    // passes with its null date.
    if (!from || !to)
        return {std::nullopt, QStringLiteral("Nieprawidłowa data okresu (potrzebna RRRR-MM-DD).")};
    r.firstDay = *from;
    r.lastDay = *to;
    // Runs last because it needs the complete request; its message goes to the examiner unchanged.
    if (const std::optional<QString> fault = records::CheckNormBuildRequest(r))
        return {std::nullopt, *fault};
    return {r, {}};
}

QString NormBuildOutcomeText(const records::BuiltNormTable& built) {
    const records::NormTable& t = built.table;
    QString text =
        built.saved
            ? QStringLiteral("Zapisano tabelę %1: %2 z %3 badań.")
                  .arg(t.name, Bands(t.bands.size()))
                  .arg(built.examinations)
            : QStringLiteral("Żadna grupa nie ma %1 badań (jest %2 badań): tabeli nie zapisano.")
                  .arg(records::kMinimumNormGroup)
                  .arg(built.examinations);
    // Groups below the minimum size are gathered from the table's origin; a table without one
    // names none.
    QStringList small;
    if (t.origin) {
        for (const records::NormGroupSize& g : t.origin->groups) {
            if (g.size < records::kMinimumNormGroup)
                small << QStringLiteral("%1 (%2): n = %3")
                             .arg(records::GroupText(g.group),
                                  records::MeasureName(g.group.measure))
                             .arg(g.size);
        }
    }
    // When nothing was saved, the first sentence already says that no group reached the minimum,
    // so the list would only repeat it.
    if (built.saved && !small.isEmpty())
        text += QStringLiteral(" Bez pasm (za mało badań: n < %1): %2.")
                    .arg(records::kMinimumNormGroup)
                    .arg(small.join(QStringLiteral("; ")));
    return text;
}

}  // namespace tarvolin::session
