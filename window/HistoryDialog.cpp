/*
 * Lists stored examinations in a table and opens, assigns, detaches or deletes the current one.
 * The filter controls lead to ApplyFilter, which builds one filter from them and gives it to
 * model_; the model's signals then bring the count, the current row and the buttons up to date.
 * Records are read and changed through calls to the store whose answers arrive later, so an action
 * takes the row's id first and keeps it while a question or a search is open. Errors leave through
 * failed(), and attempts to change a record end in changed(); refresh() is what rereads the table
 * and the stations.
 */
#include "window/HistoryDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTextDocument>
#include <QVBoxLayout>

#include "records/HistoryModel.h"
#include "records/StoreThread.h"
#include "window/DialogParts.h"
#include "window/ExamineeDialog.h"
#include "window/HistoryPresentation.h"

namespace tarvolin::window {
namespace {

using records::HistoryModel;

// Enter opens the current examination (the table would otherwise only move on).
class HistoryTable : public QTableView {
public:
    using QTableView::QTableView;
    // Called in place of the table's own handling of Enter; while it is empty, the key goes to the
    // base class as usual.
    std::function<void()> onEnter;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onEnter) {
            onEnter();
            return;
        }
        QTableView::keyPressEvent(event);
    }
};

// The columns shown at first. A column added to the model stays hidden until it is listed here or
// switched on from the header's menu.
bool IsBasicColumn(int column) {
    switch (column) {
        case HistoryModel::DateTime:
        case HistoryModel::Code:
        case HistoryModel::Name:
        case HistoryModel::Station:
        case HistoryModel::Program:
        case HistoryModel::Layout:
        case HistoryModel::Mean:
        case HistoryModel::Correct:
        case HistoryModel::Details:
            return true;
        default:
            return false;
    }
}

}  // namespace

