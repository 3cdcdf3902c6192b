// Each reply as the window shows it: the summary rows in both groups, the two tables, the
// layout matrix, and hiding and showing the summary rows as a whole.

#include <QGroupBox>
#include <QPushButton>

#include "WindowFixture.h"
#include "WindowTestMain.h"
#include "window/Controls.h"

using namespace tarvolin;
using namespace tarvolin::window;
using tarvolin::window::test::WindowFixture;

namespace {

// Finds the rows by their dynamic "Tag" property rather than by name. Hidden widgets are found as
// well, so the list can be taken before or after hiding.
QList<QWidget*> SummaryWidgets(TForm1& form) {
    QList<QWidget*> found;
    for (QWidget* w : form.findChildren<QWidget*>()) {
        if (w->property("Tag").toInt() == kSummaryTag)
            found << w;
    }
    return found;
}

// n equal stimuli, one a second, each answered after 35 hundredths. The second is cut to eight
// bits, so n should not exceed 256; the tests use at most 100.
protocol::ResultDetails Results(std::size_t n) {
    protocol::ResultDetails details;
    details.Duration = 40;
    for (std::size_t i = 0; i < n; ++i) {
        details.Entries.push_back({static_cast<std::uint8_t>(i), 5, 1});
        details.Reactions.push_back(35);
    }
    return details;
}

// The last of the client area's panels is the one in front.
QWidget* FrontPanel(TForm1& form) {
    return form.centralWidget()->findChildren<QFrame*>(Qt::FindDirectChildrenOnly).last();
}

}  // namespace

// Lets QtTest carry the struct in a data column and fetch it again. The macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(protocol::SummaryResults)

class ViewsTest : public QObject {
    Q_OBJECT
private slots:
    void summaryFillsBothGroupsAndShowsEveryRow_data() {
        QTest::addColumn<protocol::SummaryResults>("summary");
        QTest::addColumn<QStringList>("texts");  // Srednia, Min, Max, then the six counts
        // Times are hundredths of a second, so 7 becomes "0.07" and 150 becomes "1.50". The last
        // count is 255 on purpose: in a count it is an ordinary number.
        QTest::newRow("all values")
            << protocol::SummaryResults{34, 7, 150, 27, 3, 4, 2, 1, 255}
            << QStringList{"0.34", "0.07", "1.50", "27", "3", "4", "2", "1", "255"};
        // In a time 255 means that there is none and gives dashes, whereas 0 is a real value and
        // gives "0.00".
        QTest::newRow("no average")
            << protocol::SummaryResults{255, 0, 255, 0, 0, 0, 0, 0, 0}
            << QStringList{"---", "0.00", "---", "0", "0", "0", "0", "0", "0"};
    }
    void summaryFillsBothGroupsAndShowsEveryRow() {
        QFETCH(protocol::SummaryResults, summary);
        QFETCH(QStringList, texts);
        WindowFixture fx;
        TForm1& form = fx.Shown();
        // The rows start hidden, so the check below can pass only if the reply itself shows them.
        form.HideSummary();
        form.ApplyReply(summary);
        // Both lists follow the order of the "texts" column; the index alone links a label to its
        // expected text.
        const QList<QList<TLabel*>> groups = {
            {form.LabelSrednia, form.LabelMin, form.LabelMax, form.LabelPOP, form.LabelBrakRN,
             form.LabelBrakRP, form.LabelNiewlp, form.LabelNienalR, form.LabelReakPom},
            {form.LabelSrednia2, form.LabelMin2, form.LabelMax2, form.LabelPOP2, form.LabelBrakRN2,
             form.LabelBrakRP2, form.LabelNiewlp2, form.LabelNienalR2, form.LabelReakPom2},
        };
        for (const auto& labels : groups) {
            for (int i = 0; i < 9; ++i)
                QCOMPARE(labels[i]->text(), texts[i]);
        }
        // isHidden looks at the widget's own flag. isVisible would be false for the rows inside a
        // group that is hidden itself, as one is here.
        for (QWidget* w : SummaryWidgets(form))
            QVERIFY2(!w->isHidden(), qPrintable(w->objectName()));
        QVERIFY(form.BtnWYN->isEnabled());
        // The group on the control panel is START's to show, not the reply's.
        QVERIFY(form.GroupBoxWyniki->isHidden());
    }

    void hideSummaryHidesCaptionsBarsAndValues() {
        WindowFixture fx;
        TForm1& form = fx.Shown();
        // A reply of zeros is enough to show the rows and enable the button, so that hiding them
        // has something to undo.
        form.ApplyReply(protocol::SummaryResults{});
        form.HideSummary();
        const QList<QWidget*> tagged = SummaryWidgets(form);
        // Two groups of nine rows with three widgets each make 54. A widget added without the tag,
        // or tagged by mistake, shows up here.
        QCOMPARE(tagged.size(), 54);
        for (QWidget* w : tagged)
            QVERIFY2(w->isHidden(), qPrintable(w->objectName()));
        QVERIFY(form.BtnWYN->isEnabled());  // HideSummary leaves the button alone
        QVERIFY(!form.GroupBox1->isHidden());

        // ShowSummary also sets the state of BtnWYN along with the rows, which is where it differs
        // from HideSummary: after false the button is grey.
        form.ShowSummary(true);
        for (QWidget* w : tagged)
            QVERIFY(!w->isHidden());
        form.ShowSummary(false);
        for (QWidget* w : tagged)
            QVERIFY(w->isHidden());
        QVERIFY(!form.BtnWYN->isEnabled());
    }

