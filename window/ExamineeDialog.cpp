/*
 * Runs one dialog with two pages, a search and a form, of which SetMode shows one at a time.
 * Typing in the search restarts a short timer; when it runs out a query goes to the store, and
 * ShowFound takes the answer unless a later query has been sent since. Both pages end the same
 * way, with chosen emitted just before accept(): for the picked row, or for the typed record once
 * the store has saved it. The form's texts are kept in untouched_ as they stood when it was set
 * up, filled or saved, and reject() compares against them before it closes. Complaints share one
 * label, which goes again when the field concerned is mended.
 */
#include "window/ExamineeDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QVBoxLayout>

#include "records/StoreThread.h"

namespace tarvolin::window {
namespace {

// Rows never wider than the list: a long name ends in "…" instead of running off unseen.
class FitToList : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The delegate's parent has to be the view itself, as its viewport sets the limit; with
    // another kind of parent the cast gives null and the natural width stands. A row 600 px wide
    // in a 380 px viewport reports 380, so the text is elided instead of being cut off.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (const auto* view = qobject_cast<const QAbstractItemView*>(parent()))
            size.setWidth(std::min(size.width(), view->viewport()->width()));
        return size;
    }
};

// The name is set as the object name, by which findChild and style sheets can reach the field.
QLineEdit* LineEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

}  // namespace

QString ExamineeText(const records::Examinee& e) {
    // Trimming covers a missing part of the name: "K12" with surname "Nowak" and no given names
    // joins to "Nowak ", then gives "K12  Nowak". With both missing the code stands alone, without
    // trailing spaces.
    const QString name = (e.surname + QLatin1Char(' ') + e.givenNames).trimmed();
    return name.isEmpty() ? e.code : e.code + QStringLiteral("  ") + name;
}

