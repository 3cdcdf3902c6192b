// The store's operations on a real database, a SQLite file or a PostgreSQL server's
// (Engines.h): what goes in comes back, measurements are written once, the later change of an
// examinee wins, and the history, trials and reference queries select and order correctly.

#include <QHash>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "Engines.h"
#include "Samples.h"
#include "records/ExaminationStore.h"
#include "records/Schema.h"
#include "records/Validation.h"

using namespace tarvolin;
using namespace tarvolin::records;
using namespace tarvolin::records::samples;

Q_DECLARE_METATYPE(tarvolin::records::HistoryFilter)
Q_DECLARE_METATYPE(tarvolin::records::ReferenceQuery)

namespace {

QStringList IdsOf(const QList<HistoryRow>& rows) {
    QStringList ids;
    for (const HistoryRow& r : rows)
        ids << r.id;
    return ids;
}

QString Hostile(const char* name) {
    const QString which = QString::fromLatin1(name);
    if (which == QLatin1String("quotes"))
        return QStringLiteral("O'Brien \"Junior\" `x` \\ ';");
    if (which == QLatin1String("sql"))
        return QStringLiteral("x'); DROP TABLE examination; --");
    if (which == QLatin1String("10 kB"))
        return QString(10 * 1024, QChar(u'ż'));
    if (which == QLatin1String("right-to-left"))
        return QStringLiteral("שלום \u202Eעולם\u202C مرحبا");
    if (which == QLatin1String("emoji"))
        return QStringLiteral("😀 👩‍🔬 🇵🇱");
    if (which == QLatin1String("NUL"))
        return QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
    return QStringLiteral("Łódź Żółć");
}

// Undoes the step that keeps measurements as written (and the later one that erasure
// added), on tables made by every step.
#ifdef TARVOLIN_TEST_ON_POSTGRES
constexpr const char* kWrittenOnceStep[] = {
    "DROP TABLE audit",
    "DROP FUNCTION tarvolin_examination_written_once() CASCADE",
    "DROP FUNCTION tarvolin_assign, tarvolin_delete_examination, tarvolin_save_examinee,"
    " tarvolin_erase_examinee",
    // and what the erasure's step added
    "ALTER TABLE examination DROP COLUMN kept_sex",
    "ALTER TABLE examination DROP COLUMN kept_age",
    "DROP TABLE laboratory_setting",
    "DROP POLICY examination_read ON examination",
    "DROP POLICY stimulus_read ON stimulus",
    "ALTER TABLE examination DROP COLUMN saved_by CASCADE",
    "ALTER TABLE examination DISABLE ROW LEVEL SECURITY",
    "ALTER TABLE stimulus DISABLE ROW LEVEL SECURITY",
};
#else
constexpr const char* kWrittenOnceStep[] = {
    "DROP TRIGGER audit_no_update",
    "DROP TRIGGER audit_no_delete",
    "DROP TRIGGER examination_written_once",
    "DROP TRIGGER stimulus_no_update",
    "DROP TRIGGER stimulus_no_delete",
    "DROP TABLE audit",
    "ALTER TABLE examination DROP COLUMN saved_by",
    // and what the erasure's step added
    "DROP TABLE audit_scrubbing",
    "ALTER TABLE examination DROP COLUMN kept_sex",
    "ALTER TABLE examination DROP COLUMN kept_age",
    "DROP TABLE laboratory_setting",
};
#endif

}  // namespace

class StoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ExaminationStore> store_;

    QList<HistoryRow> History(const HistoryFilter& filter = {}) {
        QList<HistoryRow> rows;
        Result<void> r = store_->forEachHistoryRow(filter, [&rows](const HistoryRow& row) {
            rows << row;
            return true;
        });
        if (!r)
            qWarning() << r.error().message;
        return rows;
    }

    qint64 Trials(const HistoryFilter& filter = {}) {
        qint64 n = 0;
        (void)store_->forEachTrial(filter, [&n](const TrialRow&) { return ++n, true; });
        return n;
    }

