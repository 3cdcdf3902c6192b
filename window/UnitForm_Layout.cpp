// The window's controls as data: one row per control, in stacking order (the first row of a
// container is at the back), plus the two summary groups and the layout matrix, which repeat
// one pattern and are generated.

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <array>
#include <functional>

#include "protocol/Captions.h"
#include "protocol/ResultTexts.h"
#include "report/FigureTexts.h"
#include "window/Controls.h"
#include "window/UnitForm.h"

namespace tarvolin::window {
namespace {

// Builds the form's fixed-pixel window from tables: each row gives a control, its container,
// geometry and look, and one build step turns it into a widget, stores the pointer in the form's
// member and registers it by name so that later rows can be placed inside it. Containers therefore
// have to be listed before what they hold. CreateControls runs the main table first, generates the
// repeated groups from smaller tables, then sets up the tables, timer and menu and calls the other
// Create methods. SetTabOrder comes last because it links widgets that those methods make.
enum class Font { Form, Radio, Sans11Bold, Sans13Bold, Arial11Bold, Arial9Bold, Courier12 };

// Single bits, so a row can combine them, as in Hidden | AlignCenter. Some count only for one
// widget class: the alignment bits and AutoSize for TLabel, Checked for radio buttons, Circle for
// TShape. On other widgets they are ignored.
enum Flag : unsigned {
    Hidden = 1u << 0,
    Disabled = 1u << 1,
    AutoSize = 1u << 2,  // labels fitted to their text
    AlignRight = 1u << 3,
    AlignCenter = 1u << 4,
    Checked = 1u << 5,
    Circle = 1u << 6,
};

// Zero has alpha 0, while the real colours below have alpha 0xFF. Black text (0xFF000000)
// therefore stays distinct from "no colour given".
constexpr QRgb kWindowText = 0;  // keep the palette's window text
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kNavy = 0xFF000080;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kLime = 0xFF00FF00;
constexpr QRgb kOrangeCaption = 0xFFFF8040;
constexpr QRgb kBarFill = 0xFFD7D7D7;
constexpr QRgb kBarLine = 0xFFC6C6C6;

// A member to create: its type decides the widget class.
struct Slot {
    // The lambda keeps a reference to the pointer variable, not its current value, so a Slot can
    // be made while the member is still unset. That variable must still exist when make is called.
    template <class T>
    Slot(T*& member, const char* name)
        : name(name), make([&member](QWidget* parent) {
              // The Qt parent owns the new widget and deletes it; the member is only a way to
              // reach it. It is assigned here, so code after the build call can use the member
              // directly.
              member = new T(parent);
              return member;
          }) {}
    // Only the pointer is kept, so the text has to outlive the Slot. String literals, such as
    // those CTL produces, do.
    const char* name;
    // Hides the concrete type T behind QWidget*, which lets labels, grids and buttons share one
    // table. The build step finds the class again with qobject_cast.
    std::function<QWidget*(QWidget*)> make;
};
// Writes the member's name once and uses it twice, as the variable and as its text. The text
// becomes the object name, and that is the name a parent column has to match, so renaming a
// container member means changing the parent strings of its rows too.
#define CTL(member) Slot(member, #member)

// Columns from font onward may be left off and take the defaults below. Coordinates are relative
// to the parent: LabelODP1 at (6, 304) in Panel2, itself at (8, 0), lands at (14, 304) in the
// client area.
struct Row {
    Slot control;
    const char* parent;  // "" for the client area
    int x, y, w, h;
    // UTF-8 text, or nullptr to leave the caption untouched, as for panels, grids and labels
    // filled in later.
    const char* caption;
    Font font = Font::Form;
    // Text colour for labels and buttons, but fill colour for a TShape.
    QRgb color = kWindowText;
    // Kept as the widget's "Tag" property. On the radio buttons it is the same number, 1 to 9,
    // that is passed to ProgramCaption or LayoutCaption on that row, so the two have to change
    // together.
    int tag = 0;
    unsigned flags = 0;
};

// Sizes are in pixels rather than points, to match the pixel geometry of the rows, where labels
// have little spare room.
QFont MakeFont(Font font) {
    auto make = [](const char* family, int pixels, bool bold) {
        QFont f{QString::fromLatin1(family)};
        f.setPixelSize(pixels);
        f.setBold(bold);
        return f;
    };
    switch (font) {
        case Font::Sans11Bold:
            return make("MS Sans Serif", 11, true);
        case Font::Sans13Bold:
            return make("MS Sans Serif", 13, true);
        case Font::Arial11Bold:
            return make("Arial", 11, true);
        case Font::Arial9Bold:
            return make("Arial", 9, true);
        case Font::Courier12:
            return make("Courier New", 12, false);
        case Font::Radio:
            // The form's font one pixel smaller: at 11 px the substitute is wider than the
            // classic face, and "4. złożony - 120 s - 33 b" would not fit beside its indicator.
            return make("MS Sans Serif", 10, false);
        // Leaves the switch for the plain 11 px face returned at the end. The build step does not
        // call this for Font::Form rows; those widgets inherit the font of their parent.
        case Font::Form:
            break;
    }
    return make("MS Sans Serif", 11, false);
}

// Returning early for kWindowText leaves the widget without a palette of its own, so it goes on
// following its parent's colours.
void SetTextColor(QWidget* w, QRgb color) {
    if (color == kWindowText)
        return;
    QPalette palette = w->palette();
    // Disabled controls keep the style's greyed text.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        // Both roles are set because labels draw their text with WindowText and push buttons with
        // ButtonText; one function then serves either class.
        palette.setColor(group, QPalette::WindowText, QColor::fromRgb(color));
        palette.setColor(group, QPalette::ButtonText, QColor::fromRgb(color));
    }
    w->setPalette(palette);
}

// Picks the setter by widget class. TBitBtn is tried before the general button, so its own
// SetCaption is used instead of setText. A widget that matches no branch, such as a grid, silently
// keeps no caption.
void SetCaption(QWidget* w, const QString& caption) {
    if (auto* box = qobject_cast<QGroupBox*>(w))
        box->setTitle(caption);
    else if (auto* bitBtn = qobject_cast<TBitBtn*>(w))
        bitBtn->SetCaption(caption);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(caption);
    else if (auto* label = qobject_cast<TLabel*>(w))
        label->SetCaption(caption);
}

}  // namespace

