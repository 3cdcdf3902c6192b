// Every text of the window shows whole at its laid-out place and size, diacritics included:
// for each caption, header and label, the text drawn without a clip lies inside the rectangle
// the style clips it to, which lies inside its control; and its accents reach the screen.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>

#include <functional>

#include "WindowFixture.h"
#include "WindowTestMain.h"
#include "protocol/ResultTexts.h"
#include "report/ReferenceGroup.h"
#include "window/Controls.h"

using namespace tarvolin;
using namespace tarvolin::window;
using tarvolin::window::test::WindowFixture;

namespace {

// Where a control draws its text, as the style draws it.
struct Placed {
    QWidget* control = nullptr;  // the widget painting the text
    QRect rect;                  // the rectangle the text is laid out and clipped in
    int flags = 0;               // alignment and text flags, as the style passes them
    QString text;
    // Changes the text through the control's own setter. It stays empty when Place does not know
    // the widget, and the callers use that to tell which widgets bear text.
    std::function<void(const QString&)> setText;
};

// "NAME" for a control's own caption, "GRID:COL" for a grid's header, "Item1" for the menu.
Placed Place(TForm1& form, const QString& id) {
    Placed p;
    // A colon marks a grid header: "StringGridWyniki:3" is split into the grid's name and column
    // 3.
    if (id.contains(QLatin1Char(':'))) {
        auto* grid = form.findChild<TStringGrid*>(id.section(QLatin1Char(':'), 0, 0));
        const int col = id.section(QLatin1Char(':'), 1).toInt();
        QHeaderView* header = grid->horizontalHeader();
        // The style keeps this margin free on both sides of a section, so it is taken off the
        // width that the text may use.
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        p.control = header;
        p.rect = QRect(header->sectionViewportPosition(col), 0, header->sectionSize(col),
                       header->height())
                     .adjusted(margin, 0, -margin, 0);
        p.flags = Qt::AlignLeft | Qt::AlignVCenter;
        p.text = grid->Cells(col, 0);
        // The grid pointer and the column are captured by value, since the function is called
        // after Place has returned. It works only while the form lives.
        p.setText = [grid, col](const QString& t) { grid->SetCell(col, 0, t); };
        return p;
    }
    if (id == QLatin1String("Item1")) {
        p.control = form.MenuGlowne;
        // The menu bar paints the title itself, so the area is that of the menu's action within
        // the bar.
        p.rect = form.MenuGlowne->actionGeometry(form.Item1->menuAction());
        p.flags = Qt::AlignCenter | Qt::TextSingleLine;
        p.text = form.Item1->title();
        p.setText = [&form](const QString& t) { form.Item1->setTitle(t); };
        return p;
    }
    // An unknown name gives null here. Each cast below then fails and the result goes back without
    // a setter.
    QWidget* w = form.findChild<QWidget*>(id);
    p.control = w;
    if (auto* label = qobject_cast<TLabel*>(w)) {
        const int m = label->margin();
        // A label lays its text out inside its contents rectangle, less its margin on all four
        // sides.
        p.rect = label->contentsRect().adjusted(m, m, -m, -m);
        // A label that wraps must be measured with wrapping as well; on one line its text would
        // seem to run far past the right edge.
        p.flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        p.text = label->text();
        p.setText = [label](const QString& t) { label->SetCaption(t); };
    } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        // The style gives the part of the button right of the indicator, which is all that the
        // caption may cover.
        p.rect = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
        // With TextShowMnemonic an ampersand is drawn as an underline, as on screen, and adds no
        // width of its own.
        p.flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
        p.text = radio->text();
        p.setText = [radio](const QString& t) { radio->setText(t); };
    } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = check->text();
        p.rect = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
        p.flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
        p.text = check->text();
        p.setText = [check](const QString& t) { check->setText(t); };
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // The item shown; each item is a row of its own.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.currentText = combo->currentText();
        // The edit field is the combo box without its frame and arrow, so a long item must end
        // before the arrow.
        p.rect = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                QStyle::SC_ComboBoxEditField, combo);
        p.flags = Qt::AlignLeft | Qt::AlignVCenter;
        p.text = combo->currentText();
        // Picks the item with this text, or renames the current one if there is none. This makes
        // swapping the accents out and back work: the plain text is not in the list, so the
        // current item is renamed to it, and afterwards it is renamed back in the same way.
        p.setText = [combo](const QString& t) {
            const int item = combo->findText(t);
            if (item >= 0)
                combo->setCurrentIndex(item);
            else
                combo->setItemText(combo->currentIndex(), t);
        };
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        p.rect = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        p.flags = Qt::AlignCenter | Qt::TextShowMnemonic;
        p.text = button->text();
        p.setText = [button](const QString& t) { button->setText(t); };
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.textAlignment = box->alignment();
        option.lineWidth = 1;
        // The label's rectangle is worked out from the title, its alignment and the parts switched
        // on here, so the option has to describe the box as it is painted.
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        p.rect = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                              QStyle::SC_GroupBoxLabel, box);
        p.flags = Qt::AlignLeft | Qt::TextShowMnemonic | int(box->alignment());
        p.text = box->title();
        p.setText = [box](const QString& t) { box->setTitle(t); };
    }
    return p;
}

