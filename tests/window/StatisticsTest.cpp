// The statistics panel: its button through an examination's replies on a real port, and the
// figures it shows for known results, worked out by hand.

#include <QAccessible>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include <QScrollBar>

#include "WindowFixture.h"
#include "WindowTestMain.h"
#include "protocol/FrameBuilder.h"
#include "window/Controls.h"

using namespace tarvolin;
using namespace tarvolin::window;
using tarvolin::window::test::WindowFixture;

namespace {

// The longest any wait for a reply may take. QTRY_VERIFY_WITH_TIMEOUT polls and goes on as soon as
// its condition holds, so a large value costs time only in a failing run.
constexpr int kPatienceMs = 10000;
// Opaque navy with its alpha byte included, because HasNavy compares whole pixels: 0xFF alpha, no
// red or green, blue 0x80.
constexpr QRgb kNavy = 0xFF000080;

// QWidget::raise moves a widget to the end of its parent's child list, so the last direct child
// frame is the one on top. At least one frame must exist, since last() may not be called on an
// empty list.
QWidget* FrontPanel(TForm1& form) {
    return form.centralWidget()->findChildren<QFrame*>(Qt::FindDirectChildrenOnly).last();
}

// Builds a reply from pairs of stimulus kinds and reaction code. Entries and Reactions stay
// parallel: the code at index i answers the stimulus at index i, so both must grow together.
protocol::ResultDetails Details(
    std::initializer_list<std::pair<std::uint8_t, protocol::ReactionCode>> stimuli) {
    protocol::ResultDetails details;
    details.Duration = 40;
    // Stimuli come one second apart from 0, so the third pair gets {2, 0, kinds}. The counter is
    // eight bits wide and would wrap after 255.
    std::uint8_t second = 0;
    for (const auto& [kinds, code] : stimuli) {
        details.Entries.push_back({second++, 0, kinds});
        details.Reactions.push_back(code);
    }
    return details;
}

// Times 35 42 28 50 (hundredths) and each outcome once, over four kinds.
const protocol::ResultDetails kKnown = Details({{0x01, 35},
                                                {0x01, 42},
                                                {0x04, 28},
                                                {0x05, 240},
                                                {0x04, 241},
                                                {0x10, 242},
                                                {0x01, 243},
                                                {0x04, 50}});

// Keeps the order of the labels given, so a comparison with a literal list checks each figure by
// its position.
QStringList Texts(std::initializer_list<TLabel*> labels) {
    QStringList texts;
    for (TLabel* l : labels)
        texts << l->text();
    return texts;
}

// The order here is the order of the expected lists in the tests: count, mean, median, SD, CV,
// minimum, maximum, P10, P90, IQR, MAD. Moving a label means moving its figure in each list.
QStringList OverallTexts(TForm1& f) {
    return Texts({f.LabelStatLiczba, f.LabelStatSrednia, f.LabelStatMediana, f.LabelStatOdchylenie,
                  f.LabelStatZmiennosc, f.LabelStatMin, f.LabelStatMax, f.LabelStatP10,
                  f.LabelStatP90, f.LabelStatRozstep, f.LabelStatMAD});
}

// The order follows the reaction codes from 240 to 243. In kKnown each outcome occurs once, so it
// is laterResultsReplaceEarlierOnes, with only 240 and 243, that tells the first and last labels
// from the middle ones.
QStringList OutcomeTexts(TForm1& f) {
    return Texts({f.LabelStatBrakRN, f.LabelStatNienalR, f.LabelStatNiewlp, f.LabelStatBrakRP});
}

// Each row must have a header item: verticalHeaderItem gives null for a row without one, and the
// text is read straight from it.
QStringList RowHeaders(const QTableWidget* table) {
    QStringList names;
    for (int row = 0; row < table->rowCount(); ++row)
        names << table->verticalHeaderItem(row)->text();
    return names;
}

// Reads the cells from left to right. Like the headers, each cell must hold an item, even one that
// shows only dashes.
QStringList Row(const QTableWidget* table, int row) {
    QStringList cells;
    for (int col = 0; col < table->columnCount(); ++col)
        cells << table->item(row, col)->text();
    return cells;
}

// Looks for one pixel of exactly this colour and stops at the first. Pixels blended at an edge do
// not match, so a hit means some area is filled with solid navy.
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

// Each test slot makes its own WindowFixture, so no results, button states or settings pass from
// one test to the next.
class StatisticsTest : public QObject {
    Q_OBJECT
private slots:
    // The button is there whenever the results table is filled, like the chart's: from an
    // applied results reply until new parameters are sent.
    void buttonFollowsTheResultsTable() {
        WindowFixture fx;
        // The port and the settings naming it have to be in place before the form is shown,
        // because the test expects the port open right after that.
        fx.AddWorkingPort("COM1");
        fx.SaveSettings("COM1\r\n");
        TForm1& form = fx.Shown();
        QVERIFY(form.Seriall->PortOpen());
        // Reads both buttons at each call, so it can be asked again after every step that may
        // change them.
        auto same = [&] { return form.BtnSTAT->isEnabled() == form.BtnWYK->isEnabled(); };
        QVERIFY(!form.BtnSTAT->isEnabled());

        // First examination: the summary arrives, then the device answers the request for details
        // by saying that it has none.
        fx.Click(form.ButtonStart);
        fx.DeviceSends(
            0, protocol::EncodeReply(protocol::SummaryResults{34, 28, 50, 4, 1, 1, 1, 1, 0}));
        // Both conditions are awaited together, so BtnWYN is clicked only once the summary has
        // been applied and Timer1 has stopped.
        QTRY_VERIFY_WITH_TIMEOUT(form.BtnWYN->isEnabled() && !form.Timer1->isActive(), kPatienceMs);
        // A summary alone is not enough for the statistics; it carries totals, not the single
        // reactions that medians and figures by kind are worked out from.
        QVERIFY(!form.BtnSTAT->isEnabled());

        // The device has no details: nothing changes for the statistics.
        fx.Click(form.BtnWYN);
        fx.DeviceSends(0, protocol::EncodeDetailsUnavailable());
        // BtnWYN going grey is the sign that the reply has been handled. Without this wait the two
        // checks below would pass simply because nothing had arrived yet.
        QTRY_VERIFY_WITH_TIMEOUT(!form.BtnWYN->isEnabled(), kPatienceMs);
        QVERIFY(!form.BtnSTAT->isEnabled());
        QVERIFY(!form.LastResultDetails);

        // Second examination: the same summary, but this time the details follow.
        fx.Click(form.NOWY);
        fx.Click(form.ButtonStart);
        fx.DeviceSends(
            0, protocol::EncodeReply(protocol::SummaryResults{34, 28, 50, 4, 1, 1, 1, 1, 0}));
        QTRY_VERIFY_WITH_TIMEOUT(form.BtnWYN->isEnabled() && !form.Timer1->isActive(), kPatienceMs);
        fx.Click(form.BtnWYN);
        fx.DeviceSends(0, protocol::EncodeReply(kKnown));
        QTRY_VERIFY_WITH_TIMEOUT(form.BtnSTAT->isEnabled(), kPatienceMs);
        // The stored details equal the ones sent, so encoding, the way through the port and
        // decoding have changed nothing.
        QCOMPARE(form.LastResultDetails, std::optional(kKnown));
        QVERIFY(same());

        fx.Click(form.BtnSTAT);
        QCOMPARE(FrontPanel(form), form.PanelSTAT);
        // Eight stimuli were sent, but only the four codes that are times count here; 240 to 243
        // are outcomes.
        QCOMPARE(form.LabelStatLiczba->text(), QStringLiteral("4"));

        // A new examination keeps the last table, and so its statistics.
        fx.Click(form.BtnSTER);
        fx.Click(form.NOWY);
        QVERIFY(form.BtnSTAT->isEnabled());
        QVERIFY(same());
        // Sending parameters is what ends the life of the table: both buttons go grey together,
        // while NOWY above left both enabled.
        fx.Click(form.ButtonPrzeslij);
        QVERIFY(!form.BtnSTAT->isEnabled());
        QVERIFY(same());
    }

