#pragma once
// What every report page shares: the page's margins, the type sizes, the colours, and the
// small pieces a section is given (a key and its value, a table's column). The examination's
// report and the examinee's data pages keep one look through it.

#include <QColor>
#include <QString>

#include "report/ReportTexts.h"

namespace tarvolin::report::page {

// The page, in millimetres from the paper's edges.
inline constexpr double kMarginLeftMm = 20;
inline constexpr double kMarginRightMm = 15;
inline constexpr double kMarginTopMm = 15;
inline constexpr double kContentBottomMm = 22;  // the content ends this far above the bottom edge
inline constexpr double kFooterRuleMm = 16;     // the footer's rule, above the bottom edge
inline constexpr double kSectionGapMm = 7;
inline constexpr double kCellPaddingMm = 1.2;
inline constexpr double kRowPaddingMm = 1.3;  // added to a line's height in a table row

// Type, in points.
inline constexpr double kTitlePt = 16;
inline constexpr double kHeadingPt = 11;
inline constexpr double kBodyPt = 9;
inline constexpr double kSmallPt = 7.5;
inline constexpr double kTablePt = 8.5;

inline const QColor kInk(0, 0, 0);
inline const QColor kMuted(85, 85, 85);
inline const QColor kHeadingInk(31, 56, 100);
inline const QColor kRuleColour(150, 150, 150);
inline const QColor kHeaderFill(224, 224, 224);
inline const QColor kBandFill(244, 244, 244);

inline const QString kNotGiven = QStringLiteral("nie podano");

// `text` as it may be printed, or "nie podano" when nothing of it is left.
inline QString OrNotGiven(const QString& text) {
    const QString printable = PrintableText(text);
    return printable.isEmpty() ? kNotGiven : printable;
}

struct Field {
    QString key;
    QString value;
};

struct Column {
    QString title;
    double widthMm;
    Qt::Alignment alignment;
};

}  // namespace tarvolin::report::page
