// The reaction chart read back pixel by pixel, on an image the size of the window's:
// 593 x 379, baseline at y 339, 322 pixels per second, bands "br" 339..349, "brP" 349..359,
// "nP" 359..369, "nnr" 369..379 below it.

#include <QLocale>
#include <QPainter>
#include <QtTest>

#include "ReportTestMain.h"
#include "report/ReactionChart.h"

using namespace tarvolin;
using namespace tarvolin::report;

namespace {

// The top byte is the opaque alpha that pixel() reports for an RGB32 image, so pixels can be
// compared with these constants directly.
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kLime = 0xFF00FF00;

QImage Blank() {
    QImage image(593, 379, QImage::Format_RGB32);
    image.fill(Qt::red);  // anything left of it shows the chart did not clear it
    return image;
}

// The chart of one row on a table of `rowCount` rows: f = rnd(563 / R) - 1.
QImage OneBar(const QString& stimuli, const QString& reaction, int rowCount = 2) {
    // With two rows the bar is 281 pixels wide and starts at x 20. Column 20 is therefore its left
    // outline, column 100 lies inside it and column 592 is well clear of it.
    QImage image = Blank();
    DrawReactionChart(image, rowCount, {{stimuli, reaction}});
    return image;
}

// The rows of column x that are not white, as first..last.
QPair<int, int> Extent(const QImage& image, int x) {
    // Both stay -1 for a wholly white column. Band lines count as not white too, so `first` is the
    // top of a bar just when that bar rises above the baseline.
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixel(x, y) != kWhite) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    return {first, last};
}

}  // namespace

// Expected positions are worked out by hand from the scale and compared pixel for pixel, so the
// chart must draw hard edges: an antialiased outline would fail. Most tests build a one-bar image
// with OneBar() and probe fixed columns; the later ones draw several bars or use a painter of
// their own.
class ReactionChartTest : public QObject {
    Q_OBJECT
private slots:
    void geometry_data() {
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<int>("barWidth");
        QTest::newRow("one stimulus") << 2 << 281;  // rnd(281.5) = 282, halves to even
        QTest::newRow("header only") << 1 << 562;
        // 563 / 41 is 13.73, rounded to 14, less 1 gives 13. The next row goes the same way: 563 /
        // 101 is 5.57, so 6 - 1 = 5.
        QTest::newRow("forty") << 41 << 13;
        QTest::newRow("hundred") << 101 << 5;
    }
    void geometry() {
        QFETCH(int, rowCount);
        QFETCH(int, barWidth);
        const ChartGeometry g = ChartGeometryFor(QSize(593, 379), rowCount);
        QCOMPARE(g.barWidth, barWidth);
        // The extra pixel is the white gap between neighbouring bars.
        QCOMPARE(g.pitch, barWidth + 1);
        QCOMPARE(g.baseline, 339);
        QCOMPARE(g.pixelsPerSecond, 322);
    }