    void resultDetailsFillTheTableAndBringItsPanel_data() {
        QTest::addColumn<int>("before");  // data rows of an earlier table
        QTest::addColumn<int>("count");
        // Going from 100 rows to 3 or 0 shows that old rows are removed; the last case shows that
        // the table grows again.
        QTest::newRow("three after a longer table") << 100 << 3;
        QTest::newRow("none after a table") << 100 << 0;
        QTest::newRow("full frame after a short table") << 3 << 100;
    }
    void resultDetailsFillTheTableAndBringItsPanel() {
        QFETCH(int, before);
        QFETCH(int, count);
        WindowFixture fx;
        TForm1& form = fx.Shown();
        form.ApplyReply(Results(static_cast<std::size_t>(before)));
        protocol::ResultDetails details;
        details.Duration = 110;
        // Kinds and reactions repeat with the same period of six, so stimulus 7 has kind 2 and
        // reaction 240, shown as "pomarańczowy" and "br". Kind 5 is 1 and 4 together and gives two
        // colours.
        const std::uint8_t kinds[] = {1, 2, 4, 8, 16, 5};
        const std::uint8_t reactions[] = {35, 240, 241, 242, 243, 150};
        for (int i = 0; i < count; ++i) {
            details.Entries.push_back(
                {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i % 7), kinds[i % 6]});
            details.Reactions.push_back(reactions[i % 6]);
        }
        form.ApplyReply(details);

