/*
 * Maps the classic font families to Liberation ones and converts chart font sizes to the
 * resolution of the painter's device.
 */
#include "report/Fonts.h"

#include <QPaintDevice>

namespace tarvolin::report {
namespace {

constexpr double kImageDpi = 96;

}  // namespace

void InstallFontSubstitutes() {
    // Qt keeps each substitute once, so a second call adds nothing.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    QFont::insertSubstitution(QStringLiteral("Courier"), QStringLiteral("Liberation Mono"));
}

QFont ChartFont(const QString& family, double points, const QPainter& painter) {
    QFont font(family);
    const QPaintDevice* device = painter.device();
    const int dpi = device ? device->logicalDpiY() : 0;
    // On a 1200 dpi device 7 points become 0.56, still about 9.3 device units as on a 96 dpi
    // image; without a known resolution the size stays unscaled.
    font.setPointSizeF(dpi > 0 ? points * kImageDpi / dpi : points);
    return font;
}

}  // namespace tarvolin::report
