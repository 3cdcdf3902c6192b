// The history table: lazy, paged, and consistent for any view (QAbstractItemModelTester
// checks every change it announces).

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "Samples.h"
#include "records/HistoryModel.h"
#include "records/StoreThread.h"

using namespace tarvolin;
using namespace tarvolin::records;
using namespace tarvolin::records::samples;

using Write = std::function<Result<void>(ExaminationStore&)>;
// Lets the data table of theModelFollowsTheStore hold a function per row, the change to make in
// the store.
Q_DECLARE_METATYPE(Write)

namespace {

constexpr int kRows = 57;  // six pages of ten, the last one short
constexpr int kPage = 10;

// Examination n finishes n minutes after the first, at a station one hour east of UTC.
Examination Numbered(int n) {
    // Examinations whose number divides by three have no details: 54 shows "nie" in the details
    // column and 56 shows "tak".
    Examination x = MakeExamination(n, n % 3 != 0, 10);
    x.finished = Moment::fromDateTime(
        QDateTime(QDate(2024, 5, 6), QTime(8, 0), Qt::OffsetFromUTC, 3600).addSecs(60 * n));
    return x;
}

}  // namespace

// init fills a database through a store of its own, closes it, and then puts a StoreThread and a
// HistoryModel on the same file. Reading a cell asks for its page, the thread fetches it, and the
// answer arrives through the event loop, so the tests have to wait for values. With newest first,
// row r shows examination 56 - r.
class HistoryModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    std::unique_ptr<StoreThread> thread_;
    std::unique_ptr<HistoryModel> model_;
    std::unique_ptr<QAbstractItemModelTester> tester_;

    // Reading is not passive: a row that is not loaded gives the placeholder, and its page is
    // requested.
    QString Cell(int row, int column) const {
        return model_->data(model_->index(row, column)).toString();
    }

    // Waits until the row's page has arrived and returns the row's cell.
    QString Loaded(int row, int column) {
        Cell(row, column);  // asks for the page
        // qWaitFor keeps the event loop running, which the thread's answer needs in order to
        // arrive. After ten seconds without a page the placeholder is returned, so callers can
        // test for it.
        if (!QTest::qWaitFor([&] { return Cell(row, column) != HistoryModel::kPlaceholder; },
                             10000))
            return HistoryModel::kPlaceholder;
        return Cell(row, column);
    }

    // Saves on the store's thread and waits here for the answer. False means that the save failed
    // or that no answer came in time.
    bool Save(const Examination& x) {
        std::optional<bool> saved;
        // Empty until the answer arrives, which keeps "not yet" apart from "failed".
        thread_->call<bool>(
            this,
            [x](ExaminationStore& s) -> Result<bool> {
                Result<void> r = s.saveExamination(x);
                return r ? Result<bool>(true) : Result<bool>(r.error());
            },
            [&saved](Result<bool> r) { saved = r.ok(); });
        return QTest::qWaitFor([&saved] { return saved.has_value(); }, 10000) && *saved;
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        path_ = dir_->filePath(QStringLiteral("tarvolin.db"));
        {
            // The block closes this store before the thread opens the same file.
            Result<std::unique_ptr<ExaminationStore>> store = OpenStore(path_);
            QVERIFY(store);
            Examinee anna = MakeExaminee(1, QStringLiteral("A-1"), QStringLiteral("Nowak"),
                                         QStringLiteral("Anna Maria"));
            QVERIFY(store.value()->saveExaminee(anna));
            // Even numbers belong to Anna, which makes 29 of the 57 examinations, 0 to 56. Rows
            // therefore alternate, starting with an assigned one at row 0.
            for (int n = 0; n < kRows; ++n) {
                Examination x = Numbered(n);
                if (n % 2 == 0)
                    x.examineeId = anna.id;
                QVERIFY(store.value()->saveExamination(x));
            }
        }
        thread_ = std::make_unique<StoreThread>();
        thread_->open(path_);
        // Ten rows a page and room for three pages, small enough for the tests to push a page out.
        model_ = std::make_unique<HistoryModel>(*thread_, nullptr, kPage, 3);
        // Attached before the first rows arrive, so their arrival is checked too. A broken model
        // rule counts as a test failure.
        tester_ = std::make_unique<QAbstractItemModelTester>(
            model_.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The count comes from the thread, so each test starts only once all rows are known,
        // though not their contents.
        QTRY_COMPARE_WITH_TIMEOUT(model_->rowCount(), kRows, 10000);
    }
    void cleanup() {
        // Each object goes before the one it depends on: the tester watches the model, the model
        // uses the thread, and the thread has the file in the folder open.
        tester_.reset();
        model_.reset();
        thread_.reset();
        dir_.reset();
    }

    void rowsShowAPlaceholderUntilTheirPageArrives() {
        // Has to exist before the first read, or the announcement that the read leads to could be
        // missed.
        QSignalSpy changed(model_.get(), &QAbstractItemModel::dataChanged);
        for (int column = 0; column < HistoryModel::ColumnCount; ++column)
            QCOMPARE(Cell(25, column), HistoryModel::kPlaceholder);
        QCOMPARE(model_->data(model_->index(25, 0), HistoryModel::IdRole).toString(), QString());
        // The page of row 25 (rows 20..29) is announced as a whole once it is here.
        auto announced = [&changed] {
            // Other pages may be announced as well, since the tester reads rows of its own, so
            // this looks for the range that covers row 25.
            for (const QList<QVariant>& signal : changed) {
                const int first = signal.at(0).toModelIndex().row();
                const int last = signal.at(1).toModelIndex().row();
                if (first <= 25 && 25 <= last)
                    return std::pair(first, last);
            }
            return std::pair(-1, -1);
        };
        QVERIFY(QTest::qWaitFor([&] { return announced().first >= 0; }, 10000));
        // Row 25 lies in page 2, which starts at 2 * 10 and ends at 29. A signal for the single
        // row would not do.
        QCOMPARE(announced(), std::pair(20, 29));
        QVERIFY(Cell(25, HistoryModel::DateTime) != HistoryModel::kPlaceholder);
        // Row 30 begins the next page, which nobody has asked for yet; loading one page must not
        // bring in its neighbour.
        QCOMPARE(Cell(30, HistoryModel::DateTime), HistoryModel::kPlaceholder);
    }

    void cellsShowTheRecordAsTheWindowWould() {
        // Newest first: row 0 is examination 56 (assigned), row 1 is 55 (not assigned).
        const Examination newest = Numbered(kRows - 1);
        const protocol::SummaryResults& s = newest.summary->values;
        // Waits for the page once; the plain Cell calls below then find the other rows of the same
        // page in place.
        QCOMPARE(Loaded(0, HistoryModel::DateTime), QStringLiteral("2024-05-06 08:56"));
        const QStringList expected = {QStringLiteral("2024-05-06 08:56"),
                                      QStringLiteral("A-1"),
                                      QStringLiteral("Nowak Anna Maria"),
                                      QStringLiteral("Stanowisko 1"),
                                      QString::number(newest.program),
                                      QString::number(newest.layout),
                                      QStringLiteral("0.35"),
                                      QStringLiteral("0.21"),
                                      QStringLiteral("0.80"),
                                      QString::number(s.POP),
                                      QString::number(s.BrakRN),
                                      QString::number(s.BrakRP),
                                      QString::number(s.Niewlp),
                                      QString::number(s.NienalR),
                                      QString::number(s.ReakPom),
                                      QStringLiteral("tak")};
        // The list needs one entry per column, in column order. A new column without an entry here
        // would read past its end.
        for (int column = 0; column < HistoryModel::ColumnCount; ++column)
            QCOMPARE(Cell(0, column), expected[column]);
        QCOMPARE(model_->data(model_->index(0, 0), HistoryModel::IdRole).toString(), newest.id);
        // An examination without an examinee shows empty text, which differs from the placeholder
        // of a row not loaded.
        QCOMPARE(Cell(1, HistoryModel::Code), QString());
        QCOMPARE(Cell(1, HistoryModel::Name), QString());
        QCOMPARE(Cell(2, HistoryModel::Details), QStringLiteral("nie"));  // examination 54
    }

    void aTimeWithoutAValueShowsDashesAndAFlagIsExposed() {
        // Finishes 100 minutes after the first, at 09:40, later than all the others, and so
        // becomes row 0.
        Examination x = Numbered(100);
        x.summary->values.Srednia = protocol::kNoTime;
        x.summary->values.POP += 1;  // the tallies disagree now
        QVERIFY(Save(x));
        model_->refresh();
        QTRY_COMPARE_WITH_TIMEOUT(model_->rowCount(), kRows + 1, 10000);
        QCOMPARE(Loaded(0, HistoryModel::Mean), QStringLiteral("---"));
        QCOMPARE(model_->data(model_->index(0, 0), HistoryModel::FlaggedRole).toBool(), true);
        // Row 1 comes in the same page, so this shows that the flag belongs to one record and not
        // to the page.
        QCOMPARE(model_->data(model_->index(1, 0), HistoryModel::FlaggedRole).toBool(), false);
    }

    void onlyAFewPagesAreKept() {
        // Without the tester, which looks at the first row again and again.
        tester_.reset();
        // A fresh model has no pages yet, so from here on only the reads of this test decide which
        // pages are kept.
        model_ = std::make_unique<HistoryModel>(*thread_, nullptr, kPage, 3);
        QTRY_COMPARE_WITH_TIMEOUT(model_->rowCount(), kRows, 10000);
        // Visiting four pages with room for three lets the first go; it loads again.
        for (int page = 0; page < 4; ++page)
            QVERIFY(Loaded(page * kPage, HistoryModel::DateTime) != HistoryModel::kPlaceholder);
        // Pages 1, 2 and 3 fill the three places, so page 0 is gone. This read also asks for it
        // again, and the next line waits for it.
        QCOMPARE(Cell(0, HistoryModel::DateTime), HistoryModel::kPlaceholder);
        QVERIFY(Loaded(0, HistoryModel::DateTime) != HistoryModel::kPlaceholder);
        // Row 35 is in page 3, the latest visited before page 0 came back, so it must not be the
        // one that made room.
        QVERIFY(Cell(35, HistoryModel::DateTime) != HistoryModel::kPlaceholder);
        // The last, short page ends at the last row.
        QCOMPARE(Loaded(kRows - 1, HistoryModel::DateTime), QStringLiteral("2024-05-06 08:00"));
    }

    void aNewFilterShowsOnlyItsRows() {
        // Loads a row without an examinee first, so the old filter has something that could
        // wrongly remain.
        QVERIFY(Loaded(1, HistoryModel::Code).isEmpty());
        QSignalSpy reset(model_.get(), &QAbstractItemModel::modelReset);
        model_->setFilter({.examineeId = IdFor("examinee", 1)});
        QCOMPARE(model_->rowCount(), 0);  // no row of the old filter shows meanwhile
        // Anna has the even numbers from 0 to 56, which is (57 + 1) / 2 = 29 rows.
        QTRY_COMPARE_WITH_TIMEOUT(model_->rowCount(), (kRows + 1) / 2, 10000);
        QVERIFY(reset.count() >= 1);
        for (int row = 0; row < model_->rowCount(); ++row)
            QCOMPARE(Loaded(row, HistoryModel::Code), QStringLiteral("A-1"));
    }

    void aRefreshWithTheSameCountKeepsTheViewWhereItIs() {
        QVERIFY(Loaded(1, HistoryModel::Code).isEmpty());
        std::optional<bool> assigned;
        // Examination 55, which is row 1 and has no examinee yet.
        const QString id = Numbered(kRows - 2).id;
        thread_->call<bool>(
            this,
            [id](ExaminationStore& s) -> Result<bool> {
                Result<void> r = s.assignExamination(id, IdFor("examinee", 1));
                return r ? Result<bool>(true) : Result<bool>(r.error());
            },
            [&assigned](Result<bool> r) { assigned = r.ok(); });
        QTRY_VERIFY_WITH_TIMEOUT(assigned.has_value() && *assigned, 10000);
        // Both spies start after the write has been answered and before refresh(), so the signal
        // awaited below is not one from the setup.
        QSignalSpy reset(model_.get(), &QAbstractItemModel::modelReset);
        QSignalSpy loaded(model_.get(), &HistoryModel::loaded);
        model_->refresh();
        QVERIFY(loaded.wait(10000));
        QCOMPARE(Loaded(1, HistoryModel::Code), QStringLiteral("A-1"));
        // A reset would make a view drop its selection and scroll position; with the same number
        // of rows the new values have to come without one.
        QCOMPARE(reset.count(), 0);
        QCOMPARE(model_->rowCount(), kRows);
    }

    // Nobody calls refresh(): the model hears the store. The examination the view follows
    // (row 3, examination 53) is reported wherever its row goes; the view is never reset.
    void theModelFollowsTheStore_data() {
        QTest::addColumn<Write>("write");
        QTest::addColumn<int>("rows");
        // Where row 3 should end up: still 3 after a change in place, 4 when a row is added above
        // it, 2 when one is removed.
        QTest::addColumn<int>("followedRow");
        QTest::addColumn<int>("row");  // a row to read afterwards
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        const QString anna = IdFor("examinee", 1);
        QTest::newRow("assigned in place") << Write([anna](ExaminationStore& s) {
            return s.assignExamination(Numbered(kRows - 2).id, anna);
        }) << kRows << 3 << 1 << int(HistoryModel::Code)
                                           << QStringLiteral("A-1");
        QTest::newRow("examinee renamed in place") << Write([](ExaminationStore& s) {
            Examinee e = MakeExaminee(1, QStringLiteral("A-1"), QStringLiteral("Kowalska"),
                                      QStringLiteral("Anna Maria"));
            e.changed.utcMs += 1;
            return s.saveExaminee(e);
        }) << kRows << 3 << 0 << int(HistoryModel::Name)
                                                   << QStringLiteral("Kowalska Anna Maria");
        // Examination 67 finishes 67 minutes after 08:00, at 09:07, and goes on top, so the others
        // move down by one.
        QTest::newRow("a newer one saved") << Write([](ExaminationStore& s) -> Result<void> {
            Result<Saved> saved = s.saveExamination(Numbered(kRows + 10));
            return saved ? Result<void>() : Result<void>(saved.error());
        }) << kRows + 1 << 4 << 0 << int(HistoryModel::DateTime)
                                           << QStringLiteral("2024-05-06 09:07");
        // With 56 gone, examination 55 becomes row 0 and shows 08:55.
        QTest::newRow("the newest deleted") << Write([](ExaminationStore& s) {
            return s.deleteExamination(Numbered(kRows - 1).id);
        }) << kRows - 1 << 2 << 0 << int(HistoryModel::DateTime)
                                            << QStringLiteral("2024-05-06 08:55");
    }
    void theModelFollowsTheStore() {
        QFETCH(Write, write);
        QFETCH(int, rows);
        QFETCH(int, followedRow);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, text);
        // Number 53, which is row 56 - 53 = 3.
        const QString followed = Numbered(kRows - 4).id;
        QVERIFY(Loaded(3, HistoryModel::DateTime) != HistoryModel::kPlaceholder);
        QCOMPARE(model_->data(model_->index(3, 0), HistoryModel::IdRole).toString(), followed);
        model_->follow(followed);
        QSignalSpy reset(model_.get(), &QAbstractItemModel::modelReset);
        QSignalSpy moved(model_.get(), &HistoryModel::followedMoved);
        // Becomes true only on success, so a failed write ends in the timeout below.
        bool done = false;
        thread_->call<bool>(
            this,
            [write](ExaminationStore& s) -> Result<bool> {
                Result<void> r = write(s);
                return r ? Result<bool>(true) : Result<bool>(r.error());
            },
            [&done](Result<bool> r) { done = r.ok(); });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(model_->rowCount(), rows, 10000);
        // Repeated reads ask for the page if it had to be dropped and wait until the new text is
        // there.
        QTRY_COMPARE_WITH_TIMEOUT(Cell(row, column), text, 10000);
        // That a signal does not come can be shown only by waiting a little: the 50 ms let a late
        // one be delivered before counting.
        if (followedRow == 3) {
            QTest::qWait(50);
            QCOMPARE(moved.count(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(moved.count(), 1, 10000);
            QCOMPARE(moved.first().at(0).toInt(), followedRow);
        }
        // The followed record itself must be in the reported row: examination 53 finished at
        // 08:53.
        QCOMPARE(Loaded(followedRow, HistoryModel::DateTime), QStringLiteral("2024-05-06 08:53"));
        QCOMPARE(reset.count(), 0);
    }

    void aStoreErrorIsReportedOnce() {
        QFile garbage(dir_->filePath(QStringLiteral("zepsuta.db")));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(8192, 'x'));
        garbage.close();
        // A thread of its own, so the error does not touch the healthy store that init set up.
        StoreThread broken;
        broken.open(garbage.fileName());
        HistoryModel model(broken, nullptr, kPage, 3);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy failed(&model, &HistoryModel::failed);
        QVERIFY(failed.wait(10000));
        QVERIFY(!failed.first().at(0).toString().isEmpty());
        // A failed store leaves an empty table, not rows that could never load.
        QCOMPARE(model.rowCount(), 0);
        // The tester is still attached and the event loop runs on, so a repeated report would turn
        // up in this time.
        QTest::qWait(100);
        QCOMPARE(failed.count(), 1);
    }
};

// The model and its tester need no window system, but answers from the store's thread need the
// event loop of a core application, which this macro provides.
QTEST_GUILESS_MAIN(HistoryModelTest)
#include "HistoryModelTest.moc"