ExamineeDialog::ExamineeDialog(records::StoreThread& store, Mode mode, QString station,
                               QWidget* parent, std::optional<records::Examinee> editing)
    : QDialog(parent),
      store_(store),
      mode_(mode),
      station_(std::move(station)),
      editing_(std::move(editing)) {
    setObjectName(QStringLiteral("ExamineeDialog"));
    // The dialog deletes itself on closing, so it must be created with new, and no caller may use
    // its pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);

    // ---- Search
    SearchPart = new QWidget(this);
    auto* search = new QVBoxLayout(SearchPart);
    search->setContentsMargins(0, 0, 0, 0);
    auto* searchLabel = new QLabel(QStringLiteral("&Szukaj (kod, nazwisko lub imię):"), SearchPart);
    EditSzukaj = LineEdit(SearchPart, "EditSzukaj");
    EditSzukaj->setClearButtonEnabled(true);
    searchLabel->setBuddy(EditSzukaj);
    ListaBadanych = new QListWidget(SearchPart);
    ListaBadanych->setObjectName(QStringLiteral("ListaBadanych"));
    ListaBadanych->setMinimumSize(380, 220);
    ListaBadanych->setUniformItemSizes(true);
    // A long name ends in "…" within the list's width; its tooltip holds all of it.
    ListaBadanych->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListaBadanych->setTextElideMode(Qt::ElideRight);
    ListaBadanych->setResizeMode(QListView::Adjust);
    ListaBadanych->setItemDelegate(new FitToList(ListaBadanych));
    ButtonNowy = new QPushButton(QStringLiteral("&Nowy badany…"), SearchPart);
    ButtonNowy->setObjectName(QStringLiteral("ButtonNowy"));
    // Keeps Enter for ButtonOk: an auto-default button becomes the dialog's default while it has
    // the focus.
    ButtonNowy->setAutoDefault(false);
    search->addWidget(searchLabel);
    search->addWidget(EditSzukaj);
    search->addWidget(ListaBadanych);
    search->addWidget(ButtonNowy, 0, Qt::AlignLeft);

    // ---- Fields
    FormPart = new QWidget(this);
    auto* form = new QFormLayout(FormPart);
    form->setContentsMargins(0, 0, 0, 0);
    EditKod = LineEdit(FormPart, "EditKod");
    EditNazwisko = LineEdit(FormPart, "EditNazwisko");
    EditImiona = LineEdit(FormPart, "EditImiona");
    EditDataUrodzenia = LineEdit(FormPart, "EditDataUrodzenia");
    EditDataUrodzenia->setPlaceholderText(QStringLiteral("RRRR-MM-DD"));
    ComboPlec = new QComboBox(FormPart);
    ComboPlec->setObjectName(QStringLiteral("ComboPlec"));
    // The value stored with each item is what Fill looks up and Save reads back, so the items can
    // be reordered or reworded without changing what is saved.
    ComboPlec->addItem(QStringLiteral("nie podano"), int(records::Sex::Unknown));
    ComboPlec->addItem(QStringLiteral("kobieta"), int(records::Sex::Female));
    ComboPlec->addItem(QStringLiteral("mężczyzna"), int(records::Sex::Male));
    EditUwagi = new QPlainTextEdit(FormPart);
    EditUwagi->setObjectName(QStringLiteral("EditUwagi"));
    // Tab moves on to the next control; otherwise it would put a tab character into the notes and
    // hold the keyboard there.
    EditUwagi->setTabChangesFocus(true);
    EditUwagi->setMinimumSize(300, 80);
    form->addRow(QStringLiteral("&Kod (nr kartoteki):"), EditKod);
    form->addRow(QStringLiteral("Na&zwisko:"), EditNazwisko);
    form->addRow(QStringLiteral("&Imiona:"), EditImiona);
    form->addRow(QStringLiteral("&Data urodzenia:"), EditDataUrodzenia);
    form->addRow(QStringLiteral("&Płeć:"), ComboPlec);
    form->addRow(QStringLiteral("&Uwagi:"), EditUwagi);
    // Stations of a centre share examinees; the later change wins, and this says whose it was.
    LabelZmiana = new QLabel(FormPart);
    LabelZmiana->setObjectName(QStringLiteral("LabelZmiana"));
    LabelZmiana->setTextFormat(Qt::PlainText);
    form->addRow(QStringLiteral("Ostatnia zmiana:"), LabelZmiana);
    // Fill shows this row for a record that has a moment of change, so a new examinee's form has
    // no empty line.
    form->setRowVisible(LabelZmiana, false);

    LabelKomunikat = new QLabel(this);
    LabelKomunikat->setObjectName(QStringLiteral("LabelKomunikat"));
    LabelKomunikat->setTextFormat(Qt::PlainText);
    LabelKomunikat->setWordWrap(true);
    QPalette red = LabelKomunikat->palette();
    red.setColor(QPalette::WindowText, QColor(192, 0, 0));
    LabelKomunikat->setPalette(red);
    LabelKomunikat->hide();

    auto* buttons = new QDialogButtonBox(this);
    ButtonOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonAnuluj = buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    ButtonAnuluj->setObjectName(QStringLiteral("ButtonAnuluj"));
    connect(ButtonOk, &QPushButton::clicked, this, &ExamineeDialog::Confirm);
    connect(ButtonAnuluj, &QPushButton::clicked, this, &QDialog::reject);

    introLabel = new QLabel(this);
    introLabel->setObjectName(QStringLiteral("introLabel"));
    introLabel->setTextFormat(Qt::PlainText);
    introLabel->setWordWrap(true);
    introLabel->hide();

    auto* all = new QVBoxLayout(this);
    all->addWidget(introLabel);
    all->addWidget(SearchPart);
    all->addWidget(FormPart);
    all->addWidget(LabelKomunikat);
    all->addWidget(buttons);

    // start() restarts a running single-shot timer, so quick typing sends one query: keys at 0,
    // 100 and 200 ms lead to a single search at 350 ms.
    typing_.setSingleShot(true);
    typing_.setInterval(kTypingPauseMs);
    connect(&typing_, &QTimer::timeout, this, &ExamineeDialog::Search);
    connect(EditSzukaj, &QLineEdit::textChanged, this, [this] { typing_.start(); });
    connect(ListaBadanych, &QListWidget::itemActivated, this, &ExamineeDialog::ChooseSelected);
    connect(ButtonNowy, &QPushButton::clicked, this, [this] {
        // SetMode takes its snapshot while the code is still empty, so a code carried over from
        // the search counts as a typed change. After searching for " K12 " the field holds "K12",
        // and closing the form asks first.
        SetMode(Mode::Create);
        // What was typed into the search is most likely the new code.
        EditKod->setText(EditSzukaj->text().trimmed());
        EditKod->setFocus();
    });

    // Only these two fields have complaints that ForgetMended can judge. A complaint about the
    // search goes with the next search answer instead.
    for (QLineEdit* field : {EditKod, EditDataUrodzenia})
        connect(field, &QLineEdit::textChanged, this, [this, field] { ForgetMended(field); });

    // Comes after all widgets exist, because SetMode touches both pages, the label and the
    // buttons. Fill follows it and takes the snapshot again, now of the record's own texts. In
    // Choose the first query goes out at once, without waiting for typing.
    SetMode(mode_);
    if (mode_ == Mode::Edit && editing_)
        Fill(*editing_);
    if (mode_ == Mode::Choose)
        Search();
}