HistoryDialog::HistoryDialog(records::StoreThread& store, QString station, QWidget* parent)
    : QDialog(parent, Qt::Window), store_(store), station_(std::move(station)) {
    setObjectName(QStringLiteral("HistoryDialog"));
    setWindowTitle(QStringLiteral("Historia badań"));
    // Closing deletes the dialog, so it must be created with new; the model, the proxy and the
    // table are its children and go with it.
    setAttribute(Qt::WA_DeleteOnClose);

    // ---- Filter
    auto* filterRow = new QHBoxLayout;
    auto* badany = new QLabel(QStringLiteral("&Badany:"), this);
    ComboBadany = new QComboBox(this);
    ComboBadany->setObjectName(QStringLiteral("ComboBadany"));
    // The order must match Anyone, NoExaminee and Chosen, which are used as indexes into this box.
    ComboBadany->addItems({QStringLiteral("wszyscy"), QStringLiteral("bez badanego"),
                           QStringLiteral("wybrany badany")});
    badany->setBuddy(ComboBadany);
    LabelBadany = new QLabel(this);
    LabelBadany->setObjectName(QStringLiteral("LabelBadany"));
    LabelBadany->setTextFormat(Qt::PlainText);
    LabelBadany->setMinimumWidth(100);
    LabelBadany->setMaximumWidth(240);
    ButtonWybierzBadanego = DialogButton(QStringLiteral("Wybierz…"), "ButtonWybierzBadanego", this);
    CheckOd = new QCheckBox(QStringLiteral("&od dnia"), this);
    CheckOd->setObjectName(QStringLiteral("CheckOd"));
    DataOd = FilterDateEdit("DataOd", this);
    CheckDo = new QCheckBox(QStringLiteral("&do dnia"), this);
    CheckDo->setObjectName(QStringLiteral("CheckDo"));
    DataDo = FilterDateEdit("DataDo", this);
    filterRow->addWidget(badany);
    filterRow->addWidget(ComboBadany);
    filterRow->addWidget(ButtonWybierzBadanego);
    filterRow->addWidget(LabelBadany, 1);
    filterRow->addSpacing(12);
    filterRow->addWidget(CheckOd);
    filterRow->addWidget(DataOd);
    filterRow->addWidget(CheckDo);
    filterRow->addWidget(DataDo);
    auto* stanowisko = new QLabel(QStringLiteral("&Stanowisko:"), this);
    ComboStanowisko = new QComboBox(this);
    ComboStanowisko->setObjectName(QStringLiteral("ComboStanowisko"));
    // Item 0 means no limit by station. ApplyFilter and LoadStations tell a real choice by an
    // index above 0, so this entry has to stay first.
    ComboStanowisko->addItem(QStringLiteral("wszystkie"));
    ComboStanowisko->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    stanowisko->setBuddy(ComboStanowisko);
    filterRow->addSpacing(12);
    filterRow->addWidget(stanowisko);
    filterRow->addWidget(ComboStanowisko);

    // ---- Table
    model_ = new HistoryModel(store_, this);
    // The table shows the proxy, yet row numbers and the row count are taken from model_ and used
    // on the table directly. The proxy must therefore keep rows and columns one to one and in
    // order; if it sorted or filtered, the wrong examination would become current.
    auto* proxy = new HistoryPresentation(this);
    proxy->setSourceModel(model_);
    auto* table = new HistoryTable(this);
    Tabela = table;
    Tabela->setObjectName(QStringLiteral("Tabela"));
    Tabela->setModel(proxy);
    Tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
    Tabela->setSelectionMode(QAbstractItemView::SingleSelection);
    Tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tabela->setWordWrap(false);
    Tabela->setAlternatingRowColors(true);
    Tabela->setTabKeyNavigation(false);  // Tab goes on to the buttons; the arrows move in it
    // Fixed row heights and column widths: the view never measures rows it has not loaded.
    Tabela->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Tabela->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    Tabela->verticalHeader()->hide();
    Tabela->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Tabela->horizontalHeader()->setHighlightSections(false);
    // The basic data fits a 1024 px screen; the other counts are in each row's tooltip and can
    // be shown from the header's menu.
    const int widths[HistoryModel::ColumnCount] = {142, 84, 170, 90, 56, 46, 72,  70,
                                                   70,  66, 80,  96, 96, 80, 104, 62};
    // The widths are indexed by the model's column numbers, so they follow the order of its
    // columns. If a column were added without a width here, the array would be filled up with 0
    // and the column would have no width when shown.
    for (int c = 0; c < HistoryModel::ColumnCount; ++c) {
        Tabela->setColumnWidth(c, widths[c]);
        Tabela->setColumnHidden(c, !IsBasicColumn(c));
    }
    Tabela->setMinimumSize(760, 300);
    Tabela->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Tabela->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) {
                ColumnMenu()->popup(Tabela->horizontalHeader()->mapToGlobal(at));
            });
    table->onEnter = [this] { openCurrent(); };

    LabelLiczba = new QLabel(this);
    LabelLiczba->setObjectName(QStringLiteral("LabelLiczba"));

    // ---- Actions
    ButtonOtworz = DialogButton(QStringLiteral("&Otwórz"), "ButtonOtworz", this);
    ButtonPrzypisz = DialogButton(QStringLiteral("&Przypisz badanemu…"), "ButtonPrzypisz", this);
    ButtonOdlacz = DialogButton(QStringLiteral("Odłącz od &badanego"), "ButtonOdlacz", this);
    ButtonUsun = DialogButton(QStringLiteral("&Usuń…"), "ButtonUsun", this);
    ButtonEksport = DialogButton(QStringLiteral("&Eksport CSV…"), "ButtonEksport", this);
    ButtonZamknij = DialogButton(QStringLiteral("&Zamknij"), "ButtonZamknij", this);
    auto* actions = new QHBoxLayout;
    for (QPushButton* b : {ButtonOtworz, ButtonPrzypisz, ButtonOdlacz, ButtonUsun})
        actions->addWidget(b);
    actions->addStretch(1);
    actions->addWidget(ButtonEksport);
    actions->addWidget(ButtonZamknij);

    auto* all = new QVBoxLayout(this);
    all->addLayout(filterRow);
    all->addWidget(Tabela, 1);
    all->addWidget(LabelLiczba);
    all->addLayout(actions);

    // activated comes only from the user's choice, not from setCurrentIndex, so code that sets the
    // box must call ApplyFilter itself. Picking "wybrany badany" opens the search only when no
    // examinee is remembered; otherwise the remembered one applies again.
    connect(ComboBadany, &QComboBox::activated, this, [this](int choice) {
        if (choice == Chosen && !filterExaminee_)
            ChooseExaminee();
        else
            ApplyFilter();
    });
    connect(ButtonWybierzBadanego, &QPushButton::clicked, this, &HistoryDialog::ChooseExaminee);
    connect(CheckOd, &QCheckBox::toggled, DataOd, &QWidget::setEnabled);
    connect(CheckDo, &QCheckBox::toggled, DataDo, &QWidget::setEnabled);
    for (QCheckBox* c : {CheckOd, CheckDo})
        connect(c, &QCheckBox::toggled, this, &HistoryDialog::ApplyFilter);
    for (QDateEdit* d : {DataOd, DataDo})
        connect(d, &QDateEdit::dateChanged, this, &HistoryDialog::ApplyFilter);
    connect(ComboStanowisko, &QComboBox::activated, this, &HistoryDialog::ApplyFilter);
    connect(Tabela, &QAbstractItemView::doubleClicked, this, &HistoryDialog::openCurrent);
    connect(ButtonOtworz, &QPushButton::clicked, this, &HistoryDialog::openCurrent);
    connect(ButtonPrzypisz, &QPushButton::clicked, this, &HistoryDialog::assignCurrent);
    connect(ButtonOdlacz, &QPushButton::clicked, this, &HistoryDialog::unassignCurrent);
    connect(ButtonUsun, &QPushButton::clicked, this, &HistoryDialog::deleteCurrent);
    // Hands over the filter in force in the model, so the export covers the whole filtered set and
    // not just the current row.
    connect(ButtonEksport, &QPushButton::clicked, this,
            [this] { emit exportRequested(model_->filter()); });
    connect(ButtonZamknij, &QPushButton::clicked, this, &QDialog::close);
    connect(model_, &HistoryModel::failed, this, &HistoryDialog::failed);
    connect(model_, &HistoryModel::loaded, this, [this] {
        ShowCount();
        // The first row is made current only when there is none, so loading again does not take
        // away the examiner's place. With an empty result nothing becomes current, and
        // UpdateButtons turns the row actions off.
        if (!Tabela->currentIndex().isValid() && model_->rowCount() > 0)
            Tabela->setCurrentIndex(Tabela->model()->index(0, 0));
        UpdateButtons();
    });
    connect(Tabela->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        // A row that is still loading has no id and cannot be followed yet; the dataChanged
        // handler below catches up once its data is here.
        if (const QString id = currentId(); !id.isEmpty())
            model_->follow(id);
        UpdateButtons();
    });
    // The examination the examiner chose stays current wherever a change moves its row.
    connect(model_, &HistoryModel::followedMoved, this, [this](int row) {
        // The current column is kept, with column 0 if there was no current cell. If the followed
        // examination goes from row 3 to row 4, the current cell moves down by one with it; if it
        // is already there, nothing is touched.
        const QModelIndex current = Tabela->currentIndex();
        if (current.isValid() && current.row() == row)
            return;
        Tabela->setCurrentIndex(
            Tabela->model()->index(row, current.isValid() ? current.column() : 0));
    });
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] {
        // A row made current while it was loading is followed once it is here.
        if (model_->followed().isEmpty() && !currentId().isEmpty())
            model_->follow(currentId());
        // The change may concern the current row, whose examinee decides whether ButtonOdlacz is
        // enabled.
        UpdateButtons();
    });
    UpdateButtons();
    LoadStations();
    Tabela->setFocus();
}

