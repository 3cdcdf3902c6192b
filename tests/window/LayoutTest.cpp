// The window as created: every control where it belongs, the stacking that decides what is in
// view, the summary tag, fonts, tab order, the panel switch, the radio handlers and the port
// menu with the real link behind it.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTimer>
#include <QWindow>

#include "WindowFixture.h"
#include "WindowTestMain.h"
#include "window/Controls.h"

using namespace tarvolin::window;
using tarvolin::window::test::WindowFixture;

namespace {

// The values are bits that everyControlAsLaidOut tests separately. HiddenAtStart must match
// isHidden() and Off must match a disabled control. Off is 2, so 2 & 1 gives 0 (not hidden) and 2
// & 2 is non-zero (disabled). Shown has no bit set and therefore means neither hidden nor
// disabled.
enum State : unsigned { Shown = 0, HiddenAtStart = 1, Off = 2 };

// One control of the expected window, looked up by object name. The table holds plain UTF-8
// literals, which are turned into QString when they are compared.
struct Expected {
    const char* name;
    // Class name without its namespace, in the form ClassOf returns. A subclass has to be named
    // itself, because the comparison is on the exact class and not on what it inherits from.
    const char* cls;
    // Object name of the direct parent, not of some ancestor higher up. The coordinates below are
    // relative to this widget.
    const char* parent;
    int x, y, w, h;  // w < 0: fitted to its text, size not checked
    // A null caption means the text is not compared, as for frames, grids and images. An empty
    // string is different: it demands that the control really has no text.
    const char* caption;
    // Compared with the dynamic property "Tag". A widget without that property reads as 0, so 0
    // covers both an unset tag and one set to zero.
    int tag;
    unsigned state;
};

// After creation, before the window is first shown.
const Expected kLayout[] = {
    {"Panel2", "QFrame", "ClientArea", 8, 0, 113, 393, nullptr, 0, Shown},
    {"PanelSTAT", "QFrame", "ClientArea", 128, 0, 625, 409, nullptr, 0, Shown},
    {"PanelWYK", "QFrame", "ClientArea", 128, 0, 625, 409, nullptr, 0, Shown},
    {"PanelWYN", "QFrame", "ClientArea", 128, 0, 625, 393, nullptr, 0, Shown},
    {"PanelSTER", "QFrame", "ClientArea", 128, 0, 625, 409, nullptr, 0, Shown},
    {"LabelODP1", "TLabel", "Panel2", 6, 304, 100, 13, "OCZEKIWANIE", 0, HiddenAtStart},
    {"LabelODP2", "TLabel", "Panel2", 6, 320, 100, 13, "NA ODPOWIEDŹ", 0, HiddenAtStart},
    {"BtnSTER", "TBitBtn", "Panel2", 8, 16, 97, 41, "STEROWANIE", 0, Shown},
    {"BtnWYN", "TBitBtn", "Panel2", 8, 64, 97, 41, "WYNIKI\nSZCZEGÓŁOWE", 0, Off},
    {"BtnWYK", "TBitBtn", "Panel2", 8, 112, 97, 41, "WYKRES", 0, Off},
    {"BtnSTAT", "TBitBtn", "Panel2", 8, 160, 97, 41, "STATYSTYKA", 0, Off},
    {"LabelArchiwum", "TLabel", "Panel2", 4, 208, 105, 90, "", 0, HiddenAtStart},
    {"BitBtnAnulujOczekiwanie", "TBitBtn", "Panel2", 8, 344, 97, 41,
     "ANULUJ\nOCZEKIWANIE\nNA ODPOWIEDŹ", 0, HiddenAtStart},
    {"GroupBoxSzczegolyProgram", "QGroupBox", "PanelSTER", 168, 8, 281, 393,
     "Szczegóły programu badania", 0, Shown},
    {"GroupBoxWyniki", "QGroupBox", "PanelSTER", 168, 8, 265, 193, "Wyniki", 0, HiddenAtStart},
    {"GroupBoxUklad", "QGroupBox", "PanelSTER", 8, 208, 153, 193, "Układ reakcji", 0, Shown},
    {"GroupBoxProgram", "QGroupBox", "PanelSTER", 8, 8, 153, 193, "Program badania", 0, Shown},
    {"GroupBoxSzczegolyUklad", "QGroupBox", "PanelSTER", 168, 208, 249, 193,
     "Szczegóły układu reakcji", 0, Shown},
    {"ButtonPrzeslij", "QPushButton", "PanelSTER", 464, 16, 153, 25, "PRZEŚLIJ PARAMETRY", 0,
     Shown},
    {"ButtonStart", "QPushButton", "PanelSTER", 464, 48, 153, 25, "START", 0, Shown},
    {"NOWY", "QPushButton", "PanelSTER", 464, 80, 153, 25, "NOWY", 0, Shown},
    {"GroupBoxBadany", "QGroupBox", "PanelSTER", 464, 112, 153, 129, "Badany", 0, Shown},
    {"LabelBadanyKod", "TLabel", "GroupBoxBadany", 8, 18, 137, 16, "Nie wybrano", 0, Shown},
    {"LabelBadanyNazwisko", "TLabel", "GroupBoxBadany", 8, 34, 137, 16, "", 0, Shown},
    // Off until a database is open.
    {"ButtonBadanyWybierz", "QPushButton", "GroupBoxBadany", 8, 54, 137, 21, "WYBIERZ BADANEGO", 0,
     Off},
    {"ButtonBadanyBez", "QPushButton", "GroupBoxBadany", 8, 80, 137, 21, "BEZ BADANEGO", 0, Off},
    {"LabelNiezapisane", "TLabel", "GroupBoxBadany", 8, 106, 137, 16, "", 0, HiddenAtStart},
    {"LabelOczekuje", "TLabel", "PanelSTER", 464, 248, 153, 16, "", 0, HiddenAtStart},
    {"RBPrawa", "QRadioButton", "GroupBoxProgram", 8, 16, 135, 17, "1. prosty - 40 s - 120 b", 1,
     Shown},
    {"RBLewa", "QRadioButton", "GroupBoxProgram", 8, 32, 135, 17, "2. prosty - 110 s - 30 b", 2,
     Shown},
    {"RadioButton1", "QRadioButton", "GroupBoxProgram", 8, 48, 135, 17, "3. prosty - 120 s - 20 b",
     3, Shown},
    {"RadioButton2", "QRadioButton", "GroupBoxProgram", 8, 64, 135, 17, "4. złożony - 120 s - 33 b",
     4, Shown},
    {"RadioButton3", "QRadioButton", "GroupBoxProgram", 8, 80, 135, 17, "5. prosty - 120 s - 27 b",
     5, Shown},
    {"RadioButton4", "QRadioButton", "GroupBoxProgram", 8, 96, 135, 17, "6. użytkownika", 6, Shown},
    {"RadioButton5", "QRadioButton", "GroupBoxProgram", 8, 112, 135, 17, "7. użytkownika", 7,
     Shown},
    {"RadioButton6", "QRadioButton", "GroupBoxProgram", 8, 128, 135, 17, "8. użytkownika", 8,
     Shown},
    {"RadioButton7", "QRadioButton", "GroupBoxProgram", 8, 144, 135, 17, "9. użytkownika", 9,
     Shown},
    {"Button2", "QPushButton", "GroupBoxProgram", 8, 168, 137, 17, "SZCZEGÓŁY", 0, Shown},
    {"RB_TEMP30", "QRadioButton", "GroupBoxUklad", 8, 16, 121, 17, "1.", 1, Shown},
    {"RB_TEMP50", "QRadioButton", "GroupBoxUklad", 8, 32, 121, 17, "2.", 2, Shown},
    {"RB_TEMP70", "QRadioButton", "GroupBoxUklad", 8, 48, 121, 17, "3.", 3, Shown},
    {"RB_TEMP90", "QRadioButton", "GroupBoxUklad", 8, 64, 121, 17, "4.", 4, Shown},
    {"RadioButton8", "QRadioButton", "GroupBoxUklad", 8, 80, 121, 17, "5.", 5, Shown},
    {"RadioButton9", "QRadioButton", "GroupBoxUklad", 8, 96, 121, 17, "6. użytkownika", 6, Shown},
    {"RadioButton10", "QRadioButton", "GroupBoxUklad", 8, 112, 121, 17, "7. użytkownika", 7, Shown},
    {"RadioButton11", "QRadioButton", "GroupBoxUklad", 8, 128, 121, 17, "8. użytkownika", 8, Shown},
    {"RadioButton12", "QRadioButton", "GroupBoxUklad", 8, 144, 121, 17, "9. użytkownika", 9, Shown},
    {"Button3", "QPushButton", "GroupBoxUklad", 8, 168, 137, 17, "SZCZEGÓŁY", 0, Shown},
    {"LabelSzczegolyCzas", "TLabel", "GroupBoxSzczegolyProgram", 16, 24, -1, -1, "CZAS:", 0, Shown},
    {"LabelSzczegolyIloscBodzcow", "TLabel", "GroupBoxSzczegolyProgram", 112, 24, -1, -1,
     "ILOŚĆ BODŹCÓW:", 0, Shown},
    {"StringGridProgram", "TStringGrid", "GroupBoxSzczegolyProgram", 8, 48, 265, 337, nullptr, 0,
     Shown},
    {"GroupBoxSzczegolweWyniki", "QGroupBox", "PanelWYN", 280, 8, 337, 377,
     "Szczegółowe wyniki badania", 0, Shown},
    {"LabelSzczegolyCzas2", "TLabel", "GroupBoxSzczegolweWyniki", 16, 24, -1, -1, "CZAS:", 0,
     Shown},
    {"LabelSzczegolyIloscBodzcow2", "TLabel", "GroupBoxSzczegolweWyniki", 112, 24, -1, -1,
     "ILOŚĆ BODŹCÓW:", 0, Shown},
    {"StringGridWyniki", "TStringGrid", "GroupBoxSzczegolweWyniki", 8, 48, 321, 321, nullptr, 0,
     Shown},
    {"GroupBox1", "QGroupBox", "PanelWYN", 8, 8, 265, 193, "Wyniki", 0, Shown},
    {"Group1", "QGroupBox", "PanelWYK", 8, 3, 609, 398, "Wykres", 0, Shown},
    {"ImageWykres", "TImage", "Group1", 8, 14, 593, 379, nullptr, 0, Shown},
    {"GroupBoxStatCzasy", "QGroupBox", "PanelSTAT", 8, 8, 265, 201, "Czasy reakcji", 0, Shown},
    {"GroupBoxStatWyniki", "QGroupBox", "PanelSTAT", 8, 216, 265, 89, "Wyniki bez czasu reakcji", 0,
     Shown},
    {"GroupBoxStatBodzce", "QGroupBox", "PanelSTAT", 280, 8, 337, 201, "Według bodźców [ms]", 0,
     Shown},
    {"TableStatBodzce", "QTableWidget", "GroupBoxStatBodzce", 8, 20, 321, 173, nullptr, 0, Shown},
    {"GroupBoxStatRozklad", "QGroupBox", "PanelSTAT", 280, 216, 337, 185, "Rozkład czasów reakcji",
     0, Shown},
    {"ImageRozklad", "TImage", "GroupBoxStatRozklad", 8, 16, 321, 161, nullptr, 0, Shown},
    {"GroupBoxStatOdniesienie", "QGroupBox", "PanelSTAT", 8, 312, 265, 89, "Grupa odniesienia", 0,
     Shown},
    {"CheckBoxStatPlec", "QCheckBox", "GroupBoxStatOdniesienie", 8, 24, 105, 17, "ta sama płeć", 0,
     Shown},
    {"ComboBoxStatWiek", "QComboBox", "GroupBoxStatOdniesienie", 136, 22, 121, 20, nullptr, 0,
     Shown},
    {"LabelStatOdniesienie", "TLabel", "GroupBoxStatOdniesienie", 8, 44, 249, 42, "", 0, Shown},
    {"Label2", "TLabel", "GroupBoxSzczegolyUklad", 124, 57, -1, -1, "CZERWONE", 0, Shown},
    {"Label4", "TLabel", "GroupBoxSzczegolyUklad", 124, 81, -1, -1, "POPMARAŃCZOWE", 0, Shown},
    {"Label6", "TLabel", "GroupBoxSzczegolyUklad", 124, 105, -1, -1, "ZIELONE", 0, Shown},
    {"Label7", "TLabel", "GroupBoxSzczegolyUklad", 124, 129, -1, -1, "WYSOKI", 0, Shown},
    {"Label8", "TLabel", "GroupBoxSzczegolyUklad", 124, 153, -1, -1, "NISKI", 0, Shown},
    {"Label9", "TLabel", "GroupBoxSzczegolyUklad", 24, 32, -1, -1, "LN", 0, Shown},
    {"Label10", "TLabel", "GroupBoxSzczegolyUklad", 48, 32, -1, -1, "PN", 0, Shown},
    {"Label11", "TLabel", "GroupBoxSzczegolyUklad", 72, 32, -1, -1, "LR", 0, Shown},
    {"Label12", "TLabel", "GroupBoxSzczegolyUklad", 96, 32, -1, -1, "PR", 0, Shown},
};

// The summary rows of both groups: caption, label y, bar x and y, caption label height, and
// the caption label, value label and bar of GroupBoxWyniki, then of GroupBox1.
struct SummaryRow {
    const char* caption;
    // One y serves the two labels of the row in both groups. The bar has its own x because it is 8
    // in the second row and 9 in the others, and its y lies two pixels below the labels.
    int y, barX, barY, captionHeight;
    // Indexed as 3 * g + part, with g 0 for GroupBoxWyniki and 1 for GroupBox1, and part 0
    // caption, 1 value, 2 bar. In the first row, names[4] is therefore "LabelSrednia2". Keep this
    // order, since several tests compute their indexes from it.
    const char* names[6];
};
// clang-format off
const SummaryRow kSummary[] = {
    {"Średni czas reakcji", 29, 9, 31, 20,
     {"LabelCzasL", "LabelSrednia", "Shape10", "Label23", "LabelSrednia2", "Shape6"}},
    {"Minimalny czas reakcji", 45, 8, 47, 17,
     {"LabelBledyL", "LabelMin", "Shape1", "Label18", "LabelMin2", "Shape7"}},
    {"Maksymalny czas reakcji", 61, 9, 63, 20,
     {"LabelPoprawnL", "LabelMax", "Shape2", "Label21", "LabelMax2", "Shape8"}},
    {"Reakcje poprawne", 85, 9, 87, 20,
     {"Label14", "LabelPOP", "Shape15", "Label1", "LabelPOP2", "Shape3"}},
    {"Brak reakcji", 101, 9, 103, 17,
     {"Label16", "LabelBrakRN", "Shape16", "LabelBrak", "LabelBrakRN2", "Shape4"}},
    {"Brak reakcji - poprawny", 117, 9, 119, 20,
     {"Label19", "LabelBrakRP", "Shape17", "Label27", "LabelBrakRP2", "Shape9"}},
    {"Niewłaściwy przycisk", 133, 9, 135, 20,
     {"Label20", "LabelNiewlp", "Shape18", "Label28", "LabelNiewlp2", "Shape5"}},
    {"Nie należało reagować", 149, 9, 151, 17,
     {"Label22", "LabelNienalR", "Shape19", "Label30", "LabelNienalR2", "Shape25"}},
    {"Reakcje między bodźcami", 165, 9, 167, 20,
     {"Label25", "LabelReakPom", "Shape20", "Label33", "LabelReakPom2", "Shape26"}},
};
// clang-format on

QString CaptionOf(const QWidget* w) {
    // The casts are tried in turn because Qt has no common caption accessor: a group box has a
    // title, while buttons and labels have a text. qobject_cast accepts derived classes, so
    // subclasses are covered too.
    if (auto* box = qobject_cast<const QGroupBox*>(w))
        return box->title();
    // QAbstractButton takes in push buttons, radio buttons and check boxes in one step.
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    // A widget of another kind yields a null string, which QString treats as equal to an empty
    // one. Table rows for such widgets use a null caption so that the result is not compared.
    return {};
}

// Takes the last piece after "::", so "a::b::TLabel" becomes "TLabel" and "QFrame" stays as it is.
// The name comes from the meta-object, so a subclass without Q_OBJECT would report its base class
// instead.
QString ClassOf(const QWidget* w) {
    QString name = QString::fromLatin1(w->metaObject()->className());
    return name.section(QStringLiteral("::"), -1);
}

// Lists the named direct child widgets from back to front. Qt keeps sibling widgets in children()
// in stacking order and raise() moves one to the end, so the last name is the sibling in front.
// Several tests rely on this instead of looking at pixels.
QStringList ChildNames(const QWidget* parent) {
    QStringList names;
    for (QObject* child : parent->children()) {
        // Leaves out objects that are not widgets, widgets without a name, and helpers whose names
        // begin with "qt_", which Qt creates itself. Without this filter the exact list
        // comparisons would depend on Qt internals.
        if (child->isWidgetType() && !child->objectName().isEmpty() &&
            !child->objectName().startsWith(QLatin1String("qt_")))
            names << child->objectName();
    }
    return names;
}

}  // namespace

