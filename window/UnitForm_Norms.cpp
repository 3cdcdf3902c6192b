// The norms in STATYSTYKA: the shown examination's scores in the table in use for its program
// and its examinee's earlier examinations of the program, newest first, with the change
// against the last one. The panel has no free room, so they take the histogram's place while
// the examiner asks for them with the button in that box's title line; the choice stays for
// the next examination. The look-up is ShownExamination's, on the store's thread.

#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include "window/Controls.h"
#include "window/UnitForm.h"

namespace tarvolin::window {
namespace {

const QString kShowNorms = QStringLiteral("NORMY");
const QString kShowHistogram = QStringLiteral("ROZKŁAD");

}  // namespace

void TForm1::CreateNormsControls() {
    const QFont font = LabelStatOdniesienie->font();
    // Exactly over the histogram's box, drawn whole so nothing of it shows through.
    normsGroupBox = new QGroupBox(QStringLiteral("Normy i wcześniejsze badania"), PanelSTAT);
    normsGroupBox->setObjectName(QStringLiteral("normsGroupBox"));
    normsGroupBox->setGeometry(GroupBoxStatRozklad->geometry());
    normsGroupBox->setFont(GroupBoxStatRozklad->font());
    normsGroupBox->setAutoFillBackground(true);
    normsGroupBox->hide();

    normsHeadingLabel = new TLabel(normsGroupBox);
    normsHeadingLabel->setObjectName(QStringLiteral("normsHeadingLabel"));
    normsHeadingLabel->setGeometry(8, 16, 321, 28);
    normsHeadingLabel->setFont(font);
    normsHeadingLabel->setTextFormat(Qt::PlainText);
    normsHeadingLabel->setWordWrap(true);
    normsHeadingLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    normsHeadingLabel->setAccessibleName(QStringLiteral("Tabela norm"));

    normsTable = new QTableWidget(normsGroupBox);
    normsTable->setObjectName(QStringLiteral("normsTable"));
    normsTable->setGeometry(8, 46, 321, 104);
    normsTable->setFont(font);
    normsTable->setAccessibleName(QStringLiteral("Normy i wcześniejsze badania"));
    normsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    normsTable->setTabKeyNavigation(false);
    normsTable->setWordWrap(false);
    normsTable->setRowCount(static_cast<int>(std::size(records::kNormMeasures)));
    QStringList measures;
    for (records::NormMeasure m : records::kNormMeasures)
        measures << report::NormMeasureCaption(m);
    normsTable->setVerticalHeaderLabels(measures);
    normsTable->verticalHeader()->setDefaultSectionSize(TStringGrid::kRowHeight);
    normsTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    normsTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    normsTable->horizontalHeader()->setHighlightSections(false);
    normsTable->verticalHeader()->setHighlightSections(false);
    normsTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    normsChangeLabel = new TLabel(normsGroupBox);
    normsChangeLabel->setObjectName(QStringLiteral("normsChangeLabel"));
    normsChangeLabel->setGeometry(8, 152, 321, 28);
    normsChangeLabel->setFont(font);
    normsChangeLabel->setTextFormat(Qt::PlainText);
    normsChangeLabel->setWordWrap(true);
    normsChangeLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    normsChangeLabel->setAccessibleName(QStringLiteral("Zmiana od ostatniego badania"));

    // In the right end of the title line, clear of the title and of what the box holds.
    normsButton = new QPushButton(kShowNorms, PanelSTAT);
    normsButton->setObjectName(QStringLiteral("normsButton"));
    const QRect box = GroupBoxStatRozklad->geometry();
    normsButton->setGeometry(box.right() - 8 - 80, box.top() - 3, 81, 18);
    normsButton->setFont(font);
    normsButton->setCheckable(true);
    normsButton->setToolTip(
        QStringLiteral("Normy i wcześniejsze badania tego badanego zamiast "
                       "rozkładu czasów reakcji"));
    normsButton->setAccessibleName(QStringLiteral("Pokaż normy i wcześniejsze badania"));
    normsButton->raise();
    connect(normsButton, &QPushButton::toggled, this, &TForm1::NormsButtonToggled);
    connect(shown_, &ShownExamination::normsChanged, this, &TForm1::ShowNorms);
    ShowNorms({});
}

void TForm1::NormsButtonToggled(bool shown) {
    normsGroupBox->setVisible(shown);
    normsButton->setText(shown ? kShowHistogram : kShowNorms);
    normsButton->setAccessibleName(shown ? QStringLiteral("Pokaż rozkład czasów reakcji")
                                         : QStringLiteral("Pokaż normy i wcześniejsze badania"));
}

void TForm1::ShowNorms(const report::NormView& view) {
    normsHeadingLabel->SetFittedCaption(view.heading);
    normsTable->setColumnCount(static_cast<int>(view.columns.size()));
    QStringList titles;
    for (int col = 0; col < view.columns.size(); ++col) {
        const report::NormColumn& c = view.columns[col];
        titles << c.title;
        for (int row = 0; row < c.cells.size(); ++row) {
            auto* item = new QTableWidgetItem(c.cells[row]);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            normsTable->setItem(row, col, item);
        }
    }
    normsTable->setHorizontalHeaderLabels(titles);
    normsTable->resizeColumnsToContents();
    normsTable->scrollToTop();
    normsChangeLabel->SetFittedCaption(view.change);
}

}  // namespace tarvolin::window