const records::HistoryFilter& HistoryDialog::filter() const {
    return model_->filter();
}

// Empty both without a current row and for a row whose data has not been loaded yet. Callers take
// either as nothing to act on.
QString HistoryDialog::currentId() const {
    const QModelIndex index = Tabela->currentIndex();
    return index.isValid() ? index.data(HistoryModel::IdRole).toString() : QString();
}

void HistoryDialog::refresh() {
    model_->refresh();
    LoadStations();
}

// The stations the records name; the one chosen stays chosen while it is among them.
void HistoryDialog::LoadStations() {
    store_.call<QStringList>(
        this, [](records::ExaminationStore& s) { return s.stations(); },
        [this](const records::Result<QStringList>& r) {
            if (!r)
                return;  // the filter keeps its choices; the table says what failed
            // Read when the answer arrives, not when the question was sent, so a station chosen in
            // between counts.
            const QString chosen =
                ComboStanowisko->currentIndex() > 0 ? ComboStanowisko->currentText() : QString();
            QStringList names = r.value();
            // A chosen station missing from the answer is added back, so that the filter does not
            // change by itself. With "B" chosen and "A", "C" answered, the sorted list is "A",
            // "B", "C", and "B" is selected at index 1 + 1 = 2, past the entry for all stations.
            if (!chosen.isEmpty() && !names.contains(chosen))
                names.append(chosen);
            // Sorted before the comparison below, so that the same stations in another order do
            // not count as a change.
            names.sort();
            QStringList now;
            for (int i = 1; i < ComboStanowisko->count(); ++i)
                now.append(ComboStanowisko->itemText(i));
            // With the same names the box is left untouched.
            if (now == names)
                return;
            // Removing and adding items moves the box's index about; blocking its signals keeps
            // these passing states from being announced.
            ComboStanowisko->blockSignals(true);
            while (ComboStanowisko->count() > 1)
                ComboStanowisko->removeItem(1);
            ComboStanowisko->addItems(names);
            ComboStanowisko->setCurrentIndex(chosen.isEmpty() ? 0 : names.indexOf(chosen) + 1);
            ComboStanowisko->blockSignals(false);
        });
}

