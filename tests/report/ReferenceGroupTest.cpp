// The reference group on a real SQLite store, checked against a count made by hand over the
// same examinations: a fixture with many ties, flagged records, other programs, records
// without details, unassigned ones, and an examination finished just after midnight at the
// station (a birthday that the UTC date would miss).

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>
#include <utility>

#include "ReportTestMain.h"
#include "protocol/ResultTexts.h"
#include "records/Aggregates.h"
#include "records/ExaminationStore.h"
#include "report/ReferenceGroup.h"
#include "tests/records/Samples.h"

using namespace tarvolin;
using namespace tarvolin::records;
using namespace tarvolin::report;

namespace {

// The first 150 examinations of the fixture use this program; the last 20 use program 3 and must
// not enter a group for program 2.
constexpr int kProgram = 2;

// k's details: times of only four values (so medians tie often), an error now and then,
// and every 17th without any time at all.
protocol::ResultDetails DetailsFor(int k) {
    // The result depends on k alone, so the same details can be made again anywhere, as fresh()
    // does with k = 41.
    protocol::ResultDetails r;
    r.Duration = 110;
    // 8 to 12 reactions, so that medians are taken over both even and odd counts.
    const int n = 8 + k % 5;
    for (int i = 0; i < n; ++i) {
        r.Entries.push_back({static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(i * 7),
                             static_cast<std::uint8_t>(1u << ((i + k) % 5))});
        // Gives 25, 30, 35 or 40, in hundredths of a second. The branches below may replace it:
        // for k = 12 the first reaction becomes 240, as 12 is a multiple of 6, and the second
        // stays 25 + (37 % 4) * 5 = 30.
        std::uint8_t code = static_cast<std::uint8_t>(25 + ((k * 3 + i) % 4) * 5);
        if (k % 17 == 0)
            code = protocol::kNoReaction;
        else if ((i + k) % 6 == 0)
            code = static_cast<std::uint8_t>(240 + (i + k) % 4);
        r.Reactions.push_back(code);
    }
    return r;
}

struct Case {
    const char* name;
    int examination;  // index into the saved examinations; -1: a new one not in the store
    ReferenceNarrowing narrowing;
};

// Saves a fixed set of examinations to a store and keeps the same objects in memory.
// FindReferenceGroup() works on the store and BruteForce() on the memory copy, so the two have to
// stay identical. Tests refer to examinations by index, and each index's properties follow from
// the remainders in the constructor: changing one of those means checking the indices used in the
// data tables.
class Fixture {
public:
    Fixture() {
        store_ = std::move(OpenStore(dir_.filePath(QStringLiteral("ref.db")))).value();
        // The position here is the examinee's number in the tests' comments. Number 3 has neither
        // sex nor birth date, which the refusal tests depend on.
        const struct {
            Sex sex;
            QDate birth;
        } people[] = {
            {Sex::Female, QDate(1980, 6, 15)}, {Sex::Male, QDate(1990, 1, 1)},
            {Sex::Female, QDate(2000, 2, 29)}, {Sex::Unknown, QDate()},
            {Sex::Male, QDate(1975, 12, 31)},  {Sex::Female, QDate(1984, 3, 10)},
        };
        for (int i = 0; i < int(std::size(people)); ++i) {
            Examinee e = samples::MakeExaminee(i, QStringLiteral("K%1").arg(i));
            e.sex = people[i].sex;
            e.birthDate = people[i].birth;
            QVERIFY(store_->saveExaminee(e));
            examinees_ << e;
        }
        const qint64 day = 24 * 3600 * 1000LL;
        const qint64 base = QDateTime(QDate(2020, 1, 1), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();
        for (int k = 0; k < 170; ++k) {
            const protocol::ResultDetails details = DetailsFor(k);
            Examination x;
            x.id = samples::IdFor("reference", k);
            x.station = QStringLiteral("S");
            x.program = k < 150 ? kProgram : 3;
            x.layout = 1;
            // Examinations are 11 days apart, at 9:00 UTC and 60 minutes ahead of it at the
            // station. Number 12 thus falls on 12 May 2020, a month before examinee 0 turns 40.
            x.started = {base + k * 11 * day, 60};
            x.finished = {x.started.utcMs + 120'000, 60};
            // Numbers 6, 13, 20 and so on belong to nobody; the others go round the six examinees
            // in turn.
            if (k % 7 != 6)
                x.examineeId = examinees_[k % examinees_.size()].id;
            protocol::SummaryResults summary = samples::SummaryOf(details);
            // Numbers 11, 40, 69 and so on get a summary that no longer matches their details. It
            // is raised before the section is built, so the store receives the disagreement.
            if (k % 29 == 11)
                ++summary.POP;  // the tallies disagree: flagged by the store
            x.summary = samples::SummarySection(summary);
            // Numbers 3, 34, 65 and so on have no details, so there is nothing to rank or to be
            // ranked against.
            if (k % 31 != 3)
                x.details = samples::DetailsSection(details);
            // Either attribution flag keeps an examination out of a group, and the remainders
            // chosen here and below do not meet within 170, so neither flag overwrites the other.
            if (k % 23 == 7)
                x.attribution = AttributionFlag::Doubtful;
            if (k % 37 == 5)
                x.attribution = AttributionFlag::ArrivedAfterCancel;
            saved_ << x;
        }
        // 23:30 UTC on 14 June is already 15 June at the station: examinee 0 turns 44 then.
        Examination& birthday = saved_[6 * 20];
        birthday.examineeId = examinees_[0].id;
        birthday.finished = {
            QDateTime(QDate(2024, 6, 14), QTime(23, 30), Qt::UTC).toMSecsSinceEpoch(), 60};
        for (const Examination& x : saved_)
            QVERIFY(store_->saveExamination(x));
    }

    ExaminationStore& store() { return *store_; }
    const QList<Examination>& saved() const { return saved_; }

    // Gives nothing for an unassigned examination, the same as a caller would pass to
    // FindReferenceGroup() for one.
    std::optional<Examinee> examineeOf(const Examination& x) const {
        for (const Examinee& e : examinees_) {
            if (e.id == x.examineeId)
                return e;
        }
        return std::nullopt;
    }

    Examination fresh() const {
        Examination x = saved_[0];
        // An id outside 0 to 169, so no stored record can be taken for this examination and left
        // out of its group.
        x.id = samples::IdFor("reference", 10'000);
        x.examineeId = examinees_[5].id;
        x.finished = {QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch(), 60};
        // Number 0, which this is copied from, has no reaction time at all (0 % 17 is 0), so its
        // details are replaced by ones with a median.
        x.details = samples::DetailsSection(DetailsFor(41));
        return x;
    }

private:
    // Declared before the store, and so destroyed after it: the database is closed before its
    // folder is removed.
    QTemporaryDir dir_;
    std::unique_ptr<ExaminationStore> store_;
    QList<Examinee> examinees_;
    QList<Examination> saved_;
};

// Whole years at the station's date, a birthday counting from its day (29 February from
// 1 March), as the store counts them.
int YearsOn(const QDate& birth, const QDate& day) {
    // For a birth on 15 June 1980 and the day 12 May 2020 this is 40, and May coming before June
    // makes it 39. For 29 February, 28 February is still too early and 1 March counts.
    int years = day.year() - birth.year();
    if (day.month() < birth.month() || (day.month() == birth.month() && day.day() < birth.day()))
        --years;
    return years;
}

// A rank stays empty when there is nothing to compare: no group for errors, no median on either
// side for times. That is different from a rank of 0.
struct Expected {
    qint64 size = 0;
    qint64 earliest = 0;
    qint64 latest = 0;
    std::optional<double> medianRank;
    std::optional<double> errorRank;
};

// The group counted one examination at a time.
Expected BruteForce(const Fixture& f, const Examination& x, const ReferenceGroup& asked) {
    // Times have a group size of their own, because an examination without any reaction time still
    // counts for errors and for the group's size.
    qint64 timeSize = 0;
    double timeBelow = 0;
    double errorBelow = 0;
    Expected e;
    // `x` must have details; they are read here without a check.
    const std::optional<int> median = MedianReactionTime(x.details->results);
    const int errors = ErrorCount(x.details->results);
    for (const Examination& y : f.saved()) {
        // An examination is not compared with itself, and any attribution flag excludes it,
        // whichever flag it is.
        if (y.id == x.id || y.program != x.program || !y.details || y.attribution)
            continue;
        if (y.summary && TalliesDisagree(y.summary->values, y.details->results))
            continue;
        const std::optional<Examinee> who = f.examineeOf(y);
        // An unassigned examination or one of unknown sex cannot match a requested sex, but stays
        // in when no sex is asked for.
        if (asked.sex && (!who || who->sex != *asked.sex))
            continue;
        // A birth date is required only when there is an age limit; without one, people of unknown
        // age count as well.
        if (asked.minAge || asked.maxAge) {
            if (!who || !who->birthDate.isValid())
                continue;
            const int age = YearsOn(who->birthDate, y.finished.localDate());
            // Both limits belong to the range: with 34 as the lower limit a person of 34 stays in.
            if ((asked.minAge && age < *asked.minAge) || (asked.maxAge && age > *asked.maxAge))
                continue;
        }
        // The first member sets both ends. Starting from the default 0 instead would make
        // `earliest` 0 for good.
        e.earliest = e.size == 0 ? y.finished.utcMs : std::min(e.earliest, y.finished.utcMs);
        e.latest = e.size == 0 ? y.finished.utcMs : std::max(e.latest, y.finished.utcMs);
        ++e.size;
        const int theirErrors = ErrorCount(y.details->results);
        // A lower count adds 1 and an equal one a half, so ties are split evenly. With 3 errors
        // against 1, 3, 3 and 5 the sum is 1 + 0.5 + 0.5 = 2, a rank of 50.
        errorBelow += theirErrors < errors ? 1 : theirErrors == errors ? 0.5 : 0;
        if (const std::optional<int> theirs = MedianReactionTime(y.details->results)) {
            ++timeSize;
            if (median)
                timeBelow += *theirs < *median ? 1 : *theirs == *median ? 0.5 : 0;
        }
    }
    if (e.size > 0)
        e.errorRank = 100.0 * errorBelow / double(e.size);
    if (median && timeSize > 0)
        e.medianRank = 100.0 * timeBelow / double(timeSize);
    return e;
}

bool Close(std::optional<double> a, std::optional<double> b) {
    // Two absent ranks agree, while one absent and one present do not. Values get a small
    // tolerance, since the same rank may be calculated in a different order.
    if (!a || !b)
        return a.has_value() == b.has_value();
    return std::abs(*a - *b) < 1e-9;
}

}  // namespace

// The tests share one Fixture and only read from it, so they can run alone or in any order. The
// ranking tests look examinations up by index, run FindReferenceGroup() and check its numbers; the
// text tests fill a ReferenceGroup by hand and need no store.
class ReferenceGroupTest : public QObject {
    Q_OBJECT
private slots:
    // Built once before the first test, so the whole set of examinations is not saved again for
    // each data row.
    void initTestCase() { fixture_ = std::make_unique<Fixture>(); }

    void ranksMatchACountByHand_data() {
        QTest::addColumn<int>("examination");
        QTest::addColumn<bool>("sameSex");
        QTest::addColumn<int>("band");  // -1: none
        QTest::addColumn<int>("minAge");
        QTest::addColumn<int>("maxAge");
        QTest::addColumn<int>("minAgeWant");  // the band's lower end as applied; -1: none
        // Examination 12 is examinee 0's (a woman born 15 June 1980, 39 on that day); 120 is
        // hers too, on her 44th birthday at the station; 19 is examinee 1's; 6 is
        // unassigned; 17 has no reaction time at all; -1 is an examination not in the store
        // (a woman of 40).
        QTest::newRow("whole program") << 12 << false << -1 << -1 << -1 << -1;
        QTest::newRow("same sex") << 12 << true << -1 << -1 << -1 << -1;
        QTest::newRow("age band 5") << 12 << false << 5 << -1 << -1 << 34;
        QTest::newRow("sex and band") << 12 << true << 5 << -1 << -1 << 34;
        // A band of 0 means the examinee's own age alone, so the limit must be exactly 44. A count
        // from the UTC date would give 43.
        QTest::newRow("birthday at the station") << 120 << false << 0 << -1 << -1 << 44;
        QTest::newRow("explicit ages") << 19 << false << -1 << 20 << 35 << 20;
        QTest::newRow("lower age only") << 19 << false << -1 << 40 << -1 << 40;
        QTest::newRow("unassigned, no narrowing") << 6 << false << -1 << -1 << -1 << -1;
        // Explicit ages need no birth date of the examinee's own, so an unassigned examination can
        // use them; a band around the examinee's age could not be worked out.
        QTest::newRow("unassigned, explicit ages") << 6 << false << -1 << 30 << 50 << 30;
        QTest::newRow("no reaction time") << 17 << false << -1 << -1 << -1 << -1;
        QTest::newRow("not yet stored") << -1 << true << 10 << -1 << -1 << 30;
    }
    void ranksMatchACountByHand() {
        QFETCH(int, examination);
        QFETCH(bool, sameSex);
        QFETCH(int, band);
        QFETCH(int, minAge);
        QFETCH(int, maxAge);
        QFETCH(int, minAgeWant);
        Fixture& f = *fixture_;
        const Examination x = examination < 0 ? f.fresh() : f.saved()[examination];
        ReferenceNarrowing narrowing;
        narrowing.sameSex = sameSex;
        // Set only from 0 up, because 0 is a real band and has to differ from no band.
        if (band >= 0)
            narrowing.ageBand = band;
        if (minAge >= 0)
            narrowing.minAge = minAge;
        if (maxAge >= 0)
            narrowing.maxAge = maxAge;

        // The new examination's examinee is built here with the same sex and birth date as the
        // fixture's number 5: 40 on 1 May 2024, so that a band of 10 starts at 30.
        const std::optional<Examinee> examinee = examination < 0 ? [&] {
            Examinee e = samples::MakeExaminee(5, QStringLiteral("K5"));
            e.sex = Sex::Female;
            e.birthDate = QDate(1984, 3, 10);
            return std::optional<Examinee>(e);
        }()
                                                                 : f.examineeOf(x);
        const Result<ReferenceGroup> found = FindReferenceGroup(f.store(), x, examinee, narrowing);
        QVERIFY2(found, qPrintable(found.error().message));
        const ReferenceGroup& g = found.value();
        QCOMPARE(g.minAge.value_or(-1), minAgeWant);
        QCOMPARE(g.sex.has_value(), sameSex);

        // The hand count takes the sex and age limits found in `g`, not the request. A wrong lower
        // limit would therefore pass here, which is why it is compared with minAgeWant first.
        const Expected want = BruteForce(f, x, g);
        QCOMPARE(g.size, want.size);
        // An empty group would have both ranks absent on the two sides and agree without testing
        // anything.
        QVERIFY(g.size > 0);
        QCOMPARE(g.earliest.toMSecsSinceEpoch(), want.earliest);
        QCOMPARE(g.latest.toMSecsSinceEpoch(), want.latest);
        QVERIFY2(Close(g.medianTimeRank, want.medianRank),
                 qPrintable(QStringLiteral("%1 vs %2")
                                .arg(g.medianTimeRank.value_or(-1))
                                .arg(want.medianRank.value_or(-1))));
        QVERIFY(Close(g.errorCountRank, want.errorRank));
        QCOMPARE(g.medianTime, MedianReactionTime(x.details->results));
        QCOMPARE(g.errorCount, ErrorCount(x.details->results));
    }

    // The examination is never its own reference: ranked with and without being stored,
    // the group is the same.
    void leavesTheExaminationOut() {
        Fixture& f = *fixture_;
        Examination stored = f.saved()[12];
        Examination copy = stored;
        copy.id = samples::IdFor("reference", 20'000);
        const auto a = FindReferenceGroup(f.store(), stored, f.examineeOf(stored), {});
        const auto b = FindReferenceGroup(f.store(), copy, f.examineeOf(copy), {});
        QVERIFY(a && b);
        // For the copy, whose id is not in the store, number 12 is an ordinary member; for number
        // 12 itself it is left out, hence the difference of one. This needs number 12 to qualify:
        // it has details, matching tallies and no attribution flag.
        QCOMPARE(b.value().size, a.value().size + 1);
    }

    void tooSmallSaysSo() {
        Fixture& f = *fixture_;
        const Examination x = f.saved()[12];
        ReferenceNarrowing narrowing;
        narrowing.sameSex = true;
        // Women of exactly 39 are all that remains, few enough to fall below the minimum but not
        // none.
        narrowing.ageBand = 0;
        const auto found = FindReferenceGroup(f.store(), x, f.examineeOf(x), narrowing);
        QVERIFY(found);
        const ReferenceGroup& g = found.value();
        QVERIFY(g.size > 0);
        QVERIFY(g.tooSmall());
        QCOMPARE(ReferenceGroupText(g),
                 QStringLiteral("za mała grupa odniesienia (%1)").arg(g.size));
        // A group that is too small gives its one line of explanation and no ranks, even though
        // `g` may hold them.
        QCOMPARE(ReferenceGroupLines(g).size(), 1);
    }

    void bigEnoughGivesRanks() {
        ReferenceGroup g;
        g.program = 2;
        g.size = kMinimumReferenceGroup;
        g.earliest = QDateTime(QDate(2023, 1, 5), QTime(12, 0), Qt::UTC);
        g.latest = QDateTime(QDate(2024, 6, 30), QTime(12, 0), Qt::UTC);
        // In hundredths of a second, so the text shows 250 ms.
        g.medianTime = 25;
        g.errorCount = 3;
        // Ranks are shown as whole numbers: 61.5 becomes 62.
        g.medianTimeRank = 61.5;
        g.errorCountRank = 40.0;
        QVERIFY(!g.tooSmall());
        QCOMPARE(ReferenceGroupLines(g),
                 QStringList({QStringLiteral("Grupa: 30 badań, 2023-01-05 – 2024-06-30"),
                              QStringLiteral("Mediana czasu reakcji 250 ms: ranga centylowa 62"),
                              QStringLiteral("Liczba błędów 3: ranga centylowa 40")}));
        // The minimum itself is enough: 30 examinations give ranks and 29 do not, although the
        // ranks set above are still there.
        g.size = kMinimumReferenceGroup - 1;
        QCOMPARE(ReferenceGroupText(g), QStringLiteral("za mała grupa odniesienia (29)"));
    }

    void descriptions_data() {
        QTest::addColumn<int>("sex");  // 0 none
        QTest::addColumn<int>("minAge");
        QTest::addColumn<int>("maxAge");
        QTest::addColumn<QString>("text");
        const QString program = QStringLiteral("Program badania 2. prosty - 110 s - 30 b");
        QTest::newRow("program") << 0 << -1 << -1 << program;
        QTest::newRow("women") << 1 << -1 << -1 << program + QStringLiteral(", kobiety");
        QTest::newRow("men, band")
            << 2 << 30 << 42 << program + QStringLiteral(", mężczyźni, wiek od 30 do 42 lat");
        // Age 1 takes the singular form "roku", where the other rows have "lat".
        QTest::newRow("from") << 0 << 1 << -1 << program + QStringLiteral(", wiek od 1 roku");
        QTest::newRow("to") << 0 << -1 << 65 << program + QStringLiteral(", wiek do 65 lat");
    }
    void descriptions() {
        QFETCH(int, sex);
        QFETCH(int, minAge);
        QFETCH(int, maxAge);
        QFETCH(QString, text);
        ReferenceGroup g;
        g.program = 2;
        // 0 leaves the sex absent rather than setting it to a value, so the description does not
        // mention it.
        if (sex)
            g.sex = static_cast<Sex>(sex);
        if (minAge >= 0)
            g.minAge = minAge;
        if (maxAge >= 0)
            g.maxAge = maxAge;
        QCOMPARE(ReferenceGroupDescription(g), text);
    }

    void refusals_data() {
        QTest::addColumn<int>("examination");
        QTest::addColumn<bool>("sameSex");
        QTest::addColumn<int>("band");
        QTest::addColumn<int>("minAge");
        QTest::addColumn<int>("maxAge");
        QTest::addColumn<QString>("message");
        // 15 belongs to examinee 3 (sex and birth date unknown), 6 to nobody, 3 has no
        // details.
        QTest::newRow("sex unknown")
            << 15 << true << -1 << -1 << -1 << "Płeć badanego nie jest znana.";
        QTest::newRow("no examinee, sex")
            << 6 << true << -1 << -1 << -1 << "Płeć badanego nie jest znana.";
        QTest::newRow("no birth date")
            << 15 << false << 5 << -1 << -1 << "Data urodzenia badanego nie jest znana.";
        QTest::newRow("limits crossed")
            << 12 << false << -1 << 50 << 40 << "Nieprawidłowy przedział wieku.";
        // -1 already means no band in this table, so -2 serves as the negative value.
        QTest::newRow("negative band")
            << 12 << false << -2 << -1 << -1 << "Nieprawidłowy przedział wieku.";
        QTest::newRow("no details") << 3 << false << -1 << -1 << -1
                                    << "Badanie nie ma szczegółowych wyników, więc nie ma czego "
                                       "porównać.";
    }
    void refusals() {
        QFETCH(int, examination);
        QFETCH(bool, sameSex);
        QFETCH(int, band);
        QFETCH(int, minAge);
        QFETCH(int, maxAge);
        QFETCH(QString, message);
        Fixture& f = *fixture_;
        const Examination x = f.saved()[examination];
        ReferenceNarrowing narrowing;
        narrowing.sameSex = sameSex;
        // Tested against -1 and not for being negative, so that the band of -2 reaches
        // FindReferenceGroup() and is refused there.
        if (band != -1)
            narrowing.ageBand = band;
        if (minAge >= 0)
            narrowing.minAge = minAge;
        if (maxAge >= 0)
            narrowing.maxAge = maxAge;
        const auto found = FindReferenceGroup(f.store(), x, f.examineeOf(x), narrowing);
        QVERIFY(!found);
        // The kind is checked as well as the text: these are requests that cannot be met, reported
        // apart from other store errors.
        QCOMPARE(found.error().kind, StoreError::Kind::Invalid);
        QCOMPARE(found.error().message, message);
    }

private:
    std::unique_ptr<Fixture> fixture_;
};

TARVOLIN_REPORT_TEST_MAIN(ReferenceGroupTest)
#include "ReferenceGroupTest.moc"
