// The histogram read back pixel by pixel: bars across the plot, as tall as their counts
// against the largest, nothing outside the plot, nothing for no times, and the same drawing
// through any painter.

#include <QPainter>
#include <QtTest>

#include <cmath>

#include "ReportTestMain.h"
#include "report/HistogramChart.h"

using namespace tarvolin::report;

namespace {

constexpr QRgb kNavy = 0xFF000080;
const QSize kArea(321, 161);  // the window's histogram

Histogram Counts(std::vector<std::size_t> counts, int first = 25) {
    Histogram h;
    h.binHundredths = kHistogramBinHundredths;
    h.firstHundredths = first;
    h.counts = std::move(counts);
    return h;
}

QImage Draw(const Histogram& h, QSize area = kArea) {
    QImage image(area, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    DrawHistogram(painter, area, h);
    return image;
}

// Navy pixels in column x, and the highest of them (-1 if none).
QPair<int, int> NavyIn(const QImage& image, int x) {
    int count = 0;
    int top = -1;
    for (int y = image.height() - 1; y >= 0; --y) {
        if (image.pixel(x, y) == kNavy) {
            ++count;
            top = y;
        }
    }
    return {count, top};
}

bool HasNavy(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == kNavy)
                return true;
        }
    }
    return false;
}

}  // namespace

class HistogramChartTest : public QObject {
    Q_OBJECT
private slots:
    void barsAsTallAsTheirCounts_data() {
        QTest::addColumn<QList<int>>("counts");
        QTest::newRow("four bins") << QList<int>{1, 0, 2, 4};
        QTest::newRow("one bin") << QList<int>{3};
        QList<int> full(52, 0);  // 0..2.55 s
        for (int i = 0; i < 52; i += 3)
            full[i] = 1 + i % 7;
        QTest::newRow("whole range") << full;
    }
    void barsAsTallAsTheirCounts() {
        QFETCH(QList<int>, counts);
        const Histogram h = Counts(std::vector<std::size_t>(counts.begin(), counts.end()));
        const QImage image = Draw(h);
        const QRect plot = HistogramPlotRect(kArea);
        QVERIFY(plot.width() > 200 && plot.height() > 100);
        const int most = *std::max_element(counts.begin(), counts.end());
        const double pitch = static_cast<double>(plot.width()) / counts.size();
        for (int i = 0; i < counts.size(); ++i) {
            const int x = plot.left() + static_cast<int>((i + 0.5) * pitch);
            const auto [navy, top] = NavyIn(image, x);
            const double want = static_cast<double>(counts[i]) / most * plot.height();
            QVERIFY2(
                std::abs(navy - want) <= 1,
                qPrintable(QStringLiteral("bin %1: %2 pixels, not %3").arg(i).arg(navy).arg(want)));
            if (navy > 0) {
                QCOMPARE(top + navy - 1, plot.bottom());  // standing on the axis
                if (counts[i] == most)
                    QCOMPARE(top, plot.top());
            }
        }
        // Nothing of the bars outside the plot, and the whole area cleared.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                QVERIFY(image.pixel(x, y) != qRgb(255, 0, 0));
                if (!plot.contains(x, y))
                    QVERIFY2(image.pixel(x, y) != kNavy,
                             qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }
    }

    // Neighbouring bars wide enough for a gap keep one, so they read as separate bins.
    void neighboursStayApart() {
        const QImage image = Draw(Counts({2, 2, 2, 2}));
        const QRect plot = HistogramPlotRect(kArea);
        const int y = plot.bottom() - 2;
        int runs = 0;
        bool inside = false;
        for (int x = plot.left(); x <= plot.right(); ++x) {
            const bool navy = image.pixel(x, y) == kNavy;
            if (navy && !inside)
                ++runs;
            inside = navy;
        }
        QCOMPARE(runs, 4);
    }

    void noTimesNoBars() {
        const QImage image = Draw(Counts({}));
        bool inked = false;
        const QRect plot = HistogramPlotRect(kArea);
        for (int y = plot.top(); y < plot.bottom(); ++y) {
            for (int x = plot.left() + 1; x < plot.right(); ++x) {
                QVERIFY(image.pixel(x, y) != kNavy);
                inked = inked || image.pixel(x, y) != qRgb(255, 255, 255);
            }
        }
        QVERIFY(inked);  // the words that say so
        QCOMPARE(HistogramText(Counts({})), QStringLiteral("Brak czasów reakcji"));
    }

    // Counts that are all zero, or no bin width, as a histogram built by hand might have:
    // drawn without bars, and without dividing by zero.
    void emptyCountsOrNoWidth() {
        Histogram h;
        h.counts = {0, 0, 0};
        Histogram noWidth;
        noWidth.counts = {0, 2};
        for (const QImage& image : {Draw(h), Draw(noWidth), Draw(h, QSize(20, 10))}) {
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    QVERIFY(image.pixel(x, y) != qRgb(255, 0, 0));
            }
        }
        QVERIFY(!HasNavy(Draw(h)));
    }

    void anyPainterDrawsTheSameInsideItsArea() {
        const Histogram h = Counts({1, 0, 2, 4, 3});
        const QImage alone = Draw(h);
        QImage page(500, 400, QImage::Format_RGB32);
        page.fill(Qt::red);
        const QPoint at(41, 17);
        QPainter painter(&page);
        const QPen pen(Qt::cyan, 3);
        painter.setPen(pen);
        painter.translate(at);
        DrawHistogram(painter, kArea, h);
        QCOMPARE(painter.pen(), pen);
        QVERIFY(!painter.hasClipping());
        painter.end();
        QCOMPARE(page.copy(QRect(at, kArea)), alone);
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                if (!QRect(at, kArea).contains(x, y))
                    QVERIFY(page.pixel(x, y) == qRgb(255, 0, 0));
            }
        }
    }

    void countsAsText() {
        QCOMPARE(HistogramText(Counts({1, 0, 2}, 25)),
                 QStringLiteral("250–300 ms: 1\n300–350 ms: 0\n350–400 ms: 2"));
    }
};

TARVOLIN_REPORT_TEST_MAIN(HistogramChartTest)
#include "HistogramChartTest.moc"