// How many examinations the filter holds, or why it can hold none.
void HistoryDialog::ShowCount() {
    // Reversed only when both limits are ticked. From the 10th to the 9th is reversed; the same
    // day twice is a valid period of one day.
    const bool backwards =
        CheckOd->isChecked() && CheckDo->isChecked() && DataDo->date() < DataOd->date();
    LabelLiczba->setText(backwards ? QStringLiteral("„do dnia” jest wcześniej niż „od dnia”: "
                                                    "żadne badanie nie mieści się w tym okresie.")
                                   : QStringLiteral("Badań: %1").arg(model_->rowCount()));
    QPalette palette = LabelLiczba->palette();
    // The normal colour is taken from the dialog so that the label turns back once the days are in
    // order. this-> is needed because the local variable hides the method.
    palette.setColor(QPalette::WindowText,
                     backwards ? QColor(Qt::darkRed) : this->palette().color(QPalette::WindowText));
    LabelLiczba->setPalette(palette);
}

QMenu* HistoryDialog::ColumnMenu() {
    // Built at the first request and then kept, so the check marks are not read from the table
    // again. Code that hides or shows a column by another way than these actions would leave its
    // mark wrong.
    if (columnMenu_)
        return columnMenu_;
    columnMenu_ = new QMenu(this);
    columnMenu_->setObjectName(QStringLiteral("columnMenu"));
    for (int c = 0; c < HistoryModel::ColumnCount; ++c) {
        QAction* a = columnMenu_->addAction(
            Tabela->model()->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString());
        a->setCheckable(true);
        // Set before the connection is made, so that setting the initial state does not call back
        // into the table.
        a->setChecked(!Tabela->isColumnHidden(c));
        a->setEnabled(c != HistoryModel::DateTime);  // a row is always found by its moment
        connect(a, &QAction::toggled, this,
                [this, c](bool on) { Tabela->setColumnHidden(c, !on); });
    }
    return columnMenu_;
}

// To be called after whatever may change the current row or its data. A row still loading disables
// all four buttons; detaching also needs an examinee to detach from.
void HistoryDialog::UpdateButtons() {
    const QModelIndex index = Tabela->currentIndex();
    const bool any = !currentId().isEmpty();
    const bool assigned = any && !index.data(HistoryModel::ExamineeIdRole).toString().isEmpty();
    ButtonOtworz->setEnabled(any);
    ButtonPrzypisz->setEnabled(any);
    ButtonOdlacz->setEnabled(assigned);
    ButtonUsun->setEnabled(any);
}

// No examinee here means the examinations filed under nobody, not those of everybody, and it also
// forgets an examinee chosen earlier.
void HistoryDialog::filterByExaminee(const std::optional<records::Examinee>& examinee) {
    filterExaminee_ = examinee;
    ComboBadany->setCurrentIndex(examinee ? Chosen : NoExaminee);
    ApplyFilter();
}