// The pixels the text covers when drawn in `rect` with no clip, in the same coordinates.
QRect Ink(const QFont& font, const QRect& rect, int flags, const QString& text) {
    // Forty spare pixels on each side leave room for ink outside the rectangle; on a canvas of the
    // same size it would be cut off and the overflow would go unseen.
    const QRect canvas = rect.adjusted(-40, -40, 40, 40);
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    // On a fully transparent start, any pixel with some alpha must come from the text.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Moves the control's coordinates onto the image. For a rectangle at (10, 5) the canvas starts
    // at (-30, -35), so the text area begins at (40, 40) in the image.
    painter.translate(-canvas.topLeft());
    painter.drawText(rect, flags | Qt::TextDontClip, text);
    painter.end();
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Faint pixels of smoothed edges count too. Each pixel is united with the area so far,
            // and an empty rectangle adds nothing to a union.
            if (qAlpha(image.pixel(x, y)) > 0)
                ink |= QRect(x, y, 1, 1);
        }
    }
    // Goes back to the control's coordinates, so the result can be compared with the rectangle
    // passed in. A text that left no pixels stays an empty rectangle.
    return ink.translated(canvas.topLeft());
}

// The text with its accented letters replaced by their plain twins.
QString WithoutDiacritics(const QString& text) {
    // The two strings are paired by index, 18 letters each, so a letter added to one needs its
    // twin at the same place in the other.
    const QString accented = QString::fromUtf8("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
    const QString plain = QStringLiteral("acelnoszzACELNOSZZ");
    QString out = text;
    for (qsizetype i = 0; i < accented.size(); ++i)
        out.replace(accented[i], plain[i]);
    return out;
}

// The text functions called below return UTF-8 in a std::string; fromStdString decodes it as such,
// so accents survive.
QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

}  // namespace

