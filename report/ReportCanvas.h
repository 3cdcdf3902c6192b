#pragma once
// What a report's sections draw with: millimetres and points turned into device units, the
// report's fonts, text wrapped into a width (long words broken, the last line elided), and
// rules and fills. A canvas without a painter only measures, so the same layout code can run
// once to count the pages and once more to draw them.

#include <QColor>
#include <QFont>
#include <QPaintDevice>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace tarvolin::report {

class ReportCanvas {
public:
    // `painter` is null while only measuring; otherwise it paints on `device`.
    ReportCanvas(const QPaintDevice& device, QPainter* painter);

    bool drawing() const { return painter_ != nullptr; }
    QPainter* painter() const { return painter_; }
    const QPaintDevice& device() const { return device_; }

    double mm(double millimetres) const { return millimetres * dotsPerMm_; }
    double toPoints(double units) const { return units / dotsPerMm_ * 72.0 / 25.4; }

    // The report's sans-serif face (Arial, or its Liberation twin) at `points`.
    static QFont Font(double points, bool bold = false);

    double lineHeight(const QFont& font) const;
    double textWidth(const QString& text, const QFont& font) const;

    // `text` in lines no wider than `width`: broken between words, or inside a word too long
    // for a line; at most `maxLines`, the last one elided when text is left over.
    QStringList wrap(const QString& text, const QFont& font, double width, int maxLines) const;

    // Writes `text` wrapped into `width` from `topLeft` (when drawing) and answers the height
    // of its lines. Alignment is horizontal (left, right or centre).
    double text(const QPointF& topLeft, double width, const QString& text, const QFont& font,
                Qt::Alignment alignment = Qt::AlignLeft, int maxLines = 1,
                const QColor& colour = Qt::black) const;

    void fill(const QRectF& rect, const QColor& colour) const;
    // A line `thicknessMm` thick.
    void rule(const QPointF& from, const QPointF& to, const QColor& colour,
              double thicknessMm) const;
    void frame(const QRectF& rect, const QColor& colour, double thicknessMm) const;

private:
    const QPaintDevice& device_;
    QPainter* painter_;
    double dotsPerMm_;
};

}  // namespace tarvolin::report
