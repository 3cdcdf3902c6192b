#pragma once
// The reaction chart: one bar per stimulus, coloured by its stimulus words, rising from the
// baseline by the reaction time, or set in one of four bands below the baseline for the
// outcome codes. It reads the same texts the results table shows.

#include <QImage>
#include <QString>

#include <vector>

namespace tarvolin::window {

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
ChartGeometry ChartGeometryFor(const QSize& image, int rowCount);

// Clears the image to white, then draws the legend and, for each row, its bar followed by the
// four band lines. Whatever falls outside the image is clipped. A row whose reaction is
// neither a number nor an outcome code draws no bar.
void DrawReactionChart(QImage& image, int rowCount, const std::vector<ChartRow>& rows);

}  // namespace tarvolin::window
