/*
 * Lets the user pick one person, counts their examinations through the store and then erases the
 * person, with the examinations kept or deleted. A choice made by the constructor, the picker or
 * the retention list ends in setExaminee(), which drops the old count and starts a new one. Store
 * answers come back in callbacks, so members carry the state in between: `examinations_` stays
 * negative until a count is known, `generation_` tells outdated counts from the current one, and
 * `erasing_` covers a running erasure. updateButtons() turns that state into enabled buttons and
 * has to run after a change to it.
 */
#include "window/EraseExamineeDialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "records/StoreThread.h"
#include "window/ExamineeDialog.h"
#include "window/RetentionList.h"

namespace tarvolin::window {

using records::ExaminationStore;
using records::Examinee;
using records::Result;

EraseExamineeDialog::EraseExamineeDialog(records::StoreThread& store, QString station,
                                         std::optional<Examinee> current, QWidget* parent,
                                         QDate today)
    : QDialog(parent), store_(store), station_(std::move(station)) {
    setObjectName(QStringLiteral("EraseExamineeDialog"));
    setWindowTitle(QStringLiteral("Usuń badanego"));
    // Closing deletes the dialog, so it has to be created with new and not used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);

    auto* intro = new QLabel(
        QStringLiteral("Na prośbę badanego usuwa się wszystko, co go identyfikuje: jego dane, "
                       "a w dzienniku zmian teksty o nim (zostają tylko numery rekordów). Tego "
                       "nie można cofnąć."),
        this);
    intro->setWordWrap(true);

    auto* who = new QGroupBox(QStringLiteral("Badany"), this);
    examineeLabel = new QLabel(who);
    examineeLabel->setObjectName(QStringLiteral("examineeLabel"));
    // Plain text keeps Qt from reading characters such as "<" in a person's data as markup.
    examineeLabel->setTextFormat(Qt::PlainText);
    examineeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    chooseButton = new QPushButton(QStringLiteral("&Wybierz…"), who);
    chooseButton->setObjectName(QStringLiteral("chooseButton"));
    chooseButton->setAutoDefault(false);
    countLabel = new QLabel(who);
    countLabel->setObjectName(QStringLiteral("countLabel"));
    countLabel->setTextFormat(Qt::PlainText);
    // Both radio buttons have `who` as parent, which makes them exclude each other without a
    // QButtonGroup; erase() therefore needs to read only this one.
    keepButton = new QRadioButton(
        QStringLiteral("&Zachowaj jego badania bez danych osobowych (zostaje tylko płeć i wiek w "
                       "dniu badania, dla grupy odniesienia i norm)"),
        who);
    keepButton->setObjectName(QStringLiteral("keepButton"));
    deleteButton = new QRadioButton(QStringLiteral("Usuń &także jego badania"), who);
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    keepButton->setChecked(true);
    auto* whoRow = new QHBoxLayout;
    whoRow->addWidget(examineeLabel, 1);
    whoRow->addWidget(chooseButton);
    auto* whoLayout = new QVBoxLayout(who);
    whoLayout->addLayout(whoRow);
    whoLayout->addWidget(countLabel);
    whoLayout->addWidget(keepButton);
    whoLayout->addWidget(deleteButton);

    messageLabel = new QLabel(this);
    messageLabel->setObjectName(QStringLiteral("messageLabel"));
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setWordWrap(true);
    messageLabel->hide();

    retentionGroup = new QGroupBox(QStringLiteral("Okres przechowywania badań"), this);
    retentionList = new RetentionList(store_, retentionGroup, today);
    auto* retentionLayout = new QVBoxLayout(retentionGroup);
    retentionLayout->addWidget(retentionList);

    auto* buttons = new QDialogButtonBox(this);
    eraseButton =
        buttons->addButton(QStringLiteral("&Usuń badanego"), QDialogButtonBox::DestructiveRole);
    eraseButton->setObjectName(QStringLiteral("eraseButton"));
    eraseButton->setAutoDefault(false);
    closeButton = buttons->addButton(QStringLiteral("Zamknij"), QDialogButtonBox::RejectRole);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setDefault(true);  // Enter never erases anyone

    auto* all = new QVBoxLayout(this);
    all->addWidget(intro);
    all->addWidget(who);
    all->addWidget(messageLabel);
    all->addWidget(retentionGroup, 1);
    all->addWidget(buttons);
    setMinimumWidth(520);

    connect(chooseButton, &QPushButton::clicked, this, &EraseExamineeDialog::choose);
    connect(eraseButton, &QPushButton::clicked, this, &EraseExamineeDialog::erase);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(retentionList, &RetentionList::eraseRequested, this, &EraseExamineeDialog::pickById);
    // Comes last because it writes to the labels and buttons created above, and starts the first
    // count.
    setExaminee(current);
}

void EraseExamineeDialog::setExaminee(const std::optional<Examinee>& examinee) {
    examinee_ = examinee;
    examinations_ = -1;
    // Each call takes a new number, also when the choice is cleared. If A is picked as 1 and B as
    // 2 before A's count arrives, A's answer carries 1, differs from 2 and is dropped, so B never
    // gets A's count.
    const quint64 generation = ++generation_;
    if (!examinee_) {
        examineeLabel->setText(QStringLiteral("Nie wybrano badanego."));
        countLabel->clear();
        updateButtons();
        return;
    }
    examineeLabel->setText(ExamineeText(*examinee_));
    countLabel->setText(QStringLiteral("Liczenie badań…"));
    updateButtons();
    records::HistoryFilter theirs;
    theirs.examineeId = examinee_->id;
    store_.call<qint64>(
        this, [theirs](ExaminationStore& s) { return s.countHistory(theirs); },
        [this, generation](const Result<qint64>& count) {
            if (generation != generation_)
                return;  // someone else was picked meanwhile
            // After a failed count `examinations_` is still -1, so erasing stays blocked until a
            // person is set again and counted.
            if (!count) {
                countLabel->setText(count.error().message);
            } else {
                // Zero is a valid count and differs from -1: a person with no examinations can be
                // erased as soon as the 0 arrives.
                examinations_ = int(count.value());
                countLabel->setText(QStringLiteral("Badań w bazie danych: %1").arg(examinations_));
                deleteButton->setText(
                    QStringLiteral("Usuń &także jego badania (%1)").arg(examinations_));
            }
            updateButtons();
            emit counted();
        });
}

void EraseExamineeDialog::choose() {
    auto* picker = new ExamineeDialog(store_, ExamineeDialog::Mode::Choose, station_, this);
    picker->setChoosingFor(QStringLiteral("Wybierz badanego do usunięcia."));
    // open() returns at once and the choice arrives through this signal; closing the picker
    // without choosing leaves the present person in place.
    connect(picker, &ExamineeDialog::chosen, this, [this](const Examinee& e) { setExaminee(e); });
    picker->open();
}

void EraseExamineeDialog::pickById(const QString& id) {
    // The list hands over only an id, so the full record is read from the store first. If that
    // fails, the person already named stays selected and the error is shown.
    store_.call<Examinee>(
        this, [id](ExaminationStore& s) { return s.examineeById(id); },
        [this](const Result<Examinee>& found) {
            if (!found) {
                say(found.error().message, true);
                return;
            }
            // Removes the message of an earlier erasure or failed lookup, which would otherwise
            // seem to be about the new person.
            messageLabel->hide();
            setExaminee(found.value());
        });
}

void EraseExamineeDialog::erase() {
    // Repeats the condition under which updateButtons() enables the button, so an erasure needs a
    // person, a finished count and no other erasure under way.
    if (!examinee_ || examinations_ < 0 || erasing_)
        return;
    // Set before the store call, so that a second click cannot start the same erasure again.
    erasing_ = true;
    updateButtons();
    // The id, the choice and the count are copied because the success branch clears `examinee_`
    // and resets `examinations_` before the message and the signal use them.
    const QString id = examinee_->id;
    const bool keep = keepButton->isChecked();
    const int examinations = examinations_;
    store_.call<void>(
        this, [id, keep](ExaminationStore& s) { return s.eraseExaminee(id, keep); },
        [this, id, keep, examinations](const Result<void>& done) {
            // Cleared ahead of both outcomes, since each of them refreshes the buttons and would
            // otherwise leave them disabled.
            erasing_ = false;
            if (!done) {
                say(done.error().message, true);
                updateButtons();
                emit refused(done.error().message);
                return;
            }
            // Clears the choice and refreshes the buttons; it also raises `generation_`, so a
            // count still on its way for the erased person is ignored.
            setExaminee(std::nullopt);
            say(keep ? QStringLiteral("Badany został usunięty. Jego badania (%1) zostały bez "
                                      "danych osobowych.")
                           .arg(examinations)
                     : QStringLiteral("Badany został usunięty razem z badaniami (%1).")
                           .arg(examinations),
                false);
            emit erased(id);
        });
}

void EraseExamineeDialog::say(const QString& text, bool problem) {
    QPalette palette = messageLabel->palette();
    palette.setColor(QPalette::WindowText, problem ? QColor(192, 0, 0) : QColor(0, 0, 128));
    messageLabel->setPalette(palette);
    messageLabel->setText(text);
    messageLabel->show();
}

void EraseExamineeDialog::updateButtons() {
    // The choice between keeping and deleting needs only a person, so it can be made while the
    // count is still running; erasing itself waits for the count.
    const bool ready = examinee_.has_value() && examinations_ >= 0 && !erasing_;
    eraseButton->setEnabled(ready);
    keepButton->setEnabled(examinee_.has_value());
    deleteButton->setEnabled(examinee_.has_value());
    chooseButton->setEnabled(!erasing_);
}

}  // namespace tarvolin::window
