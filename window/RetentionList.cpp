/*
 * Shows the retention period and the examinees past it, and lets the user change the period or
 * pick someone to erase. Each store access is a pair of lambdas given to StoreThread::call: the
 * first works on the store, the second puts its answer into the widgets. refresh reads the years
 * and then the rows that depend on them, and passes them to showYears and showRows in that order,
 * because the status text needs years_. saveYears writes and then goes through refresh, so the
 * widgets show what the store holds. rows_ and the table share one row order, which the erase
 * button relies on.
 */
#include "window/RetentionList.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "records/StoreThread.h"

namespace tarvolin::window {

using records::ExaminationStore;
using records::Result;
using records::RetentionRow;

namespace {

// "1 rok", "3 lata", "5 lat", "22 lata".
QString YearsWord(int years) {
    // Only exactly 1 takes "rok"; 21 falls through and gives "lat".
    if (years == 1)
        return QStringLiteral("rok");
    // The tens digit singles out the teens: 22 has tens 2 and last 2, so "lata", while 12 and 112
    // both have tens 1, so "lat". 0 also gives "lat".
    const int tens = years % 100 / 10;
    const int last = years % 10;
    return tens != 1 && last >= 2 && last <= 4 ? QStringLiteral("lata") : QStringLiteral("lat");
}

}  // namespace

RetentionList::RetentionList(records::StoreThread& store, QWidget* parent, QDate today)
    : QWidget(parent), store_(store), today_(today) {
    setObjectName(QStringLiteral("RetentionList"));
    auto* yearsLabel = new QLabel(QStringLiteral("Badania &przechowujemy przez:"), this);
    yearsBox = new QSpinBox(this);
    yearsBox->setObjectName(QStringLiteral("yearsBox"));
    // 0 is the minimum and stands for no period set; Qt shows the special value text in place of
    // the number and suffix at the minimum.
    yearsBox->setRange(0, records::kMaxRetentionYears);
    yearsBox->setSpecialValueText(QStringLiteral("nie ustalono"));
    yearsBox->setSuffix(QStringLiteral(" lat"));  // follows the number
    yearsBox->setEnabled(false);                  // until the years are read
    yearsLabel->setBuddy(yearsBox);
    saveYearsButton = new QPushButton(QStringLiteral("&Ustaw"), this);
    saveYearsButton->setObjectName(QStringLiteral("saveYearsButton"));
    // Inside a dialog a push button is auto-default unless told otherwise, and Enter in a field
    // could then press it.
    saveYearsButton->setAutoDefault(false);
    saveYearsButton->setEnabled(false);
    auto* yearsRow = new QHBoxLayout;
    yearsRow->addWidget(yearsLabel);
    yearsRow->addWidget(yearsBox);
    yearsRow->addWidget(saveYearsButton);
    yearsRow->addStretch();

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    // Store messages are shown here too, so any markup characters in them must appear as typed.
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setWordWrap(true);

    examineeTable = new QTableWidget(0, 4, this);
    examineeTable->setObjectName(QStringLiteral("examineeTable"));
    examineeTable->setHorizontalHeaderLabels(
        {QStringLiteral("Kod"), QStringLiteral("Nazwisko i imiona"),
         QStringLiteral("Ostatnie badanie"), QStringLiteral("Badań")});
    examineeTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    examineeTable->setSelectionMode(QAbstractItemView::SingleSelection);
    examineeTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    examineeTable->verticalHeader()->hide();
    examineeTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    examineeTable->setMinimumHeight(120);

    eraseButton = new QPushButton(QStringLiteral("Usuń&…"), this);
    eraseButton->setObjectName(QStringLiteral("eraseButton"));
    eraseButton->setAutoDefault(false);
    eraseButton->setEnabled(false);

    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->addLayout(yearsRow);
    all->addWidget(statusLabel);
    all->addWidget(examineeTable);
    all->addWidget(eraseButton, 0, Qt::AlignLeft);

    connect(saveYearsButton, &QPushButton::clicked, this, &RetentionList::saveYears);
    // Runs on the user's changes only, since showYears blocks the signal. An unset period compares
    // as 0, so the button is enabled only while the box differs from the stored value: with 5
    // stored, going to 6 enables it and going back to 5 disables it.
    connect(yearsBox, &QSpinBox::valueChanged, this, [this](int value) {
        yearsBox->setSuffix(QLatin1Char(' ') + YearsWord(value));
        saveYearsButton->setEnabled(value != years_.value_or(0));
    });
    connect(examineeTable, &QTableWidget::itemSelectionChanged, this,
            [this] { eraseButton->setEnabled(!examineeTable->selectedItems().isEmpty()); });
    connect(eraseButton, &QPushButton::clicked, this, [this] {
        // currentRow is -1 when there is no current cell, so the index is checked before it is
        // used on rows_.
        const int row = examineeTable->currentRow();
        if (row >= 0 && row < rows_.size())
            emit eraseRequested(rows_[row].examineeId);
    });
    // An erasure reported by the store may remove a listed examinee or alter the counts, so the
    // list is read again; other kinds of change are ignored.
    connect(&store_, &records::StoreThread::changed, this,
            [this](const records::StoreChange& change) {
                if (change.kind == records::StoreChange::Kind::ExamineeErased)
                    refresh();
            });
    refresh();
}

void RetentionList::refresh() {
    // The clock is read on every refresh, not once in the constructor, so a widget left open past
    // midnight counts from the new day.
    const QDate today = today_.isValid() ? today_ : QDate::currentDate();
    struct Answer {
        std::optional<int> years;
        QList<RetentionRow> rows;
    };
    // Years and rows travel in one Answer, so the widgets never show a list counted with a
    // different period. Either failed read ends the work with its error, and then the years field
    // and the table keep their former contents.
    store_.call<Answer>(
        this,
        [today](ExaminationStore& s) -> Result<Answer> {
            Result<std::optional<int>> years = s.retentionYears();
            if (!years)
                return years.error();
            // With no period set nobody can be past it: the query is skipped and the Answer holds
            // no years and an empty list.
            if (!years.value())
                return Answer{};
            Result<QList<RetentionRow>> rows = s.examineesPastRetention(*years.value(), today);
            if (!rows)
                return rows.error();
            return Answer{years.value(), rows.value()};
        },
        [this](const Result<Answer>& answer) {
            if (!answer) {
                showProblem(answer.error().message);
            } else {
                showYears(answer.value().years);
                showRows(answer.value().rows);
            }
            // Emitted after success and failure alike, once the widgets are up to date.
            emit refreshed();
        });
}

void RetentionList::saveYears() {
    // The reverse of value_or(0) in showYears: 0 in the box is stored as no value, 5 as 5.
    const std::optional<int> years =
        yearsBox->value() == 0 ? std::nullopt : std::optional<int>(yearsBox->value());
    // Disabled at once so a second click cannot send the same write again while the first is
    // pending.
    saveYearsButton->setEnabled(false);
    store_.call<void>(
        this, [years](ExaminationStore& s) { return s.setRetentionYears(years); },
        [this](const Result<void>& saved) {
            if (!saved) {
                showProblem(saved.error().message);
                emit refreshed();
                return;
            }
            // refresh emits refreshed itself, so this path must not emit it as well; the failure
            // path above does so because it stops short of refresh.
            refresh();
        });
}

void RetentionList::showYears(std::optional<int> years) {
    years_ = years;
    // Without the blocker setValue would run the valueChanged handler. As it is silenced, the
    // suffix and the button are set by hand below: 3 years gives the suffix " lata" and a disabled
    // button.
    const QSignalBlocker quiet(yearsBox);
    yearsBox->setValue(years.value_or(0));
    yearsBox->setSuffix(QLatin1Char(' ') + YearsWord(years.value_or(0)));
    yearsBox->setEnabled(true);
    saveYearsButton->setEnabled(false);
}

void RetentionList::showRows(const QList<RetentionRow>& rows) {
    // Table row i must stay rows_[i], because the erase button looks up the examinee by row
    // number; sorting the table itself would break that.
    rows_ = rows;
    // Going through zero rows drops the old items and the selection with them, so no earlier pick
    // carries over to another examinee.
    examineeTable->setRowCount(0);
    examineeTable->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const RetentionRow& r = rows[i];
        // trimmed removes the joining space when the surname or the given names are empty.
        const QStringList cells{r.code, (r.surname + QLatin1Char(' ') + r.givenNames).trimmed(),
                                r.lastExamination.toString(QStringLiteral("dd.MM.yyyy")),
                                QString::number(r.examinations)};
        for (int c = 0; c < cells.size(); ++c)
            examineeTable->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    examineeTable->resizeColumnToContents(0);
    examineeTable->resizeColumnToContents(2);
    eraseButton->setEnabled(false);
    // Three cases: no period, nobody past it, or a list. The last two may dereference years_
    // because the first has ruled out an empty one. Two rows and 5 years fill the last text with
    // 2, 5 and "lat".
    if (!years_)
        statusLabel->setText(QStringLiteral(
            "Okres przechowywania nie jest ustalony: żadne badanie nie jest usuwane samo."));
    else if (rows.isEmpty())
        statusLabel->setText(QStringLiteral("Nikt nie jest przechowywany dłużej niż %1 %2.")
                                 .arg(*years_)
                                 .arg(YearsWord(*years_)));
    else
        statusLabel->setText(
            QStringLiteral("Ostatnie badanie tych badanych (%1) było ponad %2 %3 temu. Nic nie "
                           "jest usuwane samo: wybierz badanego i „Usuń…”.")
                .arg(rows.size())
                .arg(*years_)
                .arg(YearsWord(*years_)));
}

void RetentionList::showProblem(const QString& text) {
    statusLabel->setText(text);
}

}  // namespace tarvolin::window
