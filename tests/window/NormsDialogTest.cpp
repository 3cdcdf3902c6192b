// "Normy…" with a real store behind it: a file imported shows as the table in use, a faulty
// file is refused with its row and column and changes nothing, the table in use is changed,
// a table exported is the file imported, a removal asks first, and the building form refuses
// what tarvolin-norms --build refuses and stores a table built from stored examinations,
// naming the groups too small to get bands.

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include "WindowTestMain.h"
#include "records/ExaminationStore.h"
#include "records/StoreThread.h"
#include "tests/records/Samples.h"
#include "window/NormBuildDialog.h"
#include "window/NormsDialog.h"

using namespace tarvolin;
using namespace tarvolin::window;

namespace {

// Upper limit for each wait, in milliseconds. The waits return as soon as their condition holds,
// so a passing test does not spend this time; only a condition that stays false does.
constexpr int kPatienceMs = 15000;

// Both tables are for program 2, and "kobiety" comes first in the file although "druga" sorts
// before it. The header counts as row 1, so the second "kobiety" line is row 3 in messages. The
// CRLF ends matter as well: the export test compares bytes with the part before "druga".
const QByteArray kFile =
    "table,program,measure,sex,age_from,age_to,scale,score,raw_from,raw_to\r\n"
    "kobiety,2,median_rt,female,25,39,sten,8,0,0.29\r\n"
    "kobiety,2,median_rt,female,25,39,sten,5,0.3,0.41\r\n"
    "druga,2,errors,,,,T,60,0,2\r\n";

}  // namespace

class NormsDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Declared between the folder and the dialog because members are destroyed in reverse order:
    // the dialog, which is built on this store, goes first, and the folder holding the database
    // goes last.
    std::unique_ptr<records::StoreThread> store_;
    std::unique_ptr<NormsDialog> dialog_;

    // Runs `action` and waits for the dialog's answers to it (an action and then its list).
    bool Settled(const std::function<void()>& action, int answers = 1) {
        // The spy has to exist before the action runs, or an answer given during the action itself
        // would not be counted and the wait would run out.
        QSignalSpy spy(dialog_.get(), &NormsDialog::settled);
        action();
        return QTest::qWaitFor([&] { return spy.count() >= answers; }, kPatienceMs);
    }

    // Cells of one table row in column order; the tests read 0 as the program, 1 the name, 2 the
    // scale and 4 "tak" for the table in use. The row has to exist: item() gives null for a
    // missing cell and text() would then be called on null.
    QStringList Row(int row) const {
        QStringList cells;
        for (int c = 0; c < 5; ++c)
            cells << dialog_->table->item(row, c)->text();
        return cells;
    }

    // Returns the full path, or an empty string when the file cannot be opened or is written
    // short. Leaving the function closes the file, so its bytes are flushed before the caller
    // passes the path on.
    QString Write(const char* name, const QByteArray& bytes) {
        QFile f(dir_->filePath(QString::fromLatin1(name)));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? f.fileName()
                                                                              : QString();
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        store_ = std::make_unique<records::StoreThread>();
        bool opened = false;
        // The answer comes through the event loop. A failed open leaves `opened` false, so it
        // shows as the wait below running out and not at once.
        store_->open(dir_->filePath(QStringLiteral("tarvolin.db")), {}, this,
                     [&](records::Result<void> r) { opened = r.ok(); });
        QVERIFY(QTest::qWaitFor([&] { return opened; }, kPatienceMs));
        dialog_ = std::make_unique<NormsDialog>(*store_, nullptr);
        // Its first list.
        QSignalSpy listed(dialog_.get(), &NormsDialog::settled);
        // The dialog asks for its list when it is built. That answer is used up here, because
        // Settled() counts any settled signal and a late first list would pass for the answer to a
        // test's first action.
        QVERIFY(QTest::qWaitFor([&] { return listed.count() == 1; }, kPatienceMs));
        dialog_->show();
    }
    void cleanup() {
        // The reverse of init(): the dialog works on the store, and the store has its database
        // open in the folder, so the folder is deleted last.
        dialog_.reset();
        store_.reset();
        dir_.reset();
    }

    void importChooseExportRemove() {
        QVERIFY(!dialog_->exportButton->isEnabled());
        QVERIFY(Settled([&] { dialog_->importFile(Write("normy.csv", kFile)); }));
        QCOMPARE(dialog_->statusLabel->text(), QStringLiteral("Zaimportowano: kobiety, druga."));
        QCOMPARE(dialog_->table->rowCount(), 2);
        // By program, then name; the first of the file became the program's table in use.
        QCOMPARE(Row(0), (QStringList{"2", "druga", "T", "1", ""}));
        // The fourth cell agrees with the number of data rows each table has in kFile: two for
        // "kobiety", one for "druga".
        QCOMPARE(Row(1), (QStringList{"2", "kobiety", "sten", "2", "tak"}));

        dialog_->table->selectRow(0);
        QVERIFY(dialog_->useButton->isEnabled());
        QVERIFY(Settled([&] { dialog_->useButton->click(); }));
        // A program has one table in use. Both tables belong to program 2, so giving the mark to
        // "druga" takes it from "kobiety", and both rows have to be checked.
        QCOMPARE(Row(0)[4], QStringLiteral("tak"));
        QCOMPARE(Row(1)[4], QString());
        QCOMPARE(dialog_->currentName(), QStringLiteral("druga"));

        dialog_->table->selectRow(1);
        const QString out = dir_->filePath(QStringLiteral("kobiety.csv"));
        QVERIFY(Settled([&] { dialog_->exportTo(out); }));
        QFile exported(out);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        // "druga" first occurs at the start of the last line, so the expected bytes are the header
        // and the two "kobiety" rows with their line ends. The numbers must come back as written,
        // 0.29 and not a longer fraction.
        QCOMPARE(exported.readAll(), kFile.left(kFile.indexOf("druga")));

        // Removing asks first; "No" keeps the table.
        dialog_->removeButton->click();
        // The question is looked for right after click() returned, so it has to be opened without
        // a nested event loop; one that blocked would keep the test from ever answering it.
        auto* question = dialog_->findChild<QMessageBox*>(QStringLiteral("removeQuestion"));
        QVERIFY(question);
        question->button(QMessageBox::No)->click();
        QCOMPARE(dialog_->table->rowCount(), 2);
        dialog_->removeButton->click();
        question = dialog_->findChild<QMessageBox*>(QStringLiteral("removeQuestion"));
        QVERIFY(question);
        QVERIFY(Settled([&] { question->button(QMessageBox::Yes)->click(); }));
        QCOMPARE(dialog_->table->rowCount(), 1);
        QCOMPARE(dialog_->statusLabel->text(), QStringLiteral("Usunięto tabelę kobiety."));
    }

    void aFaultyFileChangesNothing() {
        QByteArray file = kFile;
        // One changed digit makes the ranges 0-0.29 and 0.29-0.41 share the value 0.29. Both ends
        // of a range belong to it, so a single common value is already an overlap. The copy
        // detaches on this write and kFile keeps its text.
        file.replace("sten,5,0.3,0.41", "sten,5,0.29,0.41");
        QVERIFY(Settled([&] { dialog_->importFile(Write("zle.csv", file)); }));
        QCOMPARE(dialog_->statusLabel->text(),
                 QStringLiteral("Wiersz 3, kolumna raw_from: zakres 0.29-0.41 nakłada się na"
                                " zakres 0-0.29 tej samej grupy. Nic nie zaimportowano."));
        // Listed afresh, so the zero below is what the store holds and not a view that was left
        // alone. "druga" has no fault of its own, yet it must not be there either.
        QVERIFY(Settled([&] { dialog_->reload(); }));
        QCOMPARE(dialog_->table->rowCount(), 0);
    }

    void theFormRefusesWhatTheToolRefuses_data() {
        QTest::addColumn<QString>("ages");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("noMeasure");
        QTest::addColumn<QString>("said");
        // Each row breaks one rule and leaves the other fields acceptable, since the form gives
        // one message at a time. Empty ages and dates are accepted: the "no measure" row has them
        // and is refused for its measures alone.
        QTest::newRow("an age band that is none")
            << "18-24, 40-x"
            << ""
            << ""
            << "lab" << false << "Nieprawidłowy przedział wieku: „40-x” (np. 18-24, 60-).";
        QTest::newRow("age bands that meet") << "18-40, 40-"
                                             << ""
                                             << ""
                                             << "lab" << false << "Przedziały wieku nakładają się.";
        QTest::newRow("a day that is none")
            << ""
            << "2026-02-30"
            << ""
            << "lab" << false << "Nieprawidłowa data okresu (potrzebna RRRR-MM-DD).";
        QTest::newRow("a period backwards")
            << ""
            << "2026-06-01"
            << "2026-01-01"
            << "lab" << false << "Początek okresu jest późniejszy niż jego koniec.";
        QTest::newRow("no name") << ""
                                 << ""
                                 << ""
                                 << "  " << false << "Podaj nazwę tabeli.";
        QTest::newRow("no measure") << ""
                                    << ""
                                    << ""
                                    << "lab" << true << "Wybierz co najmniej jedną miarę.";
    }
    void theFormRefusesWhatTheToolRefuses() {
        QFETCH(QString, ages);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, name);
        QFETCH(bool, noMeasure);
        QFETCH(QString, said);
        NormBuildDialog* form = dialog_->buildForm;
        dialog_->buildButton->click();
        QVERIFY(form->isVisible());
        form->agesEdit->setText(ages);
        form->fromEdit->setText(from);
        form->toEdit->setText(to);
        form->nameEdit->setText(name);
        if (noMeasure) {
            for (QCheckBox* b : {form->medianBox, form->meanBox, form->sdBox, form->errorsBox})
                b->setChecked(false);
        }
        // The refusal is read right after the click, with no wait, so the form must decide it by
        // itself. The spy shows that no request to build went out along with the message.
        QSignalSpy asked(form, &NormBuildDialog::buildRequested);
        form->buildButton->click();
        QCOMPARE(form->statusLabel->text(), said);
        QCOMPARE(asked.count(), 0);
    }

    // Forty examinations of program 2: 35 of a woman, 5 of a man. By sex, the women's groups
    // get bands and the men's are named as too small; in age bands that miss the woman (33
    // on the days) no group has 30.
    void aTableBuiltInTheFormIsStoredAndInUse() {
        using namespace records;
        {
            // A second connection to the dialog's database file, used only to fill it. The block
            // closes it before the dialog is asked to build anything.
            std::unique_ptr<ExaminationStore> direct =
                OpenStore(dir_->filePath(QStringLiteral("tarvolin.db"))).value();
            Examinee woman = samples::MakeExaminee(1, QStringLiteral("K-1"));
            woman.sex = Sex::Female;
            woman.birthDate = QDate(1990, 6, 15);
            Examinee man = samples::MakeExaminee(2, QStringLiteral("M-2"));
            man.sex = Sex::Male;
            QVERIFY(direct->saveExaminee(woman));
            QVERIFY(direct->saveExaminee(man));
            for (int n = 0; n < 40; ++n) {
                Examination x = samples::MakeExamination(n, true, 20);
                x.program = 2;
                // n from 0 to 34 goes to the woman and 35 to 39 to the man: 35 and 5, on either
                // side of the limit of 30.
                x.examineeId = n < 35 ? woman.id : man.id;
                QVERIFY(direct->saveExamination(x));
            }
        }
        NormBuildDialog* form = dialog_->buildForm;
        dialog_->buildButton->click();
        form->programBox->setValue(2);
        form->scaleBox->setCurrentText(QStringLiteral("stanine"));
        form->bySexBox->setChecked(true);
        form->agesEdit->setText(QStringLiteral("-30, 40-"));
        form->nameEdit->setText(QStringLiteral("laboratorium"));
        QVERIFY(Settled([&] { form->buildButton->click(); }));
        QCOMPARE(form->statusLabel->text(),
                 QStringLiteral("Żadna grupa nie ma 30 badań (jest 40 badań): tabeli nie"
                                " zapisano."));
        QCOMPARE(dialog_->table->rowCount(), 0);
        QVERIFY(form->buildButton->isEnabled());

        // Without age bands only sex divides the examinations: 35 women's reach the limit and get
        // bands, 5 men's do not. The table is stored all the same, and the small group is named
        // once for each measure.
        form->agesEdit->clear();
        QVERIFY(Settled([&] { form->buildButton->click(); }));
        const QString said = form->statusLabel->text();
        QVERIFY2(said.startsWith(QStringLiteral("Zapisano tabelę laboratorium: ")),
                 qPrintable(said));
        QVERIFY2(said.endsWith(QStringLiteral(
                     " z 40 badań. Bez pasm (za mało badań: n < 30): mężczyźni (median_rt): n = 5;"
                     " mężczyźni (errors): n = 5.")),
                 qPrintable(said));
        QCOMPARE(dialog_->statusLabel->text(), said);
        QCOMPARE(dialog_->table->rowCount(), 1);
        // The fourth cell is left out on purpose of the comparison: the number of rows depends on
        // the bands computed from the sample values.
        QCOMPARE(Row(0).mid(0, 3), (QStringList{"2", "laboratorium", "stanine"}));
        QCOMPARE(Row(0)[4], QStringLiteral("tak"));  // the program had no table in use
    }
};

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included after it;
// without that the class has no meta-object code and does not link.
TARVOLIN_WINDOW_TEST_MAIN(NormsDialogTest)
#include "NormsDialogTest.moc"
