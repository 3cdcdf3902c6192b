#pragma once
// Fonts for everything the program draws. The window and the charts name classic families
// (MS Sans Serif, Arial, Courier New); on machines without them the Liberation fonts, their
// metric twins, stand in, so a layout measured in pixels and a report on paper come out the
// same everywhere.

#include <QFont>
#include <QPainter>
#include <QString>

namespace tarvolin::report {

// Substitutes the Liberation fonts for the classic families. Call it once a
// QGuiApplication exists and before anything is drawn; calling it again does no harm.
void InstallFontSubstitutes();

// A chart's font: `points` as an image of 96 dots per inch shows them (the window's images),
// expressed in the painter's own units whatever its device. On the window's images it is
// the plain point size; on a PDF page or a printer, where a chart is drawn scaled, its
// text keeps the same size relative to the chart.
QFont ChartFont(const QString& family, double points, const QPainter& painter);

}  // namespace tarvolin::report
