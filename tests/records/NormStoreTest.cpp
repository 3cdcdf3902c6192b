// Norm tables in a real database (a SQLite file, or a PostgreSQL server's: Engines.h): what is
// saved comes back, the table in use per program, a faulty table changing nothing, a table
// built from stored examinations equal to a count by hand, and a person's earlier
// examinations.

#include <QtTest>

#include <memory>

#include "Engines.h"
#include "Samples.h"
#include "records/ExaminationStore.h"
#include "records/NormBuilding.h"
#include "records/NormStanding.h"

using namespace tarvolin;
using namespace tarvolin::records;
using namespace tarvolin::records::samples;

namespace {

NormGroup Any(NormMeasure m) {
    return {m, Sex::Unknown, std::nullopt, std::nullopt};
}

NormTable Imported(const QString& name, int program) {
    const NormGroup women{NormMeasure::MedianRt, Sex::Female, 25, 39};
    return {.name = name,
            .program = program,
            .scale = NormScale::Stanine,
            .bands = {{women, 0.0, 0.29, 8},
                      {women, 0.30, 0.415, 5},
                      {{NormMeasure::SdRt, Sex::Male, std::nullopt, 60}, 0.0, 0.1, 9},
                      {Any(NormMeasure::Errors), 0, 2, 6}}};
}

// Examination n of program 2: ten times of `median` hundredths and `errors` misses ("br").
Examination WithResults(int n, int median, int errors, const QString& examineeId = {}) {
    protocol::ResultDetails d;
    d.Duration = 60;
    for (int i = 0; i < 10 + errors; ++i) {
        d.Entries.push_back({static_cast<std::uint8_t>(i), 10, 1});
        d.Reactions.push_back(
            i < 10 ? static_cast<std::uint8_t>(median + (i % 2 ? 1 : -1) * (i / 2 % 2))
                   : protocol::kNoReaction);
    }
    Examination x = MakeExamination(n, false);
    x.program = 2;
    x.examineeId = examineeId;
    x.summary = SummarySection(SummaryOf(d));
    x.details = DetailsSection(d);
    return x;
}

}  // namespace

class NormStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ExaminationStore> store_;

