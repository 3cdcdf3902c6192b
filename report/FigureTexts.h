#pragma once
// The words and numbers in which the statistics are shown, the same on screen and on paper.
// Times are whole milliseconds (the device measures hundredths, so derived figures such as
// a mean have more to say than two decimals of a second), the coefficient of variation is a
// percentage with one decimal, and a figure without a value reads "---" like the summary.

#include <QString>

#include <array>
#include <optional>

#include "protocol/Frame.h"
#include "report/Statistics.h"

namespace tarvolin::report {

enum class Figure {
    Count,
    Mean,
    Median,
    StandardDeviation,
    CoefficientOfVariation,
    Shortest,
    Longest,
    Percentile10,
    Percentile90,
    InterquartileRange,
    MedianAbsoluteDeviation,
};

// In the order in which they are shown.
inline constexpr std::array<Figure, 11> kFigures = {
    Figure::Count,
    Figure::Mean,
    Figure::Median,
    Figure::StandardDeviation,
    Figure::CoefficientOfVariation,
    Figure::Shortest,
    Figure::Longest,
    Figure::Percentile10,
    Figure::Percentile90,
    Figure::InterquartileRange,
    Figure::MedianAbsoluteDeviation,
};

// The full caption with its unit: "Odchylenie standardowe [ms]".
QString FigureCaption(Figure figure);
// A short column heading: "Odch. std."; the unit is the table's.
QString FigureHeading(Figure figure);
// The figure's value: "347", "12.5", "---".
QString FigureText(const TimeFigures& figures, Figure figure);

// Seconds as whole milliseconds, halves away from zero: 0.3465 -> "347"; "---" for none.
QString MillisecondsText(std::optional<double> seconds);
// A fraction as a percentage with one decimal: 0.1234 -> "12.3"; "---" for none.
QString PercentText(std::optional<double> fraction);

// "Brak reakcji", "Nie należało reagować", "Niewłaściwy przycisk", "Brak reakcji - poprawny"
// for 240..243, as the summary names them; empty for any other code.
QString OutcomeName(protocol::ReactionCode code);

}  // namespace tarvolin::report
