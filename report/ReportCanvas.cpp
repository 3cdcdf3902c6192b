/*
 * Turns report measures into device units and draws text, fills and lines with them, or only
 * measures when there is no painter. text() relies on wrap() for its lines and on lineHeight() for
 * their spacing, and its height does not depend on whether it draws, so a measuring pass and a
 * drawing pass agree. Drawing methods that change the painter's pen, font or brush save and
 * restore its state around the change.
 */
#include "report/ReportCanvas.h"

#include <QFontMetricsF>
#include <QPen>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace tarvolin::report {

// The device is held by reference and has to outlive the canvas. One horizontal resolution serves
// both directions: at 300 dpi a millimetre is 300 / 25.4, about 11.8 units.
ReportCanvas::ReportCanvas(const QPaintDevice& device, QPainter* painter)
    : device_(device), painter_(painter), dotsPerMm_(device.logicalDpiX() / 25.4) {}

QFont ReportCanvas::Font(double points, bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(bold);
    // Glyph advances as designed, not hinted to whole device pixels: the same line breaks
    // on a PDF page and on any printer.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

double ReportCanvas::lineHeight(const QFont& font) const {
    return QFontMetricsF(font, &device_).lineSpacing();
}

double ReportCanvas::textWidth(const QString& text, const QFont& font) const {
    return QFontMetricsF(font, &device_).horizontalAdvance(text);
}

QStringList ReportCanvas::wrap(const QString& text, const QFont& font, double width,
                               int maxLines) const {
    QStringList lines;
    if (text.isEmpty() || maxLines < 1)
        return lines;
    QTextLayout layout(text, font, &device_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int rest = 0;  // where the text not yet given a line starts
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The line is broken only once it has a width, so its length must not be read before this.
        line.setLineWidth(width);
        // The last allowed line is not taken as broken here, only its start is kept, so that
        // everything from there on can be elided as one piece. With maxLines 1 this happens at
        // once and the whole text is fitted into the width.
        if (lines.size() + 1 == maxLines) {
            rest = line.textStart();
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
        rest = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // The count also matches when the text ended one line early, say two lines out of three; the
    // rest then equals the text's length and no empty line is added.
    if (lines.size() + 1 == maxLines && rest < text.size()) {
        // The last line takes what is left, elided if it does not fit.
        const QString left = text.mid(rest).trimmed();
        lines << QFontMetricsF(font, &device_).elidedText(left, Qt::ElideRight, width);
    }
    return lines;
}

double ReportCanvas::text(const QPointF& topLeft, double width, const QString& text,
                          const QFont& font, Qt::Alignment alignment, int maxLines,
                          const QColor& colour) const {
    const QStringList lines = wrap(text, font, width, maxLines);
    const double height = lineHeight(font);
    if (painter_) {
        painter_->save();
        painter_->setFont(font);
        painter_->setPen(colour);
        double y = topLeft.y();
        for (const QString& line : lines) {
            painter_->drawText(QRectF(topLeft.x(), y, width, height),
                               static_cast<int>((alignment & Qt::AlignHorizontal_Mask) |
                                                Qt::AlignTop | Qt::TextSingleLine),
                               line);
            y += height;
        }
        painter_->restore();
    }
    // Empty text still takes the height of one line, so a blank value keeps its row.
    return height * static_cast<double>(std::max<qsizetype>(lines.size(), 1));
}

void ReportCanvas::fill(const QRectF& rect, const QColor& colour) const {
    if (painter_)
        painter_->fillRect(rect, colour);
}

void ReportCanvas::rule(const QPointF& from, const QPointF& to, const QColor& colour,
                        double thicknessMm) const {
    if (!painter_)
        return;
    painter_->save();
    QPen pen(colour, mm(thicknessMm));
    // The default square cap would lengthen the line by half its thickness at each end.
    pen.setCapStyle(Qt::FlatCap);
    painter_->setPen(pen);
    painter_->drawLine(from, to);
    painter_->restore();
}

void ReportCanvas::frame(const QRectF& rect, const QColor& colour, double thicknessMm) const {
    if (!painter_)
        return;
    painter_->save();
    QPen pen(colour, mm(thicknessMm));
    // Mitred joins keep the corners square; the default join cuts them off. The outline is centred
    // on the rectangle's edges, so half its thickness lies outside.
    pen.setJoinStyle(Qt::MiterJoin);
    painter_->setPen(pen);
    painter_->setBrush(Qt::NoBrush);
    painter_->drawRect(rect);
    painter_->restore();
}

}  // namespace tarvolin::report