void HistoryDialog::ApplyFilter() {
    // Starts from a new filter each time, so a control that is off leaves its part unset. "Wybrany
    // badany" without a remembered examinee sets nothing either and so works like "wszyscy".
    records::HistoryFilter f;
    const int choice = ComboBadany->currentIndex();
    if (choice == NoExaminee) {
        f.unassignedOnly = true;
    } else if (choice == Chosen && filterExaminee_) {
        f.examineeId = filterExaminee_->id;
    }
    const QString chosen =
        choice == Chosen && filterExaminee_ ? ExamineeText(*filterExaminee_) : QString();
    // The label holds what fits its largest width; the tooltip and the accessible description
    // carry the full text.
    LabelBadany->setText(
        LabelBadany->fontMetrics().elidedText(chosen, Qt::ElideRight, LabelBadany->maximumWidth()));
    LabelBadany->setToolTip(chosen.isEmpty() ? QString() : Qt::convertFromPlainText(chosen));
    LabelBadany->setAccessibleDescription(chosen);
    if (CheckOd->isChecked())
        f.firstDay = DataOd->date();
    if (CheckDo->isChecked())
        f.lastDay = DataDo->date();
    // Done before the comparison below, so that the message about reversed days follows the
    // controls at once. The number is still the one for the old filter until the model reports
    // loaded.
    ShowCount();
    if (ComboStanowisko->currentIndex() > 0)
        f.station = ComboStanowisko->currentText();
    // An unchanged filter is not set again, so changing a date whose box is not ticked, or picking
    // the same entry again, does not reload the table.
    if (f == model_->filter())
        return;
    model_->setFilter(f);
    UpdateButtons();
}

void HistoryDialog::ChooseExaminee() {
    auto* dialog = new ExamineeDialog(store_, ExamineeDialog::Mode::Choose, station_, this);
    connect(dialog, &ExamineeDialog::chosen, this, [this](const records::Examinee& e) {
        filterExaminee_ = e;
        ComboBadany->setCurrentIndex(Chosen);
        ApplyFilter();
    });
    // Cancelling must not leave the box on "wybrany badany" with nobody chosen, so it goes back to
    // "wszyscy". If an examinee was chosen before, the box and that choice stay as they were.
    connect(dialog, &QDialog::rejected, this, [this] {
        if (!filterExaminee_)
            ComboBadany->setCurrentIndex(Anyone);
        ApplyFilter();
    });
    dialog->open();
}

void HistoryDialog::openCurrent() {
    const QString id = currentId();
    if (id.isEmpty())
        return;
    // Carries the examination and its examinee's text back together, so both are read in one call
    // on the store's side and one answer is enough to open them.
    struct Opened {
        records::Examination x;
        QString examinee;
    };
    store_.call<Opened>(
        this,
        [id](records::ExaminationStore& s) -> records::Result<Opened> {
            records::Result<records::Examination> x = s.examination(id);
            if (!x)
                return x.error();
            Opened o{std::move(x).value(), {}};
            if (!o.x.examineeId.isEmpty()) {
                records::Result<records::Examinee> e = s.examineeById(o.x.examineeId);
                // A failed lookup of the examinee does not stop the opening: the examination is
                // still passed on, with an empty text for the person. Only a failure to read the
                // examination itself ends in failed().
                if (e)
                    o.examinee = ExamineeText(e.value());
            }
            return o;
        },
        [this](const records::Result<Opened>& r) {
            if (!r) {
                emit failed(r.error().message);
                return;
            }
            emit openExamination(r.value().x, r.value().examinee);
        });
}

// Copies the row's texts as they are now, because the question or search that shows them stays
// open while the table may change. Hidden columns can be read just the same. A code "K12" and a
// name cell "Nowak Jan" give "K12  Nowak Jan", and an empty name leaves the code alone.
HistoryDialog::RowNames HistoryDialog::CurrentNames() const {
    const QModelIndex index = Tabela->currentIndex();
    RowNames names;
    names.when = index.siblingAtColumn(HistoryModel::DateTime).data().toString();
    names.examineeId = index.data(HistoryModel::ExamineeIdRole).toString();
    if (names.examineeId.isEmpty()) {
        names.who = HistoryPresentation::noExaminee();
    } else {
        names.who =
            (index.siblingAtColumn(HistoryModel::Code).data().toString() + QStringLiteral("  ") +
             index.siblingAtColumn(HistoryModel::Name).data().toString())
                .trimmed();
    }
    return names;
}