private slots:
    void init() {
        const QString location = engines::FreshDatabase();
        QVERIFY2(!location.isEmpty(), engines::Name());
        Result<std::unique_ptr<ExaminationStore>> opened = OpenStore(location);
        QVERIFY2(opened, qPrintable(opened.error().message + opened.error().detail));
        store_ = std::move(opened).value();
    }
    void cleanup() { store_.reset(); }

    // A centre upgrades one station at a time. Tables a newer program migrated are used as
    // they are while its steps only added what this program need not know; otherwise this
    // program is refused with the version it needs, and changes nothing. Rows are tables
    // against this program (version K); a program of version 1, from before current_version
    // and compatible_from were kept, reads `version` alone and opens what shows 1 there.
    void tablesOfAnotherVersion_data() {
        QTest::addColumn<int>("version");  // what every program reads
        QTest::addColumn<int>("current");  // the steps they had; 0: no such column yet
        QTest::addColumn<QString>("compatibleFrom");
        QTest::addColumn<QString>("refusedNaming");  // "" when it opens; "-" refused unnamed
        QTest::addColumn<int>("currentAfter");
        const int k = kSchemaVersion;
        QTest::newRow("version 1, before what a program needs was kept")
            << 1 << 0 << QString() << QString() << k;
        QTest::newRow("this version") << 1 << k << QStringLiteral("1.0") << QString() << k;
        QTest::newRow("newer, only added what this program need not know")
            << 1 << k + 1 << QStringLiteral("1.0") << QString() << k + 1;
        QTest::newRow("newer, added beside a change this program knows")
            << k << k + 4 << QStringLiteral("1.0") << QString() << k + 4;
        QTest::newRow("newer, needs the next program")
            << k + 1 << k + 1 << QStringLiteral("1.4") << QStringLiteral("1.4") << k + 1;
        QTest::newRow("newer by several steps, needs a much later program")
            << k + 3 << k + 5 << QStringLiteral("10.2") << QStringLiteral("10.2") << k + 5;
        QTest::newRow("newer, names no program")
            << k + 1 << 0 << QString() << QStringLiteral("-") << k + 1;
    }
    void tablesOfAnotherVersion() {
        QFETCH(int, version);
        QFETCH(int, current);
        QFETCH(QString, compatibleFrom);
        QFETCH(QString, refusedNaming);
        QFETCH(int, currentAfter);
        const QString location = store_->location();
        QVERIFY(store_->saveExamination(MakeExamination(1, true)));
        store_.reset();
        engines::ByHand(QStringLiteral("DROP TABLE schema_version"));
        if (current == 0) {
            // Tables of version 1 indeed: without what later steps that change tables add.
            for (const char* sql : kWrittenOnceStep)
                engines::ByHand(QString::fromLatin1(sql));
            engines::ByHand(QStringLiteral("CREATE TABLE schema_version (version INTEGER)"));
            engines::ByHand(QStringLiteral("INSERT INTO schema_version VALUES (%1)").arg(version));
        } else {
            engines::ByHand(
                QStringLiteral("CREATE TABLE schema_version (version INTEGER,"
                               " current_version INTEGER, compatible_from TEXT)"));
            engines::ByHand(QStringLiteral("INSERT INTO schema_version VALUES (%1, %2, '%3')")
                                .arg(version)
                                .arg(current)
                                .arg(compatibleFrom));
        }

        Result<std::unique_ptr<ExaminationStore>> opened = OpenStore(location);
        if (refusedNaming.isEmpty()) {
            QVERIFY2(opened, qPrintable(opened.error().message + opened.error().detail));
            QCOMPARE(opened.value()->countHistory({}).value(), 1);
            QVERIFY(opened.value()->saveExamination(MakeExamination(2, false)));
        } else {
            QVERIFY(!opened);
            QCOMPARE(opened.error().kind, StoreError::Kind::NewerSchema);
            QVERIFY(opened.error().message.contains(QStringLiteral("nowszej wersji programu")));
            if (refusedNaming == QLatin1String("-")) {
                QVERIFY(opened.error().needsVersion.isEmpty());
                QVERIFY(!opened.error().message.contains(QStringLiteral("Potrzebna")));
            } else {
                QCOMPARE(opened.error().needsVersion, refusedNaming);
                QVERIFY2(
                    opened.error().message.contains(
                        QStringLiteral("Potrzebna jest wersja %1 lub nowsza.").arg(refusedNaming)),
                    qPrintable(opened.error().message));
            }
        }
        opened = StoreError::of(StoreError::Kind::Failed);  // closed
        // What programs of version 1 read is never raised by a step they can work beside;
        // the step that keeps measurements as written is one they cannot.
        const bool migrated = current == 0 && refusedNaming.isEmpty();
        const int writtenOnceStep = 3;  // the norm tables after it were only added
        QCOMPARE(engines::ByHand(QStringLiteral("SELECT MAX(version) FROM schema_version")).toInt(),
                 migrated ? writtenOnceStep : version);
        if (currentAfter > 0 && (current > 0 || refusedNaming.isEmpty()))
            QCOMPARE(engines::ByHand(QStringLiteral("SELECT MAX(current_version) FROM "
                                                    "schema_version"))
                         .toInt(),
                     currentAfter);
        if (migrated)
            QCOMPARE(engines::ByHand(QStringLiteral("SELECT compatible_from FROM schema_version"))
                         .toString(),
                     QStringLiteral("1.1"));
    }

    void everyFieldComesBackExactly_data() {
        QTest::addColumn<QString>("text");
        for (const char* name :
             {"quotes", "sql", "10 kB", "right-to-left", "emoji", "NUL", "Polish"})
            QTest::newRow(name) << Hostile(name);
    }
    void everyFieldComesBackExactly() {
        QFETCH(QString, text);
        Examinee e = MakeExaminee(1, QStringLiteral("K-") + text, text, text);
        e.birthDate = QDate(1987, 2, 28);
        e.sex = Sex::Female;
        e.notes = text;
        e.changed = {1'712'345'678'901, -210};
        e.changedStation = text;
        QVERIFY(store_->saveExaminee(e));

        Examination x = MakeExamination(7, true, 100);
        x.examineeId = e.id;
        x.station = text;
        x.examiner = text;
        x.port = text;
        x.started = {-5, -720};  // before the epoch, far west
        x.finished = {4'102'444'800'000, 840};
        x.attribution = AttributionFlag::ArrivedAfterCancel | AttributionFlag::Doubtful;
        // Bytes the program never interprets must survive too: every byte value.
        for (int b = 0; b < 256; ++b)
            x.details->frame.append(char(b));
        QVERIFY(store_->saveExamination(x));

        Result<Examinee> back = store_->examineeById(e.id);
        QVERIFY(back);
        QCOMPARE(back.value(), e);
        Result<Examination> loaded = store_->examination(x.id);
        QVERIFY2(loaded, qPrintable(loaded.error().detail));
        QCOMPARE(loaded.value(), x);

        const QList<HistoryRow> rows = History();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].examineeCode, e.code);
        QCOMPARE(rows[0].surname, text);
        QCOMPARE(rows[0].station, text);
        QCOMPARE(rows[0].summary, x.summary->values);
    }

    void summaryAloneDetailsAloneAndNoStimulusComeBack() {
        Examination summaryOnly = MakeExamination(1, false);
        Examination detailsOnly = MakeExamination(2, true);
        detailsOnly.summary.reset();
        detailsOnly.attribution = AttributionFlag::DetailsWithoutSummary;
        Examination noStimulus = MakeExamination(3, true, 0);
        for (const Examination& x : {summaryOnly, detailsOnly, noStimulus}) {
            QVERIFY(store_->saveExamination(x));
            Result<Examination> loaded = store_->examination(x.id);
            QVERIFY(loaded);
            QCOMPARE(loaded.value(), x);
        }
    }

    void savingAgainAddsTheDetailsOnceAndRewritesNothing() {
        const Examination first = MakeExamination(3, false, 100);
        QVERIFY(store_->saveExamination(first));
        QVERIFY(store_->saveExamination(first));
        QCOMPARE(store_->countHistory({}).value(), 1);
        QCOMPARE(Trials(), 0);

        // The details arrive: the same record gains them.
        const Examination withDetails = MakeExamination(3, true, 100);
        QVERIFY(store_->saveExamination(withDetails));
        QVERIFY(store_->saveExamination(withDetails));
        QCOMPARE(store_->countHistory({}).value(), 1);
        QCOMPARE(Trials(), 100);
        QCOMPARE(store_->examination(first.id).value(), withDetails);

        // Saved again with other measurements (fewer stimuli, another summary, another
        // station): what was measured stays as first written, stimuli included.
        Examination other = MakeExamination(3, true, 10);
        other.station = QStringLiteral("Inne");
        other.program = 9;
        QVERIFY(store_->saveExamination(other));
        QCOMPARE(Trials(), 100);
        QCOMPARE(store_->examination(first.id).value(), withDetails);
    }

    // A save replayed later (an outbox sending, details added) must not undo an assignment
    // made meanwhile at another station; it fills one only where there is none.
    void savingAgainNeverUndoesAnAssignment_data() {
        QTest::addColumn<QString>("meanwhile");  // the examinee assigned after the first save
        QTest::addColumn<QString>("replayed");   // the examinee the replayed save carries
        QTest::addColumn<QString>("kept");
        QTest::newRow("assigned, replayed unassigned") << "E1"
                                                       << ""
                                                       << "E1";
        QTest::newRow("assigned, replayed with another") << "E1"
                                                         << "E2"
                                                         << "E1";
        QTest::newRow("detached, replayed unassigned") << ""
                                                       << ""
                                                       << "";
        QTest::newRow("unassigned, replayed with one") << ""
                                                       << "E2"
                                                       << "E2";
    }
    void savingAgainNeverUndoesAnAssignment() {
        QFETCH(QString, meanwhile);
        QFETCH(QString, replayed);
        QFETCH(QString, kept);
        const QHash<QString, Examinee> people{
            {QStringLiteral("E1"), MakeExaminee(1, QStringLiteral("E1"))},
            {QStringLiteral("E2"), MakeExaminee(2, QStringLiteral("E2"))}};
        for (const Examinee& e : people)
            QVERIFY(store_->saveExaminee(e));
        auto idOf = [&people](const QString& code) {
            return code.isEmpty() ? QString() : people.value(code).id;
        };
        Examination x = MakeExamination(4, false);
        QVERIFY(store_->saveExamination(x));
        QVERIFY(store_->assignExamination(x.id, idOf(meanwhile)));

        Examination again = MakeExamination(4, true, 100);
        again.examineeId = idOf(replayed);
        QVERIFY(store_->saveExamination(again));
        const Examination stored = store_->examination(x.id).value();
        QCOMPARE(stored.examineeId, idOf(kept));
        QVERIFY(stored.details);  // the rest of the record is the replayed one
    }

    void talliesThatDisagreeAreFlaggedAndKeptAsReceived_data() {
        QTest::addColumn<int>("change");  // which summary count to move by one, -1 for none
        QTest::addColumn<bool>("flagged");
        QTest::newRow("agree") << -1 << false;
        QTest::newRow("POP") << 3 << true;
        QTest::newRow("BrakRN") << 4 << true;
        QTest::newRow("BrakRP") << 5 << true;
        QTest::newRow("Niewlp") << 6 << true;
        QTest::newRow("NienalR") << 7 << true;
        QTest::newRow("ReakPom has no per-stimulus code") << 8 << false;
        QTest::newRow("a time") << 0 << false;
    }
    void talliesThatDisagreeAreFlaggedAndKeptAsReceived() {
        QFETCH(int, change);
        QFETCH(bool, flagged);
        Examination x = MakeExamination(4, true, 60);
        protocol::SummaryResults& s = x.summary->values;
        std::uint8_t* fields[] = {&s.Srednia, &s.Min,    &s.Max,     &s.POP,    &s.BrakRN,
                                  &s.BrakRP,  &s.Niewlp, &s.NienalR, &s.ReakPom};
        if (change >= 0)
            ++*fields[change];
        x.talliesDisagree = !flagged;  // what the caller says does not count
        QVERIFY(store_->saveExamination(x));

        Result<Examination> loaded = store_->examination(x.id);
        QVERIFY(loaded);
        QCOMPARE(loaded.value().talliesDisagree, flagged);
        QCOMPARE(loaded.value().summary->values, s);  // not corrected
        QCOMPARE(loaded.value().details, x.details);
        QCOMPARE(History()[0].talliesDisagree, flagged);
    }

    void refusedRecordsLeaveNothingBehind_data() {
        QTest::addColumn<int>("fault");
        QTest::newRow("id not a UUID") << 0;
        QTest::newRow("id with braces") << 1;
        QTest::newRow("program 0") << 2;
        QTest::newRow("layout 10") << 3;
        QTest::newRow("no summary, no details") << 4;
        QTest::newRow("summary without its bytes") << 5;
        QTest::newRow("details without their bytes") << 6;
        QTest::newRow("fewer reactions than stimuli") << 7;
        QTest::newRow("an examinee that does not exist") << 8;
        QTest::newRow("an offset of a day") << 9;
    }
    void refusedRecordsLeaveNothingBehind() {
        QFETCH(int, fault);
        Examination x = MakeExamination(5, true);
        StoreError::Kind expected = StoreError::Kind::Invalid;
        switch (fault) {
            case 0:
                x.id = QStringLiteral("1; DELETE FROM examination");
                break;
            case 1:
                x.id = QLatin1Char('{') + x.id + QLatin1Char('}');
                break;
            case 2:
                x.program = 0;
                break;
            case 3:
                x.layout = 10;
                break;
            case 4:
                x.summary.reset();
                x.details.reset();
                break;
            case 5:
                x.summary->frame.clear();
                break;
            case 6:
                x.details->frame.clear();
                break;
            case 7:
                x.details->results.Reactions.pop_back();
                break;
            case 8:
                x.examineeId = IdFor("nobody", 1);
                expected = StoreError::Kind::NotFound;
                break;
            case 9:
                x.finished.offsetMinutes = 24 * 60;
                break;
        }
        Result<void> saved = store_->saveExamination(x);
        QVERIFY(!saved);
        QCOMPARE(saved.error().kind, expected);
        QVERIFY(!saved.error().message.isEmpty());
        QCOMPARE(store_->countHistory({}).value(), 0);
        QCOMPARE(Trials(), 0);
    }

    void examineeCodesAreUniqueWhateverTheirCase() {
        const Examinee a = MakeExaminee(1, QStringLiteral("Łk-12"));
        QVERIFY(store_->saveExaminee(a));
        for (const char* same : {"Łk-12", "łK-12", "  Łk-12 ", "lk-12"}) {
            Result<void> r = store_->saveExaminee(MakeExaminee(2, QString::fromUtf8(same)));
            QVERIFY2(!r, same);
            QCOMPARE(r.error().kind, StoreError::Kind::Duplicate);
            QCOMPARE(store_->examineeByCode(QString::fromUtf8(same)).value().id, a.id);
        }
        // Changing one's own record keeps its code; another code is free.
        Examinee changed = a;
        changed.surname = QStringLiteral("Kowalska");
        QVERIFY(store_->saveExaminee(changed));
        QCOMPARE(store_->examineeById(a.id).value(), changed);
        QVERIFY(store_->saveExaminee(MakeExaminee(2, QStringLiteral("Łk-13"))));

        Result<void> noCode = store_->saveExaminee(MakeExaminee(3, QStringLiteral("   ")));
        QCOMPARE(noCode.error().kind, StoreError::Kind::Invalid);
        QCOMPARE(store_->examineeByCode(QStringLiteral("none")).error().kind,
                 StoreError::Kind::NotFound);
    }

    void examineesAreFoundAsTheExaminerTypes_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("code prefix first") << "a1" << 10 << QStringList{"A100", "A110", "BA1"};
        QTest::newRow("surname, any case") << "NOWAK" << 10 << QStringList{"A100", "C7"};
        QTest::newRow("without diacritics") << "lukasz" << 10 << QStringList{"A110"};
        QTest::newRow("with diacritics") << "Żółć" << 10 << QStringList{"BA1"};
        QTest::newRow("two words, any order") << "anna nowak" << 10 << QStringList{"C7"};
        QTest::newRow("within a word") << "owa" << 10 << QStringList{"A100", "A110", "C7"};
        QTest::newRow("limited") << "a" << 2 << QStringList{"A100", "A110"};
        QTest::newRow("nothing typed: by code") << "  " << 3 << QStringList{"A100", "A110", "BA1"};
        QTest::newRow("a wildcard is a letter") << "%" << 10 << QStringList{"P%1"};
        QTest::newRow("an underscore too") << "_" << 10 << QStringList{"P%1"};
        QTest::newRow("no one") << "zzz" << 10 << QStringList{};
    }
    void examineesAreFoundAsTheExaminerTypes() {
        QFETCH(QString, typed);
        QFETCH(int, limit);
        QFETCH(QStringList, codes);
        const Examinee people[] = {
            MakeExaminee(1, QStringLiteral("A100"), QStringLiteral("Nowak"), QStringLiteral("Jan")),
            MakeExaminee(2, QStringLiteral("A110"), QStringLiteral("Kowalski"),
                         QStringLiteral("Łukasz")),
            MakeExaminee(3, QStringLiteral("BA1"), QStringLiteral("Żółć"), QStringLiteral("Ewa")),
            MakeExaminee(4, QStringLiteral("C7"), QStringLiteral("Nowakowska"),
                         QStringLiteral("Anna")),
            MakeExaminee(5, QStringLiteral("P%1"), QStringLiteral("Test_owy"),
                         QStringLiteral("Piotr")),
        };
        for (const Examinee& e : people)
            QVERIFY(store_->saveExaminee(e));
        Result<QList<Examinee>> found = store_->findExaminees(typed, limit);
        QVERIFY(found);
        QStringList got;
        for (const Examinee& e : found.value())
            got << e.code;
        QCOMPARE(got, codes);
    }

    void theLaterChangeOfAnExamineeWins_data() {
        QTest::addColumn<qint64>("firstMs");  // changed moment of the change saved first
        QTest::addColumn<QString>("firstStation");
        QTest::addColumn<qint64>("secondMs");
        QTest::addColumn<QString>("secondStation");
        QTest::addColumn<bool>("secondKept");
        QTest::newRow("later arrives later") << 1000ll << "A" << 2000ll << "B" << true;
        QTest::newRow("earlier arrives later") << 2000ll << "A" << 1000ll << "B" << false;
        QTest::newRow("same station, earlier arrives later")
            << 2000ll << "A" << 1999ll << "A" << false;
        QTest::newRow("same instant, name sorts after") << 1000ll << "A" << 1000ll << "B" << true;
        QTest::newRow("same instant, name sorts before") << 1000ll << "B" << 1000ll << "A" << false;
        QTest::newRow("saved again as it is") << 1000ll << "A" << 1000ll << "A" << true;
    }
    void theLaterChangeOfAnExamineeWins() {
        QFETCH(qint64, firstMs);
        QFETCH(QString, firstStation);
        QFETCH(qint64, secondMs);
        QFETCH(QString, secondStation);
        QFETCH(bool, secondKept);
        Examinee first = MakeExaminee(1, QStringLiteral("K-1"), QStringLiteral("Nowak"));
        first.changed = {1'700'000'000'000 + firstMs, 60};
        first.changedStation = firstStation;
        Examinee second = first;
        second.surname = QStringLiteral("Nowakowska");
        second.code = QStringLiteral("K-2");
        second.changed = {1'700'000'000'000 + secondMs, -120};
        second.changedStation = secondStation;
        const Examination x = [&] {
            Examination e = MakeExamination(1, true);
            e.examineeId = first.id;
            return e;
        }();

        QVERIFY(store_->saveExaminee(first));
        QVERIFY(store_->saveExamination(x));
        Result<void> saved = store_->saveExaminee(second);
        QCOMPARE(saved.ok(), secondKept);
        if (!secondKept) {
            QCOMPARE(saved.error().kind, StoreError::Kind::Superseded);
            QVERIFY(!saved.error().message.isEmpty());
        }
        const Examinee& kept = secondKept ? second : first;
        QCOMPARE(store_->examineeById(first.id).value(), kept);
        QCOMPARE(store_->examineeByCode(kept.code).value().id, first.id);
        // The examination stays, filed under the same person.
        QCOMPARE(store_->countHistory({.examineeId = first.id}).value(), 1);
        QCOMPARE(History()[0].surname, kept.surname);
    }

    void textsAroundTheServersEscapesAreFoundAsTyped_data() {
        QTest::addColumn<QString>("surname");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        const QString nul = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
        const QString privateUse = QStringLiteral("x") + QChar(u'\uE000') + QStringLiteral("0y");
        QTest::newRow("NUL, the letters beside it") << nul << "a" << true;
        QTest::newRow("NUL, a digit it is escaped with on a server") << nul << "0" << false;
        QTest::newRow("NUL itself") << nul << nul << true;
        QTest::newRow("private use, typed whole") << privateUse << privateUse << true;
        QTest::newRow("private use, the digit after it") << privateUse << "0y" << true;
    }
    void textsAroundTheServersEscapesAreFoundAsTyped() {
        QFETCH(QString, surname);
        QFETCH(QString, typed);
        QFETCH(bool, found);
        QVERIFY(store_->saveExaminee(MakeExaminee(1, QStringLiteral("K"), surname)));
        Result<QList<Examinee>> result = store_->findExaminees(typed, 10);
        QVERIFY(result);
        QCOMPARE(result.value().size(), found ? 1 : 0);
        if (found)
            QCOMPARE(result.value()[0].surname, surname);
    }

    void stationsAreListedOnceEachInOrder() {
        QCOMPARE(store_->stations().value(), QStringList{});
        const char* names[] = {"Stanowisko 2", "Łódź", "Stanowisko 2", "A"};
        for (int n = 0; n < 4; ++n) {
            Examination x = MakeExamination(n, false);
            x.station = QString::fromUtf8(names[n]);
            QVERIFY(store_->saveExamination(x));
        }
        QCOMPARE(store_->stations().value(),
                 (QStringList{"A", "Stanowisko 2", QStringLiteral("Łódź")}));
    }

    void assigningAndDeleting() {
        const Examinee e = MakeExaminee(1, QStringLiteral("X1"));
        QVERIFY(store_->saveExaminee(e));
        const Examination x = MakeExamination(1, true);
        QVERIFY(store_->saveExamination(x));

        QVERIFY(store_->assignExamination(x.id, e.id));
        QCOMPARE(store_->examination(x.id).value().examineeId, e.id);
        QCOMPARE(store_->countHistory({.examineeId = e.id}).value(), 1);
        QCOMPARE(store_->assignExamination(x.id, IdFor("examinee", 99)).error().kind,
                 StoreError::Kind::NotFound);
        QCOMPARE(store_->examination(x.id).value().examineeId, e.id);
        QVERIFY(store_->assignExamination(x.id, QString()));
        QVERIFY(store_->examination(x.id).value().examineeId.isEmpty());
        QCOMPARE(store_->assignExamination(IdFor("examination", 99), e.id).error().kind,
                 StoreError::Kind::NotFound);

        QVERIFY(store_->deleteExamination(x.id));
        QCOMPARE(store_->examination(x.id).error().kind, StoreError::Kind::NotFound);
        QCOMPARE(Trials(), 0);
        QCOMPARE(store_->deleteExamination(x.id).error().kind, StoreError::Kind::NotFound);
    }

    // Every change leaves exactly its one row in the audit trail, naming who, what and the
    // ids (never a name); a change refused, or one that changes nothing, leaves none.
    void everyChangeLeavesExactlyItsAuditRow_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<QString>("action");  // "" for no row
        QTest::addColumn<QString>("details");
        QTest::newRow("examination saved") << 0 << "examination_saved"
                                           << "";
        QTest::newRow("saved again as it was") << 1 << ""
                                               << "";
        QTest::newRow("details added") << 2 << "details_added"
                                       << "";
        QTest::newRow("details again") << 3 << ""
                                       << "";
        QTest::newRow("assigned") << 4 << "assigned"
                                  << "";
        QTest::newRow("assigned to another") << 5 << "assigned"
                                             << "poprzednio: A";
        QTest::newRow("detached") << 6 << "detached"
                                  << "";
        QTest::newRow("assigned where it is") << 7 << ""
                                              << "";
        QTest::newRow("deleted") << 8 << "examination_deleted"
                                 << "program 3";
        QTest::newRow("examinee created") << 9 << "examinee_created"
                                          << "";
        QTest::newRow("examinee changed") << 10 << "examinee_changed"
                                          << "surname, birth_date";
        QTest::newRow("examinee saved unchanged") << 11 << ""
                                                  << "";
        QTest::newRow("refused: an examinee nobody has") << 12 << ""
                                                         << "";
        QTest::newRow("refused: a code taken") << 13 << ""
                                               << "";
        QTest::newRow("refused: an older change") << 14 << ""
                                                  << "";
        QTest::newRow("refused: deleting what is not there") << 15 << ""
                                                             << "";
        QTest::newRow("refused: an invalid examination") << 16 << ""
                                                         << "";
        QTest::newRow("report made, nothing changed") << 17 << "report_made"
                                                      << "";
        QTest::newRow("CSV exported, with its filter") << 18 << "csv_exported"
                                                       << "badania: 2; program 3";
        QTest::newRow("refused: an action with no name") << 19 << ""
                                                         << "";
    }
    void everyChangeLeavesExactlyItsAuditRow() {
        QFETCH(int, change);
        QFETCH(QString, action);
        QFETCH(QString, details);
        store_->setActor({QStringLiteral("Stanowisko 7"), QStringLiteral("badajacy")});
        Examinee a = MakeExaminee(1, QStringLiteral("A1"), QStringLiteral("Kowalska"));
        const Examinee b = MakeExaminee(2, QStringLiteral("B2"));
        QVERIFY(store_->saveExaminee(a));
        QVERIFY(store_->saveExaminee(b));
        const Examination summary = MakeExamination(2, false, 60);  // program 3
        const Examination full = MakeExamination(2, true, 60);
        if (change != 0)
            QVERIFY(store_->saveExamination(summary));
        if (change == 3)
            QVERIFY(store_->saveExamination(full));
        if (change == 5 || change == 6 || change == 7)
            QVERIFY(store_->assignExamination(summary.id, a.id));
        const QList<AuditRow> before = store_->auditPage({}, 0, 100).value();

        QString examinationId = summary.id;
        QString examineeId;
        QString station = QStringLiteral("Stanowisko 7");
        QString examiner = QStringLiteral("badajacy");
        bool done = true;
        switch (change) {
            case 0:
            case 1:
                done = bool(store_->saveExamination(summary));
                station = summary.station;
                examiner = summary.examiner;
                break;
            case 2:
            case 3:
                done = bool(store_->saveExamination(full));
                station = full.station;
                examiner = full.examiner;
                break;
            case 4:
                done = bool(store_->assignExamination(summary.id, a.id));
                examineeId = a.id;
                break;
            case 5:
                done = bool(store_->assignExamination(summary.id, b.id));
                examineeId = b.id;
                details.replace(QLatin1String("A"), a.id);
                break;
            case 6:
                done = bool(store_->assignExamination(summary.id, QString()));
                examineeId = a.id;
                break;
            case 7:
                done = bool(store_->assignExamination(summary.id, a.id));
                break;
            case 8:
                done = bool(store_->deleteExamination(summary.id));
                break;
            case 9:
            case 10:
            case 11: {
                Examinee e = change == 9 ? MakeExaminee(3, QStringLiteral("C3")) : a;
                if (change == 10) {
                    e.surname = QStringLiteral("Nowak-Kowalska");
                    e.birthDate = QDate(1990, 2, 3);
                }
                e.changed.utcMs += 1000;
                e.changedStation = QStringLiteral("Stanowisko 8");
                done = bool(store_->saveExaminee(e));
                examinationId.clear();
                examineeId = e.id;
                station = e.changedStation;
                break;
            }
            case 12:
                done = bool(store_->assignExamination(summary.id, IdFor("examinee", 99)));
                break;
            case 13: {
                Examinee e = b;
                e.code = a.code;
                e.changed.utcMs += 1000;
                done = bool(store_->saveExaminee(e));
                break;
            }
            case 14: {
                a.surname = QStringLiteral("Starsza");
                a.changed.utcMs -= 1000;
                done = bool(store_->saveExaminee(a));
                break;
            }
            case 15:
                done = bool(store_->deleteExamination(IdFor("examination", 99)));
                break;
            case 16: {
                Examination bad = MakeExamination(5, true);
                bad.layout = 10;
                done = bool(store_->saveExamination(bad));
                break;
            }
            case 17:
                done = bool(store_->appendAudit(QString::fromLatin1(audit::kReportMade), summary.id,
                                                QString()));
                break;
            case 18:
                done = bool(store_->appendAudit(QString::fromLatin1(audit::kCsvExported), QString(),
                                                a.id, details));
                examinationId.clear();
                examineeId = a.id;
                break;
            case 19:
                done = bool(store_->appendAudit(QString(), summary.id, QString()));
                break;
        }
        QCOMPARE(done, change < 12 || change == 17 || change == 18);
        QList<AuditRow> added = store_->auditPage({}, 0, 100).value();
        for (const AuditRow& old : before)
            QVERIFY(added.removeOne(old));
        QCOMPARE(added.size(), action.isEmpty() ? 0 : 1);
        if (action.isEmpty())
            return;
        const AuditRow& row = added.front();
        QCOMPARE(row.action, action);
        QCOMPARE(row.examinationId, examinationId);
        QCOMPARE(row.examineeId, examineeId);
        QCOMPARE(row.station, station);
        QCOMPARE(row.examiner, examiner);
        QCOMPARE(row.details, details);
        QVERIFY(row.moment.utcMs > 0);
    }

    void theAuditTrailIsReadNewestFirstAndFiltered() {
        {
            // Who it names is given when the store is opened (and may change later).
            StoreOptions options;
            options.actor = {QStringLiteral("S"), QStringLiteral("anna")};
            Result<std::unique_ptr<ExaminationStore>> opened =
                OpenStore(store_->location(), options);
            QVERIFY(opened);
            Examinee b = MakeExaminee(2, QStringLiteral("B2"));
            b.changed = {1'700'100'000'000, 60};  // a day later
            QVERIFY(opened.value()->saveExaminee(MakeExaminee(1, QStringLiteral("A1"))));
            QVERIFY(opened.value()->saveExaminee(b));
        }
        Examinee b = store_->examineeByCode(QStringLiteral("B2")).value();
        store_->setActor({QStringLiteral("S"), QStringLiteral("jan")});
        b.notes = QStringLiteral("uwaga");
        b.changed.utcMs += 1000;
        QVERIFY(store_->saveExaminee(b));
        auto actions = [this](const AuditFilter& f) {
            QStringList list;
            const QList<AuditRow> rows = store_->auditPage(f, 0, 100).value();
            for (const AuditRow& r : rows)
                list << r.action + QLatin1Char(':') + r.examiner;
            return list;
        };
        QCOMPARE(actions({}), (QStringList{"examinee_changed:jan", "examinee_created:anna",
                                           "examinee_created:anna"}));
        QCOMPARE(actions({.examineeId = b.id}),
                 (QStringList{"examinee_changed:jan", "examinee_created:anna"}));
        QCOMPARE(actions({.examiner = QStringLiteral("anna")}),
                 (QStringList{"examinee_created:anna", "examinee_created:anna"}));
        const QDate first = Moment{1'700'000'000'000, 60}.localDate();
        QCOMPARE(actions({.firstDay = first, .lastDay = first}),
                 (QStringList{"examinee_created:anna"}));
        QCOMPARE(actions({.firstDay = first.addDays(1)}),
                 (QStringList{"examinee_changed:jan", "examinee_created:anna"}));
        QCOMPARE(store_->countAudit({.examiner = QStringLiteral("jan")}).value(), 1);
        QCOMPARE(store_->auditPage({}, 1, 1).value().front().examineeId, b.id);

        // Rows that name only an examination of hers come with her own on asking: saved for
        // no one, then assigned to her, then its details added.
        Examination x = MakeExamination(7, true);
        const Examination full = x;
        x.details.reset();
        QVERIFY(store_->saveExamination(x));
        QVERIFY(store_->assignExamination(x.id, b.id));
        QVERIFY(store_->saveExamination(full));
        QVERIFY(store_->saveExamination(MakeExamination(8, true)));  // nobody's
        auto ofHers = [this, &b](bool withTheirExaminations) {
            QStringList list;
            const AuditFilter f{.examineeId = b.id, .withTheirExaminations = withTheirExaminations};
            const QList<AuditRow> rows = store_->auditPage(f, 0, 100).value();
            for (const AuditRow& r : rows)
                list << r.action;
            return list;
        };
        QCOMPARE(ofHers(false), (QStringList{"assigned", "examinee_changed", "examinee_created"}));
        QCOMPARE(ofHers(true), (QStringList{"details_added", "assigned", "examination_saved",
                                            "examinee_changed", "examinee_created"}));
        QCOMPARE(store_->countAudit({.examineeId = b.id, .withTheirExaminations = true}).value(),
                 5);
    }

    void historySelectsAndOrders_data() {
        QTest::addColumn<HistoryFilter>("filter");
        QTest::addColumn<QList<int>>("expected");  // examination numbers, in order
        const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
        const QString anna = IdFor("examinee", 1);
        QTest::newRow("all, newest first") << HistoryFilter{} << QList<int>{4, 5, 3, 2, 1, 0};
        QTest::newRow("oldest first") << HistoryFilter{.order = HistoryFilter::Order::OldestFirst}
                                      << QList<int>{0, 1, 2, 3, 5, 4};
        QTest::newRow("one examinee") << HistoryFilter{.examineeId = anna} << QList<int>{4, 2, 0};
        QTest::newRow("unassigned") << HistoryFilter{.unassignedOnly = true} << QList<int>{5};
        QTest::newRow("from is inclusive, to is not")
            << HistoryFilter{.from = t0.addSecs(3600), .to = t0.addSecs(4 * 3600)}
            << QList<int>{3, 2, 1};
        QTest::newRow("station") << HistoryFilter{.station = QStringLiteral("B")}
                                 << QList<int>{3, 1};
        QTest::newRow("program") << HistoryFilter{.program = 2} << QList<int>{5, 2};
        QTest::newRow("examinee and date")
            << HistoryFilter{.examineeId = anna, .from = t0.addSecs(3600)} << QList<int>{4, 2};
        QTest::newRow("no match") << HistoryFilter{.station = QStringLiteral("Z")} << QList<int>{};
        // Hour 0 ends at 23:13 on 14 November at the station (UTC+1), hour 1 at 00:13 on the
        // 15th there, while it is still the 14th in UTC.
        QTest::newRow("from a day at the station")
            << HistoryFilter{.firstDay = QDate(2023, 11, 15)} << QList<int>{4, 5, 3, 2, 1};
        QTest::newRow("to a day at the station, inclusive")
            << HistoryFilter{.lastDay = QDate(2023, 11, 14)} << QList<int>{0};
        QTest::newRow("one day") << HistoryFilter{.firstDay = QDate(2023, 11, 15),
                                                  .lastDay = QDate(2023, 11, 15)}
                                 << QList<int>{4, 5, 3, 2, 1};
    }
    void historySelectsAndOrders() {
        QFETCH(HistoryFilter, filter);
        QFETCH(QList<int>, expected);
        const Examinee anna = MakeExaminee(1, QStringLiteral("A"), QStringLiteral("Anna"));
        const Examinee piotr = MakeExaminee(2, QStringLiteral("P"), QStringLiteral("Piotr"));
        QVERIFY(store_->saveExaminee(anna));
        QVERIFY(store_->saveExaminee(piotr));
        // Examination n finishes hours[n] after t0; 4 and 5 finish at the same instant, and
        // 5 is stored first, so it counts as the older one.
        const int programs[] = {1, 1, 2, 3, 1, 2};
        const char* stations[] = {"A", "B", "A", "B", "A", "A"};
        const int hours[] = {0, 1, 2, 3, 4, 4};
        for (int n : {0, 1, 2, 3, 5, 4}) {
            Examination x = MakeExamination(n, n % 2 == 0);
            x.finished = {1'700'000'000'000 + qint64(hours[n]) * 3'600'000, 60};
            x.station = QString::fromLatin1(stations[n]);
            x.program = programs[n];
            x.examineeId = n == 5 ? QString() : (n % 2 == 0 ? anna.id : piotr.id);
            QVERIFY(store_->saveExamination(x));
        }
        QStringList ids;
        for (int n : expected)
            ids << IdFor("examination", n);

        QCOMPARE(store_->countHistory(filter).value(), expected.size());
        QCOMPARE(IdsOf(History(filter)), ids);
        // Pages of two give the same rows in the same order.
        QStringList paged;
        for (qint64 offset = 0; offset < 8; offset += 2) {
            Result<QList<HistoryRow>> page = store_->historyPage(filter, offset, 2);
            QVERIFY(page);
            paged << IdsOf(page.value());
        }
        QCOMPARE(paged, ids);
        // Each row names its examinee.
        for (const HistoryRow& r : History(filter)) {
            const bool assigned = r.id != IdFor("examination", 5);
            QCOMPARE(r.examineeCode.isEmpty(), !assigned);
            QCOMPARE(r.hasDetails, store_->examination(r.id).value().details.has_value());
        }
    }

    void trialsStreamExaminationByExaminationInFrameOrder() {
        for (int n = 0; n < 3; ++n) {
            Examination x = MakeExamination(n, n != 1, 5 + n);
            x.finished = {1'700'000'000'000 + qint64(n) * 1000, 120};
            QVERIFY(store_->saveExamination(x));
        }
        QList<TrialRow> trials;
        QVERIFY(store_->forEachTrial({}, [&trials](const TrialRow& t) {
            trials << t;
            return true;
        }));
        QCOMPARE(trials.size(), 7 + 5);  // examination 1 has no details
        const protocol::ResultDetails newest = Details(7, 2);
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(trials[i].examinationId, IdFor("examination", 2));
            QCOMPARE(trials[i].position, i);
            QCOMPARE(trials[i].stimulus, newest.Entries[size_t(i)]);
            QCOMPARE(trials[i].reaction, newest.Reactions[size_t(i)]);
            QCOMPARE(trials[i].finished.offsetMinutes, 120);
            QCOMPARE(trials[i].started, MakeExamination(2, true).started);
            QCOMPARE(trials[i].stimulusCount, 7);
        }
        QCOMPARE(trials[7].examinationId, IdFor("examination", 0));
        QCOMPARE(trials[7].position, 0);

        int seen = 0;
        QVERIFY(store_->forEachTrial({}, [&seen](const TrialRow&) { return ++seen < 3; }));
        QCOMPARE(seen, 3);
    }

    // More examinations than one batch of the stream reads, many finishing at the same
    // instant (one batch ends inside such a run), with ties in both measures, flagged records,
    // details without times, records without details and without a summary.
    void examinationsInFullAgreeWithTheirRecordsAndTheReferenceGroup() {
        Examinee anna = MakeExaminee(1, QStringLiteral("A"));
        anna.birthDate = QDate(1990, 6, 15);
        QVERIFY(store_->saveExaminee(anna));
        QVERIFY(store_->saveExaminee(MakeExaminee(2, QStringLiteral("B"))));
        constexpr int kCount = 300;
        for (int n = 0; n < kCount; ++n) {
            Examination x = MakeExamination(n, n % 13 != 0, 4);
            x.program = 1 + n % 2;
            x.examineeId = n % 3 == 0 ? QString() : IdFor("examinee", 1 + n % 3 % 2);
            x.finished = {1'700'000'000'000 + qint64(n / 5) * 1000, n % 4 * 30};
            if (x.details) {
                protocol::ResultDetails& r = x.details->results;
                const bool timeless = n % 23 == 0;
                for (std::size_t i = 0; i < r.Count(); ++i)
                    r.Reactions[i] = timeless || i < std::size_t(n % 4) ? protocol::kNoReaction
                                                                        : std::uint8_t(20 + n % 7);
                x.details = DetailsSection(r);
                x.summary = SummarySection(SummaryOf(r));
            }
            if (n % 17 == 0)
                x.attribution = AttributionFlag::Doubtful;
            if (n % 19 == 0)
                x.summary->values.POP += 1;  // tallies disagree
            if (n % 29 == 0 && x.details) {
                x.summary.reset();
                x.attribution |= AttributionFlag::DetailsWithoutSummary;
            }
            QVERIFY(store_->saveExamination(x));
        }

        auto full = [this](const HistoryFilter& filter) {
            QList<ExaminationRow> rows;
            Result<void> r = store_->forEachExamination(filter, [&rows](const ExaminationRow& x) {
                rows << x;
                return true;
            });
            if (!r)
                qWarning() << r.error().message << r.error().detail;
            return rows;
        };
        for (const HistoryFilter& filter :
             {HistoryFilter{}, HistoryFilter{.order = HistoryFilter::Order::OldestFirst},
              HistoryFilter{.examineeId = anna.id, .program = 2}}) {
            const QList<ExaminationRow> rows = full(filter);
            const QList<HistoryRow> history = History(filter);
            QCOMPARE(rows.size(), history.size());
            for (qsizetype i = 0; i < rows.size(); ++i)
                QCOMPARE(rows[i].history, history[i]);
        }

        int ranked = 0;
        for (const ExaminationRow& row : full({})) {
            const Examination x = store_->examination(row.history.id).value();
            QCOMPARE(row.started, x.started);
            QCOMPARE(row.birthDate, x.examineeId == anna.id ? anna.birthDate : QDate());
            QCOMPARE(row.details.has_value(), x.details.has_value());
            if (x.details)
                QCOMPARE(*row.details, x.details->results);
            const std::optional<int> median =
                x.details ? MedianReactionTime(x.details->results) : std::nullopt;
            QCOMPARE(row.medianPlace.has_value(), median.has_value());
            QCOMPARE(row.errorPlace.has_value(), x.details.has_value());
            for (const auto& [measure, place, value] :
                 {std::tuple{Measure::MedianTime, row.medianPlace, median},
                  std::tuple{
                      Measure::ErrorCount, row.errorPlace,
                      x.details ? std::optional(ErrorCount(x.details->results)) : std::nullopt}}) {
                if (!value)
                    continue;
                const ReferenceCounts counts = store_
                                                   ->reference({.program = x.program,
                                                                .measure = measure,
                                                                .value = *value,
                                                                .excludeId = x.id})
                                                   .value();
                QCOMPARE(place->size, counts.size);
                QCOMPARE(place->below, counts.below);
                QCOMPARE(place->equal, counts.equal);
                ++ranked;
            }
        }
        QVERIFY(ranked > kCount);

        int seen = 0;
        QVERIFY(
            store_->forEachExamination({}, [&seen](const ExaminationRow&) { return ++seen < 3; }));
        QCOMPARE(seen, 3);
    }

    void referenceGroupCountsBelowAndEqual_data() {
        QTest::addColumn<ReferenceQuery>("query");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("below");
        QTest::addColumn<qint64>("equal");
        // Program 1 has medians 30, 40, 40, 50 (examinations 0..3) plus a flagged one and one
        // without details; program 2 has one of 40.
        QTest::newRow("program 1")
            << ReferenceQuery{.program = 1, .value = 40} << 4ll << 1ll << 2ll;
        QTest::newRow("program 2")
            << ReferenceQuery{.program = 2, .value = 40} << 1ll << 0ll << 1ll;
        QTest::newRow("none above")
            << ReferenceQuery{.program = 1, .value = 99} << 4ll << 4ll << 0ll;
        QTest::newRow("itself left out")
            << ReferenceQuery{.program = 1, .value = 40, .excludeId = IdFor("examination", 1)}
            << 3ll << 1ll << 1ll;
        QTest::newRow("women") << ReferenceQuery{.program = 1, .value = 40, .sex = Sex::Female}
                               << 2ll << 1ll << 1ll;
        // Born 1990-06-15, examined 2023-11-14: 33; born 2000-11-15: 22 the day before 23.
        QTest::newRow("age 23..40")
            << ReferenceQuery{.program = 1, .value = 40, .minAge = 23, .maxAge = 40} << 2ll << 1ll
            << 1ll;
        QTest::newRow("age up to 22")
            << ReferenceQuery{.program = 1, .value = 40, .maxAge = 22} << 2ll << 0ll << 1ll;
        QTest::newRow("errors") << ReferenceQuery{.program = 1,
                                                  .measure = Measure::ErrorCount,
                                                  .value = 1}
                                << 4ll << 2ll << 1ll;
        QTest::newRow("program without examinations")
            << ReferenceQuery{.program = 9, .value = 40} << 0ll << 0ll << 0ll;
    }
    void referenceGroupCountsBelowAndEqual() {
        QFETCH(ReferenceQuery, query);
        QFETCH(qint64, size);
        QFETCH(qint64, below);
        QFETCH(qint64, equal);
        Examinee woman = MakeExaminee(1, QStringLiteral("W"));
        woman.sex = Sex::Female;
        woman.birthDate = QDate(1990, 6, 15);
        Examinee man = MakeExaminee(2, QStringLiteral("M"));
        man.sex = Sex::Male;
        man.birthDate = QDate(2000, 11, 15);
        QVERIFY(store_->saveExaminee(woman));
        QVERIFY(store_->saveExaminee(man));
        // Median and error count of each examination of program 1, then its owner.
        struct Case {
            int median;
            int errors;
            const Examinee* who;
        };
        const Case cases[] = {{30, 0, &woman}, {40, 1, &woman}, {40, 0, &man}, {50, 2, &man}};
        auto make = [](int n, int program, int median, int errors) {
            Examination x = MakeExamination(n, true);
            x.program = program;
            // Two times of `median`, a correctly withheld reaction, then the errors.
            protocol::ResultDetails r;
            r.Reactions = {std::uint8_t(median), std::uint8_t(median),
                           protocol::kNoReactionCorrect};
            for (int e = 0; e < errors; ++e)
                r.Reactions.push_back(e % 2 ? protocol::kNoReaction : protocol::kShouldNotReact);
            r.Entries.assign(r.Reactions.size(), {1, 0, 1});
            x.details = DetailsSection(r);
            x.summary = SummarySection(SummaryOf(r));
            // Examined on 2023-11-14 at the station (UTC+1).
            x.finished = Moment::fromDateTime(
                QDateTime(QDate(2023, 11, 14), QTime(10, 0), Qt::OffsetFromUTC, 3600));
            return x;
        };
        for (int n = 0; n < 4; ++n) {
            Examination x = make(n, 1, cases[n].median, cases[n].errors);
            x.examineeId = cases[n].who->id;
            QCOMPARE(MedianReactionTime(x.details->results), cases[n].median);
            QCOMPARE(ErrorCount(x.details->results), cases[n].errors);
            QVERIFY(store_->saveExamination(x));
        }
        Examination flagged = make(10, 1, 10, 0);
        flagged.summary->values.POP += 1;  // tallies disagree
        QVERIFY(store_->saveExamination(flagged));
        Examination doubtful = make(11, 1, 10, 0);
        doubtful.attribution = AttributionFlag::ArrivedAfterCancel;
        QVERIFY(store_->saveExamination(doubtful));
        Examination summaryOnly = make(12, 1, 10, 0);
        summaryOnly.details.reset();
        QVERIFY(store_->saveExamination(summaryOnly));
        QVERIFY(store_->saveExamination(make(13, 2, 40, 0)));

        Result<ReferenceCounts> counts = store_->reference(query);
        QVERIFY2(counts, qPrintable(counts.error().detail));
        QCOMPARE(counts.value().size, size);
        QCOMPARE(counts.value().below, below);
        QCOMPARE(counts.value().equal, equal);
        QCOMPARE(counts.value().earliest.isValid(), size > 0);
        if (size > 0)
            QCOMPARE(counts.value().latest, QDateTime(QDate(2023, 11, 14), QTime(9, 0), Qt::UTC));
    }
};

QTEST_GUILESS_MAIN(StoreTest)
#include "StoreTest.moc"
