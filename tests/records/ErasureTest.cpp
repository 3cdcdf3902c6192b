// Erasing a person at their request, on SQLite and on PostgreSQL: afterwards nothing in the
// whole database names them (a dump of every table, and on SQLite the file's own bytes),
// their examinations are gone or kept with only sex and age (which still count in the
// reference group and the norms' sample), the trail keeps ids and one row of the erasure,
// and a refused erasure changes nothing. Then the laboratory's retention.

#include <QProcess>
#include <QtTest>

#include <memory>

#include "Engines.h"
#include "Samples.h"
#include "records/ExaminationStore.h"
#include "records/NormStanding.h"
#include "records/Norms.h"

using namespace tarvolin;
using namespace tarvolin::records;
using namespace tarvolin::records::samples;

namespace {

using Kind = StoreError::Kind;

// What would name the person anywhere; none of it occurs in anyone else's record.
const QStringList kMarks{QStringLiteral("KOD-ZXQ-7"), QStringLiteral("Wróblewska-Qąz"),
                         QStringLiteral("Zofiaxq"), QStringLiteral("1981-04-17"),
                         QStringLiteral("17.04.1981")};

// Every table of the database as text.
QByteArray Dump(const QString& location) {
    QProcess dump;
    dump.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef TARVOLIN_TEST_ON_POSTGRES
    Q_UNUSED(location);
    dump.start(QStringLiteral("/usr/lib/postgresql/15/bin/pg_dump"),
               {QStringLiteral("-h"), QString::fromStdString(engines::Server().SocketFolder()),
                QStringLiteral("-p"), QString::number(engines::Server().Port()),
                QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("store")});
#else
    dump.start(QStringLiteral("sqlite3"), {location, QStringLiteral(".dump")});
#endif
    if (!dump.waitForFinished(60000) || dump.exitCode() != 0)
        return {};
    // Without pg_dump's random key of each run.
    QByteArray text;
    for (const QByteArray& line : dump.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("\\restrict") && !line.startsWith("\\unrestrict"))
            text += line + '\n';
    }
    return text;
}

// The marks `text` holds, compared without case (keys are kept lower-cased).
QStringList MarksIn(const QByteArray& bytes) {
    QStringList found;
    for (const QString& mark : kMarks) {
        if (bytes.contains(mark.toUtf8()) || bytes.contains(mark.toLower().toUtf8()) ||
            bytes.contains(mark.toUpper().toUtf8()))
            found << mark;
    }
    return found;
}

#ifndef TARVOLIN_TEST_ON_POSTGRES
QByteArray FileBytes(const QString& path) {
    QByteArray bytes;
    for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
        QFile file(path + suffix);
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll();
    }
    return bytes;
}
#endif

Examinee Person() {
    Examinee e = MakeExaminee(1, kMarks[0], kMarks[1], kMarks[2]);
    e.birthDate = QDate(1981, 4, 17);  // 42 on the examinations' day, 15 November 2023
    e.sex = Sex::Female;
    e.notes = QStringLiteral("uwagi");
    return e;
}

constexpr int kProgram = 1;
// The person's examinations (program 1), two with details; another person's one.
const int kTheirs[] = {9, 18, 27};
constexpr int kOthers = 36;

ReferenceQuery WomenOf42() {
    return {.program = kProgram, .value = 30, .sex = Sex::Female, .minAge = 42, .maxAge = 42};
}

}  // namespace

class ErasureTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ExaminationStore> store_;
    Examinee other_;

    qint64 Count(const char* sql) { return engines::ByHand(QString::fromLatin1(sql)).toLongLong(); }

