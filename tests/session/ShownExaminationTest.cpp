// What the result views show, without them: which examination and whether it is marked as
// archival through replies, NOWY and START; its reference group looked up on a real SQLite
// file, answers for what is no longer shown dropped; and the data its report is made from.

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "records/ExaminationStore.h"
#include "records/StoreThread.h"
#include "session/ShownExamination.h"
#include "session/StoreSession.h"
#include "tests/report/ReportSamples.h"

using namespace tarvolin;
using session::ShownExamination;
using session::StoreSession;

namespace {

constexpr int kPatienceMs = 20000;

// The sample examinee's examination (with details), 35 earlier ones of the same program to
// compare it with, and the store session open on them.
class Fixture {
public:
    explicit Fixture(bool open = true)
        : stores(dir.filePath(QStringLiteral("tarvolin.db"))), shown(stores) {
        {
            auto s = records::OpenStore(*stores.database()).value();
            if (!s->saveExaminee(report::samples::Examinee()))
                qFatal("examinee not saved");
            const qint64 base =
                QDateTime(QDate(2023, 1, 2), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();
            for (int k = 0; k < 35; ++k) {
                const protocol::ResultDetails details = report::samples::Details(30, k + 1);
                records::Examination x = report::samples::Examination();
                x.id = records::samples::IdFor("session-reference", k);
                x.started = {base + k * 24 * 3600 * 1000LL, 60};
                x.finished = {x.started.utcMs + 120'000, 60};
                x.summary = records::samples::SummarySection(report::samples::SummaryOf(details));
                x.details = records::samples::DetailsSection(details);
                if (!s->saveExamination(x))
                    qFatal("examination not saved");
            }
        }
        if (open) {
            QSignalSpy opened(&stores, &StoreSession::opened);
            stores.open();
            if (!opened.wait(kPatienceMs))
                qFatal("store not opened");
        }
    }
    // Every answer the store owes has arrived: the store runs calls in order.
    void Settle() {
        bool done = false;
        stores.store()->call<int>(
            &stores, [](records::ExaminationStore&) { return records::Result<int>(0); },
            [&](const records::Result<int>&) { done = true; });
        if (!QTest::qWaitFor([&] { return done; }, kPatienceMs))
            qFatal("store did not answer");
    }

    QTemporaryDir dir;
    StoreSession stores;
    ShownExamination shown;
};

records::Examination Other() {
    records::Examination x = report::samples::Examination();
    x.id = records::samples::IdFor("session-current", 1);
    return x;
}

}  // namespace

class ShownExaminationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Steps as the window takes them: A opens the sample from the history, R files a reply
    // (its record becomes the shown one), X is the marker going (a reply, NOWY, START), F the
    // views forgetting (PRZEŚLIJ, START, NOWY). An archival examination goes with its marker;
    // a filed one stays when an older marker goes.
    void whatIsShown_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("shown");  // "A", "R" or "" for none
        QTest::addColumn<bool>("marked");
        QTest::newRow("opened") << "A"
                                << "A" << true;
        QTest::newRow("opened, marker gone") << "AX"
                                             << "" << false;
        QTest::newRow("reply filed while marked") << "AR"
                                                  << "R" << true;
        QTest::newRow("reply filed, then the marker goes") << "ARX"
                                                           << "R" << false;
        QTest::newRow("reply, then opened") << "RA"
                                            << "A" << true;
        QTest::newRow("opened, then forgotten") << "AF"
                                                << "" << true;
        QTest::newRow("reply, a marker that was not up goes") << "RX"
                                                              << "R" << false;
        QTest::newRow("opened twice, marker gone") << "AAX"
                                                   << "" << false;
    }
    void whatIsShown() {
        QFETCH(QString, steps);
        QFETCH(QString, shown);
        QFETCH(bool, marked);
        StoreSession stores(std::nullopt);
        ShownExamination view(stores);
        QSignalSpy markers(&view, &ShownExamination::archivalChanged);
        const records::Examination archival = report::samples::Examination();
        const records::Examination current = Other();
        for (QChar step : steps) {
            switch (step.toLatin1()) {
                case 'A':
                    view.showArchival(archival);
                    break;
                case 'R':
                    view.showCurrent(current);
                    break;
                case 'X':
                    view.clearArchival();
                    break;
                case 'F':
                    view.forget();
                    break;
            }
        }
        const QString expected = shown == QLatin1String("A")   ? archival.id
                                 : shown == QLatin1String("R") ? current.id
                                                               : QString();
        QCOMPARE(view.examination() ? view.examination()->id : QString(), expected);
        QCOMPARE(view.reportable(), !expected.isEmpty());
        QCOMPARE(view.isArchival(), marked);
        // The marker is told only when it changes.
        bool last = false;
        for (const QList<QVariant>& m : markers) {
            QVERIFY(m[0].toBool() != last);
            last = m[0].toBool();
        }
        QCOMPARE(last, marked);
    }

