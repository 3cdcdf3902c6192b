// The reaction chart as the window draws it from its results table, read back pixel by pixel
// on the laid-out 593 x 379 image: baseline at y 339, 322 pixels per second, bands "br"
// 339..349, "brP" 349..359, "nP" 359..369, "nnr" 369..379 below it. The drawing itself is
// tested in tests/report.

#include <QPushButton>

#include "WindowFixture.h"
#include "WindowTestMain.h"
#include "report/ReactionChart.h"
#include "window/Controls.h"

using namespace tarvolin;
using namespace tarvolin::window;
using tarvolin::window::test::WindowFixture;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kLime = 0xFF00FF00;

}  // namespace

class ChartTest : public QObject {
    Q_OBJECT
private slots:
    // "czerwony, zielony" with 0.35 s, through the window's own button.
    void workedExampleFromTheResultsTable() {
        WindowFixture fx;
        TForm1& form = fx.Shown();
        protocol::ResultDetails details;
        details.Entries = {{0, 0, 0x05}};
        details.Reactions = {35};
        form.ApplyReply(details);
        QVERIFY(form.BtnWYK->isEnabled());
        fx.Click(form.BtnWYK);
        QCOMPARE(form.centralWidget()->findChildren<QFrame*>(Qt::FindDirectChildrenOnly).last(),
                 form.PanelWYK);

        const QImage& image = form.ImageWykres->Picture();
        QCOMPARE(image.size(), QSize(593, 379));
        // Lime inside, black outline, from the baseline up 113 pixels to y 226; x 20..300.
        QCOMPARE(image.pixel(100, 300), kLime);
        QCOMPARE(image.pixel(100, 227), kLime);
        QCOMPARE(image.pixel(100, 338), kLime);
        QCOMPARE(image.pixel(100, 226), kBlack);
        QCOMPARE(image.pixel(100, 225), kWhite);
        QCOMPARE(image.pixel(20, 300), kBlack);
        QCOMPARE(image.pixel(19, 300), kWhite);
        QCOMPARE(image.pixel(300, 300), kBlack);
        QCOMPARE(image.pixel(299, 300), kLime);
        QCOMPARE(image.pixel(301, 300), kWhite);
        QCOMPARE(image.pixel(100, 340), kWhite);
        // The band lines cross the whole width, over the bar too.
        for (int y : {339, 349, 359, 369}) {
            QCOMPARE(image.pixel(0, y), kBlack);
            QCOMPARE(image.pixel(100, y), kBlack);
            QCOMPARE(image.pixel(592, y), kBlack);
        }
        // The chart is on screen too.
        const QImage shown = form.ImageWykres->grab().toImage();
        QCOMPARE(shown.pixel(100, 300), kLime);
    }

    void aSecondChartReplacesTheFirst() {
        WindowFixture fx;
        TForm1& form = fx.Shown();
        protocol::ResultDetails longer;
        for (int i = 0; i < 100; ++i) {
            longer.Entries.push_back({0, 0, 0x04});
            longer.Reactions.push_back(99);
        }
        form.ApplyReply(longer);
        form.BtnWYKClick();
        QCOMPARE(form.ImageWykres->Picture().pixel(502, 100), kLime);

        protocol::ResultDetails shorter;
        shorter.Entries = {{0, 0, 0x01}};
        shorter.Reactions = {10};
        form.ApplyReply(shorter);
        form.BtnWYKClick();
        const QImage& image = form.ImageWykres->Picture();
        QCOMPARE(image.pixel(502, 100), kWhite);
        QCOMPARE(image.pixel(500, 320), kWhite);
        QCOMPARE(QColor(image.pixel(100, 330)), QColor(Qt::red));
    }

    // The table's texts read back give the chart the decoded results give: every kind, time
    // and outcome code, a reaction the frame did not carry, and the clipped last bars.
    void tableTextsDrawWhatTheResultsDraw() {
        WindowFixture fx;
        TForm1& form = fx.Shown();
        protocol::ResultDetails details;
        const std::uint8_t codes[] = {35, 240, 241, 242, 243, 150, 0, 255, 7};
        for (int i = 0; i < 103; ++i)
            details.Entries.push_back({0, 0, static_cast<std::uint8_t>(i % 32)});
        for (int i = 0; i < 100; ++i)
            details.Reactions.push_back(codes[i % 9]);
        form.ApplyReply(details);
        form.BtnWYKClick();

        QImage expected(593, 379, QImage::Format_RGB32);
        expected.setDotsPerMeterX(form.ImageWykres->Picture().dotsPerMeterX());
        expected.setDotsPerMeterY(form.ImageWykres->Picture().dotsPerMeterY());
        report::DrawReactionChart(expected, static_cast<int>(details.Count()) + 1,
                                  report::ChartRowsOf(details));
        QCOMPARE(form.ImageWykres->Picture().convertToFormat(QImage::Format_RGB32), expected);
    }

    void emptyAtStart() {
        WindowFixture fx;
        TForm1& form = fx.Form();
        QVERIFY(form.ImageWykres->Picture().isNull());
    }
};

TARVOLIN_WINDOW_TEST_MAIN(ChartTest)
#include "ChartTest.moc"
