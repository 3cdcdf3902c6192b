#pragma once
// The reaction chart: one bar per stimulus, coloured by its stimulus words, rising from the
// baseline by the reaction time, or set in one of four bands below the baseline for the
// outcome codes. It reads the same texts the results table shows, and draws through any
// QPainter: the window's image, a PDF page or a printer.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

#include <vector>

#include "protocol/Frame.h"

namespace tarvolin::report {

struct ChartRow {
    QString stimuli;   // the "BODŹCE" column
    QString reaction;  // the "REAKCJA" column
};

struct ChartGeometry {
    int barWidth;         // f
    int pitch;            // f + 1
    int baseline;         // H - 40
    int pixelsPerSecond;  // s
};

// `rowCount` counts the table's header row too, so bars are a little narrower than the
// width alone would allow.
ChartGeometry ChartGeometryFor(const QSize& area, int rowCount);

// The rows the results table shows for these results: stimulus words and reaction text, an
// empty reaction where the frame carried none. Their row count is Count() + 1.
std::vector<ChartRow> ChartRowsOf(const protocol::ResultDetails& details);

// The stimulus words the chart looks for in the "BODŹCE" column, in the order it tests them
// (the last one found colours the bar), with their bar colours.
struct ChartColour {
    QString word;
    QColor colour;
};
std::vector<ChartColour> ChartColours();

// Draws the chart in the rectangle (0, 0, area) of the painter's current coordinates: clears
// it to white, then draws the legend and, for each row, its bar followed by the four band
// lines. Nothing is drawn outside the rectangle. A row whose reaction is neither a number nor
// an outcome code draws no bar. The painter's state is left as it was.
void DrawReactionChart(QPainter& painter, const QSize& area, int rowCount,
                       const std::vector<ChartRow>& rows);

// The same on the whole of an image.
void DrawReactionChart(QImage& image, int rowCount, const std::vector<ChartRow>& rows);

}  // namespace tarvolin::report
