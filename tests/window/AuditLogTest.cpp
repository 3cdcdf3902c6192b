// "Badania → Dziennik zmian…" on the real window over a real SQLite file: the trail newest
// first with its moments, actions in words and examinees by code, each filter narrowing it,
// and scrolling to the end fetching the rows after the first page.

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <functional>

#include "WindowFixture.h"
#include "WindowTestMain.h"
#include "records/AuditModel.h"
#include "records/ExaminationStore.h"
#include "tests/records/Samples.h"
#include "window/AuditDialog.h"

using namespace tarvolin;
using namespace tarvolin::window;
using tarvolin::window::test::WindowFixture;

namespace {

constexpr int kPatienceMs = 15000;
constexpr int kJanRows = 130;  // more than a page

// Runs the event loop while waiting, so the window can go on working, and returns as soon as the
// condition holds; the limit is only spent on a failure.
bool Eventually(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, kPatienceMs);
}

// A fixed offset of 3600 seconds makes the expected "+01:00" texts independent of the machine's
// time zone.
records::Moment At(QDate day, QTime time) {
    return records::Moment::fromDateTime(QDateTime(day, time, Qt::OffsetFromUTC, 3600));
}

// Two examinees (K/1 and B/2, whose creation leaves two rows), 130 rows by jan about B/2 on
// 2026-03-01, then anna's three about K/1 on 2026-03-05 and one about an examinee no longer
// there: 136 rows.
class Trail {
public:
    // The store is local, so it is closed before the window opens the same file. A failed write
    // ends the process, because the counts in the tests rely on every row being there.
    Trail() {
        std::unique_ptr<records::ExaminationStore> store = records::OpenStore(path_).value();
        const records::Examinee k = records::samples::MakeExaminee(1, QStringLiteral("K/1"));
        const records::Examinee b = records::samples::MakeExaminee(2, QStringLiteral("B/2"));
        if (!store->saveExaminee(k) || !store->saveExaminee(b))
            qFatal("examinees not saved");
        auto add = [&](records::Moment at, const char* examiner, const char* action,
                       const QString& examineeId) {
            records::AuditRow row;
            row.moment = at;
            row.station = QStringLiteral("Stanowisko 1");
            row.examiner = QString::fromLatin1(examiner);
            row.action = QString::fromLatin1(action);
            row.examinationId = records::samples::IdFor("examination", 1);
            row.examineeId = examineeId;
            if (!store->appendAuditRow(row))
                qFatal("row not added");
        };
        // One row a minute from 08:00: the last, n = 129, falls at 10:09, the moment
        // newestFirstInWords expects in row 4.
        for (int n = 0; n < kJanRows; ++n)
            add(At(QDate(2026, 3, 1), QTime(8, 0).addSecs(60 * n)), "jan",
                records::audit::kAssigned, b.id);
        add(At(QDate(2026, 3, 5), QTime(9, 0)), "anna", records::audit::kReportMade, k.id);
        add(At(QDate(2026, 3, 5), QTime(9, 1)), "anna", records::audit::kReportPrinted, k.id);
        add(At(QDate(2026, 3, 5), QTime(9, 2)), "anna", records::audit::kCsvExported, k.id);
        // Examinee 9 was never saved, so there is no code to show for this row.
        add(At(QDate(2026, 3, 6), QTime(10, 0)), "anna", records::audit::kExamineeErased,
            records::samples::IdFor("examinee", 9));
    }
    const QString& Path() const { return path_; }

private:
    QTemporaryDir dir_;
    // Its initialiser uses dir_, so dir_ has to stay declared before it.
    QString path_ = dir_.filePath(QStringLiteral("tarvolin.db"));
};

// Reads the display text, as the table shows it, whereas model().row() gives the stored values,
// such as "examinee_created".
QString Cell(const AuditDialog& d, int row, int column) {
    return d.Tabela->model()->index(row, column).data().toString();
}

}  // namespace

class AuditLogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Trail> trail_;
    std::unique_ptr<WindowFixture> fx_;
    // Taken from the form in initTestCase and shared by the test functions, so each one starts
    // with the filter the previous one left.
    AuditDialog* dialog_ = nullptr;

    // The dialog once it shows its count and first page.
    bool Listed(qint64 total) {
        // The first page holds up to 100 rows: a total of 136 has to list 100, a total of 4 just
        // 4.
        return Eventually([&] {
            return dialog_->model().total() == total &&
                   dialog_->model().rowCount() == std::min<qint64>(total, 100);
        });
    }

private slots:
    void initTestCase() {
        trail_ = std::make_unique<Trail>();
        fx_ = std::make_unique<WindowFixture>();
        // The database is chosen before the form is shown. The menu action is not enabled at once,
        // so it is waited for before being triggered.
        fx_->UseDatabase(trail_->Path());
        TForm1& form = fx_->Shown();
        QVERIFY(Eventually([&] { return form.auditLogAction->isEnabled(); }));
        form.auditLogAction->trigger();
        dialog_ = qobject_cast<AuditDialog*>(form.auditLog());
        QVERIFY(dialog_);
        QVERIFY(dialog_->isVisible());
        QVERIFY(!dialog_->parentWidget());  // a window of its own, like the history
    }
    void cleanupTestCase() {
        // The window goes before the trail, whose temporary folder holds the database the window
        // works on.
        fx_.reset();
        trail_.reset();
    }

    // Has to run before the filter tests, as it relies on a dialog with no filter set; Qt Test
    // runs the slots in the order they are declared.
    void newestFirstInWords() {
        QVERIFY(Listed(136));
        QCOMPARE(dialog_->LabelLiczba->text(), QStringLiteral("Wpisów: 136"));
        using C = records::AuditModel;
        QCOMPARE(Cell(*dialog_, 0, C::Moment), QStringLiteral("2026-03-06 10:00:00 +01:00"));
        QCOMPARE(Cell(*dialog_, 0, C::Action), QStringLiteral("usunięcie badanego"));
        // Gone: named by its id, the only thing the trail keeps.
        QCOMPARE(Cell(*dialog_, 0, C::Examinee), records::samples::IdFor("examinee", 9));
        QCOMPARE(Cell(*dialog_, 1, C::Action), QStringLiteral("eksport CSV"));
        QCOMPARE(Cell(*dialog_, 2, C::Action), QStringLiteral("wydruk"));
        QCOMPARE(Cell(*dialog_, 3, C::Action), QStringLiteral("raport"));
        QCOMPARE(Cell(*dialog_, 3, C::Examinee), QStringLiteral("K/1"));
        QCOMPARE(Cell(*dialog_, 3, C::Examiner), QStringLiteral("anna"));
        QCOMPARE(Cell(*dialog_, 4, C::Action), QStringLiteral("przypisanie"));
        QCOMPARE(Cell(*dialog_, 4, C::Moment), QStringLiteral("2026-03-01 10:09:00 +01:00"));
        // Covers the loaded page only. Equal moments are allowed, as the order between them is not
        // what is tested.
        for (int r = 1; r < dialog_->model().rowCount(); ++r)
            QVERIFY(dialog_->model().row(r).moment.utcMs <=
                    dialog_->model().row(r - 1).moment.utcMs);
    }

    // An invalid QDate() stands for a bound that is switched off, an empty text for a filter not
    // used.
    void filtersNarrow_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("examiner");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("label");
        // K/1's own creation row and anna's three.
        QTest::newRow("examinee by code") << "K/1"
                                          << "" << QDate() << QDate() << 4 << "Wpisów: 4";
        // The three rows about K/1 and the erasure a day later.
        QTest::newRow("examiner") << ""
                                  << "anna" << QDate() << QDate() << 4 << "Wpisów: 4";
        // Each filter alone finds rows, 131 for B/2 and 4 for anna, but no row fits both; 0 shows
        // that they apply together.
        QTest::newRow("examinee and examiner") << "B/2"
                                               << "anna" << QDate() << QDate() << 0 << "Wpisów: 0";
        // Both bounds on the same day still find the rows from 09:00 to 09:02, so the upper bound
        // takes in its whole day.
        QTest::newRow("one day") << ""
                                 << "" << QDate(2026, 3, 5) << QDate(2026, 3, 5) << 3
                                 << "Wpisów: 3";
        QTest::newRow("from a day") << ""
                                    << "" << QDate(2026, 3, 2) << QDate() << 4 << "Wpisów: 4";
        // Rows from 08:00 to 10:09 on the last day count. With 130 matches Listed expects 100 rows
        // while the label gives the full number.
        QTest::newRow("up to a day")
            << ""
            << "jan" << QDate() << QDate(2026, 3, 1) << 130 << "Wpisów: 130";
        // An unknown code gets a message of its own, unlike the known code above that merely
        // matches nothing and shows a count of 0.
        QTest::newRow("a code nobody has")
            << "X/0"
            << "" << QDate() << QDate() << 0 << "Nie ma badanego o tym kodzie.";
    }
    void filtersNarrow() {
        QFETCH(QString, code);
        QFETCH(QString, examiner);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, rows);
        QFETCH(QString, label);
        dialog_->EditBadany->setText(code);
        dialog_->EditBadajacy->setText(examiner);
        for (auto [check, edit, day] : {std::tuple{dialog_->CheckOd, dialog_->DataOd, from},
                                        std::tuple{dialog_->CheckDo, dialog_->DataDo, to}}) {
            // With signals blocked, the dialog is not told of each single change, and applyFilter
            // below sees the complete set. The date field is enabled by hand for the same reason.
            check->blockSignals(true);
            check->setChecked(day.isValid());
            check->blockSignals(false);
            edit->setEnabled(day.isValid());
            if (day.isValid()) {
                edit->blockSignals(true);
                edit->setDate(day);
                edit->blockSignals(false);
            }
        }
        dialog_->applyFilter();
        QVERIFY(Listed(rows));
        // Waited for separately, since the label need not change at the same moment as the model.
        QVERIFY(Eventually([&] { return dialog_->LabelLiczba->text() == label; }));
        // Checks that the rows themselves fit, not just their number. When nothing matches the
        // loop is empty and the count and label decide.
        for (int r = 0; r < dialog_->model().rowCount(); ++r) {
            if (!examiner.isEmpty())
                QCOMPARE(dialog_->model().row(r).examiner, examiner);
            if (!code.isEmpty())
                QCOMPARE(dialog_->model().row(r).examineeCode, code);
        }
    }

    // The last filter case leaves X/0 in the code field, so everything is cleared before the full
    // 136 can be listed again.
    void scrollingFetchesTheRest() {
        dialog_->EditBadany->clear();
        dialog_->EditBadajacy->clear();
        dialog_->CheckOd->setChecked(false);
        dialog_->CheckDo->setChecked(false);
        dialog_->applyFilter();
        QVERIFY(Listed(136));
        QScrollBar* bar = dialog_->Tabela->verticalScrollBar();
        // Until the view has laid out its rows the maximum is 0, and moving the bar would scroll
        // nowhere.
        QVERIFY(Eventually([&] { return bar->maximum() > 0; }));
        // Reaching the end makes the view call fetchMore on its model, which has to add the
        // remaining 36 rows to the first 100.
        bar->setValue(bar->maximum());
        QVERIFY(Eventually([&] { return dialog_->model().rowCount() == 136; }));
        // Once all rows are loaded the model has to say so, or the view would keep asking for
        // more.
        QVERIFY(!dialog_->model().canFetchMore({}));
        // The oldest last: the two examinees' creation.
        QCOMPARE(dialog_->model().row(135).action, QStringLiteral("examinee_created"));
    }
};

TARVOLIN_WINDOW_TEST_MAIN(AuditLogTest)
#include "AuditLogTest.moc"