// Also runs in a dialog already on screen, when the search gives way to a new record. From then on
// mode_ decides what Confirm and reject() do; editing_ is left as it is, so Save checks the mode
// too before it reuses that record.
void ExamineeDialog::SetMode(Mode mode) {
    mode_ = mode;
    const bool choose = mode == Mode::Choose;
    SearchPart->setVisible(choose);
    FormPart->setVisible(!choose);
    LabelKomunikat->hide();
    switch (mode) {
        case Mode::Choose:
            setWindowTitle(QStringLiteral("Wybierz badanego"));
            ButtonOk->setText(QStringLiteral("&Wybierz"));
            EditSzukaj->setFocus();
            break;
        case Mode::Create:
            setWindowTitle(QStringLiteral("Nowy badany"));
            ButtonOk->setText(QStringLiteral("&Zapisz"));
            EditKod->setFocus();
            break;
        case Mode::Edit:
            setWindowTitle(QStringLiteral("Edytuj badanego"));
            ButtonOk->setText(QStringLiteral("&Zapisz"));
            EditKod->setFocus();
            break;
    }
    ButtonOk->setDefault(true);
    untouched_ = FieldTexts();
    adjustSize();
}

// Works on either side of the first search answer: rows already listed lose their current one
// here, and rows that come later get none because preselect_ is off. Confirming then finds row -1
// and asks for a choice. An empty intro hides the label but leaves preselection off.
void ExamineeDialog::setChoosingFor(const QString& intro) {
    introLabel->setText(intro);
    introLabel->setVisible(!intro.isEmpty());
    preselect_ = false;
    ListaBadanych->setCurrentRow(-1);
    ListaBadanych->clearSelection();
    adjustSize();
}

// Compares what is displayed, not parsed values, so a half-typed date counts as a change, and a
// change undone by hand no longer does.
QStringList ExamineeDialog::FieldTexts() const {
    return {EditKod->text(),           EditNazwisko->text(),     EditImiona->text(),
            EditDataUrodzenia->text(), ComboPlec->currentText(), EditUwagi->toPlainText()};
}

