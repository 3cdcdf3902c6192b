// "Normy…" with a real store behind it: a file imported shows as the table in use, a faulty
// file is refused with its row and column and changes nothing, the table in use is changed,
// a table exported is the file imported, and a removal asks first.

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>

#include "WindowTestMain.h"
#include "records/StoreThread.h"
#include "window/NormsDialog.h"

using namespace tarvolin;
using namespace tarvolin::window;

namespace {

constexpr int kPatienceMs = 15000;

const QByteArray kFile =
    "table,program,measure,sex,age_from,age_to,scale,score,raw_from,raw_to\r\n"
    "kobiety,2,median_rt,female,25,39,sten,8,0,0.29\r\n"
    "kobiety,2,median_rt,female,25,39,sten,5,0.3,0.41\r\n"
    "druga,2,errors,,,,T,60,0,2\r\n";

}  // namespace

class NormsDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<records::StoreThread> store_;
    std::unique_ptr<NormsDialog> dialog_;

    // Runs `action` and waits for the dialog's answers to it (an action and then its list).
    bool Settled(const std::function<void()>& action, int answers = 1) {
        QSignalSpy spy(dialog_.get(), &NormsDialog::settled);
        action();
        return QTest::qWaitFor([&] { return spy.count() >= answers; }, kPatienceMs);
    }

    QStringList Row(int row) const {
        QStringList cells;
        for (int c = 0; c < 5; ++c)
            cells << dialog_->table->item(row, c)->text();
        return cells;
    }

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
        store_->open(dir_->filePath(QStringLiteral("tarvolin.db")), {}, this,
                     [&](records::Result<void> r) { opened = r.ok(); });
        QVERIFY(QTest::qWaitFor([&] { return opened; }, kPatienceMs));
        dialog_ = std::make_unique<NormsDialog>(*store_, nullptr);
        // Its first list.
        QSignalSpy listed(dialog_.get(), &NormsDialog::settled);
        QVERIFY(QTest::qWaitFor([&] { return listed.count() == 1; }, kPatienceMs));
        dialog_->show();
    }
    void cleanup() {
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
        QCOMPARE(Row(1), (QStringList{"2", "kobiety", "sten", "2", "tak"}));

        dialog_->table->selectRow(0);
        QVERIFY(dialog_->useButton->isEnabled());
        QVERIFY(Settled([&] { dialog_->useButton->click(); }));
        QCOMPARE(Row(0)[4], QStringLiteral("tak"));
        QCOMPARE(Row(1)[4], QString());
        QCOMPARE(dialog_->currentName(), QStringLiteral("druga"));

        dialog_->table->selectRow(1);
        const QString out = dir_->filePath(QStringLiteral("kobiety.csv"));
        QVERIFY(Settled([&] { dialog_->exportTo(out); }));
        QFile exported(out);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QCOMPARE(exported.readAll(), kFile.left(kFile.indexOf("druga")));

        // Removing asks first; "No" keeps the table.
        dialog_->removeButton->click();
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
        file.replace("sten,5,0.3,0.41", "sten,5,0.29,0.41");
        QVERIFY(Settled([&] { dialog_->importFile(Write("zle.csv", file)); }));
        QCOMPARE(dialog_->statusLabel->text(),
                 QStringLiteral("Wiersz 3, kolumna raw_from: zakres 0.29-0.41 nakłada się na"
                                " zakres 0-0.29 tej samej grupy. Nic nie zaimportowano."));
        QVERIFY(Settled([&] { dialog_->reload(); }));
        QCOMPARE(dialog_->table->rowCount(), 0);
    }
};

TARVOLIN_WINDOW_TEST_MAIN(NormsDialogTest)
#include "NormsDialogTest.moc"