// A question about the examination named; `act` runs only on the explicit yes. The safe answer
// is the default, so an Enter pressed by habit changes nothing.
void HistoryDialog::Ask(const QString& title, const QString& text, const QString& yesText,
                        const char* name, std::function<void()> act) {
    auto* box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::NoButton, this);
    box->setObjectName(QString::fromLatin1(name));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The text contains names typed by people, which must not be taken for markup.
    box->setTextFormat(Qt::PlainText);
    QPushButton* yes = box->addButton(yesText, QMessageBox::DestructiveRole);
    yes->setObjectName(QStringLiteral("ButtonTak"));
    QPushButton* no = box->addButton(QStringLiteral("Anuluj"), QMessageBox::RejectRole);
    no->setObjectName(QStringLiteral("ButtonNie"));
    box->setDefaultButton(no);
    box->setEscapeButton(no);
    // The box opens without blocking, so the caller has returned long before this runs; `act` must
    // hold copies of what it needs, never references to the caller's locals.
    connect(yes, &QPushButton::clicked, this, std::move(act));
    box->open();
    no->setFocus();
}

// The choice has three outcomes: the examinee it already has changes nothing, an examination
// without one is filed at once, and one filed under somebody else is moved only after a further
// question. An examinee newly created in the search dialog arrives by the same signal and is
// treated alike.
void HistoryDialog::assignCurrent() {
    const QString id = currentId();
    if (id.isEmpty())
        return;
    const RowNames names = CurrentNames();
    auto* dialog = new ExamineeDialog(store_, ExamineeDialog::Mode::Choose, station_, this);
    dialog->setWindowTitle(QStringLiteral("Przypisz badanie badanemu"));
    dialog->setChoosingFor(
        QStringLiteral("Badanie z %1, teraz: %2.\nWybierz badanego, któremu je przypisać.")
            .arg(names.when, names.who));
    // The id and names from before the search are captured, so the examination named in the
    // introduction is the one assigned, even if another row has become current since.
    connect(dialog, &ExamineeDialog::chosen, this, [this, id, names](const records::Examinee& e) {
        if (e.id == names.examineeId)
            return;  // already filed there
        if (names.examineeId.isEmpty()) {
            Assign(id, e.id);
            return;
        }
        Ask(QStringLiteral("Przenieś badanie"),
            QStringLiteral("Badanie z %1 jest przypisane badanemu: %2.\n\nPrzenieść je "
                           "do badanego: %3?")
                .arg(names.when, names.who, ExamineeText(e)),
            QStringLiteral("Przenieś"), "MoveQuestion", [this, id, to = e.id] { Assign(id, to); });
    });
    dialog->open();
}

void HistoryDialog::unassignCurrent() {
    const QString id = currentId();
    if (id.isEmpty())
        return;
    const RowNames names = CurrentNames();
    // Detaching goes through Assign as well, with an empty examinee id standing for nobody.
    Ask(QStringLiteral("Odłącz od badanego"),
        QStringLiteral("Odłączyć badanie z %1 od badanego: %2?\n\nBadanie zostanie w bazie "
                       "danych bez badanego.")
            .arg(names.when, names.who),
        QStringLiteral("Odłącz"), "UnassignQuestion", [this, id] { Assign(id, QString()); });
}

void HistoryDialog::Assign(const QString& examinationId, const QString& examineeId) {
    store_.call<void>(
        this,
        [examinationId, examineeId](records::ExaminationStore& s) {
            return s.assignExamination(examinationId, examineeId);
        },
        [this](const records::Result<void>& r) {
            if (!r)
                emit failed(r.error().message);
            // This and changed() follow a failure too, so whoever listens to changed() should
            // reread the records and not assume that the assignment took place.
            LoadStations();
            emit changed();
        });
}

void HistoryDialog::deleteCurrent() {
    const QString id = currentId();
    if (id.isEmpty())
        return;
    const RowNames names = CurrentNames();
    // The id is fixed before the question appears, so the deletion applies to the examination it
    // names, whatever row is current when the answer is given.
    Ask(QStringLiteral("Usuń badanie"),
        QStringLiteral("Usunąć badanie z %1 (%2) z bazy danych? Tego nie można cofnąć.")
            .arg(names.when, names.who),
        QStringLiteral("Usuń"), "DeleteQuestion", [this, id] {
            store_.call<void>(
                this, [id](records::ExaminationStore& s) { return s.deleteExamination(id); },
                [this](const records::Result<void>& r) {
                    if (!r)
                        emit failed(r.error().message);
                    // As after an assignment, the stations are reread and changed() is emitted
                    // whether or not the deletion worked. A station whose last examination is gone
                    // can then drop out of the list, unless it is the one chosen in the filter.
                    LoadStations();
                    emit changed();
                });
        });
}

}  // namespace tarvolin::window