// Creates every widget the rest of the form reaches through its members, so it has to run before
// any code that touches them. The shown_ object must exist already, because CreateNormsControls
// connects to its signal.
void TForm1::CreateControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    // A fixed size suits the absolute positions in the rows: there is no layout manager to move
    // the controls if the area changed.
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    // Maps object names to widgets. The client area is entered first so that the outermost rows
    // have a parent to find.
    QHash<QString, QWidget*> byName{{QString(), client}};
    // Turns one row into a finished widget. The result is also returned, for callers that need to
    // set something the row has no column for, such as the pen of a bar.
    auto build = [&](const Row& row) {
        // value() gives nullptr for a name not built yet, which is what the assertion catches in
        // debug builds: a misspelt parent, or a child listed before its container.
        QWidget* parent = byName.value(QString::fromLatin1(row.parent));
        Q_ASSERT(parent);
        QWidget* w = row.control.make(parent);
        w->setObjectName(QString::fromLatin1(row.control.name));
        // Registered straight away, so the very next row may already use this widget as its
        // parent. Names have to be unique, since a second insert under the same name replaces the
        // first.
        byName.insert(w->objectName(), w);
        w->setGeometry(row.x, row.y, row.w, row.h);
        if (row.font != Font::Form)
            w->setFont(MakeFont(row.font));
        SetTextColor(w, row.color);
        // The centre test comes after the right test, so AlignCenter wins if a row gives both;
        // with neither the text starts at the left. Text is kept at the top of the label in all
        // three cases.
        if (auto* label = qobject_cast<TLabel*>(w)) {
            Qt::Alignment horizontal = Qt::AlignLeft;
            if (row.flags & AlignRight)
                horizontal = Qt::AlignRight;
            if (row.flags & AlignCenter)
                horizontal = Qt::AlignHCenter;
            label->setAlignment(horizontal | Qt::AlignTop);
            // Matters most for the matrix captions, whose rows give width and height 0 and leave
            // the size to the text.
            label->SetAutoSize((row.flags & AutoSize) != 0);
        }
        // QLabel and the scroll areas derive from QFrame too, so they are ruled out first;
        // otherwise labels and tables would also get the raised bevel.
        if (auto* frame = qobject_cast<QFrame*>(w);
            frame && !qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractScrollArea*>(w)) {
            // A panel: raised bevel, opaque so it hides the panels behind it.
            frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
            frame->setAutoFillBackground(true);
        }
        if (qobject_cast<QGroupBox*>(w)) {
            // Opaque, so a group in front hides the overlapping group behind it.
            w->setAutoFillBackground(true);
        }
        // Radio buttons with the same parent exclude one another, so the program and layout groups
        // each keep their own selection. One row in each carries Checked: RBPrawa and RB_TEMP30,
        // both with tag 1.
        if (auto* radio = qobject_cast<QRadioButton*>(w))
            radio->setChecked((row.flags & Checked) != 0);
        if (auto* shape = qobject_cast<TShape*>(w)) {
            // For a shape the colour column is the brush. A row without a colour, such as a matrix
            // circle, starts white, while the summary bars pass kBarFill.
            shape->SetKind((row.flags & Circle) ? TShape::Kind::Circle : TShape::Kind::Rectangle);
            shape->SetBrushColor(row.color == kWindowText ? QColor(Qt::white)
                                                          : QColor::fromRgb(row.color));
        }
        // Done after the font and the auto-size mode are set, so the text is given to a label that
        // is otherwise ready.
        if (row.caption)
            SetCaption(w, QString::fromUtf8(row.caption));
        w->setProperty("Tag", row.tag);
        // An explicit hide outlasts the showing of the window: Qt shows the other children along
        // with their parent, but this one waits for its own show().
        if (row.flags & Hidden)
            w->hide();
        if (row.flags & Disabled)
            w->setEnabled(false);
        return w;
    };

    // Later siblings lie in front of earlier ones. PanelSTER is the last of the client rows, so it
    // covers the same area as PanelSTAT and is in front at start. In the same way
    // GroupBoxSzczegolyUklad, 249 wide from y 208, lies over the lower part of
    // GroupBoxSzczegolyProgram until the order is changed. Moving a row can therefore change what
    // is visible.
    const Row rows[] = {
        // Client area
        {CTL(Panel2), "", 8, 0, 113, 393, nullptr},
        {CTL(PanelSTAT), "", 128, 0, 625, 409, nullptr},
        {CTL(PanelWYK), "", 144, 16, 625, 409, nullptr},
        {CTL(PanelWYN), "", 136, 24, 625, 393, nullptr},
        {CTL(PanelSTER), "", 128, 0, 625, 409, nullptr},
        // Panel2
        {CTL(LabelODP1), "Panel2", 6, 304, 100, 13, "OCZEKIWANIE", Font::Sans11Bold, kRed, 0,
         Hidden | AlignCenter},
        {CTL(LabelODP2), "Panel2", 6, 320, 100, 13, "NA ODPOWIEDŹ", Font::Sans11Bold, kRed, 0,
         Hidden | AlignCenter},
        {CTL(BtnSTER), "Panel2", 8, 16, 97, 41, "STEROWANIE", Font::Arial11Bold, kNavy},
        {CTL(BtnWYN), "Panel2", 8, 64, 97, 41, "WYNIKI\n\rSZCZEGÓŁOWE", Font::Arial11Bold, kNavy, 0,
         Disabled},
        {CTL(BtnWYK), "Panel2", 8, 112, 97, 41, "WYKRES", Font::Arial11Bold, kNavy, 0, Disabled},
        {CTL(BtnSTAT), "Panel2", 8, 160, 97, 41, "STATYSTYKA", Font::Arial11Bold, kNavy, 0,
         Disabled},
        // Between the statistics button and the waiting text, so it shows on every panel.
        {CTL(LabelArchiwum), "Panel2", 4, 208, 105, 90, nullptr, Font::Sans11Bold, kNavy, 0,
         Hidden | AlignCenter},
        {CTL(BitBtnAnulujOczekiwanie), "Panel2", 8, 344, 97, 41,
         "ANULUJ\n\rOCZEKIWANIE\n\rNA ODPOWIEDŹ", Font::Arial9Bold, kWindowText, 0, Hidden},
        // PanelSTER
        {CTL(GroupBoxSzczegolyProgram), "PanelSTER", 168, 8, 281, 393,
         "Szczegóły programu badania"},
        {CTL(GroupBoxWyniki), "PanelSTER", 168, 8, 265, 193, "Wyniki", Font::Form, kWindowText, 0,
         Hidden},
        {CTL(GroupBoxUklad), "PanelSTER", 8, 208, 153, 193, "Układ reakcji"},
        {CTL(GroupBoxProgram), "PanelSTER", 8, 8, 153, 193, "Program badania"},
        {CTL(GroupBoxSzczegolyUklad), "PanelSTER", 168, 208, 249, 193, "Szczegóły układu reakcji"},
        {CTL(ButtonPrzeslij), "PanelSTER", 464, 16, 153, 25, "PRZEŚLIJ PARAMETRY",
         Font::Arial11Bold},
        {CTL(ButtonStart), "PanelSTER", 464, 48, 153, 25, "START", Font::Arial11Bold},
        {CTL(NOWY), "PanelSTER", 464, 80, 153, 25, "NOWY", Font::Arial11Bold},
        // The free column below NOWY: who the next START examines.
        {CTL(GroupBoxBadany), "PanelSTER", 464, 112, 153, 129, "Badany"},
        {CTL(LabelBadanyKod), "GroupBoxBadany", 8, 18, 137, 16, "Nie wybrano", Font::Sans11Bold},
        {CTL(LabelBadanyNazwisko), "GroupBoxBadany", 8, 34, 137, 16, nullptr},
        {CTL(ButtonBadanyWybierz), "GroupBoxBadany", 8, 54, 137, 21, "WYBIERZ BADANEGO",
         Font::Arial11Bold},
        {CTL(ButtonBadanyBez), "GroupBoxBadany", 8, 80, 137, 21, "BEZ BADANEGO", Font::Arial11Bold},
        {CTL(LabelNiezapisane), "GroupBoxBadany", 8, 106, 137, 16, nullptr, Font::Sans11Bold, kRed,
         0, Hidden},
        // Below it: examinations kept at this station for a server that is away.
        {CTL(LabelOczekuje), "PanelSTER", 464, 248, 153, 16, nullptr, Font::Form, kNavy, 0, Hidden},
        // GroupBoxProgram
        {CTL(RBPrawa), "GroupBoxProgram", 8, 16, 135, 17, protocol::ProgramCaption(1), Font::Radio,
         kWindowText, 1, Checked},
        {CTL(RBLewa), "GroupBoxProgram", 8, 32, 135, 17, protocol::ProgramCaption(2), Font::Radio,
         kWindowText, 2},
        {CTL(RadioButton1), "GroupBoxProgram", 8, 48, 135, 17, protocol::ProgramCaption(3),
         Font::Radio, kWindowText, 3},
        {CTL(RadioButton2), "GroupBoxProgram", 8, 64, 135, 17, protocol::ProgramCaption(4),
         Font::Radio, kWindowText, 4},
        {CTL(RadioButton3), "GroupBoxProgram", 8, 80, 135, 17, protocol::ProgramCaption(5),
         Font::Radio, kWindowText, 5},
        {CTL(RadioButton4), "GroupBoxProgram", 8, 96, 135, 17, protocol::ProgramCaption(6),
         Font::Radio, kWindowText, 6},
        {CTL(RadioButton5), "GroupBoxProgram", 8, 112, 135, 17, protocol::ProgramCaption(7),
         Font::Radio, kWindowText, 7},
        {CTL(RadioButton6), "GroupBoxProgram", 8, 128, 135, 17, protocol::ProgramCaption(8),
         Font::Radio, kWindowText, 8},
        {CTL(RadioButton7), "GroupBoxProgram", 8, 144, 135, 17, protocol::ProgramCaption(9),
         Font::Radio, kWindowText, 9},
        {CTL(Button2), "GroupBoxProgram", 8, 168, 137, 17, "SZCZEGÓŁY", Font::Arial11Bold},
        // GroupBoxUklad
        {CTL(RB_TEMP30), "GroupBoxUklad", 8, 16, 121, 17, protocol::LayoutCaption(1), Font::Radio,
         kWindowText, 1, Checked},
        {CTL(RB_TEMP50), "GroupBoxUklad", 8, 32, 121, 17, protocol::LayoutCaption(2), Font::Radio,
         kWindowText, 2},
        {CTL(RB_TEMP70), "GroupBoxUklad", 8, 48, 121, 17, protocol::LayoutCaption(3), Font::Radio,
         kWindowText, 3},
        {CTL(RB_TEMP90), "GroupBoxUklad", 8, 64, 121, 17, protocol::LayoutCaption(4), Font::Radio,
         kWindowText, 4},
        {CTL(RadioButton8), "GroupBoxUklad", 8, 80, 121, 17, protocol::LayoutCaption(5),
         Font::Radio, kWindowText, 5},
        {CTL(RadioButton9), "GroupBoxUklad", 8, 96, 121, 17, protocol::LayoutCaption(6),
         Font::Radio, kWindowText, 6},
        {CTL(RadioButton10), "GroupBoxUklad", 8, 112, 121, 17, protocol::LayoutCaption(7),
         Font::Radio, kWindowText, 7},
        {CTL(RadioButton11), "GroupBoxUklad", 8, 128, 121, 17, protocol::LayoutCaption(8),
         Font::Radio, kWindowText, 8},
        {CTL(RadioButton12), "GroupBoxUklad", 8, 144, 121, 17, protocol::LayoutCaption(9),
         Font::Radio, kWindowText, 9},
        {CTL(Button3), "GroupBoxUklad", 8, 168, 137, 17, "SZCZEGÓŁY", Font::Arial11Bold},
        // GroupBoxSzczegolyProgram
        {CTL(LabelSzczegolyCzas), "GroupBoxSzczegolyProgram", 16, 24, 37, 13,
         "CZAS:", Font::Sans11Bold, kWindowText, 0, AutoSize},
        {CTL(LabelSzczegolyIloscBodzcow), "GroupBoxSzczegolyProgram", 112, 24, 108, 13,
         "ILOŚĆ BODŹCÓW:", Font::Sans11Bold, kWindowText, 0, AutoSize},
        {CTL(StringGridProgram), "GroupBoxSzczegolyProgram", 8, 48, 265, 337, nullptr,
         Font::Courier12},
        // PanelWYN
        {CTL(GroupBoxSzczegolweWyniki), "PanelWYN", 280, 8, 337, 377, "Szczegółowe wyniki badania"},
        {CTL(LabelSzczegolyCzas2), "GroupBoxSzczegolweWyniki", 16, 24, 37, 13,
         "CZAS:", Font::Sans11Bold, kWindowText, 0, AutoSize},
        {CTL(LabelSzczegolyIloscBodzcow2), "GroupBoxSzczegolweWyniki", 112, 24, 108, 13,
         "ILOŚĆ BODŹCÓW:", Font::Sans11Bold, kWindowText, 0, AutoSize},
        {CTL(StringGridWyniki), "GroupBoxSzczegolweWyniki", 8, 48, 321, 321, nullptr,
         Font::Courier12},
        {CTL(GroupBox1), "PanelWYN", 8, 8, 265, 193, "Wyniki"},
        // PanelWYK
        {CTL(Group1), "PanelWYK", 8, 3, 609, 398, "Wykres"},
        {CTL(ImageWykres), "Group1", 8, 14, 593, 379, nullptr},
        // PanelSTAT
        {CTL(GroupBoxStatCzasy), "PanelSTAT", 8, 8, 265, 201, "Czasy reakcji"},
        {CTL(GroupBoxStatWyniki), "PanelSTAT", 8, 216, 265, 89, "Wyniki bez czasu reakcji"},
        {CTL(GroupBoxStatBodzce), "PanelSTAT", 280, 8, 337, 201, "Według bodźców [ms]"},
        {CTL(TableStatBodzce), "GroupBoxStatBodzce", 8, 20, 321, 173, nullptr},
        {CTL(GroupBoxStatRozklad), "PanelSTAT", 280, 216, 337, 185, "Rozkład czasów reakcji"},
        {CTL(ImageRozklad), "GroupBoxStatRozklad", 8, 16, 321, 161, nullptr},
        // The corner below the outcomes: the shown examination among earlier ones, narrowed
        // as the examiner picks; the age band's items are set with its handler.
        {CTL(GroupBoxStatOdniesienie), "PanelSTAT", 8, 312, 265, 89, "Grupa odniesienia"},
        {CTL(CheckBoxStatPlec), "GroupBoxStatOdniesienie", 8, 24, 105, 17, "ta sama płeć",
         Font::Radio},
        {CTL(ComboBoxStatWiek), "GroupBoxStatOdniesienie", 136, 22, 121, 20, nullptr, Font::Radio},
        {CTL(LabelStatOdniesienie), "GroupBoxStatOdniesienie", 8, 44, 249, 42, nullptr,
         Font::Radio},
    };
    // Must run before the generated groups below, which are placed inside boxes made here, such as
    // GroupBoxWyniki and GroupBox1.
    for (const Row& row : rows)
        build(row);

    // The two summary groups: nine rows each, bars behind all labels.
    struct SummaryRow {
        const char* caption;
        // The bar sits two pixels below the top of its labels, as in 29 and 31. Rows are 16 pixels
        // apart, except for the step from 61 to 85, which sets the first three apart from the
        // other six.
        int labelY, barX, barY, captionHeight;
        std::array<Slot, 3> wyniki;  // caption label, value label, bar in GroupBoxWyniki
        std::array<Slot, 3> second;  // the same in GroupBox1
    };
    // Positions and captions are shared by both groups and only the slots differ, so a change to a
    // row moves it in both.
    const SummaryRow summary[] = {
        {protocol::kSummaryCaptions[0],
         29,
         9,
         31,
         20,
         {CTL(LabelCzasL), CTL(LabelSrednia), CTL(Shape10)},
         {CTL(Label23), CTL(LabelSrednia2), CTL(Shape6)}},
        {protocol::kSummaryCaptions[1],
         45,
         8,
         47,
         17,
         {CTL(LabelBledyL), CTL(LabelMin), CTL(Shape1)},
         {CTL(Label18), CTL(LabelMin2), CTL(Shape7)}},
        {protocol::kSummaryCaptions[2],
         61,
         9,
         63,
         20,
         {CTL(LabelPoprawnL), CTL(LabelMax), CTL(Shape2)},
         {CTL(Label21), CTL(LabelMax2), CTL(Shape8)}},
        {protocol::kSummaryCaptions[3],
         85,
         9,
         87,
         20,
         {CTL(Label14), CTL(LabelPOP), CTL(Shape15)},
         {CTL(Label1), CTL(LabelPOP2), CTL(Shape3)}},
        {protocol::kSummaryCaptions[4],
         101,
         9,
         103,
         17,
         {CTL(Label16), CTL(LabelBrakRN), CTL(Shape16)},
         {CTL(LabelBrak), CTL(LabelBrakRN2), CTL(Shape4)}},
        {protocol::kSummaryCaptions[5],
         117,
         9,
         119,
         20,
         {CTL(Label19), CTL(LabelBrakRP), CTL(Shape17)},
         {CTL(Label27), CTL(LabelBrakRP2), CTL(Shape9)}},
        {protocol::kSummaryCaptions[6],
         133,
         9,
         135,
         20,
         {CTL(Label20), CTL(LabelNiewlp), CTL(Shape18)},
         {CTL(Label28), CTL(LabelNiewlp2), CTL(Shape5)}},
        {protocol::kSummaryCaptions[7],
         149,
         9,
         151,
         17,
         {CTL(Label22), CTL(LabelNienalR), CTL(Shape19)},
         {CTL(Label30), CTL(LabelNienalR2), CTL(Shape25)}},
        {protocol::kSummaryCaptions[8],
         165,
         9,
         167,
         20,
         {CTL(Label25), CTL(LabelReakPom), CTL(Shape20)},
         {CTL(Label33), CTL(LabelReakPom2), CTL(Shape26)}},
    };
    // The first pass fills GroupBoxWyniki from the wyniki slots, the second fills GroupBox1 from
    // the second slots.
    for (bool first : {true, false}) {
        const char* group = first ? "GroupBoxWyniki" : "GroupBox1";
        // The bars get a loop of their own ahead of the labels. Built together row by row, a bar
        // could cover part of the labels of the row before it, since captions are up to 20 pixels
        // high and rows 16 apart.
        for (const SummaryRow& r : summary) {
            const Slot& bar = (first ? r.wyniki : r.second)[2];
            // The cast is unchecked and relies on the third slot of each trio being a TShape; keep
            // that order when adding a row.
            auto* shape = static_cast<TShape*>(build(
                {bar, group, r.barX, r.barY, 245, 13, nullptr, Font::Form, kBarFill, kSummaryTag}));
            shape->SetPen(QColor::fromRgb(kBarLine), 0);
        }
        for (const SummaryRow& r : summary) {
            const auto& parts = first ? r.wyniki : r.second;
            build({parts[0], group, 15, r.labelY, 200, r.captionHeight, r.caption, Font::Sans13Bold,
                   kBlack, kSummaryTag});
            // Right-aligned in a box from x 200 to 240, so the digits of the nine values line up
            // at the right edge whatever their length. Each starts at "0".
            build({parts[1], group, 200, r.labelY, 40, 20, "0", Font::Sans13Bold, kBlack,
                   kSummaryTag, AlignRight});
        }
    }

    // The layout matrix: row captions at x 124 and circles Shape<row><col>, column 1
    // rightmost; then the column captions.
    struct MatrixRow {
        Slot caption;
        const char* text;
        QRgb color;
        // Index 0 holds column 1, so column k is circles[k - 1].
        std::array<Slot, 4> circles;  // columns 1..4
    };
    const MatrixRow matrix[] = {
        {CTL(Label2), "CZERWONE", kRed, {CTL(Shape11), CTL(Shape12), CTL(Shape13), CTL(Shape14)}},
        {CTL(Label4),
         "POPMARAŃCZOWE",
         kOrangeCaption,
         {CTL(Shape21), CTL(Shape22), CTL(Shape23), CTL(Shape24)}},
        {CTL(Label6), "ZIELONE", kLime, {CTL(Shape31), CTL(Shape32), CTL(Shape33), CTL(Shape34)}},
        {CTL(Label7), "WYSOKI", kBlack, {CTL(Shape41), CTL(Shape42), CTL(Shape43), CTL(Shape44)}},
        {CTL(Label8), "NISKI", kBlack, {CTL(Shape51), CTL(Shape52), CTL(Shape53), CTL(Shape54)}},
    };
    const char* const kMatrix = "GroupBoxSzczegolyUklad";
    // Rows are 24 pixels apart: the captions run from y 57 for r = 0 to y 153 for r = 4, with the
    // circles one pixel higher. The bound has to equal the number of rows in matrix.
    for (int r = 0; r < 5; ++r) {
        const MatrixRow& m = matrix[r];
        build({m.caption, kMatrix, 124, 57 + 24 * r, 0, 0, m.text, Font::Sans11Bold, m.color, 0,
               AutoSize});
        // Goes from the left circle to the right one. k = 4 gives x = 97 - 72 = 25, under the
        // caption at 24 ("LN"), and k = 1 gives x = 97, under the one at 96 ("PR").
        for (int k = 4; k >= 1; --k) {
            build({m.circles[k - 1], kMatrix, 97 - 24 * (k - 1), 56 + 24 * r, 16, 16, nullptr,
                   Font::Form, kWindowText, 0, Circle});
        }
    }
    const Row columnCaptions[] = {
        {CTL(Label9), kMatrix, 24, 32, 0, 0, "LN", Font::Sans11Bold, kWindowText, 0, AutoSize},
        {CTL(Label10), kMatrix, 48, 32, 0, 0, "PN", Font::Sans11Bold, kWindowText, 0, AutoSize},
        {CTL(Label11), kMatrix, 72, 32, 0, 0, "LR", Font::Sans11Bold, kWindowText, 0, AutoSize},
        {CTL(Label12), kMatrix, 96, 32, 0, 0, "PR", Font::Sans11Bold, kWindowText, 0, AutoSize},
    };
    for (const Row& row : columnCaptions)
        build(row);

    // The statistics panel's figures: a caption label and a value label per row.
    struct FigureRow {
        const char* caption;  // nullptr: the figure's own caption
        // Object name for the caption label, given as text because no form member points to that
        // label.
        const char* captionName;
        Slot value;
    };
    // Rows with a nullptr caption take it from report::kFigures at the same index, so they must
    // come first and in the order of that array. A row past its end needs a caption of its own.
    const FigureRow figures[] = {
        {nullptr, "LabelStatLiczbaL", CTL(LabelStatLiczba)},
        {nullptr, "LabelStatSredniaL", CTL(LabelStatSrednia)},
        {nullptr, "LabelStatMedianaL", CTL(LabelStatMediana)},
        {nullptr, "LabelStatOdchylenieL", CTL(LabelStatOdchylenie)},
        {nullptr, "LabelStatZmiennoscL", CTL(LabelStatZmiennosc)},
        {nullptr, "LabelStatMinL", CTL(LabelStatMin)},
        {nullptr, "LabelStatMaxL", CTL(LabelStatMax)},
        {nullptr, "LabelStatP10L", CTL(LabelStatP10)},
        {nullptr, "LabelStatP90L", CTL(LabelStatP90)},
        {nullptr, "LabelStatRozstepL", CTL(LabelStatRozstep)},
        {nullptr, "LabelStatMADL", CTL(LabelStatMAD)},
        {"Brak reakcji", "LabelStatBrakRNL", CTL(LabelStatBrakRN)},
        {"Nie należało reagować", "LabelStatNienalRL", CTL(LabelStatNienalR)},
        {"Niewłaściwy przycisk", "LabelStatNiewlpL", CTL(LabelStatNiewlp)},
        {"Brak reakcji - poprawny", "LabelStatBrakRPL", CTL(LabelStatBrakRP)},
    };
    // Compares the total number of rows only. Adding a figure or an outcome code stops the build
    // until a row is added here, but putting that row in the right place is up to the maintainer.
    static_assert(std::size(figures) == report::kFigures.size() + report::kOutcomeCodes.size());
    for (std::size_t i = 0; i < std::size(figures); ++i) {
        const bool time = i < report::kFigures.size();
        const char* group = time ? "GroupBoxStatCzasy" : "GroupBoxStatWyniki";
        // The count starts again at the top of the second box. Row i = 2 gives y = 20 + 32 = 52 in
        // the first box, and the first outcome row gives y = 20 in the second.
        const int y = 20 + 16 * static_cast<int>(time ? i : i - report::kFigures.size());
        // A local stands in for the missing member. The Slot refers to it only during the build
        // call in this same pass, and the label itself lives on as a child of its group box.
        TLabel* caption = nullptr;
        auto* captionLabel = static_cast<TLabel*>(
            build({Slot(caption, figures[i].captionName), group, 8, y, 200, 16, nullptr}));
        // Set here rather than through the row, because the row's caption column takes a const
        // char* while the text may come from FigureCaption.
        captionLabel->SetCaption(figures[i].caption ? QString::fromUtf8(figures[i].caption)
                                                    : report::FigureCaption(report::kFigures[i]));
        // Shows "---" until a figure is written into the label.
        auto* value = static_cast<TLabel*>(build({figures[i].value, group, 200, y, 57, 16, "---",
                                                  Font::Sans11Bold, kWindowText, 0, AlignRight}));
        // Read together: the value is announced with what it is.
        value->setAccessibleDescription(captionLabel->text());
    }
    TableStatBodzce->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableStatBodzce->setTabKeyNavigation(false);  // Tab leaves it; the arrows move in it
    TableStatBodzce->setWordWrap(false);
    // Rows take the height used by TStringGrid, and the Fixed modes on both headers stop the user
    // from dragging sections to another size.
    TableStatBodzce->verticalHeader()->setDefaultSectionSize(TStringGrid::kRowHeight);
    TableStatBodzce->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    TableStatBodzce->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    TableStatBodzce->horizontalHeader()->setHighlightSections(false);
    TableStatBodzce->verticalHeader()->setHighlightSections(false);
    {
        // Two lists filled in step, so index col means the same column in both: first the figures,
        // then the outcome codes. The headings are what the column shows, the tips the name behind
        // it.
        QStringList headings;
        QStringList tips;
        for (report::Figure f : report::kFigures) {
            headings << report::FigureHeading(f);
            tips << report::FigureCaption(f);
        }
        for (protocol::ReactionCode code : report::kOutcomeCodes) {
            headings << QString::fromStdString(protocol::ReactionText(code));
            tips << report::OutcomeName(code);
        }
        // The column count has to be set before the labels, which are applied only to columns that
        // exist. Setting the labels creates the header items that the tool tip loop then
        // dereferences.
        TableStatBodzce->setColumnCount(static_cast<int>(headings.size()));
        TableStatBodzce->setHorizontalHeaderLabels(headings);
        for (int col = 0; col < headings.size(); ++col)
            TableStatBodzce->horizontalHeaderItem(col)->setToolTip(tips[col]);
    }
    ImageRozklad->setAccessibleName(QStringLiteral("Rozkład czasów reakcji"));

    // Both grids: the header row and 100 empty data rows.
    for (TStringGrid* grid : {StringGridProgram, StringGridWyniki}) {
        // The results grid needs its fourth column: BtnWYKClick reads columns 2 and 3 of it for
        // the chart.
        grid->SetColCount(grid == StringGridProgram ? 3 : 4);
        grid->SetRowCount(101);
    }
    ImageWykres->setAccessibleName(QStringLiteral("Wykres czasów reakcji"));
    Button2->setToolTip(QStringLiteral("Pobiera z urządzenia szczegółowe informacje o programie"));
    Button3->setToolTip(
        QStringLiteral("Pobiera z urządzenia szczegółowe informacje o układzie reakcji"));

    // Non-visual components.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(150);
    Timer1->setProperty("Tag", 0);

    // menuBar() creates the bar on first use and the window owns it; the menu added to it belongs
    // to the bar in turn.
    MenuGlowne = menuBar();
    MenuGlowne->setObjectName(QStringLiteral("MenuGlowne"));
    Item1 = MenuGlowne->addMenu(QStringLiteral(" Port COM"));
    Item1->setObjectName(QStringLiteral("Item1"));
    Item1->setProperty("Tag", 0);
    // A QMenu does not show the tool tips of its actions unless this is switched on.
    Item1->setToolTipsVisible(true);
    // In the menu bar's free right-hand end: no laid-out control moves, and it is in sight
    // whichever panel is in front. Red as the waiting text, hidden while the line is up.
    LineSign = new QLabel(MenuGlowne);
    LineSign->setObjectName(QStringLiteral("LineSign"));
    // Text put into the label is shown literally, even if it contains characters that QLabel would
    // otherwise take for markup.
    LineSign->setTextFormat(Qt::PlainText);
    LineSign->setFont(MakeFont(Font::Sans11Bold));
    LineSign->setContentsMargins(0, 0, 6, 0);
    {
        QPalette palette = LineSign->palette();
        // Without a colour group the call applies to all of them, so this label stays red even
        // when disabled, unlike those coloured by SetTextColor.
        palette.setColor(QPalette::WindowText, QColor::fromRgb(kRed));
        LineSign->setPalette(palette);
    }
    LineSign->hide();
    MenuGlowne->setCornerWidget(LineSign, Qt::TopRightCorner);
    CreateRecordControls();
    CreateReportControls();
    // Needs the tables above: it copies the font of LabelStatOdniesienie and the geometry of
    // GroupBoxStatRozklad. It also creates normsButton and normsTable, which the tab order refers
    // to.
    CreateNormsControls();

    SetTabOrder();
}