        TStringGrid* grid = form.StringGridWyniki;
        // One row more than the stimuli, for the headers. With no stimuli only the header row
        // remains and the loop below does not run.
        QCOMPARE(grid->RowCount(), count + 1);
        QCOMPARE(grid->Cells(3, 0), QStringLiteral("REAKCJA"));
        const char* const words[] = {"czerwony", "pomarańczowy", "zielony",
                                     "wysoki",   "niski",        "czerwony, zielony"};
        const char* const texts[] = {"0.35", "br", "nnr", "nP", "brP", "1.50"};
        for (int i = 0; i < count; ++i) {
            // Numbers run down to 0: with three stimuli the first row shows 3 - 0 - 1 = 2.
            QCOMPARE(grid->Cells(0, i + 1), QString::number(count - i - 1));
            // The hundredths take two digits. Here they are at most 6, so the zero written into
            // the pattern is enough.
            QCOMPARE(grid->Cells(1, i + 1), QStringLiteral("%1:0%2").arg(i).arg(i % 7));
            QCOMPARE(grid->Cells(2, i + 1), QString::fromUtf8(words[i % 6]));
            QCOMPARE(grid->Cells(3, i + 1), QString::fromUtf8(texts[i % 6]));
        }
        QCOMPARE(form.LabelSzczegolyCzas2->text(), QStringLiteral("CZAS: 110 [s]"));
        QCOMPARE(form.LabelSzczegolyIloscBodzcow2->text(),
                 QStringLiteral("ILOŚĆ BODŹCÓW: %1").arg(count));
        // Fitted to the longer text.
        QVERIFY(form.LabelSzczegolyCzas2->width() >
                form.LabelSzczegolyCzas2->fontMetrics().horizontalAdvance(QStringLiteral("CZAS:")));
        QCOMPARE(FrontPanel(form), form.PanelWYN);
        // Holds for an empty reply too: the button depends on a reply having been applied, not on
        // its length.
        QVERIFY(form.BtnWYK->isEnabled());
    }

    // The same numbering as above, written out as plain values, so that an error in the formula
    // there cannot hide one in the window.
    void rowNumbersCountDown() {
        WindowFixture fx;
        TForm1& form = fx.Shown();
        form.ApplyReply(Results(3));
        QCOMPARE(form.StringGridWyniki->RowCount(), 4);
        QStringList numbers;
        for (int row = 1; row < 4; ++row)
            numbers << form.StringGridWyniki->Cells(0, row);
        QCOMPARE(numbers, QStringList({"2", "1", "0"}));
    }

    void programDetailsFillTheirTableAndShowTheGroup() {
        WindowFixture fx;
        TForm1& form = fx.Shown();
        protocol::ProgramDetails details;
        details.Duration = 40;
        // The two entries cover both forms of a time: 50 hundredths stay as they are, 5 gets a
        // leading zero, and the seconds get none. Kind 6 is 2 and 4, so two colours are named.
        details.Entries = {{1, 50, 1}, {12, 5, 6}};
        form.ApplyReply(details);
        TStringGrid* grid = form.StringGridProgram;
        QCOMPARE(grid->RowCount(), 3);
        QCOMPARE(grid->Cells(0, 1), QStringLiteral("1"));
        QCOMPARE(grid->Cells(1, 1), QStringLiteral("1:50"));
        QCOMPARE(grid->Cells(2, 1), QStringLiteral("czerwony"));
        QCOMPARE(grid->Cells(0, 2), QStringLiteral("0"));
        QCOMPARE(grid->Cells(1, 2), QStringLiteral("12:05"));
        QCOMPARE(grid->Cells(2, 2), QStringLiteral("pomarańczowy, zielony"));
        QCOMPARE(form.LabelSzczegolyCzas->text(), QStringLiteral("CZAS: 40 [s]"));
        QCOMPARE(form.LabelSzczegolyIloscBodzcow->text(), QStringLiteral("ILOŚĆ BODŹCÓW: 2"));
        QVERIFY(!form.GroupBoxSzczegolyProgram->isHidden());
        // The results table and its panel are not touched.
        QCOMPARE(form.StringGridWyniki->RowCount(), 101);
        // Unlike result details, program details do not change the panel in front.
        QCOMPARE(FrontPanel(form), form.PanelSTER);
    }

    void layoutMatrixPaintsClearBitsRed_data() {
        QTest::addColumn<QByteArray>("rows");  // five row bytes
        QTest::addColumn<QStringList>("red");  // circles expected red
        QTest::newRow("all set") << QByteArray("\x0F\x0F\x0F\x0F\x0F", 5) << QStringList();
        // Only the low four bits of a row byte have circles, so 0xFF must look just like 0x0F.
        QTest::newRow("high bits ignored")
            << QByteArray("\xFF\xFF\xFF\xFF\xFF", 5) << QStringList();
        // The names of all twenty circles, row digit first and column digit second, as in
        // "Shape23".
        QStringList all;
        for (int r = 1; r <= 5; ++r) {
            for (int k = 1; k <= 4; ++k)
                all << QStringLiteral("Shape%1%2").arg(r).arg(k);
        }
        QTest::newRow("all clear") << QByteArray(5, '\0') << all;
        // Bit 0 is column 1, the rightmost ("PR"); bit 3 column 4 ("LN").
        QTest::newRow("one per row") << QByteArray("\x0E\x0D\x0B\x07\x0F", 5)
                                     << QStringList{"Shape11", "Shape22", "Shape33", "Shape44"};
    }
    void layoutMatrixPaintsClearBitsRed() {
        QFETCH(QByteArray, rows);
        QFETCH(QStringList, red);
        WindowFixture fx;
        TForm1& form = fx.Shown();
        // Start from the opposite colours, so every cell must be painted.
        for (int r = 1; r <= 5; ++r) {
            for (int k = 1; k <= 4; ++k)
                form.PaintLayoutCell(r, k,
                                     !red.contains(QStringLiteral("Shape%1%2").arg(r).arg(k)));
        }
        // Rows counts from 0 and the circle names from 1, so byte 0 belongs to Shape11 to Shape14.
        // As an example, 0x0D in the second byte clears only bit 1 and turns Shape22 red.
        protocol::LayoutDetails layout;
        // A char may be signed, so 0xFF could be read as -1; the cast brings back the byte 255.
        for (int r = 0; r < 5; ++r)
            layout.Rows[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(rows[r]);
        form.ApplyReply(layout);
        for (int r = 1; r <= 5; ++r) {
            for (int k = 1; k <= 4; ++k) {
                const QString name = QStringLiteral("Shape%1%2").arg(r).arg(k);
                auto* circle = form.findChild<TShape*>(name);
                const QColor want = red.contains(name) ? QColor(Qt::red) : QColor(Qt::white);
                // Every circle is checked, the white ones too, so a bit painted in the wrong
                // column fails in two places.
                QVERIFY2(circle->BrushColor() == want, qPrintable(name));
            }
        }
        QVERIFY(!form.GroupBoxSzczegolyUklad->isHidden());
        // A painted circle shows its colour on screen.
        const QImage shot = form.Shape11->grab().toImage();
        // Reads a point inside the circle from the painted widget, since the brush colour alone
        // does not prove that anything was drawn.
        QCOMPARE(QColor(shot.pixel(8, 8)),
                 red.contains("Shape11") ? QColor(Qt::red) : QColor(Qt::white));
    }

    void detailsUnavailableDisablesDetailedResults() {
        WindowFixture fx;
        TForm1& form = fx.Shown();
        // The summary enables the button first; otherwise finding it disabled at the end would
        // prove nothing.
        form.ApplyReply(protocol::SummaryResults{});
        QVERIFY(form.BtnWYN->isEnabled());
        form.DetailsUnavailable();
        QVERIFY(!form.BtnWYN->isEnabled());
    }
};

TARVOLIN_WINDOW_TEST_MAIN(ViewsTest)
#include "ViewsTest.moc"
