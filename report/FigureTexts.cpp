/*
 * Turns reaction time figures and reaction codes into the Polish texts that are shown for them.
 * FigureCaption, FigureHeading and FigureText are parallel switches over Figure, so a new figure
 * needs a case in each of them or its text comes out empty. FigureText hands times to
 * MillisecondsText and the coefficient of variation to PercentText, which share the rounding and
 * the dashes for a missing value.
 */
#include "report/FigureTexts.h"

#include <cmath>

#include "protocol/ResultTexts.h"

namespace tarvolin::report {
namespace {

// Stands for a figure that does not exist or is not finite, so that it cannot be read as a
// measured zero.
const QString kNone = QStringLiteral("---");

// Rounded to a whole microsecond first, so that a half millisecond the device's hundredths
// produce exactly (0.3465 s) is not taken for a hair less by the binary fraction.
double Microseconds(double seconds) {
    return std::round(seconds * 1e6);
}

}  // namespace

QString FigureCaption(Figure figure) {
    switch (figure) {
        case Figure::Count:
            return QStringLiteral("Liczba czasów reakcji");
        case Figure::Mean:
            return QStringLiteral("Średnia [ms]");
        case Figure::Median:
            return QStringLiteral("Mediana [ms]");
        case Figure::StandardDeviation:
            return QStringLiteral("Odchylenie standardowe [ms]");
        case Figure::CoefficientOfVariation:
            return QStringLiteral("Współczynnik zmienności [%]");
        case Figure::Shortest:
            return QStringLiteral("Minimalny czas reakcji [ms]");
        case Figure::Longest:
            return QStringLiteral("Maksymalny czas reakcji [ms]");
        case Figure::Percentile10:
            return QStringLiteral("10. percentyl [ms]");
        case Figure::Percentile90:
            return QStringLiteral("90. percentyl [ms]");
        case Figure::InterquartileRange:
            return QStringLiteral("Rozstęp międzykwartylowy [ms]");
        case Figure::MedianAbsoluteDeviation:
            return QStringLiteral("Mediana odchyleń bezwzględnych [ms]");
    }
    return {};
}

// The short form of the caption. Times leave out their unit, and only the coefficient of variation
// keeps one, because it is a percentage among milliseconds.
QString FigureHeading(Figure figure) {
    switch (figure) {
        case Figure::Count:
            return QStringLiteral("Liczba");
        case Figure::Mean:
            return QStringLiteral("Średnia");
        case Figure::Median:
            return QStringLiteral("Mediana");
        case Figure::StandardDeviation:
            return QStringLiteral("Odch. std.");
        case Figure::CoefficientOfVariation:
            return QStringLiteral("Wsp. zm. [%]");
        case Figure::Shortest:
            return QStringLiteral("Min.");
        case Figure::Longest:
            return QStringLiteral("Maks.");
        case Figure::Percentile10:
            return QStringLiteral("10. perc.");
        case Figure::Percentile90:
            return QStringLiteral("90. perc.");
        case Figure::InterquartileRange:
            return QStringLiteral("Rozst. kw.");
        case Figure::MedianAbsoluteDeviation:
            return QStringLiteral("Med. odch.");
    }
    return {};
}

QString FigureText(const TimeFigures& f, Figure figure) {
    switch (figure) {
        case Figure::Count:
            // The count is printed as it is, so no reaction times give "0" and not dashes.
            return QString::number(f.count);
        case Figure::Mean:
            return MillisecondsText(f.mean);
        case Figure::Median:
            return MillisecondsText(f.median);
        case Figure::StandardDeviation:
            return MillisecondsText(f.standardDeviation);
        case Figure::CoefficientOfVariation:
            return PercentText(f.coefficientOfVariation);
        case Figure::Shortest:
            return MillisecondsText(f.shortest);
        case Figure::Longest:
            return MillisecondsText(f.longest);
        case Figure::Percentile10:
            return MillisecondsText(f.percentile10);
        case Figure::Percentile90:
            return MillisecondsText(f.percentile90);
        case Figure::InterquartileRange:
            return MillisecondsText(f.interquartileRange);
        case Figure::MedianAbsoluteDeviation:
            return MillisecondsText(f.medianAbsoluteDeviation);
    }
    return {};
}

QString MillisecondsText(std::optional<double> seconds) {
    // NaN and infinity are caught here as well, because llround has no defined result for them.
    if (!seconds || !std::isfinite(*seconds))
        return kNone;
    // 0.3465 s becomes 346500 microseconds, then 346.5, which llround takes away from zero to
    // "347".
    return QString::number(static_cast<long long>(std::llround(Microseconds(*seconds) / 1000)));
}

QString PercentText(std::optional<double> fraction) {
    if (!fraction || !std::isfinite(*fraction))
        return kNone;
    // Tenths of a percent are thousandths of the fraction; the same care with halves.
    const auto tenths = static_cast<double>(std::llround(std::round(*fraction * 1e6) / 1000));
    // One decimal is printed even when it is zero, as in "12.0". QString::number ignores the
    // locale, so the separator is a point and not the Polish comma.
    return QString::number(tenths / 10, 'f', 1);
}

// Names the four codes that stand for an outcome. A missing reaction has two of them, as it is an
// error after one stimulus and correct after another.
QString OutcomeName(protocol::ReactionCode code) {
    switch (code) {
        case protocol::kNoReaction:
            return QStringLiteral("Brak reakcji");
        case protocol::kShouldNotReact:
            return QStringLiteral("Nie należało reagować");
        case protocol::kWrongButton:
            return QStringLiteral("Niewłaściwy przycisk");
        case protocol::kNoReactionCorrect:
            return QStringLiteral("Brak reakcji - poprawny");
        // Any other code has no name here, and the empty string lets the caller tell it from the
        // four above.
        default:
            return {};
    }
}

}  // namespace tarvolin::report