// Each test builds its own WindowFixture, so hidden groups, raised panels or selected buttons do
// not carry over to the next one. Tests of the state right after creation use Form(); those that
// need a shown window, clicks or key presses use Shown(), after which the two detail groups are
// hidden.
class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    // Walks three sources of expected values through one lambda: the kLayout table, the summary
    // rows of both groups, and the circles, whose names and places are computed. It works on
    // Form(), because showing the window already hides groups that the table lists as Shown.
    void everyControlAsLaidOut() {
        WindowFixture fx;
        TForm1& form = fx.Form();
        // A failing QCOMPARE or QVERIFY returns from the lambda and not from the test, so the
        // loops go on and one run can report several misplaced controls.
        auto check = [&](const char* name, const char* cls, const char* parent, QRect geometry,
                         const QString& caption, bool checkCaption, int tag, unsigned state) {
            const QString id = QString::fromLatin1(name);
            auto* w = form.findChild<QWidget*>(id);
            // The name is passed as the message, because the condition alone would not tell which
            // control is missing. The same goes for the two state checks below.
            QVERIFY2(w, name);
            QCOMPARE(ClassOf(w), QString::fromLatin1(cls));
            QCOMPARE(w->parentWidget()->objectName(), QString::fromLatin1(parent));
            // A negative width marks a label fitted to its text. Its size follows from font
            // metrics, so just the top left corner is fixed.
            if (geometry.width() < 0)
                QCOMPARE(w->pos(), geometry.topLeft());
            else
                QCOMPARE(w->geometry(), geometry);
            if (checkCaption)
                QCOMPARE(CaptionOf(w), caption);
            QCOMPARE(w->property("Tag").toInt(), tag);
            // isHidden() reports an explicit hide on the widget itself. isVisible() would be of no
            // use here, since it is false for every child while the window has not been shown.
            QVERIFY2(w->isHidden() == ((state & HiddenAtStart) != 0), name);
            // isEnabled() is also false when an ancestor is disabled, so a disabled panel or group
            // would fail this check for the controls inside it that are not marked Off.
            QVERIFY2(w->isEnabled() == ((state & Off) == 0), name);
        };
        for (const Expected& e : kLayout) {
            // A null caption is replaced by "" just to build the string; the flag passed after it
            // decides whether the text is compared at all. fromUtf8 is needed for the Polish
            // letters.
            check(e.name, e.cls, e.parent, QRect(e.x, e.y, e.w, e.h),
                  QString::fromUtf8(e.caption ? e.caption : ""), e.caption != nullptr, e.tag,
                  e.state);
        }
        for (const SummaryRow& row : kSummary) {
            for (int g = 0; g < 2; ++g) {
                const char* group = g == 0 ? "GroupBoxWyniki" : "GroupBox1";
                // Moves to the three names of the group: for g = 1 in the first row names[0] is
                // "Label23", names[1] "LabelSrednia2" and names[2] "Shape6".
                const char* const* names = row.names + 3 * g;
                check(names[0], "TLabel", group, QRect(15, row.y, 200, row.captionHeight),
                      QString::fromUtf8(row.caption), true, kSummaryTag, Shown);
                check(names[1], "TLabel", group, QRect(200, row.y, 40, 20), QStringLiteral("0"),
                      true, kSummaryTag, Shown);
                // A bar has no text, so the caption check is switched off. It must still carry
                // kSummaryTag, just like the two labels of its row.
                check(names[2], "TShape", group, QRect(row.barX, row.barY, 245, 13), {}, false,
                      kSummaryTag, Shown);
                auto* bar = form.findChild<TShape*>(QString::fromLatin1(names[2]));
                QCOMPARE(bar->BrushColor(), QColor(215, 215, 215));
                QCOMPARE(bar->PenColor(), QColor(198, 198, 198));
            }
        }
        // Five rows of four circles, numbered from right to left: k = 1 lies at x = 97 and k = 4
        // at x = 25, under the LN heading at x = 24. Rows are 24 pixels apart, from y = 56 for r =
        // 1 to y = 152 for r = 5.
        for (int r = 1; r <= 5; ++r) {
            for (int k = 1; k <= 4; ++k) {
                // Row and column digits are joined, so r = 2 and k = 3 give "Shape23". As k stops
                // at 4, these names do not clash with summary bars such as Shape15 or Shape25,
                // which matters because findChild returns the first match.
                const QByteArray name = QStringLiteral("Shape%1%2").arg(r).arg(k).toLatin1();
                check(name.constData(), "TShape", "GroupBoxSzczegolyUklad",
                      QRect(97 - 24 * (k - 1), 56 + 24 * (r - 1), 16, 16), {}, false, 0, Shown);
                auto* circle = form.findChild<TShape*>(QString::fromLatin1(name));
                QCOMPARE(circle->GetKind(), TShape::Kind::Circle);
                QCOMPARE(circle->BrushColor(), QColor(Qt::white));
            }
        }
        // The two groups each start on their first button, the one with tag 1.
        // radioButtonsHideTheirGroups uses the same two buttons as its "already selected" cases.
        QVERIFY(form.RBPrawa->isChecked());
        QVERIFY(form.RB_TEMP30->isChecked());
        QCOMPARE(form.Button2->toolTip(),
                 QStringLiteral("Pobiera z urządzenia szczegółowe informacje o programie"));
        QCOMPARE(form.Button3->toolTip(),
                 QStringLiteral("Pobiera z urządzenia szczegółowe informacje o układzie reakcji"));
    }

    // TStringGrid counts its header as row 0, so 101 rows are one header and a hundred data rows.
    // Cells takes the column first and then the row.
    void gridsHaveTheirHeaderRowAndHundredEmptyRows() {
        WindowFixture fx;
        TForm1& form = fx.Form();
        const struct {
            TStringGrid* grid;
            QStringList headers;
            QList<int> widths;
        } grids[] = {
            {form.StringGridProgram, {"NR", "CZAS", "BODŹCE"}, {30, 50, 160}},
            {form.StringGridWyniki, {"NR", "CZAS", "BODŹCE", "REAKCJA"}, {30, 50, 160, 60}},
        };
        for (const auto& g : grids) {
            QCOMPARE(g.grid->RowCount(), 101);
            QCOMPARE(g.grid->ColCount(), g.headers.size());
            for (int col = 0; col < g.headers.size(); ++col) {
                QCOMPARE(g.grid->Cells(col, 0), g.headers[col]);
                QCOMPARE(g.grid->ColWidth(col), g.widths[col]);
                // Row 100 is the last one, so reading it also confirms that the count includes the
                // header.
                QVERIFY(g.grid->Cells(col, 100).isEmpty());
            }
            // This row index belongs to the underlying table, which does not count the header: row
            // 0 here is row 1 for Cells.
            QCOMPARE(g.grid->rowHeight(0), 16);
            QCOMPARE(g.grid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QCOMPARE(g.grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        }
    }

    // Needs the shown window, because windowHandle() has no native window to return before that
    // and the last checks look at what showing the window changed.
    void windowFrameMenuAndTimer() {
        WindowFixture fx;
        TForm1& form = fx.Shown();
        // The global pointer must refer to the window that the fixture created.
        QCOMPARE(Form1, &form);
        QCOMPARE(form.windowTitle(), QStringLiteral("Tarvolin 1.0"));
        QCOMPARE(form.centralWidget()->size(), QSize(kClientWidth, kClientHeight));
        // The client area starts directly below the menu bar, so the menu's height adds to the
        // window and does not cut into the area the controls are laid out in.
        QCOMPARE(form.centralWidget()->y(), form.MenuGlowne->height());
        // Equal minimum and maximum sizes are what make the window impossible to resize.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        // What the window manager is told, too: a fixed window has nothing to maximise.
        QVERIFY(!(form.windowHandle()->flags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
        // The port menu first, then the examinee's and the examinations'.
        QCOMPARE(form.MenuGlowne->actions().size(), 3);
        QCOMPARE(form.MenuGlowne->actions().at(0), form.Item1->menuAction());
        QCOMPARE(form.Item1->title(), QStringLiteral(" Port COM"));
        QCOMPARE(form.MenuGlowne->actions().at(1), form.MenuBadany->menuAction());
        QCOMPARE(form.MenuBadany->title(), QStringLiteral("&Badany"));
        QCOMPARE(form.MenuGlowne->actions().at(2), form.MenuBadania->menuAction());
        QCOMPARE(form.MenuBadania->title(), QStringLiteral("Bada&nia"));
        const struct {
            QAction* action;
            const char* text;
            QKeySequence keys;
        } items[] = {
            {form.ActionNowyBadany, "&Nowy badany…", QKeySequence(QStringLiteral("Ctrl+N"))},
            {form.ActionWybierzBadanego, "&Wybierz badanego…",
             QKeySequence(QStringLiteral("Ctrl+B"))},
            {form.ActionEdytujBadanego, "&Edytuj badanego…",
             QKeySequence(QStringLiteral("Ctrl+E"))},
            {form.ActionBezBadanego, "Bez &badanego", QKeySequence(QStringLiteral("Ctrl+Shift+B"))},
            {form.eraseExamineeAction, "&Usuń badanego…", QKeySequence()},
            {form.ActionHistoria, "&Historia badań", QKeySequence(QStringLiteral("Ctrl+H"))},
            {form.auditLogAction, "Dziennik &zmian…", QKeySequence()},
            {form.ActionRaportPdf, "&Raport PDF…", QKeySequence()},
            {form.ActionDrukuj, "&Drukuj…", QKeySequence(QStringLiteral("Ctrl+P"))},
            {form.ActionEksportCsv, "&Eksport CSV…", QKeySequence(QStringLiteral("Ctrl+Shift+E"))},
            {form.normsAction, "N&ormy…", QKeySequence()},
        };
        // Text and shortcut are compared together with the enabled state. An action without a
        // shortcut is expected to hold an empty QKeySequence, so adding one later means changing
        // the table above.
        for (const auto& item : items) {
            QCOMPARE(item.action->text(), QString::fromUtf8(item.text));
            QCOMPARE(item.action->shortcut(), item.keys);
            // No database in this window, and no examination shown.
            QVERIFY2(!item.action->isEnabled(), item.text);
        }
        // Separators are dropped first, so the comparison fixes the order of the entries but not
        // how they are grouped. ActionUstawieniaStanowiska appears here but not in the table
        // above, so its text and enabled state are not compared in this test.
        QList<QAction*> examinations;
        for (QAction* a : form.MenuBadania->actions()) {
            if (!a->isSeparator())
                examinations << a;
        }
        QCOMPARE(examinations,
                 QList<QAction*>({form.ActionHistoria, form.auditLogAction, form.ActionRaportPdf,
                                  form.ActionDrukuj, form.ActionEksportCsv, form.normsAction,
                                  form.ActionUstawieniaStanowiska}));
        // The timer has its interval set but must not be running in a window that has merely been
        // opened.
        QVERIFY(!form.Timer1->isActive());
        QCOMPARE(form.Timer1->interval(), 150);
        QCOMPARE(form.Timer1->property("Tag").toInt(), 0);
        // Centred on the screen.
        const QRect screen = form.screen()->availableGeometry();
        // One pixel of difference is allowed, because the centre of a width is rounded to whole
        // pixels. The vertical position is not compared.
        QVERIFY(qAbs(form.geometry().center().x() - screen.center().x()) <= 1);
        // FormShow hid the two detail groups.
        QVERIFY(form.GroupBoxSzczegolyProgram->isHidden());
        QVERIFY(form.GroupBoxSzczegolyUklad->isHidden());
    }

    // Checks stacking in three ways: the order of the children, the widget found at a point, and
    // the pixels drawn where groups overlap. The order is compared before Shown() is called; the
    // other two need visible widgets.
    void stackingBackToFront() {
        WindowFixture fx;
        TForm1& form = fx.Form();
        // The panels to the right of Panel2 share the same place, so this order alone decides
        // which one is seen. PanelSTER is last and therefore in front.
        QCOMPARE(ChildNames(form.centralWidget()),
                 QStringList({"Panel2", "PanelSTAT", "PanelWYK", "PanelWYN", "PanelSTER"}));
        // GroupBoxSzczegolyProgram comes first and thus lies behind GroupBoxWyniki and
        // GroupBoxSzczegolyUklad, which overlap it. The overlap checks at the end depend on that.
        QCOMPARE(ChildNames(form.PanelSTER),
                 QStringList({"GroupBoxSzczegolyProgram", "GroupBoxWyniki", "GroupBoxUklad",
                              "GroupBoxProgram", "GroupBoxSzczegolyUklad", "ButtonPrzeslij",
                              "ButtonStart", "NOWY", "GroupBoxBadany", "LabelOczekuje",
                              "parametersSentLabel"}));
        QCOMPARE(ChildNames(form.Panel2),
                 QStringList({"LabelODP1", "LabelODP2", "BtnSTER", "BtnWYN", "BtnWYK", "BtnSTAT",
                              "LabelArchiwum", "BitBtnAnulujOczekiwanie", "whoseResultLabel",
                              "waitProgressLabel"}));
        QCOMPARE(ChildNames(form.PanelWYN), QStringList({"GroupBoxSzczegolweWyniki", "GroupBox1"}));
        QCOMPARE(ChildNames(form.PanelSTAT),
                 QStringList({"GroupBoxStatCzasy", "GroupBoxStatWyniki", "GroupBoxStatBodzce",
                              "GroupBoxStatRozklad", "GroupBoxStatOdniesienie", "normsGroupBox",
                              "normsButton"}));
        // Every bar lies behind both labels of its row.
        for (const SummaryRow& row : kSummary) {
            for (int g = 0; g < 2; ++g) {
                QWidget* group =
                    g == 0 ? static_cast<QWidget*>(form.GroupBoxWyniki) : form.GroupBox1;
                const QStringList order = ChildNames(group);
                const int bar = order.indexOf(QString::fromLatin1(row.names[3 * g + 2]));
                // indexOf returns -1 for a name that is not there, and -1 would pass both
                // comparisons below. A missing label needs no such check, since the bar's index
                // cannot be less than -1.
                QVERIFY(bar >= 0);
                QVERIFY(bar < order.indexOf(QString::fromLatin1(row.names[3 * g])));
                QVERIFY(bar < order.indexOf(QString::fromLatin1(row.names[3 * g + 1])));
            }
        }
        // What is in view where the three right-hand panels overlap.
        fx.Shown();
        // The centre is at (440, 204) in the client area, which is also inside the panels stacked
        // behind PanelSTER.
        const QPoint panelArea = form.PanelSTER->geometry().center();
        QWidget* atPoint = form.centralWidget()->childAt(panelArea);
        // childAt returns the innermost visible widget, so the answer may be a control on the
        // panel instead of the panel itself. Both count as PanelSTER being in front.
        QVERIFY(atPoint == form.PanelSTER || form.PanelSTER->isAncestorOf(atPoint));
        // Below the shorter PanelWYN the panel behind it shows when PanelWYN is in front.
        form.PanelWYN->raise();
        // PanelWYN is 393 pixels high and PanelSTER 409, so y = 400 lies in the strip that
        // PanelWYN leaves open. PanelSTER was in front before the raise and is now next in line.
        QWidget* strip = form.centralWidget()->childAt(QPoint(400, 400));
        QVERIFY(strip == form.PanelSTER || form.PanelSTER->isAncestorOf(strip));
        // Puts the starting order back, as the overlap checks below need PanelSTER in front again.
        form.PanelSTER->raise();

        // A group in front hides what lies behind it: after an examination the program
        // details open behind the summary group, and their table must not show through.
        form.GroupBoxSzczegolyProgram->show();
        form.GroupBoxWyniki->show();
        form.GroupBoxSzczegolyUklad->show();
        // The points were chosen so that the front group draws just its background there. In
        // GroupBoxWyniki, y = 83 falls between the row that ends at 80 and the one that starts at
        // 85. In GroupBoxSzczegolyUklad, x = 230 is well to the right of the circles.
        const struct {
            QGroupBox* front;
            QPoint free;  // inside the front group, clear of its own controls
        } overlaps[] = {
            {form.GroupBoxWyniki, {100, 83}},
            {form.GroupBoxSzczegolyUklad, {230, 180}},
        };
        // Renders the panel with its children as they overlap. It is taken once, after the three
        // groups have been shown, and serves both points.
        const QImage panel = form.PanelSTER->grab().toImage();
        for (const auto& o : overlaps) {
            // Translates the point into panel coordinates. For GroupBoxSzczegolyUklad, placed at
            // (168, 208), the point (230, 180) becomes (398, 388).
            const QPoint at = o.front->mapTo(form.PanelSTER, o.free);
            // Makes sure the program table really lies under the point, as otherwise the pixel
            // comparison would prove nothing. The table's geometry is relative to its group, hence
            // mapFrom: (398, 388) becomes (230, 380), inside the table, which reaches from y = 48
            // to 384.
            QVERIFY(form.StringGridProgram->geometry().contains(
                form.GroupBoxSzczegolyProgram->mapFrom(form.PanelSTER, at)));
            QCOMPARE(form.PanelSTER->childAt(at), o.front);
            // What shows there is what the front group draws on its own.
            QCOMPARE(panel.pixelColor(at), o.front->grab().toImage().pixelColor(o.free));
        }
    }

    // Compares the tagged objects with the names in kSummary as sets, so it fails both when a
    // summary control lacks the tag and when some other object carries it by mistake.
    void summaryTagMarksExactlyTheSummaryRows() {
        WindowFixture fx;
        TForm1& form = fx.Form();
        QSet<QString> expected;
        for (const SummaryRow& row : kSummary) {
            for (const char* name : row.names)
                expected.insert(QString::fromLatin1(name));
        }
        QSet<QString> tagged;
        // Searches through QObject and not QWidget, so that actions, timers and other objects are
        // included too.
        for (QObject* o : form.findChildren<QObject*>()) {
            if (o->property("Tag").toInt() == kSummaryTag)
                tagged.insert(o->objectName());
        }
        QCOMPARE(tagged, expected);
        // Nine rows of six names make 54. A set drops duplicates, so a smaller number would mean
        // that a name occurs twice in kSummary.
        QCOMPARE(expected.size(), 54);
    }

    // Checks the font that is really used and not the one requested, so the listed families have
    // to be available where the test runs.
    void fontsResolveToTheirMetricTwins() {
        WindowFixture fx;
        TForm1& form = fx.Form();
        const struct {
            QWidget* w;
            const char* family;
            int pixels;
            bool bold;
        } fonts[] = {
            {form.RBPrawa, "Liberation Sans", 10, false},
            {form.RB_TEMP30, "Liberation Sans", 10, false},
            {form.GroupBoxProgram, "Liberation Sans", 11, false},
            {form.LabelSrednia, "Liberation Sans", 13, true},
            {form.LabelODP1, "Liberation Sans", 11, true},
            {form.Label4, "Liberation Sans", 11, true},
            {form.ButtonStart, "Liberation Sans", 11, true},
            {form.BtnWYN, "Liberation Sans", 11, true},
            {form.BtnSTAT, "Liberation Sans", 11, true},
            {form.BitBtnAnulujOczekiwanie, "Liberation Sans", 9, true},
            {form.StringGridWyniki, "Liberation Mono", 12, false},
        };
        for (const auto& f : fonts) {
            // QFontInfo describes the font that Qt matched, whereas w->font() would just repeat
            // the request, even if the family were missing and another had taken its place.
            const QFontInfo info(f.w->font());
            QCOMPARE(info.family(), QString::fromLatin1(f.family));
            QCOMPARE(info.pixelSize(), f.pixels);
            QCOMPARE(info.bold(), f.bold);
        }
        const struct {
            QWidget* w;
            QColor color;
        } colours[] = {
            {form.LabelODP1, QColor(255, 0, 0)},  {form.Label2, QColor(255, 0, 0)},
            {form.Label4, QColor(255, 128, 64)},  {form.Label6, QColor(0, 255, 0)},
            {form.LabelSrednia, QColor(0, 0, 0)},
        };
        // The colour is read from the Active group of the palette, so the result does not depend
        // on whether the window happens to be active.
        for (const auto& c : colours)
            QCOMPARE(c.w->palette().color(QPalette::Active, QPalette::WindowText), c.color);
        for (QWidget* button : {form.BtnSTER, form.BtnSTAT}) {
            QCOMPARE(button->palette().color(QPalette::Active, QPalette::ButtonText),
                     QColor(0, 0, 128));
        }
    }

    // Follows Qt's focus chain and keeps just the widgets in the list. Others in the chain are
    // skipped, so the relative order of the listed controls is what counts.
    void tabOrder() {
        WindowFixture fx;
        TForm1& form = fx.Form();
        const QList<QWidget*> order = {
            form.RB_TEMP30,
            form.RB_TEMP50,
            form.RB_TEMP70,
            form.RB_TEMP90,
            form.RadioButton8,
            form.RadioButton9,
            form.RadioButton10,
            form.RadioButton11,
            form.RadioButton12,
            form.Button3,
            form.RBPrawa,
            form.RBLewa,
            form.RadioButton1,
            form.RadioButton2,
            form.RadioButton3,
            form.RadioButton4,
            form.RadioButton5,
            form.RadioButton6,
            form.RadioButton7,
            form.Button2,
            form.StringGridProgram,
            form.ButtonPrzeslij,
            form.ButtonStart,
            form.NOWY,
            form.ButtonBadanyWybierz,
            form.ButtonBadanyBez,
            form.BtnSTER,
            form.BtnWYN,
            form.BtnWYK,
            form.BtnSTAT,
            form.BitBtnAnulujOczekiwanie,
            form.StringGridWyniki,
            form.TableStatBodzce,
            form.CheckBoxStatPlec,
            form.ComboBoxStatWiek,
            form.normsButton,
            form.normsTable,
        };
        QList<QWidget*> chain;
        QWidget* w = order.first();
        // The chain is a ring, so the walk ends when it is back at its first widget. The condition
        // has to come last, because it is already met before the first step.
        do {
            if (order.contains(w))
                chain << w;
            w = w->nextInFocusChain();
        } while (w != order.first());
        QCOMPARE(chain, order);
    }

    // Tab and Shift+Tab enter a radio group on its selected button, whichever it is, also
    // when no button of the group has had focus yet; the arrow keys still move the selection.
    // Alt+letter reaches every menu the window added and every item in it, each letter once
    // per menu; the port menu keeps its laid-out text, which has none.
    void menusHaveDistinctMnemonics_data() {
        // An empty name stands for the menu bar itself; the other rows hold the object name of the
        // menu to be searched.
        QTest::addColumn<QString>("menu");
        QTest::newRow("menu bar") << QString();
        QTest::newRow("Badany") << QStringLiteral("MenuBadany");
        QTest::newRow("Badania") << QStringLiteral("MenuBadania");
    }
    void menusHaveDistinctMnemonics() {
        QFETCH(QString, menu);
        WindowFixture fx;
        TForm1& form = fx.Shown();
        QList<QAction*> items;
        if (menu.isEmpty()) {
            // The port menu is left out of the list below because its title has no letter marked
            // with "&", and the check for exactly one mark would fail on it.
            QCOMPARE(form.Item1->title(), QStringLiteral(" Port COM"));
            items = {form.MenuBadany->menuAction(), form.MenuBadania->menuAction()};
        } else {
            auto* m = form.findChild<QMenu*>(menu);
            QVERIFY(m);
            for (QAction* a : m->actions()) {
                if (!a->isSeparator())
                    items << a;
            }
        }
        QVERIFY(!items.isEmpty());
        // Starts empty for each data row, as a letter has to be distinct within its own menu but
        // may be used again in another.
        QSet<QKeySequence> seen;
        for (QAction* a : items) {
            const QString text = a->text();
            // Counts the single "&" marks. A doubled "&&" is a literal ampersand and its two
            // characters are taken off again: "Bada&nia" gives 1 - 0 = 1, while "A && B" gives 2 -
            // 2 = 0.
            QCOMPARE(text.count(QLatin1Char('&')) - 2 * text.count(QStringLiteral("&&")), 1);
            // Turns the marked letter into its Alt shortcut, such as Alt+N for "Bada&nia".
            // Comparing sequences instead of characters treats upper and lower case as the same
            // key.
            const QKeySequence key = QKeySequence::mnemonic(text);
            QVERIFY2(!key.isEmpty(), qPrintable(text));
            QVERIFY2(!seen.contains(key), qPrintable(text));
            seen.insert(key);
        }
        // The menu bar's letters open their menus.
        if (menu.isEmpty()) {
            for (QMenu* m : {form.MenuBadany, form.MenuBadania}) {
                const QKeySequence key = QKeySequence::mnemonic(m->title());
                // The key goes to the native window rather than to a widget, so it passes through
                // Qt's shortcut handling as a real key press would.
                QTest::keyClick(form.windowHandle(), key[0].key(), key[0].keyboardModifiers());
                QTRY_VERIFY2(m->isVisible(), qPrintable(m->title()));
                // An open menu takes the keyboard, so it must be closed, and seen to be closed,
                // before the letter of the next one is sent.
                m->close();
                QTRY_VERIFY(!m->isVisible());
            }
        }
    }

    void keyboardEntersARadioGroupOnItsSelection_data() {
        // Builds 14 rows: two groups times three selected buttons times two directions make 12,
        // and one clicked case for each group adds 2. Buttons 1, 4 and 9 stand for the first, one
        // in the middle and the last.
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("selected");  // 1..9
        QTest::addColumn<QString>("selectedBy");
        QTest::addColumn<bool>("backwards");
        for (const char* group : {"GroupBoxProgram", "GroupBoxUklad"}) {
            for (int selected : {1, 4, 9}) {
                for (bool backwards : {false, true}) {
                    QTest::addRow("%s, button %d selected, %s", group, selected,
                                  backwards ? "Shift+Tab" : "Tab")
                        << group << selected << "code" << backwards;
                }
            }
            QTest::addRow("%s, button 6 clicked, Tab", group) << group << 6 << "click" << false;
        }
    }
    void keyboardEntersARadioGroupOnItsSelection() {
        QFETCH(QString, group);
        QFETCH(int, selected);
        QFETCH(QString, selectedBy);
        QFETCH(bool, backwards);
        WindowFixture fx;
        TForm1& form = fx.Shown();
        // Keyboard focus works only in an active window, so the test waits for activation before
        // it compares focusWidget().
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto* box = form.findChild<QGroupBox*>(group);
        // The children come in the order in which they are stacked, so radios[0] is button 1 and
        // radios[8] is button 9. The size check below guards this indexing.
        const QList<QRadioButton*> radios =
            box->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
        QCOMPARE(radios.size(), 9);
        QRadioButton* target = radios[selected - 1];
        // The two ways differ in more than the mouse: setChecked selects the button without giving
        // it focus, which is the case where no button of the group has been focused yet.
        if (selectedBy == "click")
            fx.Click(target, QPoint(7, target->height() / 2));
        else
            target->setChecked(true);
        QVERIFY(target->isChecked());

        // The tab stop on the far side of the group: Tab comes from the one before it,
        // Shift+Tab from the one after it (the group's details button).
        auto isTabStop = [&](QWidget* w) {
            return (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&form) && w->isEnabled() &&
                   !radios.contains(w);
        };
        // Starts just outside the group, after the last button for Shift+Tab or before the first
        // one for Tab, and moves further away until it finds a real tab stop. The chain is a ring,
        // so going back from its first entry leads to its end.
        QWidget* from =
            backwards ? radios.last()->nextInFocusChain() : radios.first()->previousInFocusChain();
        while (!isTabStop(from))
            from = backwards ? from->nextInFocusChain() : from->previousInFocusChain();
        from->setFocus(Qt::OtherFocusReason);
        QCOMPARE(QApplication::focusWidget(), from);
        // Qt reports Shift+Tab as a key of its own, Key_Backtab.
        QTest::keyClick(from, backwards ? Qt::Key_Backtab : Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), target);

        // The arrow keys move the selection within the group, and the new one is the stop.
        const int next = selected == 9 ? 8 : selected + 1;
        QTest::keyClick(target, selected == 9 ? Qt::Key_Up : Qt::Key_Down);
        QVERIFY(radios[next - 1]->isChecked());
        QCOMPARE(QApplication::focusWidget(), radios[next - 1]);
        // Leaves the group and enters it again, to show that the tab stop has followed the new
        // selection and did not stay on the button entered first.
        from->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(from, backwards ? Qt::Key_Backtab : Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), radios[next - 1]);
    }

    // Row 0 and column 0 are fixed: drawn as headers in every row, written or not, and never
    // selected by a click or the keyboard.
    void fixedRowAndColumn() {
        WindowFixture fx;
        TForm1& form = fx.Shown();
        // Showing the window hid this group and left PanelWYN behind the control panel. Both grids
        // have to be visible, or they would not be laid out and clicked like those in use.
        form.GroupBoxSzczegolyProgram->show();
        form.PanelWYN->raise();
        QCoreApplication::processEvents();
        for (TStringGrid* grid : {form.StringGridProgram, form.StringGridWyniki}) {
            // Six rows are the header and five data rows, so the model rows run from 0 to 4.
            grid->SetRowCount(6);
            // SetCell takes the column first: this writes column 0 of row 1, which is index(0, 0)
            // in the model. Row 5, index(4, 0), stays unwritten for the comparison.
            grid->SetCell(0, 1, QStringLiteral("5"));
            grid->SetCell(1, 1, QStringLiteral("0:10"));
            // Lets pending layout and paint events run before the rectangles are read and the grid
            // is grabbed.
            QCoreApplication::processEvents();
            const QRect written = grid->visualRect(grid->model()->index(0, 0));
            const QRect unwritten = grid->visualRect(grid->model()->index(4, 0));
            const QRect dataCell = grid->visualRect(grid->model()->index(4, 1));
            const QImage shot = grid->viewport()->grab().toImage();
            // Clear of the row number, the same in both rows, and not a data cell's white.
            const int x = written.right() - 4;
            // The two fixed cells must have the same colour, written or not. The next check makes
            // sure that this colour also differs from a data cell, as two white cells would be
            // equal as well.
            QCOMPARE(shot.pixelColor(x, unwritten.center().y()),
                     shot.pixelColor(x, written.center().y()));
            QVERIFY(shot.pixelColor(x, unwritten.center().y()) !=
                    shot.pixelColor(dataCell.center()));
            for (int row = 1; row < grid->RowCount(); ++row)
                QCOMPARE(grid->item(row - 1, 0)->flags(), Qt::ItemFlags());

            grid->clearSelection();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, unwritten.center());
            QVERIFY(grid->selectedItems().isEmpty());
            // The current cell is compared besides the selection, because a cell can become
            // current without being selected. No current cell at all gives column -1, which
            // passes.
            QVERIFY(grid->currentIndex().column() != 0);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, dataCell.center());
            QCOMPARE(grid->currentIndex(), grid->model()->index(4, 1));
            // The data cell in column 1 is current when the keys are sent, so Left and Home would
            // both lead into column 0 if it were not fixed.
            for (Qt::Key key : {Qt::Key_Left, Qt::Key_Home}) {
                QTest::keyClick(grid, key);
                QCOMPARE(grid->currentIndex().column(), 1);
                for (QTableWidgetItem* item : grid->selectedItems())
                    QVERIFY(item->column() != 0);
            }
            // The header row is no cell at all: a click there selects nothing.
            grid->clearSelection();
            // Aims five pixels into the second column of the header, past the width of column 0.
            QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                              QPoint(grid->ColWidth(0) + 5, 8));
            QVERIFY(grid->selectedItems().isEmpty());
        }
    }

    // Going back to the control panel changes just the stacking. The group shown beforehand must
    // stay visible, the hidden one hidden, and the disabled button disabled.
    void btnSterBringsTheControlPanelBackUnchanged() {
        WindowFixture fx;
        TForm1& form = fx.Shown();
        // This group is hidden at the start, so it is shown first; otherwise the test could not
        // tell whether the button had hidden it.
        form.GroupBoxWyniki->show();
        form.PanelWYN->raise();
        fx.Click(form.BtnSTER);
        QCOMPARE(ChildNames(form.centralWidget()).last(), QStringLiteral("PanelSTER"));
        QVERIFY(!form.GroupBoxWyniki->isHidden());
        QVERIFY(form.GroupBoxSzczegolyProgram->isHidden());
        QVERIFY(!form.BtnWYN->isEnabled());
    }

    void radioButtonsHideTheirGroups_data() {
        // Picking another program hides the program details and the summary but leaves the layout
        // details, while another layout hides the layout details and the summary. Clicking the
        // button that is already selected changes nothing, so the three groups stay.
        QTest::addColumn<QString>("radio");
        QTest::addColumn<bool>("programDetailsShown");
        QTest::addColumn<bool>("summaryShown");
        QTest::addColumn<bool>("layoutDetailsShown");
        QTest::newRow("another program") << "RadioButton3" << false << false << true;
        QTest::newRow("last program") << "RadioButton7" << false << false << true;
        QTest::newRow("another layout") << "RB_TEMP70" << true << false << false;
        QTest::newRow("last layout") << "RadioButton12" << true << false << false;
        QTest::newRow("selected program") << "RBPrawa" << true << true << true;
        QTest::newRow("selected layout") << "RB_TEMP30" << true << true << true;
    }
    void radioButtonsHideTheirGroups() {
        QFETCH(QString, radio);
        QFETCH(bool, programDetailsShown);
        QFETCH(bool, summaryShown);
        QFETCH(bool, layoutDetailsShown);
        WindowFixture fx;
        TForm1& form = fx.Shown();
        // Summary and program details overlap; both shown as after START and a details reply.
        form.GroupBoxSzczegolyProgram->show();
        form.GroupBoxWyniki->show();
        form.GroupBoxSzczegolyUklad->show();
        auto* button = form.findChild<QRadioButton*>(radio);
        QVERIFY(button);
        // Clicks seven pixels from the left edge at half height, on the round mark and not on
        // empty space beside the text.
        fx.Click(button, QPoint(7, button->height() / 2));
        QVERIFY(button->isChecked());
        QCOMPARE(!form.GroupBoxSzczegolyProgram->isHidden(), programDetailsShown);
        QCOMPARE(!form.GroupBoxWyniki->isHidden(), summaryShown);
        QCOMPARE(!form.GroupBoxSzczegolyUklad->isHidden(), layoutDetailsShown);
    }

    void startUpWithPorts_data() {
        // The lists hold one value for each of the ports COM1 to COM3, in menu order. Without a
        // settings file nothing is checked and even COM2 stays enabled. With a saved port COM2 is
        // disabled, also when the saved one is COM3.
        QTest::addColumn<QString>("saved");
        QTest::addColumn<bool>("buttonsEnabled");
        QTest::addColumn<QList<bool>>("checked");
        QTest::addColumn<QList<bool>>("enabled");
        // COM1 works, COM2 cannot be opened, COM3 works.
        QTest::newRow("no settings file") << QString() << true << QList<bool>{false, false, false}
                                          << QList<bool>{true, true, true};
        QTest::newRow("saved port opens")
            << "COM3\r\n"
            << true << QList<bool>{false, false, true} << QList<bool>{true, false, true};
        QTest::newRow("saved port fails")
            << "COM2\r\n"
            << false << QList<bool>{false, false, false} << QList<bool>{true, false, true};
    }
    void startUpWithPorts() {
        QFETCH(QString, saved);
        QFETCH(bool, buttonsEnabled);
        QFETCH(QList<bool>, checked);
        QFETCH(QList<bool>, enabled);
        WindowFixture fx;
        fx.AddWorkingPort("COM1");
        fx.AddMissingPort("COM2");
        fx.AddWorkingPort("COM3");
        // Tests for null rather than empty: a null string stands for a missing settings file, so
        // nothing is written. The ports and the file must be prepared before Shown() creates the
        // window.
        if (!saved.isNull())
            fx.SaveSettings(saved.toStdString());
        TForm1& form = fx.Shown();
        const QList<QAction*> items = form.Item1->actions();
        QCOMPARE(items.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(items[i]->text(), QStringLiteral("COM%1").arg(i + 1));
            // The tag holds the port number counted from 1, while the menu position counts from 0.
            QCOMPARE(items[i]->property("Tag").toInt(), i + 1);
            QVERIFY(items[i]->isCheckable());
            QCOMPARE(items[i]->isChecked(), checked[i]);
            QCOMPARE(items[i]->isEnabled(), enabled[i]);
        }
        for (QPushButton* button : {form.ButtonPrzeslij, form.ButtonStart, form.NOWY})
            QCOMPARE(button->isEnabled(), buttonsEnabled);
        // Whatever the ports did, the window is complete with the control panel in front.
        QCOMPARE(form.PanelWYN->pos(), QPoint(128, 0));
        QCOMPARE(ChildNames(form.centralWidget()).last(), QStringLiteral("PanelSTER"));
    }

    // Follows a port from the menu to the settings file: triggering the item checks it, opens the
    // port and leaves the buttons enabled, and closing the window writes the port's name.
    void pickingAPortOpensItAndIsSavedOnClose() {
        WindowFixture fx;
        fx.AddWorkingPort("COM1");
        fx.AddWorkingPort("COM2");
        TForm1& form = fx.Shown();
        QAction* com2 = form.Item1->actions().at(1);
        com2->trigger();
        QVERIFY(com2->isChecked());
        QVERIFY(!form.Item1->actions().at(0)->isChecked());
        QVERIFY(com2->isEnabled());
        QVERIFY(form.ButtonStart->isEnabled());
        QVERIFY(form.Seriall->PortOpen());
        // The port is saved when the window closes, so the settings are read after this call. The
        // form reference must not be used from here on.
        fx.Destroy();
        QCOMPARE(fx.Settings(), std::string("COM2\r\n"));
    }

    void pickingAPortThatFailsShowsTheBoxAndDisablesTheItem() {
        WindowFixture fx;
        fx.AddWorkingPort("COM1");
        fx.AddMissingPort("COM2");
        TForm1& form = fx.Shown();
        QString caption;
        QString text;
        int buttons = 0;
        // The message box is modal and trigger() does not return until it is closed, so the timer
        // has to be set up first. It fires inside the box's own event loop, reads what is shown
        // and presses OK.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            // The texts are copied into local variables and compared after trigger() has returned,
            // because the box exists only while it is open.
            caption = box->windowTitle();
            text = box->text();
            buttons = static_cast<int>(box->buttons().size());
            box->button(QMessageBox::Ok)->click();
        });
        QAction* com2 = form.Item1->actions().at(1);
        com2->trigger();
        QCOMPARE(caption, QStringLiteral("Błąd otawric portu COM"));
        QCOMPARE(text, QStringLiteral("Błąd otwarcia portu: COM2\nPort może być nieprawidłowo "
                                      "zainstalowany lub\njest on używany w innym procesie"));
        QCOMPARE(buttons, 1);
        // The item stays checked although the port did not open, and is disabled so that it cannot
        // be picked again. The buttons that need a port are disabled with it.
        QVERIFY(com2->isChecked());
        QVERIFY(!com2->isEnabled());
        QVERIFY(!form.ButtonPrzeslij->isEnabled());
        QVERIFY(!form.NOWY->isEnabled());
    }
};

// Names the test class that this program runs. The .moc file included after it is needed because a
// class with Q_OBJECT is defined in a .cpp file, where its generated code has to be compiled in.
TARVOLIN_WINDOW_TEST_MAIN(LayoutTest)
#include "LayoutTest.moc"