// The data function builds a form only to list what is on it; each row then runs on a fresh form,
// so a caption set in one row cannot affect another.
class TextTest : public QObject {
    Q_OBJECT
private slots:
    // One row per text: every label, button, radio button and group box of the window with a
    // caption, the menu (Item1), each header of both grids; then the captions replies set, at
    // their longest.
    void everyTextShowsWhole_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");  // set first; empty: as laid out
        WindowFixture fx;
        TForm1& form = fx.Form();
        // Goes through all widgets and lets Place decide: those without a setter or without a text
        // get no row. A new captioned widget of a known type is thus covered by itself.
        for (QWidget* w : form.findChildren<QWidget*>()) {
            const Placed p = Place(form, w->objectName());
            if (p.setText && !p.text.isEmpty())
                QTest::newRow(qPrintable(w->objectName())) << w->objectName() << QString();
        }
        for (TStringGrid* grid : {form.StringGridProgram, form.StringGridWyniki}) {
            for (int col = 0; col < grid->ColCount(); ++col) {
                // Uses the same "grid:column" form that Place takes apart.
                const QString id = grid->objectName() + QLatin1Char(':') + QString::number(col);
                QTest::newRow(qPrintable(id)) << id << QString();
            }
        }
        // The reference group at its widest: every number at its longest.
        report::ReferenceGroup group;
        group.size = 1234567;
        group.earliest = QDateTime(QDate(2020, 12, 28), QTime(12, 0), Qt::UTC);
        group.latest = QDateTime(QDate(2026, 12, 28), QTime(12, 0), Qt::UTC);
        group.medianTime = 254;
        group.errorCount = 100;
        group.medianTimeRank = 100;
        group.errorCountRank = 100;
        // The texts come from the combo box itself. If it had fewer than three, value(i) would
        // give an empty string, and that row would test the box as laid out.
        QStringList ages;
        for (int i = 0; i < form.ComboBoxStatWiek->count(); ++i)
            ages << form.ComboBoxStatWiek->itemText(i);
        // The numbers are chosen for length. The average stops at 254, for instance, because a
        // summary time of 255 is shown as "---", which is shorter than "2.54".
        const struct {
            const char* control;
            QString text;
        } replies[] = {
            {"GroupBoxSzczegolyProgram", QString::fromUtf8("Szczegóły programu NR 9")},
            {"GroupBoxSzczegolyUklad", QString::fromUtf8("Szczegóły układu reakcji NR 9")},
            {"LabelSzczegolyCzas", Text(protocol::DurationLabel(255))},
            {"LabelSzczegolyIloscBodzcow", Text(protocol::CountLabel(protocol::kEntryRoom))},
            {"LabelSzczegolyCzas2", Text(protocol::DurationLabel(255))},
            {"LabelSzczegolyIloscBodzcow2", Text(protocol::CountLabel(protocol::kReactionRoom))},
            {"LabelSrednia", Text(protocol::SummaryTimeText(254))},
            {"LabelPOP2", QStringLiteral("255")},
            {"LabelNiezapisane", QStringLiteral("NIEZAPISANE: 999")},
            {"LabelOczekuje", QString::fromUtf8("oczekuje na wysłanie: 9999")},
            {"LabelArchiwum", QString::fromUtf8("ARCHIWUM\n2026-12-31 23:59\nbez badanego")},
            {"LabelBadanyKod", QString::fromUtf8("ŻÓŁĆ-2026/12345")},
            {"LabelStatOdniesienie", report::ReferenceGroupText(group)},
            {"LabelStatOdniesienie", QString::fromUtf8("Badanie nie ma szczegółowych wyników, "
                                                       "więc nie ma czego porównać.")},
            {"LabelStatOdniesienie",
             QString::fromUtf8(
                 "Baza danych badań nie jest otwarta, więc grupy odniesienia nie wyszukano.")},
            {"ComboBoxStatWiek", ages.value(0)},
            {"ComboBoxStatWiek", ages.value(1)},
            {"ComboBoxStatWiek", ages.value(2)},
        };
        // The row name takes up to 24 characters of the first line only: several rows share a
        // control, so its name alone would not tell them apart, and a line break would split the
        // report.
        for (const auto& r : replies) {
            QTest::addRow("%s after a reply: %s", r.control,
                          qPrintable(r.text.section(QLatin1Char('\n'), 0, 0).left(24)))
                << QString::fromLatin1(r.control) << r.text;
        }
    }
    void everyTextShowsWhole() {
        QFETCH(QString, control);
        QFETCH(QString, text);
        WindowFixture fx;
        TForm1& form = fx.Shown();
        if (!text.isEmpty())
            Place(form, control).setText(text);
        // Lets pending layout and resizing finish, so that the geometry read next is the one on
        // screen.
        QCoreApplication::processEvents();
        // Asked anew after the text was set, because the rectangle of a group box title, for one,
        // depends on the text.
        const Placed p = Place(form, control);
        QVERIFY2(p.control && p.setText, "not a text-bearing control");

        // The rectangle itself must not reach past the widget, where painting is cut off even if
        // the text fits its rectangle.
        QVERIFY2(p.control->rect().contains(p.rect),
                 qPrintable(QStringLiteral("text area %1,%2 %3x%4 outside the control")
                                .arg(p.rect.x())
                                .arg(p.rect.y())
                                .arg(p.rect.width())
                                .arg(p.rect.height())));
        // Measured with the control's own font, since another font would give other widths and
        // accent heights.
        const QRect ink = Ink(p.control->font(), p.rect, p.flags, p.text);
        // An empty area would mean that nothing was drawn, and then the next check would say
        // nothing about the text.
        QVERIFY(!ink.isEmpty());
        QVERIFY2(p.rect.contains(ink),
                 qPrintable(QStringLiteral("\"%1\" covers %2,%3 %4x%5, its area is %6,%7 %8x%9")
                                .arg(p.text)
                                .arg(ink.x())
                                .arg(ink.y())
                                .arg(ink.width())
                                .arg(ink.height())
                                .arg(p.rect.x())
                                .arg(p.rect.y())
                                .arg(p.rect.width())
                                .arg(p.rect.height())));

        // The accents reach the screen: without them the control looks different.
        const QString plain = WithoutDiacritics(p.text);
        // Texts without Polish letters have nothing to compare, as both pictures would be the
        // same.
        if (plain != p.text) {
            const QImage shown = p.control->grab().toImage();
            // The second picture is taken of the same control with only the letters changed, so
            // any difference comes from the text.
            p.setText(plain);
            const QImage bare = p.control->grab().toImage();
            p.setText(p.text);
            QVERIFY2(shown != bare, "an accent does not show");
        }
    }
};

TARVOLIN_WINDOW_TEST_MAIN(TextTest)
#include "TextTest.moc"
