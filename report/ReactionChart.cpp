#include "report/ReactionChart.h"

#include <QFont>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "protocol/ResultTexts.h"
#include "report/Fonts.h"

namespace tarvolin::report {
namespace {

// Round to the nearest integer, halves to even; results far outside any image are clamped
// so that the conversion is always defined.
int Rnd(double x) {
    const double r = std::nearbyint(x);
    if (!(r > -1e6))
        return -1000000;
    if (r > 1e6)
        return 1000000;
    return static_cast<int>(r);
}

// A reaction time in seconds, "." as the decimal separator whatever the user's locale.
std::optional<double> Seconds(const QString& text) {
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

struct Band {
    const char* code;
    int bottom;  // from the image height: y1 = H - bottom
    int top;     // y2 = H - top
};
constexpr std::array<Band, 4> kBands = {{
    {"nnr", 0, 10},
    {"nP", 9, 20},
    {"brP", 19, 30},
    {"br", 29, 40},
}};

struct Colour {
    const char* word;
    QRgb rgb;
};
const std::array<Colour, 5> kColours = {{
    {"czerwony", qRgb(255, 0, 0)},
    {"pomarańczowy", qRgb(255, 128, 0)},
    {"zielony", qRgb(0, 255, 0)},
    {"wysoki", qRgb(0, 0, 255)},
    {"niski", qRgb(0, 0, 128)},
}};

// A rectangle given by two opposite corners, filled and outlined; as on the classic canvas
// the right and bottom edges are exclusive, and an empty rectangle draws nothing.
void Rectangle(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& brush) {
    const int left = std::min(x1, x2);
    const int right = std::max(x1, x2) - 1;
    const int top = std::min(y1, y2);
    const int bottom = std::max(y1, y2) - 1;
    if (right < left || bottom < top)
        return;
    painter.fillRect(QRect(QPoint(left, top), QPoint(right, bottom)), brush);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(left, top, right - left, bottom - top));
}

}  // namespace

ChartGeometry ChartGeometryFor(const QSize& area, int rowCount) {
    const int r = std::max(rowCount, 1);
    const int f = Rnd(static_cast<double>(area.width() - 20 - 10) / r) - 1;
    return {f, f + 1, area.height() - 40, Rnd((area.height() - 40) * 0.95)};
}

std::vector<ChartRow> ChartRowsOf(const protocol::ResultDetails& details) {
    std::vector<ChartRow> rows;
    rows.reserve(details.Count());
    for (std::size_t i = 0; i < details.Count(); ++i) {
        rows.push_back({QString::fromStdString(protocol::StimulusText(details.Entries[i].Kinds)),
                        i < details.Reactions.size()
                            ? QString::fromStdString(protocol::ReactionText(details.Reactions[i]))
                            : QString()});
    }
    return rows;
}

std::vector<ChartColour> ChartColours() {
    std::vector<ChartColour> colours;
    for (const Colour& c : kColours)
        colours.push_back({QString::fromUtf8(c.word), QColor::fromRgb(c.rgb)});
    return colours;
}

void DrawReactionChart(QImage& image, int rowCount, const std::vector<ChartRow>& rows) {
    QPainter painter(&image);
    DrawReactionChart(painter, image.size(), rowCount, rows);
}

void DrawReactionChart(QPainter& painter, const QSize& area, int rowCount,
                       const std::vector<ChartRow>& rows) {
    const int w = area.width();
    const int h = area.height();
    const ChartGeometry g = ChartGeometryFor(area, rowCount);

    painter.save();
    // Bars past the right edge (a full frame's last few) stay inside the chart's own area.
    painter.setClipRect(QRect(QPoint(0, 0), area), Qt::IntersectClip);
    // Cleared first, so nothing of an earlier, longer examination stays in view.
    painter.fillRect(QRect(QPoint(0, 0), area), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setPen(QPen(Qt::black, 1));
    painter.setFont(ChartFont(QStringLiteral("Courier"), 7, painter));

    const char* const legend[] = {"br", "brP", "nP", "nnr"};
    for (int i = 0; i < 4; ++i) {
        const QRect cell(2, h - 40 + 10 * i, w, h);
        painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(legend[i]));
    }

    QColor brush = Qt::white;
    const int bars = std::min<int>(rowCount - 1, static_cast<int>(rows.size()));
    for (int i = 0; i < bars; ++i) {
        const ChartRow& row = rows[static_cast<std::size_t>(i)];
        for (const Colour& c : kColours) {
            if (row.stimuli.contains(QString::fromUtf8(c.word)))
                brush = QColor::fromRgb(c.rgb);
        }
        const long long x = 20 + static_cast<long long>(i) * g.pitch;
        const int x1 = static_cast<int>(std::clamp<long long>(x, -1000000, 1000000));
        const int x2 = x1 + g.barWidth;
        std::optional<std::pair<int, int>> ys;
        if (const auto t = Seconds(row.reaction)) {
            ys = std::pair{h - 39, h - 40 - Rnd(g.pixelsPerSecond * *t)};
        } else {
            for (const Band& band : kBands) {
                if (row.reaction == QLatin1String(band.code))
                    ys = std::pair{h - band.bottom, h - band.top};
            }
        }
        if (ys)
            Rectangle(painter, x1, ys->first, x2, ys->second, brush);
        brush = Qt::white;
        for (int y : {h - 40, h - 30, h - 20, h - 10})
            painter.drawLine(0, y, w - 1, y);
    }
    painter.restore();
}

}  // namespace tarvolin::report