private slots:
    void init() {
        const QString location = engines::FreshDatabase();
        QVERIFY2(!location.isEmpty(), engines::Name());
        Result<std::unique_ptr<ExaminationStore>> opened = OpenStore(location);
        QVERIFY2(opened, qPrintable(opened.error().message + opened.error().detail));
        store_ = std::move(opened).value();
    }
    void cleanup() { store_.reset(); }

    void tablesComeBackAndOneIsInUsePerProgram() {
        NormTable built = Imported(QStringLiteral("zbudowana"), 2);
        built.scale = NormScale::T;
        built.bands = {{Any(NormMeasure::MeanRt), 0, 2.55, 50}};
        built.origin = NormOrigin{
            {1'765'000'000'123, 60},
            QDate(2025, 1, 1),
            QDate(),
            {{Any(NormMeasure::MeanRt), 31}, {{NormMeasure::Errors, Sex::Male, 18, 24}, 12}}};
        const NormTable first = Imported(QStringLiteral("Łódź \"A\"; --"), 2);
        // Whatever scores with the tables hears of each change that was made, once.
        int announced = 0;
        store_->watchChanges([&announced](const StoreChange& change) {
            if (change.kind == StoreChange::Kind::NormTablesChanged)
                ++announced;
        });
        QVERIFY(store_->saveNormTables({first, built}));
        QCOMPARE(store_->normTable(first.name).value(), first);
        QCOMPARE(store_->normTable(built.name).value(), built);
        QCOMPARE(store_->normTable(QStringLiteral("nie ma")).error().kind,
                 StoreError::Kind::NotFound);

        // The first table saved for a program with none in use became the one in use.
        QCOMPARE(store_->normTableInUse(2).value(), std::optional<NormTable>(first));
        QVERIFY(!store_->normTableInUse(3).value());
        QVERIFY(store_->useNormTable(built.name));
        QCOMPARE(store_->normTableInUse(2).value()->name, built.name);
        const QList<NormTableInfo> listed = store_->normTables().value();
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed[0].name, built.name);  // by program, then name
        QVERIFY(listed[0].inUse);
        QCOMPARE(listed[0].origin, built.origin);
        QCOMPARE(listed[1].bands, 4);
        QVERIFY(!listed[1].inUse);

        // Replaced by name, for another program: that program takes it, the old one has none.
        NormTable moved = built;
        moved.program = 5;
        moved.origin.reset();
        QVERIFY(store_->saveNormTables({moved}));
        QCOMPARE(store_->normTable(built.name).value(), moved);
        QVERIFY(!store_->normTableInUse(2).value());
        QCOMPARE(store_->normTableInUse(5).value()->name, built.name);

        QVERIFY(store_->removeNormTable(built.name));
        QVERIFY(!store_->normTableInUse(5).value());
        QCOMPARE(store_->removeNormTable(built.name).error().kind, StoreError::Kind::NotFound);
        QCOMPARE(store_->useNormTable(built.name).error().kind, StoreError::Kind::NotFound);
        QCOMPARE(store_->normTables().value().size(), 1);
        QCOMPARE(announced, 4);  // saved, used, saved, removed; the refused ones not
    }

    void aFaultyTableWritesNothing() {
        NormTable bad = Imported(QStringLiteral("zła"), 3);
        bad.bands[1].rawFrom = 0.29;  // meets the band before
        Result<void> saved = store_->saveNormTables({Imported(QStringLiteral("dobra"), 3), bad});
        QCOMPARE(saved.error().kind, StoreError::Kind::Invalid);
        QVERIFY(store_->normTables().value().isEmpty());
        saved = store_->saveNormTables(
            {Imported(QStringLiteral("dwa"), 3), Imported(QStringLiteral("dwa"), 4)});
        QCOMPARE(saved.error().kind, StoreError::Kind::Invalid);
        QVERIFY(store_->normTables().value().isEmpty());
    }

    // Forty complete, unflagged examinations of program 2: medians 0.30, 0.32 ... 0.48, four
    // of each; k % 3 errors. Around them, examinations that must not count, each with a value
    // that would change the bands if it did.
    void builtFromStoredExaminationsAsCountedByHand() {
        Examinee woman = MakeExaminee(1, QStringLiteral("K-1"));
        woman.sex = Sex::Female;
        woman.birthDate = QDate(1990, 6, 15);
        Examinee man = MakeExaminee(2, QStringLiteral("K-2"));
        man.sex = Sex::Male;
        man.birthDate = QDate(1980, 1, 1);
        QVERIFY(store_->saveExaminee(woman));
        QVERIFY(store_->saveExaminee(man));
        for (int k = 0; k < 40; ++k)
            QVERIFY(store_->saveExamination(
                WithResults(k, 30 + (k % 10) * 2, k % 3, k < 20 ? woman.id : man.id)));
        Examination flagged = WithResults(100, 200, 50);
        flagged.attribution = AttributionFlag::ArrivedAfterCancel;
        Examination disagreeing = WithResults(101, 200, 50);
        disagreeing.summary->values.BrakRN = 0;
        Examination noDetails = WithResults(102, 200, 50);
        noDetails.details.reset();
        Examination otherProgram = WithResults(103, 200, 50);
        otherProgram.program = 3;
        Examination later = WithResults(104, 200, 50);
        later.finished = {later.finished.utcMs + 3LL * 365 * 86'400'000, 60};
        for (const Examination& x : {flagged, disagreeing, noDetails, otherProgram, later})
            QVERIFY(store_->saveExamination(x));

        const QDate lastDay = WithResults(0, 30, 0).finished.localDate().addYears(1);
        Result<std::vector<NormSampleRow>> sample =
            store_->normSample({.program = 2, .lastDay = lastDay, .spread = true});
        QVERIFY2(sample, qPrintable(sample.error().message + sample.error().detail));
        QCOMPARE(sample.value().size(), std::size_t{40});
        // The figures the database adds up are the ones the examination itself gives.
        for (std::size_t k = 0; k < 40; ++k) {
            const NormSampleRow& row = sample.value()[k];
            const Examination x = WithResults(int(k), 30 + int(k % 10) * 2, int(k % 3));
            QCOMPARE(row.values, NormValuesOf(x.details->results));
            QCOMPARE(row.sex, k < 20 ? Sex::Female : Sex::Male);
            QCOMPARE(row.day, x.finished.localDate());
        }

        NormBuildRequest request{.name = QStringLiteral("laboratorium"),
                                 .program = 2,
                                 .measures = {NormMeasure::MedianRt, NormMeasure::Errors},
                                 .scale = NormScale::Sten,
                                 .lastDay = lastDay};
        const NormTable table = BuildNormTable(request, sample.value(), Moment{5, 0});
        // Medians: P of the k-th best value (k = 1..10) = (40 - 4k + 2) / 40, z = 1.645 1.036
        // 0.674 0.385 0.126 -0.126 -0.385 -0.674 -1.036 -1.645, sten 9 8 7 6 6 5 5 4 3 2.
        // Errors: 0 fourteen times, P = (26 + 7) / 40 = 0.825, z = 0.935, sten 7; 1 thirteen
        // times, P = (13 + 6.5) / 40 = 0.4875, z = -0.031, sten 5; 2 thirteen times,
        // P = 6.5 / 40 = 0.1625, z = -0.984, sten 4.
        const NormGroup m = Any(NormMeasure::MedianRt);
        const NormGroup e = Any(NormMeasure::Errors);
        const QList<NormBand> byHand = {
            {m, 0.00, 0.30, 9}, {m, 0.31, 0.32, 8}, {m, 0.33, 0.34, 7}, {m, 0.35, 0.38, 6},
            {m, 0.39, 0.42, 5}, {m, 0.43, 0.44, 4}, {m, 0.45, 0.46, 3}, {m, 0.47, 2.55, 2},
            {e, 0, 0, 7},       {e, 1, 1, 5},       {e, 2, 106, 4},
        };
        QCOMPARE(table.bands, byHand);
        QCOMPARE(table.origin->groups, (QList<NormGroupSize>{{m, 40}, {e, 40}}));

        // By sex, and by an age band no one is in: every group under 30, none with bands.
        request.bySex = true;
        request.ageBands = {{std::nullopt, 30}, {31, std::nullopt}};
        request.measures = {NormMeasure::MedianRt};
        request.name = QStringLiteral("według płci i wieku");
        const NormTable grouped = BuildNormTable(request, sample.value(), Moment{5, 0});
        QVERIFY(grouped.bands.isEmpty());
        QList<int> sizes;
        for (const NormGroupSize& g : grouped.origin->groups)
            sizes << g.size;
        QCOMPARE(sizes, (QList<int>{0, 20, 0, 20}));  // women -30, 31-; men -30, 31-

        // Saved and in use, it scores a stored examination.
        const Result<void> saved = store_->saveNormTables({table, grouped});
        QVERIFY2(saved, qPrintable(saved.error().message + saved.error().detail));
        const Examination shown = WithResults(0, 30, 0, woman.id);
        const NormStanding standing = NormStandingOf(*store_, shown).value();
        QCOMPARE(standing.table->name, table.name);
        QCOMPARE(standing.scores[0].score, 9);
        QCOMPARE(standing.scores[3].score, 7);
        QCOMPARE(standing.scores[1].outcome, NormScore::Outcome::NotInTable);
        QVERIFY(store_->useNormTable(grouped.name));
        QCOMPARE(NormStandingOf(*store_, shown).value().scores[0].outcome,
                 NormScore::Outcome::TooSmall);
    }

    void earlierExaminationsOfTheSamePersonAndProgram() {
        Examinee person = MakeExaminee(1, QStringLiteral("K-1"));
        Examinee other = MakeExaminee(2, QStringLiteral("K-2"));
        QVERIFY(store_->saveExaminee(person));
        QVERIFY(store_->saveExaminee(other));
        // Saved out of order: the order is by when they finished.
        const Examination second = WithResults(2, 40, 1, person.id);
        const Examination first = WithResults(1, 50, 3, person.id);
        const Examination third = WithResults(3, 35, 0, person.id);
        Examination otherProgram = WithResults(4, 20, 0, person.id);
        otherProgram.program = 3;
        const Examination someoneElse = WithResults(5, 20, 0, other.id);
        Examination summaryOnly = WithResults(0, 99, 0, person.id);
        summaryOnly.details.reset();
        for (const Examination& x : {second, first, third, otherProgram, someoneElse, summaryOnly})
            QVERIFY(store_->saveExamination(x));

        const QList<EarlierExamination> earlier = store_->earlierExaminations(third.id).value();
        QCOMPARE(earlier.size(), 3);
        QCOMPARE(earlier[0].id, second.id);
        QCOMPARE(earlier[1].id, first.id);
        QCOMPARE(earlier[2].id, summaryOnly.id);
        QCOMPARE(earlier[0].values, NormValuesOf(second.details->results));
        QCOMPARE(earlier[0].finished, second.finished);
        QCOMPARE(earlier[1].values.errors, std::optional<int>(3));
        QCOMPARE(earlier[2].values, NormValues{});
        QVERIFY(store_->earlierExaminations(summaryOnly.id).value().isEmpty());
        Examination nobodys = WithResults(6, 30, 0);
        QVERIFY(store_->saveExamination(nobodys));
        QVERIFY(store_->earlierExaminations(nobodys.id).value().isEmpty());
        QCOMPARE(store_->earlierExaminations(IdFor("examination", 77)).error().kind,
                 StoreError::Kind::NotFound);
    }
};

QTEST_GUILESS_MAIN(NormStoreTest)
#include "NormStoreTest.moc"
