// The examinee form and choice on their own, with a real store behind them: nothing a person
// typed is dropped by one key, an error goes once its field is mended, and a choice that files
// something under someone never picks a person by itself.

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "WindowTestMain.h"
#include "records/StoreThread.h"
#include "window/ExamineeDialog.h"

using namespace tarvolin;
using namespace tarvolin::window;

namespace {

// Upper limit in milliseconds for each wait on the store or the dialog. qWaitFor() returns as soon
// as its condition holds, so the generous figure costs time only when a wait fails.
constexpr int kPatienceMs = 15000;

// Each call makes a fresh id, so two people built with the same code are still separate records.
records::Examinee Person(const QString& code, const QString& surname) {
    records::Examinee e;
    e.id = records::NewRecordId();
    e.code = code;
    e.surname = surname;
    return e;
}

// Polls for the dialog's box by object name for up to 2 seconds, running the event loop meanwhile.
// Null means no child of that name turned up, so callers check the result before using it.
QMessageBox* Question(QWidget* parent) {
    QMessageBox* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            found = parent->findChild<QMessageBox*>(QStringLiteral("DiscardQuestion"));
            return found && found->isVisible();
        },
        2000);
    return found;
}

}  // namespace

// Before every test, and every data row of a test, init() opens a new database and cleanup()
// throws it away. That is why each row can store "KR/1" again without meeting the one from the row
// before.
class ExamineeDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;  // a new database for each test
    // Declared after dir_, so that even plain member destruction ends the store before its
    // directory goes.
    std::unique_ptr<records::StoreThread> store_;

    // Turns the store's callback into a plain yes or no by running the event loop until the answer
    // comes. A refused save and a timeout both give false.
    bool Stored(const records::Examinee& e) {
        bool done = false;
        bool ok = false;
        QObject receiver;
        // The job takes its own copy of the examinee, while the answer writes to this function's
        // locals and so has to arrive before it returns.
        store_->call<void>(
            &receiver, [e](records::ExaminationStore& s) { return s.saveExaminee(e); },
            [&](const records::Result<void>& r) {
                // `done` is kept apart from `ok` so that a refused save ends the wait at once
                // instead of running into the timeout.
                ok = r.ok();
                done = true;
            });
        return QTest::qWaitFor([&] { return done; }, kPatienceMs) && ok;
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        store_ = std::make_unique<records::StoreThread>();
        bool opened = false;
        // Only a successful opening sets the flag, so a failed one shows up as the wait below
        // running out. The test function is then not run.
        store_->open(dir_->filePath(QStringLiteral("tarvolin.db")), {}, this,
                     [&](records::Result<void> r) { opened = r.ok(); });
        QVERIFY(QTest::qWaitFor([&] { return opened; }, kPatienceMs));
    }
    void cleanup() {
        // The store goes first: the directory deletes its contents when destroyed, and the
        // database file lies in it.
        store_.reset();
        dir_.reset();
    }

    // A long name in the search's list ends in "…" within the list's width (no sideways
    // scrolling) and is whole in its tooltip.
    void longNamesInTheListAreElidedWithATooltip() {
        // 200 wide letters without a space, far more than the list can show on one line.
        const QString longName = QString(200, u'Ż');
        QVERIFY(Stored(Person(QStringLiteral("L-1"), longName)));
        ExamineeDialog dialog(*store_, ExamineeDialog::Mode::Choose, QStringLiteral("S"), nullptr);
        dialog.show();
        // The list is filled some time after show(); until then there is no item 0 to look at.
        QVERIFY(QTest::qWaitFor([&] { return dialog.ListaBadanych->count() == 1; }, kPatienceMs));
        QListWidgetItem* item = dialog.ListaBadanych->item(0);
        QVERIFY(item->toolTip().contains(longName));
        // The rectangle is in viewport coordinates, so its right edge can be compared directly
        // with the viewport's width.
        const QRect rect = dialog.ListaBadanych->visualItemRect(item);
        QVERIFY2(rect.right() <= dialog.ListaBadanych->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2")
                                .arg(rect.right())
                                .arg(dialog.ListaBadanych->viewport()->width())));
        QVERIFY(!dialog.ListaBadanych->horizontalScrollBar()->isVisible());
        QCOMPARE(dialog.ListaBadanych->textElideMode(), Qt::ElideRight);
    }

    // Escape (or Anuluj) asks before typed changes go; with nothing typed it simply closes.
    void escapeAsksBeforeDiscardingTypedChanges_data() {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("discard");  // the answer to the question
        // With nothing typed no question is expected, so `discard` is not used in this row.
        QTest::newRow("nothing typed") << false << false;
        QTest::newRow("typed, back to the form") << true << false;
        QTest::newRow("typed, discarded") << true << true;
    }
    void escapeAsksBeforeDiscardingTypedChanges() {
        QFETCH(bool, typed);
        QFETCH(bool, discard);
        // The QPointer turns null if the dialog is destroyed, so the delete at the end works
        // whether or not close() has already destroyed it.
        QPointer<ExamineeDialog> dialog = new ExamineeDialog(*store_, ExamineeDialog::Mode::Create,
                                                             QStringLiteral("S1"), nullptr);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // insert() adds to the field as an edit does; setText() would reset the field's modified
        // flag.
        if (typed)
            dialog->EditNazwisko->insert(QStringLiteral("Wiśniewska"));
        // The spy must exist before the key press, because the signal can be emitted while
        // keyClick() is still running.
        QSignalSpy rejected(dialog, &QDialog::rejected);
        QTest::keyClick(dialog->EditNazwisko, Qt::Key_Escape);
        if (!typed) {
            QCOMPARE(rejected.count(), 1);
            return;
        }
        // The test gets here with the question still open, which needs a box that does not block
        // keyClick() until it is answered.
        QMessageBox* question = Question(dialog);
        QVERIFY(question);
        QVERIFY(dialog->isVisible());
        QCOMPARE(rejected.count(), 0);
        // Enter on the question must lead back to the form, not throw the text away.
        QCOMPARE(question->defaultButton()->objectName(), QStringLiteral("backButton"));
        question
            ->findChild<QPushButton*>(discard ? QStringLiteral("discardButton")
                                              : QStringLiteral("backButton"))
            ->click();
        QCOMPARE(rejected.count(), discard ? 1 : 0);
        if (!discard) {
            QVERIFY(dialog->isVisible());
            QCOMPARE(dialog->EditNazwisko->text(), QStringLiteral("Wiśniewska"));
            dialog->close();
            delete dialog;
        }
    }

    // The message goes as soon as what it says is mended, not at the next save.
    void anErrorGoesOnceItsFieldIsMended_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("field");    // the field mended
        QTest::addColumn<QString>("halfway");  // typed first: still wrong, message stays
        QTest::addColumn<QString>("mended");
        // Two spaces count as no code, so the message has to stay.
        QTest::newRow("no code") << ""
                                 << ""
                                 << "code"
                                 << "  "
                                 << "KR/2";
        // The test itself stores "KR/1" first, which makes this code a duplicate. The halfway text
        // is that same code again, so the complaint still holds.
        QTest::newRow("a code taken") << "KR/1"
                                      << ""
                                      << "code"
                                      << "KR/1"
                                      << "KR/3";
        // "1990-02-30" looks like a date but February 1990 had 28 days; "1990-02-3" is one digit
        // short, and "1990-02-28" is valid.
        QTest::newRow("a date that does not exist") << "KR/4"
                                                    << "1990-02-30"
                                                    << "date"
                                                    << "1990-02-3"
                                                    << "1990-02-28";
    }
    void anErrorGoesOnceItsFieldIsMended() {
        QFETCH(QString, code);
        QFETCH(QString, date);
        QFETCH(QString, field);
        QFETCH(QString, halfway);
        QFETCH(QString, mended);
        QVERIFY(Stored(Person(QStringLiteral("KR/1"), QStringLiteral("Nowak"))));
        auto* dialog = new ExamineeDialog(*store_, ExamineeDialog::Mode::Create,
                                          QStringLiteral("S1"), nullptr);
        dialog->show();
        dialog->EditKod->setText(code);
        dialog->EditDataUrodzenia->setText(date);
        QTest::mouseClick(dialog->ButtonOk, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return dialog->LabelKomunikat->isVisible(); }, kPatienceMs));
        QLineEdit* edit =
            field == QLatin1String("code") ? dialog->EditKod : dialog->EditDataUrodzenia;
        // No event loop runs between these edits and checks, so the message must follow the text
        // directly, without a new save.
        edit->setText(halfway);
        QVERIFY(dialog->LabelKomunikat->isVisible());
        edit->setText(mended);
        QVERIFY(!dialog->LabelKomunikat->isVisible());
        // A change elsewhere never hides a complaint about this field.
        edit->setText(halfway);
        // The mended value was never submitted, so going back to the halfway text and saving
        // brings the complaint up again. The surname is then changed while the faulty field stays
        // as it is.
        QTest::mouseClick(dialog->ButtonOk, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return dialog->LabelKomunikat->isVisible(); }, kPatienceMs));
        dialog->EditNazwisko->setText(QStringLiteral("Zieliński"));
        QVERIFY(dialog->LabelKomunikat->isVisible());
        dialog->done(QDialog::Rejected);
    }

    // Filing under someone: the dialog says what it files, nobody is preselected, and Enter
    // alone picks no one.
    void choosingForSomethingPreselectsNobody() {
        QVERIFY(Stored(Person(QStringLiteral("KR/1"), QStringLiteral("Nowak"))));
        // Two people, so that there is a real choice to be made.
        QVERIFY(Stored(Person(QStringLiteral("KR/2"), QStringLiteral("Kowalska"))));
        auto* dialog = new ExamineeDialog(*store_, ExamineeDialog::Mode::Choose,
                                          QStringLiteral("S1"), nullptr);
        dialog->setChoosingFor(QStringLiteral("Badanie z 2026-12-15 10:30 (teraz: bez badanego)"));
        dialog->show();
        QVERIFY(QTest::qWaitFor([&] { return dialog->ListaBadanych->count() == 2; }, kPatienceMs));
        QVERIFY(dialog->introLabel->isVisible());
        QVERIFY(dialog->introLabel->text().contains(QStringLiteral("2026-12-15 10:30")));
        // Row -1 means no current item. This is checked only after both people are listed, since
        // an empty list would pass anyway.
        QCOMPARE(dialog->ListaBadanych->currentRow(), -1);
        QSignalSpy chosen(dialog, &ExamineeDialog::chosen);
        // Both ways of confirming are tried, Enter in the list and the OK button. Neither may emit
        // chosen(), and a message must show instead.
        QTest::keyClick(dialog->ListaBadanych, Qt::Key_Return);
        QTest::mouseClick(dialog->ButtonOk, Qt::LeftButton);
        QCOMPARE(chosen.count(), 0);
        QVERIFY(dialog->LabelKomunikat->isVisible());
        dialog->done(QDialog::Rejected);
    }
};

TARVOLIN_WINDOW_TEST_MAIN(ExamineeDialogTest)
#include "ExamineeDialogTest.moc"