    void barsAndBands_data() {
        QTest::addColumn<QString>("reaction");
        QTest::addColumn<int>("firstLime");  // the bar's inside in column 100; -1: none
        QTest::addColumn<int>("lastLime");
        // 0.35 s times 322 is 112.7, rounded to 113. The top outline is at 339 - 113 = 226, so
        // lime starts one row below it and ends just above the baseline.
        QTest::newRow("time") << "0.35" << 227 << 338;
        QTest::newRow("zero") << "0.00" << -1 << -1;  // one row, hidden by the baseline
        QTest::newRow("one second") << "1.00" << 18 << 338;
        QTest::newRow("taller than the image") << "2.55" << 0 << 338;
        // 1e300 times 322 is far beyond an int, yet the result must look the same as for a bar
        // that is merely taller than the image.
        QTest::newRow("huge") << "1e300" << 0 << 338;
        // A negative time hangs below the baseline: outline at rows 340 and 354, lime between
        // them. It crosses the band line at 349, which the check leaves out.
        QTest::newRow("negative") << "-0.05" << 341 << 353;
        QTest::newRow("br") << "br" << 340 << 348;
        QTest::newRow("brP") << "brP" << 350 << 358;
        QTest::newRow("nP") << "nP" << 360 << 368;
        // The last band has one lime row fewer than the other three, because its lower outline
        // must fit on the image's last row, 378.
        QTest::newRow("nnr") << "nnr" << 370 << 377;
        QTest::newRow("not a code") << "xyz" << -1 << -1;
        // Codes must match exactly; a trailing blank is not trimmed, and the text is no number
        // either.
        QTest::newRow("code with a blank") << "br " << -1 << -1;
        QTest::newRow("comma") << "0,35" << -1 << -1;
        QTest::newRow("empty") << "" << -1 << -1;
        // Qt's number parsing accepts "inf", so a successful conversion is not enough: the value
        // must also be finite to be drawn.
        QTest::newRow("infinite") << "inf" << -1 << -1;
    }
    void barsAndBands() {
        QFETCH(QString, reaction);
        QFETCH(int, firstLime);
        QFETCH(int, lastLime);
        const QImage image = OneBar(QStringLiteral("zielony"), reaction);
        // Read in column 592, right of the single bar, where nothing but the band lines can leave
        // a mark.
        const QList<int> lines = {339, 349, 359, 369};
        QList<int> lineRows;
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(592, y) != kWhite)
                lineRows << y;
        }
        QCOMPARE(lineRows, lines);
        // Column 100 is inside the bar: lime inside, black just above and below, white beyond
        // (the band lines aside).
        for (int y = 0; y < image.height(); ++y) {
            if (lines.contains(y))
                continue;
            QRgb want = kWhite;
            if (firstLime >= 0 && y >= firstLime && y <= lastLime)
                want = kLime;
            else if (firstLime >= 0 && (y == firstLime - 1 || y == lastLime + 1))
                want = kBlack;
            QVERIFY2(image.pixel(100, y) == want, qPrintable(QString::number(y)));
        }
        // Column 20 is the left outline, checked halfway up the bar: for "0.35" that is row (227 +
        // 338) / 2 = 282.
        if (firstLime >= 0)
            QCOMPARE(image.pixel(20, (firstLime + lastLime) / 2), kBlack);
    }

    void decimalPointWhateverTheLocale() {
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
        const QImage image = OneBar(QStringLiteral("zielony"), QStringLiteral("0.35"));
        // Restored before the comparison, since a failing QCOMPARE returns at once and would leave
        // the Polish default to the tests after it.
        QLocale::setDefault(saved);
        QCOMPARE(Extent(image, 100).first, 226);
    }

    void colourByLastMatchingWord_data() {
        QTest::addColumn<QString>("stimuli");
        QTest::addColumn<QColor>("fill");
        QTest::newRow("czerwony") << "czerwony" << QColor(255, 0, 0);
        QTest::newRow("pomarańczowy") << "pomarańczowy" << QColor(255, 128, 0);
        QTest::newRow("zielony") << "zielony" << QColor(0, 255, 0);
        QTest::newRow("wysoki") << "wysoki" << QColor(0, 0, 255);
        QTest::newRow("niski") << "niski" << QColor(0, 0, 128);
        // Both words match, and green wins because it comes later in the chart's own table. The
        // next row shows that the order within the text does not matter.
        QTest::newRow("red and green") << "czerwony, zielony" << QColor(0, 255, 0);
        QTest::newRow("table order, not text order") << "niski, czerwony" << QColor(0, 0, 128);
        QTest::newRow("no word") << "" << QColor(Qt::white);
    }
    void colourByLastMatchingWord() {
        QFETCH(QString, stimuli);
        QFETCH(QColor, fill);
        const QImage image = OneBar(stimuli, QStringLiteral("0.50"));
        // A 0.50 bar is 161 pixels tall and reaches up to row 178, so row 300 lies inside it.
        QCOMPARE(QColor(image.pixel(100, 300)), fill);
        QCOMPARE(image.pixel(20, 300), kBlack);  // outlined whatever the fill
    }

    void brushIsWhiteAgainAfterEveryBar() {
        QImage image = Blank();
        DrawReactionChart(image, 3,
                          {{QStringLiteral("czerwony"), QStringLiteral("0.50")},
                           {QStringLiteral("?"), QStringLiteral("0.50")}});
        // f = rnd(563 / 3) - 1 = 187: the second bar spans x 208..394.
        QCOMPARE(QColor(image.pixel(100, 300)), QColor(Qt::red));
        QCOMPARE(image.pixel(208, 300), kBlack);
        // "?" matches no colour word, so this pixel shows the brush the second bar started with;
        // red left over from the first bar would appear here.
        QCOMPARE(image.pixel(300, 300), kWhite);
    }

    void headerOnlyDrawsTheLegendAlone() {
        QImage image = Blank();
        DrawReactionChart(image, 1, {});
        int legend = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == kWhite)
                    continue;
                // The band lines must be absent as well: they reach column 592 when there is a
                // bar, and would fail this check.
                QVERIFY2(x < 20 && y >= 339, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                ++legend;
            }
        }
        QVERIFY(legend > 0);
        // One text per band, top to bottom.
        for (int band = 0; band < 4; ++band) {
            bool inked = false;
            for (int y = 339 + 10 * band; y < 349 + 10 * band && y < 379; ++y) {
                for (int x = 0; x < 20; ++x)
                    inked = inked || image.pixel(x, y) != kWhite;
            }
            QVERIFY(inked);
        }
    }

    void hundredStimuliFiveWideSixApartClipped() {
        std::vector<ChartRow> rows(100, {QStringLiteral("zielony"), QStringLiteral("1.00")});
        QImage image = Blank();
        DrawReactionChart(image, 101, rows);
        // Bars start 6 pixels apart, so bar 95 starts at x 590 and its right edge at 594 is cut
        // off. Bars 96 to 99 would start at 596 or beyond, outside the image, and are not probed.
        for (int i = 0; i <= 95; ++i) {
            const int x1 = 20 + 6 * i;
            QCOMPARE(image.pixel(x1, 100), kBlack);
            if (x1 + 4 < 593) {
                QCOMPARE(image.pixel(x1 + 2, 100), kLime);
                QCOMPARE(image.pixel(x1 + 4, 100), kBlack);
            }
            if (x1 + 5 < 593)
                QCOMPARE(image.pixel(x1 + 5, 100), kWhite);
        }
    }

    // Through a painter on a larger surface (a page, say), at an offset: the same pixels as on
    // an image of its own, nothing outside its area (a full frame's last bars included), and
    // the painter as it was given.
    void anyPainterDrawsTheSameChartInsideItsArea() {
        std::vector<ChartRow> rows;
        const char* const words[] = {"czerwony", "pomarańczowy", "zielony", "wysoki", "niski"};
        const char* const reactions[] = {"0.35", "br", "nnr", "nP", "brP", "1.50", "0.07"};
        // Five words and seven reactions have no common factor, so each of the 35 pairs turns up
        // within the first 35 rows.
        for (int i = 0; i < 100; ++i) {
            rows.push_back({QString::fromUtf8(words[i % 5]), QString::fromUtf8(reactions[i % 7])});
        }
        QImage alone = Blank();
        DrawReactionChart(alone, 101, rows);

        QImage page(800, 600, QImage::Format_RGB32);
        page.fill(Qt::red);
        const QPoint at(37, 23);
        QPainter painter(&page);
        // Pen, brush and translation differ from a new painter's, so a chart that reset them
        // instead of restoring them would be caught below.
        const QPen pen(Qt::cyan, 3);
        painter.setPen(pen);
        painter.setBrush(Qt::yellow);
        painter.translate(at);
        DrawReactionChart(painter, alone.size(), 101, rows);
        QCOMPARE(painter.pen(), pen);
        QCOMPARE(painter.brush(), QBrush(Qt::yellow));
        QVERIFY(!painter.hasClipping());
        QCOMPARE(painter.transform(), QTransform::fromTranslate(at.x(), at.y()));
        // The painter must be finished before the page's pixels are read.
        painter.end();

        QCOMPARE(page.copy(QRect(at, alone.size())), alone);
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                if (!QRect(at, alone.size()).contains(x, y))
                    QVERIFY2(page.pixel(x, y) == qRgb(255, 0, 0),
                             qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }
    }
};

TARVOLIN_REPORT_TEST_MAIN(ReactionChartTest)
#include "ReactionChartTest.moc"