    // Overall: 28 35 42 50, mean 38.75, median 38.5, SD sqrt(266.75 / 3) = 9.43, P10 30.1,
    // P90 47.6, P25 33.25 and P75 44 (IQR 10.75), |x - 38.5| = 3.5 3.5 10.5 11.5 (MAD 7).
    // By kind: red 35 42 and brP; green 28 50 and nnr; low nP; red and green br.
    void figuresOfKnownResults() {
        WindowFixture fx;
        TForm1& form = fx.Shown();
        // The reply goes straight to the form, without a port or a wait, since only the figures
        // matter here.
        form.ApplyReply(kKnown);
        form.BtnSTATClick();
        QCOMPARE(FrontPanel(form), form.PanelSTAT);

        // The codes are hundredths of a second and the labels show whole milliseconds, so 38.75
        // becomes 387.5 and then 388, and the IQR of 10.75 becomes 108. CV is a percentage with
        // one decimal: 9.43 / 38.75 = 24.3. Percentiles interpolate between sorted times: P10 lies
        // at position 0.1 * 3 = 0.3, which is 28 + 0.3 * 7 = 30.1.
        QCOMPARE(OverallTexts(form), QStringList({"4", "388", "385", "94", "24.3", "280", "500",
                                                  "301", "476", "108", "70"}));
        QCOMPARE(OutcomeTexts(form), QStringList({"1", "1", "1", "1"}));
        QCOMPARE(form.findChild<TLabel*>(QStringLiteral("LabelStatNiewlpL"))->text(),
                 QStringLiteral("Niewłaściwy przycisk"));
        // The description spells out the short name and gives the unit, which the bare figure "70"
        // lacks.
        QCOMPARE(form.LabelStatMAD->accessibleDescription(),
                 QStringLiteral("Mediana odchyleń bezwzględnych [ms]"));

        const QTableWidget* table = form.TableStatBodzce;
        // Rows do not follow the order of the reply: the combined kind 0x05 comes before 0x10
        // there, yet its row stands after those of the single kinds.
        QCOMPARE(RowHeaders(table),
                 QStringList({"czerwony", "zielony", "niski", "czerwony, zielony"}));
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Liczba"));
        // Columns 0 to 10 hold the same eleven figures as the overall labels; the four outcome
        // counts start at column 11.
        QCOMPARE(table->horizontalHeaderItem(11)->text(), QStringLiteral("br"));
        QCOMPARE(table->horizontalHeaderItem(11)->toolTip(), QStringLiteral("Brak reakcji"));
        // Liczba, mean, median, SD, CV, min, max, P10, P90, IQR, MAD, br, nnr, nP, brP
        QCOMPARE(Row(table, 0), QStringList({"2", "385", "385", "49", "12.9", "350", "420", "357",
                                             "413", "35", "35", "0", "0", "0", "1"}));
        // Green has the times 28 and 50: mean 39, SD sqrt(2 * 11 * 11) = 15.56, CV 15.56 / 39 =
        // 39.9 %, P10 28 + 0.1 * 22 = 30.2, and both IQR and MAD 11.
        QCOMPARE(Row(table, 1), QStringList({"2", "390", "390", "156", "39.9", "280", "500", "302",
                                             "478", "110", "110", "0", "1", "0", "0"}));
        // A kind without a single time still gets its row. Its count is 0 and the ten figures that
        // need a time are dashes, while the outcome is counted as usual.
        QCOMPARE(Row(table, 2), QStringList({"0", "---", "---", "---", "---", "---", "---", "---",
                                             "---", "---", "---", "0", "0", "1", "0"}));
        // mid(11) leaves out the time figures and compares just the four outcome counts.
        QCOMPARE(Row(table, 3).mid(11), QStringList({"1", "0", "0", "0"}));

        // Checks the drawn picture itself; the next line checks what the widget paints from it.
        QVERIFY(HasNavy(form.ImageRozklad->Picture()));
        QVERIFY(HasNavy(form.ImageRozklad->grab().toImage()));  // on screen too
        // The chart's description gives one line per interval, starting with the one that holds
        // the shortest time: 280 ms is alone in 250–300.
        QVERIFY(form.ImageRozklad->accessibleDescription().startsWith(
            QStringLiteral("250–300 ms: 1\n")));
    }