void ExamineeDialog::reject() {
    if (mode_ == Mode::Choose || saving_ || FieldTexts() == untouched_) {
        QDialog::reject();
        return;
    }
    // The question does not block, so reject() can be called again while it is open. The box
    // deletes itself on closing, so a later attempt finds none and asks anew.
    if (findChild<QMessageBox*>(QStringLiteral("DiscardQuestion")))
        return;  // already asking
    auto* box = new QMessageBox(QMessageBox::Question, windowTitle(),
                                QStringLiteral("Odrzucić zmiany wpisane w formularzu?"),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("DiscardQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* discard =
        box->addButton(QStringLiteral("&Odrzuć zmiany"), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("discardButton"));
    QPushButton* back =
        box->addButton(QStringLiteral("&Wróć do formularza"), QMessageBox::RejectRole);
    back->setObjectName(QStringLiteral("backButton"));
    // Enter and Escape both lead back to the form, so the typed text is lost only by pressing the
    // other button.
    box->setDefaultButton(back);
    box->setEscapeButton(back);
    // Goes straight to the base class; this class's own reject() would still find the fields
    // changed.
    connect(discard, &QPushButton::clicked, this, [this] { QDialog::reject(); });
    box->open();
}

void ExamineeDialog::Fill(const records::Examinee& e) {
    EditKod->setText(e.code);
    EditNazwisko->setText(e.surname);
    EditImiona->setText(e.givenNames);
    EditDataUrodzenia->setText(e.birthDate.isNull() ? QString()
                                                    : e.birthDate.toString(Qt::ISODate));
    ComboPlec->setCurrentIndex(ComboPlec->findData(int(e.sex)));
    EditUwagi->setPlainText(e.notes);
    const bool known = e.changed.utcMs != 0;
    // Taken after the fields are set, so the record as loaded counts as untouched.
    untouched_ = FieldTexts();
    LabelZmiana->setText(
        known ? QStringLiteral("%1, %2").arg(
                    e.changed.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                    e.changedStation.isEmpty() ? QStringLiteral("stanowisko nieznane")
                                               : e.changedStation)
              : QString());
    if (auto* form = qobject_cast<QFormLayout*>(FormPart->layout()))
        form->setRowVisible(LabelZmiana, known);
}

// An empty text withdraws the complaint. One without a field, such as a store error, is not tied
// to any typing and stays until the next call here or a change of mode.
void ExamineeDialog::Complain(const QString& text, QWidget* field) {
    LabelKomunikat->setText(text);
    LabelKomunikat->setVisible(!text.isEmpty());
    complainedOf_ = text.isEmpty() ? nullptr : field;
    if (field)
        field->setFocus();
}

void ExamineeDialog::ForgetMended(QWidget* field) {
    if (field != complainedOf_)
        return;
    bool mended = false;
    if (field == EditKod) {
        const QString code = EditKod->text().trimmed();
        // A taken code stays complained of until it really differs: after "K12" was refused, "K12
        // " is trimmed to the same code and keeps the message, while "K123" clears it.
        mended = !code.isEmpty() && code != refusedCode_;
    } else if (field == EditDataUrodzenia) {
        const QString text = EditDataUrodzenia->text().trimmed();
        const QDate date = QDate::fromString(text, Qt::ISODate);
        // The same test as in Save: empty, or a real date not in the future. The 30th of February
        // therefore keeps the message.
        mended = text.isEmpty() || (date.isValid() && date <= QDate::currentDate());
    }
    if (mended)
        Complain(QString());
}

void ExamineeDialog::Search() {
    // The query's number and its text are captured by value: the first lambda runs on the store's
    // thread and must not read the widgets.
    const quint64 generation = ++generation_;
    const QString typed = EditSzukaj->text();
    store_.call<QList<records::Examinee>>(
        this, [typed](records::ExaminationStore& s) { return s.findExaminees(typed, kFound); },
        [this, generation](const records::Result<QList<records::Examinee>>& r) {
            // A failed search gives an empty list along with its message, so no rows of an earlier
            // answer remain to be picked.
            ShowFound(generation, r.ok() ? r.value() : QList<records::Examinee>{},
                      r.ok() ? QString() : r.error().message);
        });
}

void ExamineeDialog::ShowFound(quint64 generation, const QList<records::Examinee>& found,
                               const QString& error) {
    if (generation != generation_)
        return;  // the examiner has typed on since
    // found_ and the list's rows must stay parallel, since ChooseSelected uses the row number as
    // an index into found_.
    found_ = found;
    ListaBadanych->clear();
    for (const records::Examinee& e : found_) {
        auto* item = new QListWidgetItem(ExamineeText(e));
        // Tooltips recognise markup by themselves, so the text is escaped first; a name containing
        // "<b>" then appears literally.
        item->setToolTip(Qt::convertFromPlainText(item->text()));
        ListaBadanych->addItem(item);
    }
    if (!found_.isEmpty() && preselect_)
        ListaBadanych->setCurrentRow(0);
    Complain(error);
}

void ExamineeDialog::Confirm() {
    if (mode_ == Mode::Choose)
        ChooseSelected();
    else
        Save();
}

void ExamineeDialog::ChooseSelected() {
    const int row = ListaBadanych->currentRow();
    if (row < 0 || row >= found_.size()) {
        Complain(QStringLiteral("Wybierz badanego z listy."), EditSzukaj);
        return;
    }
    // Emitted before accept(), which ends in the dialog's deletion.
    emit chosen(found_[row]);
    accept();
}

void ExamineeDialog::Save() {
    if (saving_)
        return;
    // Editing starts from the existing record, so what the form does not show, such as its id, is
    // kept. A new record starts blank and gets its id below.
    records::Examinee e = editing_ && mode_ == Mode::Edit ? *editing_ : records::Examinee{};
    if (e.id.isEmpty())
        e.id = records::NewRecordId();
    e.code = EditKod->text();
    e.surname = EditNazwisko->text();
    e.givenNames = EditImiona->text();
    const QString date = EditDataUrodzenia->text().trimmed();
    // Cleared first, so that emptying the field removes a date the edited record had.
    e.birthDate = QDate();
    if (!date.isEmpty()) {
        e.birthDate = QDate::fromString(date, Qt::ISODate);
        if (!e.birthDate.isValid() || e.birthDate > QDate::currentDate()) {
            Complain(QStringLiteral("Nieprawidłowa data urodzenia. Wpisz ją jako RRRR-MM-DD albo "
                                    "zostaw pole puste."),
                     EditDataUrodzenia);
            return;
        }
    }
    e.sex = static_cast<records::Sex>(ComboPlec->currentData().toInt());
    e.notes = EditUwagi->toPlainText();
    e.changed = records::Moment::now();
    e.changedStation = station_;
    if (e.code.trimmed().isEmpty()) {
        Complain(QStringLiteral("Podaj kod badanego (numer kartoteki)."), EditKod);
        return;
    }

    // Until the answer comes, Save returns at once and a second Enter cannot send the record
    // twice. The flag is cleared before success and failure part ways; otherwise a refused record
    // could not be corrected and saved again.
    saving_ = true;
    ButtonOk->setEnabled(false);
    // Both lambdas hold their own copy of the record, so chosen reports exactly what was saved,
    // even if a field was edited in the meantime.
    store_.call<void>(
        this, [e](records::ExaminationStore& s) { return s.saveExaminee(e); },
        [this, e](const records::Result<void>& r) {
            saving_ = false;
            ButtonOk->setEnabled(true);
            if (!r.ok()) {
                // Only a duplicate code can be mended in a particular field, so it gets the focus
                // and is remembered for ForgetMended; other errors are shown with the store's own
                // message.
                const bool duplicate = r.error().kind == records::StoreError::Kind::Duplicate;
                if (duplicate)
                    refusedCode_ = e.code.trimmed();
                Complain(duplicate ? QStringLiteral("Badany o tym kodzie już istnieje. Podaj "
                                                    "inny kod albo wybierz tego badanego z listy.")
                                   : r.error().message,
                         duplicate ? EditKod : nullptr);
                return;
            }
            editing_ = e;
            untouched_ = FieldTexts();
            emit chosen(e);
            accept();
        });
}

}  // namespace tarvolin::window
