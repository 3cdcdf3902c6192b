#pragma once
// The histogram of reaction times as a bar chart, drawn through any QPainter (the window's
// image, a PDF page, a printer), and the same counts as text for whoever cannot see it.

#include <QPainter>
#include <QRect>
#include <QSize>
#include <QString>

#include "report/Statistics.h"

namespace tarvolin::report {

// Where the bars stand inside (0, 0, area): the counts' scale to the left, the times below.
QRect HistogramPlotRect(const QSize& area);

// Draws in the rectangle (0, 0, area) of the painter's current coordinates: clears it to
// white, draws one navy bar per bin across the plot rectangle, the highest bar reaching its
// top, the axes, the largest count, and times in milliseconds under the bin edges (as many
// as fit). Without bins it says there are no reaction times. The painter's state is left as
// it was.
void DrawHistogram(QPainter& painter, const QSize& area, const Histogram& histogram);

// One line per bin, e.g. "300–350 ms: 4"; "Brak czasów reakcji" without bins.
QString HistogramText(const Histogram& histogram);

}  // namespace tarvolin::report