    // The panel shows the results last applied: a shorter reply leaves nothing of a longer
    // one, and results without a time say so.
    void laterResultsReplaceEarlierOnes() {
        WindowFixture fx;
        TForm1& form = fx.Shown();
        form.ApplyReply(kKnown);
        // The panel is opened on the longer reply first, so that there are old figures, rows and
        // bars to be replaced.
        fx.Click(form.BtnSTAT);
        form.ApplyReply(Details({{0x02, 240}, {0x02, 243}}));
        // Applying details brings the results panel to the front, even over open statistics, so
        // the button has to be clicked again to see the new figures.
        QCOMPARE(FrontPanel(form), form.PanelWYN);
        fx.Click(form.BtnSTAT);
        QCOMPARE(OverallTexts(form), QStringList({"0", "---", "---", "---", "---", "---", "---",
                                                  "---", "---", "---", "---"}));
        QCOMPARE(OutcomeTexts(form), QStringList({"1", "0", "0", "1"}));
        QCOMPARE(RowHeaders(form.TableStatBodzce), QStringList({"pomarańczowy"}));
        // With no times there is nothing to draw, and the bars of the earlier reply must be gone
        // from the picture.
        QVERIFY(!HasNavy(form.ImageRozklad->Picture()));
        QCOMPARE(form.ImageRozklad->accessibleDescription(), QStringLiteral("Brak czasów reakcji"));

        // A reply with no stimuli at all is the extreme case: the button still opens the panel,
        // the counts are zeros and the table by kind has no rows.
        form.ApplyReply(protocol::ResultDetails{});
        fx.Click(form.BtnSTAT);
        QCOMPARE(form.LabelStatLiczba->text(), QStringLiteral("0"));
        QCOMPARE(OutcomeTexts(form), QStringList({"0", "0", "0", "0"}));
        QCOMPARE(form.TableStatBodzce->rowCount(), 0);
    }