    // The group is found on the store's thread; a look-up overtaken by another examination or
    // another narrowing never shows its answer.
    void staleReferenceAnswersAreDropped() {
        Fixture fx;
        QStringList texts;
        connect(&fx.shown, &ShownExamination::referenceChanged,
                [&](const QString& text, const QString&) { texts << text; });

        fx.shown.showArchival(report::samples::Examination());
        fx.shown.lookUpReference();
        fx.Settle();
        QCOMPARE(texts.size(), 3);  // emptied when shown, searching, the group
        QCOMPARE(texts[1], QStringLiteral("Wyszukiwanie…"));
        const QString group = texts[2];
        QVERIFY2(group.contains(QStringLiteral("35")), qPrintable(group));

        texts.clear();
        fx.shown.lookUpReference();
        fx.shown.showCurrent(Other());  // a reply came meanwhile
        fx.Settle();
        QCOMPARE(texts, QStringList({QStringLiteral("Wyszukiwanie…"), QString()}));

        texts.clear();
        fx.shown.lookUpReference();
        report::ReferenceNarrowing male;
        male.sameSex = true;
        fx.shown.setNarrowing(male);
        fx.shown.lookUpReference();
        fx.Settle();
        QCOMPARE(texts.size(), 3);
        QCOMPARE(texts.count(QStringLiteral("Wyszukiwanie…")), 2);
        QCOMPARE(texts.last(), group);  // all of the group are women, as she is
    }

    // Before anything is looked up, the box says why nothing is.
    void referenceNotes_data() {
        QTest::addColumn<bool>("withStore");
        QTest::addColumn<bool>("withDetails");
        QTest::addColumn<bool>("anyShown");
        QTest::addColumn<QString>("note");
        QTest::newRow("nothing shown") << true << true << false << "Nie pokazano";
        QTest::newRow("no details") << true << false << true << "nie ma szczegółowych";
        QTest::newRow("store shut") << false << true << true << "nie jest otwarta";
    }
    void referenceNotes() {
        QFETCH(bool, withStore);
        QFETCH(bool, withDetails);
        QFETCH(bool, anyShown);
        QFETCH(QString, note);
        Fixture fx(withStore);
        QSignalSpy texts(&fx.shown, &ShownExamination::referenceChanged);
        records::Examination x = report::samples::Examination();
        if (!withDetails)
            x.details.reset();
        if (anyShown)
            fx.shown.showCurrent(x);
        fx.shown.lookUpReference();
        QVERIFY(!texts.isEmpty());
        QVERIFY2(texts.last().at(0).toString().contains(note),
                 qPrintable(texts.last().at(0).toString()));
    }

    // A report's data: from the store when it is open (the examinee as stored), otherwise
    // from the record as filed, with the chosen examinee only when the record is hers.
    void reportData_data() {
        QTest::addColumn<bool>("withStore");
        QTest::addColumn<QString>("chosenId");
        QTest::addColumn<bool>("examineeExpected");
        QTest::addColumn<bool>("noteExpected");
        const QString hers = report::samples::Examinee().id;
        QTest::newRow("from the store") << true << QString() << true << false;
        QTest::newRow("store shut, hers chosen") << false << hers << true << true;
        QTest::newRow("store shut, another chosen")
            << false << records::samples::IdFor("examinee", 99) << false << true;
        QTest::newRow("store shut, none chosen") << false << QString() << false << true;
    }
    void reportData() {
        QFETCH(bool, withStore);
        QFETCH(QString, chosenId);
        QFETCH(bool, examineeExpected);
        QFETCH(bool, noteExpected);
        Fixture fx(withStore);
        std::optional<records::Examinee> chosen;
        if (!chosenId.isEmpty()) {
            chosen = report::samples::Examinee();
            chosen->id = chosenId;
        }
        const records::Examination x = report::samples::Examination();
        std::optional<report::ReportData> data;
        QSignalSpy failed(&fx.shown, &ShownExamination::reportFailed);
        fx.shown.makeReport(x, chosen, [&](const report::ReportData& d) { data = d; });
        QVERIFY(QTest::qWaitFor([&] { return data.has_value(); }, kPatienceMs));
        QVERIFY(failed.isEmpty());
        QCOMPARE(data->examination.id, x.id);
        QCOMPARE(data->examinee.has_value(), examineeExpected);
        if (examineeExpected)
            QCOMPARE(data->examinee->code, report::samples::Examinee().code);
        QCOMPARE(data->referenceNote == ShownExamination::storeClosedNote(), noteExpected);
    }
};

QTEST_GUILESS_MAIN(ShownExaminationTest)
#include "ShownExaminationTest.moc"