// Builds the Tab chain from pairs, each call placing the second widget directly after the first.
// Every widget named here has to exist by then.
void TForm1::SetTabOrder() {
    // Panels PanelSTER, Panel2, PanelWYN, PanelWYK; in each radio group its buttons first to
    // ninth, then its details button.
    const std::initializer_list<QWidget*> order = {
        RB_TEMP30,         RB_TEMP50,      RB_TEMP70,     RB_TEMP90,     RadioButton8,
        RadioButton9,      RadioButton10,  RadioButton11, RadioButton12, Button3,
        RBPrawa,           RBLewa,         RadioButton1,  RadioButton2,  RadioButton3,
        RadioButton4,      RadioButton5,   RadioButton6,  RadioButton7,  Button2,
        StringGridProgram, ButtonPrzeslij, ButtonStart,   NOWY,          ButtonBadanyWybierz,
        ButtonBadanyBez,   BtnSTER,        BtnWYN,        BtnWYK,        BitBtnAnulujOczekiwanie,
        StringGridWyniki,
    };
    // Null on the first pass, when there is no pair to link yet.
    QWidget* previous = nullptr;
    for (QWidget* w : order) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
    // The statistics button after the chart's, its table after the results table.
    QWidget::setTabOrder(BtnWYK, BtnSTAT);
    // Each call splices one more widget in after the last, so the chain runs from the results
    // table through the statistics table, the check box and the age box to the norms button and
    // its table. While the norms box is hidden, Tab passes over that table.
    QWidget::setTabOrder(StringGridWyniki, TableStatBodzce);
    QWidget::setTabOrder(TableStatBodzce, CheckBoxStatPlec);
    QWidget::setTabOrder(CheckBoxStatPlec, ComboBoxStatWiek);
    QWidget::setTabOrder(ComboBoxStatWiek, normsButton);
    QWidget::setTabOrder(normsButton, normsTable);
    // Qt would enter a group on its first radio button whatever is selected. Only the
    // selected one is a tab stop, so Tab and Shift+Tab land on it; the arrow keys still move
    // the selection within the group, and a click still gives focus.
    for (QRadioButton* radio : findChildren<QRadioButton*>()) {
        // Holds the pointer by value, since the loop variable is gone by the time the signal
        // fires.
        const auto tabStopWhenSelected = [radio](bool selected) {
            radio->setFocusPolicy(selected ? Qt::StrongFocus : Qt::ClickFocus);
        };
        // toggled reports changes only, so the starting state has to be applied by hand. It relies
        // on the Checked flags having been set by the build step.
        tabStopWhenSelected(radio->isChecked());
        // Choosing RB_TEMP50 while RB_TEMP30 is selected fires toggled on both, so one gives up
        // the tab stop as the other takes it. With the radio button as context, the connection
        // ends when the button is destroyed.
        connect(radio, &QRadioButton::toggled, radio, tabStopWhenSelected);
    }
}

}  // namespace tarvolin::window