    // The table by stimulus kind scrolls sideways to its last column, whole, and back.
    void tableByKindShowsItsLastColumn() {
        WindowFixture fx;
        TForm1& form = fx.Shown();
        // More kinds than the table has rows for: the sideways bar shares room with the other.
        std::vector<std::pair<std::uint8_t, protocol::ReactionCode>> stimuli;
        // Sixteen different kind masks, each with one time from 21 to 36 hundredths, make sixteen
        // different rows.
        for (std::uint8_t kinds = 1; kinds <= 16; ++kinds)
            stimuli.push_back({kinds, protocol::ReactionCode(20 + kinds)});
        // Filled by hand, because Details takes an initializer list, which cannot be built in a
        // loop.
        protocol::ResultDetails many;
        many.Duration = 40;
        std::uint8_t second = 0;
        for (const auto& [kinds, code] : stimuli) {
            many.Entries.push_back({second++, 0, kinds});
            many.Reactions.push_back(code);
        }
        form.ApplyReply(many);
        fx.Click(form.BtnSTAT);
        QTableWidget* table = form.TableStatBodzce;
        // Guards the premise of the test: with fewer rows the vertical bar might not appear and
        // take its share of the width.
        QVERIFY(table->rowCount() > 10);
        // Item views put off part of their layout to the event loop, so the bar's maximum is
        // reliable only after events have run.
        QCoreApplication::processEvents();
        const int last = table->columnCount() - 1;
        table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
        QCoreApplication::processEvents();
        // The right edge of the last column in viewport coordinates, which already include the
        // scroll offset set above.
        const int right = table->horizontalHeader()->sectionViewportPosition(last) +
                          table->horizontalHeader()->sectionSize(last);
        QVERIFY2(right <= table->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(right).arg(table->viewport()->width())));
        // Together with the check of the right edge this means the whole column is in view, not
        // just its end.
        QVERIFY(table->horizontalHeader()->sectionViewportPosition(last) >= 0);
        // Every row's heading is whole.
        const QFontMetrics metrics(table->verticalHeader()->font());
        for (int row = 0; row < table->rowCount(); ++row)
            QVERIFY(metrics.horizontalAdvance(table->verticalHeaderItem(row)->text()) <=
                    table->verticalHeader()->width());
    }

    // What a screen reader gets: the values and the table's cells are text, not paint.
    void figuresAreReadable() {
        WindowFixture fx;
        TForm1& form = fx.Shown();
        form.ApplyReply(kKnown);
        form.BtnSTATClick();
        QAccessibleInterface* value = QAccessible::queryAccessibleInterface(form.LabelStatSrednia);
        QVERIFY(value);
        // The label's accessible name is its own text, here the overall mean of 387.5 ms, rounded.
        QCOMPARE(value->text(QAccessible::Name), QStringLiteral("388"));
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(form.TableStatBodzce);
        QVERIFY(table && table->tableInterface());
        // Row 0, column 1 is the mean for red, (35 + 42) / 2 = 38.5 hundredths. The headers are
        // not counted as cells; they are read through the descriptions below.
        QAccessibleInterface* cell = table->tableInterface()->cellAt(0, 1);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("385"));
        QCOMPARE(table->tableInterface()->rowDescription(0), QStringLiteral("czerwony"));
        QCOMPARE(table->tableInterface()->columnDescription(1), QStringLiteral("Średnia"));
    }
};

// The .moc file must be included after the class, because Q_OBJECT is used in this source file and
// not in a header.
TARVOLIN_WINDOW_TEST_MAIN(StatisticsTest)
#include "StatisticsTest.moc"