private slots:
    void init() {
        const QString location = engines::FreshDatabase();
        QVERIFY2(!location.isEmpty(), engines::Name());
        Result<std::unique_ptr<ExaminationStore>> opened = OpenStore(location);
        QVERIFY2(opened, qPrintable(opened.error().message + opened.error().detail));
        store_ = std::move(opened).value();
        store_->setActor({QStringLiteral("Stanowisko 2"), QStringLiteral("lab")});
        Examinee person = Person();
        QVERIFY(store_->saveExaminee(person));
        person.notes = QStringLiteral("inne uwagi");
        person.changed.utcMs += 1;
        QVERIFY(store_->saveExaminee(person));
        other_ = MakeExaminee(2, QStringLiteral("K-2"), QStringLiteral("Kowal"));
        other_.sex = Sex::Female;
        other_.birthDate = QDate(1981, 1, 1);
        QVERIFY(store_->saveExaminee(other_));
        for (int n : kTheirs) {
            Examination x = MakeExamination(n, n != 27);
            x.examineeId = person.id;
            QVERIFY(store_->saveExamination(x));
        }
        Examination x = MakeExamination(kOthers, true);
        QVERIFY(store_->saveExamination(x));
        QVERIFY(store_->assignExamination(x.id, other_.id));
        // A row of the trail whose text names them (as a careless one might).
        engines::ByHand(QStringLiteral("INSERT INTO audit (moment_ms, moment_offset, station,"
                                       " examiner, action, details) VALUES (1, 0, 'S', 'lab',"
                                       " 'csv_exported', 'filtr: %1, %2')")
                            .arg(kMarks[0], kMarks[4]));
        QCOMPARE(MarksIn(Dump(store_->location())).size(), kMarks.size());
    }
    void cleanup() { store_.reset(); }

    void erasingLeavesNothingThatNamesThem_data() {
        QTest::addColumn<bool>("keep");
        QTest::newRow("examinations kept without personal data") << true;
        QTest::newRow("examinations erased too") << false;
    }
    void erasingLeavesNothingThatNamesThem() {
        QFETCH(bool, keep);
        const QString id = Person().id;
        const qint64 auditBefore = store_->countAudit({}).value();
        const qint64 aboutThem = store_->countAudit({.examineeId = id}).value();
        QCOMPARE(store_->reference(WomenOf42()).value().size, 3);  // with the other woman
        const QString others = QStringLiteral(
                                   "SELECT COUNT(*) FROM audit WHERE details <> ''"
                                   " AND (examinee_id IS NULL OR examinee_id <> '%1')"
                                   " AND action <> 'csv_exported'")
                                   .arg(id);
        const qint64 othersTexts = engines::ByHand(others).toLongLong();
        QList<StoreChange> announced;
        store_->watchChanges([&](const StoreChange& c) { announced << c; });

        QVERIFY(store_->eraseExaminee(id, keep));

        QCOMPARE(announced, (QList<StoreChange>{{StoreChange::Kind::ExamineeErased, {}, id}}));
        const QByteArray dump = Dump(store_->location());
        QVERIFY(!dump.isEmpty());
        QCOMPARE(MarksIn(dump), QStringList());
#ifndef TARVOLIN_TEST_ON_POSTGRES
        // Not even in the file's free pages or its log.
        QCOMPARE(MarksIn(FileBytes(store_->location())), QStringList());
#endif
        QCOMPARE(store_->examineeById(id).error().kind, Kind::NotFound);
        QCOMPARE(store_->countHistory({.examineeId = id}).value(), 0);
        // Theirs stay unassigned, or go with their stimuli; the other person's stay theirs.
        QCOMPARE(store_->countHistory({.unassignedOnly = true}).value(), keep ? 3 : 0);
        QCOMPARE(store_->countHistory({.examineeId = other_.id}).value(), 1);
        QCOMPARE(Count("SELECT COUNT(*) FROM stimulus"), keep ? 3 * 40 : 40);  // 27 has none
        if (keep) {
            const Examination kept = store_->examination(IdFor("examination", 9)).value();
            QCOMPARE(kept.examineeId, QString());
            QCOMPARE(kept.kept, (KeptPerson{Sex::Female, 42}));
            // Scored by them too: a table for women in their forties only.
            const NormTable table{
                .name = QStringLiteral("kobiety 40-49"),
                .program = kProgram,
                .bands = {{{NormMeasure::Errors, Sex::Female, 40, 49}, 0, 106, 7}}};
            QVERIFY(store_->saveNormTables({table}));
            const NormStanding standing = NormStandingOf(*store_, kept).value();
            const auto errors =
                std::find(std::begin(kNormMeasures), std::end(kNormMeasures), NormMeasure::Errors) -
                std::begin(kNormMeasures);
            QCOMPARE(standing.scores[std::size_t(errors)].outcome, NormScore::Outcome::Scored);
            QCOMPARE(standing.scores[std::size_t(errors)].score, 7);
            QCOMPARE(Count("SELECT COUNT(*) FROM examination WHERE kept_sex = 1 AND kept_age = 42"),
                     3);
        }
        // Kept ones count by the sex and age they kept, in the group and in a norm's sample.
        QCOMPARE(store_->reference(WomenOf42()).value().size, keep ? 3 : 1);
        QCOMPARE(
            store_->reference({.program = kProgram, .value = 30, .sex = Sex::Male}).value().size,
            0);
        int ofAge42 = 0;
        const Result<std::vector<NormSampleRow>> sample = store_->normSample({.program = kProgram});
        for (const NormSampleRow& row : sample.value()) {
            if (row.sex == Sex::Female && AgeOn(row.birthDate, row.day) == 42)
                ++ofAge42;
        }
        QCOMPARE(ofAge42, keep ? 3 : 1);  // the other woman too; 27, without details, is none

        // The trail: one row more, the erasure's, with ids and the choice only; the rows
        // about them keep their ids and lose their texts, as does the one that named them.
        QCOMPARE(store_->countAudit({}).value(), auditBefore + 1);
        const QList<AuditRow> rows = store_->auditPage({.examineeId = id}, 0, 100).value();
        QCOMPARE(rows.size(), aboutThem + 1);
        QCOMPARE(rows.front().action, QString::fromLatin1(audit::kExamineeErased));
        QCOMPARE(rows.front().details, keep ? QStringLiteral("badania zachowane bez danych: 3")
                                            : QStringLiteral("badania usunięte: 3"));
        QCOMPARE(rows.front().station, QStringLiteral("Stanowisko 2"));
        QCOMPARE(rows.front().examinationId, QString());
        for (const AuditRow& row : rows.mid(1))
            QCOMPARE(row.details, QString());
        QCOMPARE(Count("SELECT COUNT(*) FROM audit WHERE action = 'csv_exported' AND details = ''"),
                 1);
        // Everyone else's trail keeps its texts.
        QCOMPARE(engines::ByHand(others).toLongLong(), othersTexts);
    }

    void aRefusedErasureChangesNothing() {
        const QByteArray before = Dump(store_->location());
        Result<void> none = store_->eraseExaminee(IdFor("examinee", 99), true);
        QCOMPARE(none.error().kind, Kind::NotFound);
        QCOMPARE(Dump(store_->location()), before);
    }

    // Only an erasure may empty a row's details, and nothing else of it.
    void theTrailStaysAppendOnly_data() {
        QTest::addColumn<QString>("sql");
        QTest::newRow("rewrites a text") << QStringLiteral("UPDATE audit SET details = 'x'");
        QTest::newRow("empties a text") << QStringLiteral("UPDATE audit SET details = ''");
        QTest::newRow("deletes a row") << QStringLiteral("DELETE FROM audit");
#ifndef TARVOLIN_TEST_ON_POSTGRES
        QTest::newRow("rewrites an id while marked") << QStringLiteral(
            "INSERT INTO audit_scrubbing VALUES ('x');"
            " UPDATE audit SET examinee_id = 'y', details = ''");
#endif
    }
    void theTrailStaysAppendOnly() {
        QFETCH(QString, sql);
#ifdef TARVOLIN_TEST_ON_POSTGRES
        QSKIP("on a server the stations' rights keep the trail (ServerSetupTest)");
#else
        const qint64 texts = Count("SELECT COUNT(*) FROM audit WHERE details <> ''");
        const qint64 rows = Count("SELECT COUNT(*) FROM audit");
        for (const QString& statement : sql.split(QLatin1Char(';')))
            engines::ByHand(statement);
        QCOMPARE(Count("SELECT COUNT(*) FROM audit WHERE details <> ''"), texts);
        QCOMPARE(Count("SELECT COUNT(*) FROM audit"), rows);
        QCOMPARE(Count("SELECT COUNT(*) FROM audit WHERE examinee_id = 'y'"), 0);
#endif
    }

    void retentionIsTheLaboratorysAndUnsetByDefault() {
        QCOMPARE(store_->retentionYears().value(), std::nullopt);
        for (int years : {0, kMaxRetentionYears + 1})
            QCOMPARE(store_->setRetentionYears(years).error().kind, Kind::Invalid);
        QVERIFY(store_->setRetentionYears(5));
        QVERIFY(store_->setRetentionYears(2));
        QCOMPARE(store_->retentionYears().value(), std::optional<int>(2));
        QVERIFY(store_->setRetentionYears(std::nullopt));
        QCOMPARE(store_->retentionYears().value(), std::nullopt);
    }

    // Their last examination finished on 15 November 2023 (the other person's too).
    void examineesPastTheRetention_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("years");
        QTest::addColumn<int>("listed");
        QTest::newRow("the day it falls due") << QDate(2025, 11, 15) << 2 << 0;
        QTest::newRow("a day later") << QDate(2025, 11, 16) << 2 << 2;
        QTest::newRow("longer kept") << QDate(2025, 11, 16) << 3 << 0;
    }
    void examineesPastTheRetention() {
        QFETCH(QDate, today);
        QFETCH(int, years);
        QFETCH(int, listed);
        const QList<RetentionRow> rows = store_->examineesPastRetention(years, today).value();
        QCOMPARE(rows.size(), listed);
        if (listed == 0)
            return;
        const RetentionRow theirs{Person().id, kMarks[0],           kMarks[1],
                                  kMarks[2],   QDate(2023, 11, 15), 3};
        QVERIFY2(rows.contains(theirs), qPrintable(rows.front().code));
        QVERIFY(store_->eraseExaminee(Person().id, true));
        QCOMPARE(store_->examineesPastRetention(years, today).value().size(), listed - 1);
    }
};

QTEST_GUILESS_MAIN(ErasureTest)
#include "ErasureTest.moc"
