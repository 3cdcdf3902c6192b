/*
 * Turns a norm standing into the texts of a view: a heading, one column of cells per examination
 * and a line on the change since an earlier one. NormViewOf puts the view together, and the
 * helpers above it supply single cells and lines. Scores are matched to measures by position,
 * score i belonging to kNormMeasures[i], in the current and the earlier examinations alike. Values
 * and differences are formatted by the same public functions that callers can use on their own.
 */
#include "report/NormTexts.h"

#include <cmath>

namespace tarvolin::report {
namespace {

using records::NormMeasure;
using records::NormScore;
using ScoreOutcome = records::NormScore::Outcome;

// The true minus sign, not the hyphen, to go with + and ± in the changes.
const QChar kMinus(0x2212);

QString Decimal(double value, int decimals) {
    // A Polish comma, whatever the machine's locale.
    return QString::number(value, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Gives "0,35 s (5)" for a value with its score. The value stands alone when there is no table,
// when the score has no text, or when the outcome is NoValue, where the value's own "---" is
// enough.
QString CellText(NormMeasure measure, const records::NormValues& values, const NormScore& score,
                 bool table) {
    const std::optional<double> value = values.of(measure);
    QString text = NormValueText(measure, value);
    const QString scoreText = records::ScoreText(score);
    if (table && !scoreText.isEmpty() && score.outcome != ScoreOutcome::NoValue)
        text += QStringLiteral(" (%1)").arg(scoreText);
    return text;
}

// The group the scores were read in: one for all measures, or each group with its measures.
QString GroupLine(const records::MeasureScores& scores) {
    // `groups` and `measures` run in parallel: measures[g] lists the measures read in groups[g].
    QStringList groups;
    QList<QStringList> measures;
    for (std::size_t i = 0; i < scores.size(); ++i) {
        const NormScore& s = scores[i];
        // With these outcomes the measure does not count towards the groups named.
        if (s.outcome == ScoreOutcome::NotInTable || s.outcome == ScoreOutcome::NoData ||
            s.outcome == ScoreOutcome::NoGroup)
            continue;
        const QString group = records::GroupText(s.group);
        qsizetype at = groups.indexOf(group);
        if (at < 0) {
            at = groups.size();
            groups << group;
            measures << QStringList{};
        }
        measures[at] << NormMeasureCaption(records::kNormMeasures[i]).toLower();
    }
    // A single group is named without its measures. With two it becomes "Grupy: A (mediana,
    // średnia); B (błędy).", and with none the empty result lets NormViewOf go on to its next
    // message.
    if (groups.size() == 1)
        return QStringLiteral("Grupa: %1.").arg(groups.first());
    QStringList parts;
    for (qsizetype g = 0; g < groups.size(); ++g)
        parts << QStringLiteral("%1 (%2)").arg(groups[g], measures[g].join(QStringLiteral(", ")));
    if (!parts.isEmpty())
        return QStringLiteral("Grupy: %1.").arg(parts.join(QStringLiteral("; ")));
    return {};
}

bool Any(const records::MeasureScores& scores, ScoreOutcome outcome) {
    for (const NormScore& s : scores) {
        if (s.outcome == outcome)
            return true;
    }
    return false;
}

QString ChangeLine(const records::NormStanding& standing, const QString& scaleName) {
    if (standing.earlier.isEmpty())
        return QStringLiteral("Pierwsze badanie tym programem.");
    // Only the first earlier standing is compared, so the order of that list decides which
    // examination the change is counted from.
    const records::EarlierStanding& last = standing.earlier.first();
    QStringList raw;
    for (NormMeasure m : {NormMeasure::MedianRt, NormMeasure::Errors}) {
        const std::optional<double> now = standing.values.of(m);
        const std::optional<double> then = last.examination.values.of(m);
        // A measure without a value on either side is left out rather than shown as a change from
        // nothing.
        if (now && then)
            raw << QStringLiteral("%1 %2").arg(NormMeasureCaption(m).toLower(),
                                               NormChangeText(m, *now - *then));
    }
    QStringList scored;
    for (std::size_t i = 0; i < standing.scores.size(); ++i) {
        const NormScore& now = standing.scores[i];
        const NormScore& then = last.scores[i];
        if (now.outcome == ScoreOutcome::Scored && then.outcome == ScoreOutcome::Scored)
            scored << QStringLiteral("%1 %2").arg(
                NormMeasureCaption(records::kNormMeasures[i]).toLower(),
                NormChangeText(NormMeasure::Errors, now.score - then.score));
    }
    QString text = QStringLiteral("Zmiana od %1:").arg(last.examination.day.toString(Qt::ISODate));
    if (raw.isEmpty() && scored.isEmpty())
        return text + QStringLiteral(" brak wartości do porównania.");
    if (!raw.isEmpty())
        text += QLatin1Char(' ') + raw.join(QStringLiteral(", "));
    // The scored part follows the raw one after a semicolon, or the colon directly when there is
    // no raw part.
    if (!scored.isEmpty())
        text += (raw.isEmpty() ? QStringLiteral(" ") : QStringLiteral("; ")) + scaleName +
                QStringLiteral(": ") + scored.join(QStringLiteral(", "));
    return text + QLatin1Char('.');
}

}  // namespace

QString NormMeasureCaption(NormMeasure measure) {
    switch (measure) {
        case NormMeasure::MedianRt:
            return QStringLiteral("Mediana");
        case NormMeasure::MeanRt:
            return QStringLiteral("Średnia");
        case NormMeasure::SdRt:
            return QStringLiteral("Odch. std.");
        case NormMeasure::Errors:
            return QStringLiteral("Błędy");
    }
    return {};
}

// Times get two decimals and a unit, as in "0,35 s"; the other measures are rounded to a whole
// number.
QString NormValueText(NormMeasure measure, std::optional<double> value) {
    if (!value)
        return QStringLiteral("---");
    if (!records::IsTimeMeasure(measure))
        return QString::number(std::lround(*value));
    return Decimal(*value, 2) + QStringLiteral(" s");
}

QString NormChangeText(NormMeasure measure, double change) {
    const bool time = records::IsTimeMeasure(measure);
    // Values are hundredths or counts: anything smaller is a rounding remainder.
    const double step = time ? 0.01 : 1.0;
    // Rounding to whole steps first settles the sign: 0.31 - 0.35 is -4 steps and gives "−0,04 s",
    // while -0.004 rounds to zero and gets ± instead of a minus before 0,00. The comparison with 0
    // holds for a negative zero as well.
    const double steps = std::round(change / step);
    if (steps == 0)
        return time ? QStringLiteral("±0,00 s") : QStringLiteral("±0");
    const QString sign = steps < 0 ? QString(kMinus) : QStringLiteral("+");
    const double size = std::abs(steps) * step;
    return sign + (time ? Decimal(size, 2) + QStringLiteral(" s")
                        : QString::number(static_cast<long long>(std::abs(steps))));
}

NormView NormViewOf(const records::NormStanding& standing) {
    NormView view;
    const bool table = standing.table.has_value();
    QString scaleName;
    if (table) {
        scaleName = records::ScaleName(standing.table->scale);
        QStringList lines{
            QStringLiteral("Tabela norm „%1”, skala %2.").arg(standing.table->name, scaleName)};
        // The order matters: missing personal data on even one measure takes the place of the
        // group line, and the message that no group fits appears only when GroupLine found none to
        // name.
        if (Any(standing.scores, ScoreOutcome::NoData))
            lines << QStringLiteral("Brak danych do normy (płeć lub data urodzenia).");
        else if (const QString group = GroupLine(standing.scores); !group.isEmpty())
            lines << group;
        else if (Any(standing.scores, ScoreOutcome::NoGroup))
            lines << QStringLiteral("Tabela nie ma grupy dla płci i wieku badanego.");
        view.heading = lines.join(QLatin1Char('\n'));
    } else {
        view.heading = QStringLiteral("Brak tabeli norm dla tego programu.");
    }
    NormColumn now{QStringLiteral("to badanie"), {}};
    for (std::size_t i = 0; i < standing.scores.size(); ++i)
        now.cells << CellText(records::kNormMeasures[i], standing.values, standing.scores[i],
                              table);
    view.columns << now;
    // Earlier columns have their cells in the same measure order as the first, so each row of the
    // view stays with one measure.
    for (const records::EarlierStanding& e : standing.earlier) {
        NormColumn column{e.examination.day.toString(Qt::ISODate), {}};
        for (std::size_t i = 0; i < e.scores.size(); ++i)
            column.cells << CellText(records::kNormMeasures[i], e.examination.values, e.scores[i],
                                     table);
        view.columns << column;
    }
    // Without a table there is no scale name, and "wynik" stands in for it.
    view.change = ChangeLine(standing, scaleName.isEmpty() ? QStringLiteral("wynik") : scaleName);
    return view;
}

NormView NormViewOfNoOne() {
    return {QStringLiteral("Badanie bez badanego: bez norm i wcześniejszych badań."), {}, {}};
}

}  // namespace tarvolin::report
