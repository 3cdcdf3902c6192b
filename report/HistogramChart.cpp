/*
 * Paints a histogram with its axes, count scale and time labels, or renders the same bins as lines
 * of text. The plot rectangle follows from the area's size alone, and bars, ticks and time labels
 * get their x from one function that turns a bin index into a pixel, so they line up. Index
 * `bins`, one past the last bin, stands for the right end of the scale.
 */
#include "report/HistogramChart.h"

#include <QFont>
#include <QFontMetrics>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>

#include "report/FigureTexts.h"
#include "report/Fonts.h"

namespace tarvolin::report {
namespace {

constexpr int kLeft = 30;  // room for the counts
constexpr int kTop = 8;
constexpr int kRight = 10;
constexpr int kBottom = 18;  // room for the times
const QColor kBar(0, 0, 128);

}  // namespace

// QRect counts its second corner as inside the rectangle, hence the - 1: a 400 by 200 area leaves
// a plot of 360 by 174. An area no larger than the margins gives a width or height below 1, which
// DrawHistogram tests for.
QRect HistogramPlotRect(const QSize& area) {
    return QRect(QPoint(kLeft, kTop),
                 QPoint(area.width() - kRight - 1, area.height() - kBottom - 1));
}

void DrawHistogram(QPainter& painter, const QSize& area, const Histogram& histogram) {
    painter.save();
    const QRect all(QPoint(0, 0), area);
    // Intersecting keeps whatever clip the caller has already set.
    painter.setClipRect(all, Qt::IntersectClip);
    painter.fillRect(all, Qt::white);
    painter.setFont(ChartFont(QStringLiteral("Arial"), 7, painter));
    painter.setPen(QPen(Qt::black, 1));
    const QRect plot = HistogramPlotRect(area);
    const QFontMetrics metrics = painter.fontMetrics();
    const int textHeight = metrics.height();

    // The axes, one pixel outside the plot, so a bar's foot is never covered.
    painter.drawLine(plot.left() - 1, plot.top(), plot.left() - 1, plot.bottom() + 1);
    painter.drawLine(plot.left() - 1, plot.bottom() + 1, plot.right(), plot.bottom() + 1);

    const std::size_t bins = histogram.counts.size();
    // This has to come before the search for the largest count and the divisions by `bins`, which
    // need at least one bin. The early way out needs its own restore() to match the save() above.
    if (bins == 0 || plot.width() < 1 || plot.height() < 1) {
        painter.drawText(plot, Qt::AlignCenter, QStringLiteral("Brak czasów reakcji"));
        painter.restore();
        return;
    }

    // Guarded, so a histogram built by hand (no width, no count) still draws.
    const std::size_t most = std::max<std::size_t>(
        *std::max_element(histogram.counts.begin(), histogram.counts.end()), 1);
    const int binWidth = std::max(histogram.binHundredths, 1);
    // Each edge is rounded from the bin's index rather than by adding up rounded widths, so no
    // error builds up: 3 bins over 100 pixels have edges at 0, 33, 67 and 100.
    auto edge = [&](std::size_t i) {
        return plot.left() + static_cast<int>(std::lround(static_cast<double>(i) * plot.width() /
                                                          static_cast<double>(bins)));
    };
    for (std::size_t i = 0; i < bins; ++i) {
        const std::size_t count = histogram.counts[i];
        if (count == 0)
            continue;
        const int x1 = edge(i);
        const int x2 = edge(i + 1);
        const int width = x2 - x1 >= 3 ? x2 - x1 - 1 : std::max(x2 - x1, 1);  // a gap if room
        const int height = static_cast<int>(
            std::lround(static_cast<double>(count) / static_cast<double>(most) * plot.height()));
        // bottom() is the last row inside the plot, so the + 1 makes a bar of full height start
        // exactly at plot.top().
        painter.fillRect(QRect(x1, plot.bottom() - height + 1, width, height), kBar);
    }

    // The scale of counts: 0 at the foot, the largest count at the top.
    const int labelRight = plot.left() - 4;
    painter.drawText(QRect(0, plot.top() - textHeight / 2, labelRight, textHeight),
                     Qt::AlignRight | Qt::AlignVCenter, QString::number(most));
    painter.drawLine(plot.left() - 3, plot.top(), plot.left() - 1, plot.top());
    painter.drawText(QRect(0, plot.bottom() - textHeight / 2, labelRight, textHeight),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0"));

    // Times under the bin edges, every `step` bins so that the labels never touch, and on
    // round values: with 50 ms bins every 50, 100, 200, 500 or 1000 ms.
    const double pitch = static_cast<double>(plot.width()) / static_cast<double>(bins);
    // The label at the right end shows the largest time and is taken as the widest; 6 pixels are
    // added as spacing.
    const int widest =
        metrics.horizontalAdvance(MillisecondsText(histogram.LowerSeconds(bins))) + 6;
    std::size_t step = 0;
    // The first candidate that gives a label enough room wins: with bins 12 pixels apart and
    // labels 30 wide, 1 and 2 give 12 and 24, so the step is 4. If none is enough, the step
    // becomes the whole range.
    for (std::size_t s : std::array<std::size_t, 5>{1, 2, 4, 10, 20}) {
        if (step == 0 && s * pitch >= widest)
            step = s;
    }
    if (step == 0)
        step = bins;
    // Rounds the first label up to a multiple of the step. With bins of 5 hundredths starting at
    // 15 and a step of 4, the step is 20 hundredths, the first round value 20 and its index 1.
    const long long stepHundredths = static_cast<long long>(step) * binWidth;
    const long long firstRound =
        (histogram.firstHundredths + stepHundredths - 1) / stepHundredths * stepHundredths;
    const auto firstIndex =
        static_cast<std::size_t>((firstRound - histogram.firstHundredths) / binWidth);
    const int labelTop = plot.bottom() + 4;
    for (std::size_t i = firstIndex; i <= bins; i += step) {
        const int x = edge(i);
        painter.drawLine(x, plot.bottom() + 1, x, plot.bottom() + 3);
        painter.drawText(QRect(x - 40, labelTop, 80, textHeight), Qt::AlignHCenter | Qt::AlignTop,
                         MillisecondsText(histogram.LowerSeconds(i)));
    }
    painter.drawText(QRect(0, labelTop, labelRight - 8, textHeight), Qt::AlignRight | Qt::AlignTop,
                     QStringLiteral("[ms]"));
    painter.restore();
}

QString HistogramText(const Histogram& histogram) {
    if (histogram.counts.empty())
        return QStringLiteral("Brak czasów reakcji");
    QStringList lines;
    for (std::size_t i = 0; i < histogram.counts.size(); ++i) {
        lines << QStringLiteral("%1–%2 ms: %3")
                     .arg(MillisecondsText(histogram.LowerSeconds(i)),
                          MillisecondsText(histogram.UpperSeconds(i)))
                     .arg(histogram.counts[i]);
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace tarvolin::report
