// Norm tables without a database: the scales' boundaries, a hand-made table's look-ups at its
// edges and open ends, age on the day of the examination, the rules a table keeps, and the
// normalisation a built table goes through.

#include <QtTest>

#include <cmath>

#include "records/NormBuilding.h"
#include "records/Norms.h"

using namespace tarvolin;
using namespace tarvolin::records;

// Checks the arithmetic behind norm scores on values held in memory: proportion to scale score,
// person and raw value to a band, the rules for a valid table, and a table built from a sample.
// Look-ups share one small table, which HandTable makes anew on each call, so no slot can affect
// another. Expected scores are literals worked out by hand rather than taken from the code under
// test. The types declared here travel through QtTest's data columns, which need their metatypes.
Q_DECLARE_METATYPE(NormScale)
Q_DECLARE_METATYPE(NormMeasure)
Q_DECLARE_METATYPE(NormScore::Outcome)
Q_DECLARE_METATYPE(NormTable)
Q_DECLARE_METATYPE(NormValues)
Q_DECLARE_METATYPE(Sex)

namespace {

// The standard normal distribution function, used to turn a z into the proportion that ScaleScore
// takes. Using erfc rather than 1 + erf keeps precision in the lower tail, where the sum would
// cancel to almost nothing. Phi(0) is 0.5 and Phi(1) about 0.841.
double Phi(double z) {
    return 0.5 * std::erfc(-z / std::sqrt(2.0));
}

// With the defaults a group asks nothing of the person: any sex and any age, even unknown ones.
// Both ages are inclusive, and an empty one leaves that end open.
NormGroup Group(NormMeasure m, Sex sex = Sex::Unknown, std::optional<int> from = {},
                std::optional<int> to = {}) {
    return {m, sex, from, to};
}

// Sten by median time for women 20-39 and from 40 (edges of both kinds), errors for anyone,
// mean time for anyone.
NormTable HandTable() {
    const NormGroup young = Group(NormMeasure::MedianRt, Sex::Female, 20, 39);
    // No upper age, so this group takes every woman from 40 on. Together with the group above it
    // leaves no gap, and women under 20 have no group at all.
    const NormGroup older = Group(NormMeasure::MedianRt, Sex::Female, 40);
    const NormGroup errors = Group(NormMeasure::Errors);
    const NormGroup mean = Group(NormMeasure::MeanRt);
    // Both edges of a band belong to it, and times count in hundredths, so 0.30 and 0.31 are
    // neighbours with nothing between them. The older women's bands stop at 0.50 and the errors at
    // 10 so that look-ups can fall past the end.
    return {.name = QStringLiteral("ręczna"),
            .program = 2,
            .scale = NormScale::Sten,
            .bands = {{young, 0.00, 0.30, 8},
                      {young, 0.31, 0.40, 5},
                      {young, 0.41, 2.55, 2},
                      {older, 0.00, 0.35, 7},
                      {older, 0.36, 0.50, 4},
                      {errors, 0, 0, 9},
                      {errors, 1, 3, 6},
                      {errors, 4, 10, 3},
                      {mean, 0.00, 0.30, 6},
                      {mean, 0.31, 1.00, 4}}};
}

// An empty argument means that the measure was not recorded, which is not the same as 0. Measures
// without an argument here, such as SdRt, stay empty.
NormValues Values(std::optional<double> median, std::optional<int> errors = {},
                  std::optional<double> mean = {}) {
    NormValues v;
    v.medianRt = median;
    v.errors = errors;
    v.meanRt = mean;
    return v;
}

}  // namespace

class NormsTest : public QObject {
    Q_OBJECT
private slots:
    // Just below and just above each boundary of the scales' maps, and their clamped ends.
    void scaleBoundaries_data() {
        QTest::addColumn<NormScale>("scale");
        QTest::addColumn<double>("z");
        QTest::addColumn<int>("score");
        // Large enough to outweigh the rounding on the way from z to a proportion and back, small
        // enough to stay beside the boundary. No row sits exactly on a boundary, since rounding
        // could then tip it either way.
        const double e = 1e-4;
        // The scores are rounded and then clamped. Sten is 2z + 5.5: just below z = -2 it is
        // 1.4998, giving 1, and just above 1.5002, giving 2. Stanine is 2z + 5, so its steps fall
        // at odd quarters such as 1.75. T is 10z + 50 held to 20-80, so z = -3.5 gives 15 and
        // becomes 20. A centile is the proportion in hundredths held to 1-99; z = 1 gives 84.1, so
        // 84.
        const struct {
            const char* name;
            NormScale scale;
            double z;
            int score;
        } rows[] = {
            {"sten far below", NormScale::Sten, -3.5, 1},
            {"sten below -2", NormScale::Sten, -2 - e, 1},
            {"sten above -2", NormScale::Sten, -2 + e, 2},
            {"sten below -1.5", NormScale::Sten, -1.5 - e, 2},
            {"sten above -1.5", NormScale::Sten, -1.5 + e, 3},
            {"sten below -1", NormScale::Sten, -1 - e, 3},
            {"sten above -1", NormScale::Sten, -1 + e, 4},
            {"sten below -0.5", NormScale::Sten, -0.5 - e, 4},
            {"sten above -0.5", NormScale::Sten, -0.5 + e, 5},
            {"sten below 0", NormScale::Sten, -e, 5},
            {"sten above 0", NormScale::Sten, e, 6},
            {"sten below 0.5", NormScale::Sten, 0.5 - e, 6},
            {"sten above 0.5", NormScale::Sten, 0.5 + e, 7},
            {"sten below 1", NormScale::Sten, 1 - e, 7},
            {"sten above 1", NormScale::Sten, 1 + e, 8},
            {"sten below 1.5", NormScale::Sten, 1.5 - e, 8},
            {"sten above 1.5", NormScale::Sten, 1.5 + e, 9},
            {"sten below 2", NormScale::Sten, 2 - e, 9},
            {"sten above 2", NormScale::Sten, 2 + e, 10},
            {"sten far above", NormScale::Sten, 3.5, 10},
            {"stanine below -1.75", NormScale::Stanine, -1.75 - e, 1},
            {"stanine above -1.75", NormScale::Stanine, -1.75 + e, 2},
            {"stanine below -0.25", NormScale::Stanine, -0.25 - e, 4},
            {"stanine above -0.25", NormScale::Stanine, -0.25 + e, 5},
            {"stanine at 0", NormScale::Stanine, 0, 5},
            {"stanine below 1.75", NormScale::Stanine, 1.75 - e, 8},
            {"stanine above 1.75", NormScale::Stanine, 1.75 + e, 9},
            {"T at 0", NormScale::T, 0, 50},
            {"T below 0.25", NormScale::T, 0.25 - e, 52},
            {"T above 0.25", NormScale::T, 0.25 + e, 53},
            {"T at -1", NormScale::T, -1, 40},
            {"T clamped low", NormScale::T, -3.5, 20},
            {"T clamped high", NormScale::T, 3.5, 80},
            {"centile at 0", NormScale::Centile, 0, 50},
            {"centile at 1", NormScale::Centile, 1, 84},
            {"centile clamped low", NormScale::Centile, -3.5, 1},
            {"centile clamped high", NormScale::Centile, 3.5, 99},
        };
        for (const auto& r : rows)
            QTest::newRow(r.name) << r.scale << r.z << r.score;
    }
    void scaleBoundaries() {
        QFETCH(NormScale, scale);
        QFETCH(double, z);
        QFETCH(int, score);
        // ScaleScore is given a proportion, so each row also passes through the step back from
        // proportion to z, not only through the scale's rounding.
        QCOMPARE(ScaleScore(scale, Phi(z)), score);
    }

    // The inverse of Phi at known points. The pair at 2.5 % and 97.5 % checks the symmetry, and
    // 1e-6 reaches far into the tail, where approximations tend to be weakest.
    void normalQuantile_data() {
        QTest::addColumn<double>("p");
        QTest::addColumn<double>("z");
        QTest::newRow("middle") << 0.5 << 0.0;
        QTest::newRow("97.5 %") << 0.975 << 1.959963984540054;
        QTest::newRow("2.5 %") << 0.025 << -1.959963984540054;
        QTest::newRow("lower tail") << 0.001 << -3.090232306167813;
        QTest::newRow("far lower tail") << 1e-6 << -4.753424308822899;
        QTest::newRow("upper tail") << 0.99 << 2.326347874040841;
    }
    void normalQuantile() {
        QFETCH(double, p);
        QFETCH(double, z);
        // The tolerance is absolute and tight: an approximation good to nine digits would fail. On
        // failure 17 digits are printed, enough to tell any two doubles apart.
        QVERIFY2(std::abs(NormalQuantile(p) - z) < 1e-12,
                 qPrintable(QString::number(NormalQuantile(p), 'g', 17)));
    }

    // Apart from Scored, each outcome names the reason why there is no score, and the score is
    // then 0, which lies outside the table's scale. The rows therefore check which reason wins as
    // well as the number.
    void lookUp_data() {
        QTest::addColumn<NormMeasure>("measure");
        QTest::addColumn<NormValues>("values");
        QTest::addColumn<Sex>("sex");
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<NormScore::Outcome>("outcome");
        QTest::addColumn<int>("score");
        using O = NormScore::Outcome;
        const QDate born(1990, 6, 15);  // 36 on the day below
        const auto M = NormMeasure::MedianRt;
        QTest::newRow("inside a band")
            << M << Values(0.35) << Sex::Female << born << O::Scored << 5;
        QTest::newRow("on a band's upper edge")
            << M << Values(0.30) << Sex::Female << born << O::Scored << 8;
        QTest::newRow("on a band's lower edge")
            << M << Values(0.31) << Sex::Female << born << O::Scored << 5;
        QTest::newRow("lowest band begins at 0")
            << M << Values(0.0) << Sex::Female << born << O::Scored << 8;
        // Born in 1930 she is 96 on the day, which only the group without an upper age takes.
        // There 0.36 is the lower edge of the second band.
        QTest::newRow("open-ended age band")
            << M << Values(0.36) << Sex::Female << QDate(1930, 1, 1) << O::Scored << 4;
        // Her group exists but its bands end at 0.50, so the outcome is OutsideTable and not
        // NoGroup.
        QTest::newRow("past the last band")
            << M << Values(0.51) << Sex::Female << QDate(1930, 1, 1) << O::OutsideTable << 0;
        QTest::newRow("no group for a man")
            << M << Values(0.35) << Sex::Male << born << O::NoGroup << 0;
        // She is 16 on the day, below the youngest group's 20.
        QTest::newRow("too young for any group")
            << M << Values(0.35) << Sex::Female << QDate(2010, 1, 1) << O::NoGroup << 0;
        // The groups for this measure depend on sex, so without it none can be chosen. That is
        // NoData, missing facts about the person, unlike NoGroup above, where the facts are known
        // and fit nothing.
        QTest::newRow("sex not known")
            << M << Values(0.35) << Sex::Unknown << born << O::NoData << 0;
        QTest::newRow("birth date not known")
            << M << Values(0.35) << Sex::Female << QDate() << O::NoData << 0;
        QTest::newRow("no median") << M << Values({}) << Sex::Female << born << O::NoValue << 0;
        // The group for errors asks for neither sex nor age, so an unknown person is still scored.
        // The 0 is a recorded result and falls in the band from 0 to 0.
        QTest::newRow("errors for anyone")
            << NormMeasure::Errors << Values({}, 0) << Sex::Unknown << QDate() << O::Scored << 9;
        QTest::newRow("errors on an edge")
            << NormMeasure::Errors << Values({}, 4) << Sex::Male << born << O::Scored << 3;
        QTest::newRow("errors past the table")
            << NormMeasure::Errors << Values({}, 11) << Sex::Male << born << O::OutsideTable << 0;
        // A mean is not a whole number of hundredths, so it is rounded before the look-up: 0.3049
        // becomes 0.30 and scores 6. Unrounded, it would fall between the bands ending at 0.30 and
        // beginning at 0.31.
        QTest::newRow("mean rounded down to its band")
            << NormMeasure::MeanRt << Values({}, {}, 0.3049) << Sex::Unknown << QDate() << O::Scored
            << 6;
        // 0.3051 rounds to 0.31, the first value of the next band.
        QTest::newRow("mean rounded up to the next band")
            << NormMeasure::MeanRt << Values({}, {}, 0.3051) << Sex::Unknown << QDate() << O::Scored
            << 4;
        // No SdRt value is given either, so this row also fixes the order of the checks: a measure
        // the table lacks is reported before a missing value.
        QTest::newRow("measure not in the table")
            << NormMeasure::SdRt << Values({}) << Sex::Female << born << O::NotInTable << 0;
    }
    void lookUp() {
        QFETCH(NormMeasure, measure);
        QFETCH(NormValues, values);
        QFETCH(Sex, sex);
        QFETCH(QDate, birth);
        QFETCH(NormScore::Outcome, outcome);
        QFETCH(int, score);
        // The day is fixed rather than today's, so the ages in the rows never shift.
        const NormScore got =
            ScoreOf(HandTable(), measure, values, sex, birth, QDate(2026, 12, 15));
        QCOMPARE(got.outcome, outcome);
        QCOMPARE(got.score, score);
    }

    // The group is chosen by the age on the day: the fortieth birthday moves a woman on.
    void ageBoundary_data() {
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<int>("score");
        // The raw value 0.45 lies in a band of both age groups, with 2 for the younger and 4 for
        // the older, so the score alone shows which group was chosen.
        QTest::newRow("birthday tomorrow: 39") << QDate(1986, 12, 16) << 2;
        QTest::newRow("birthday today: 40") << QDate(1986, 12, 15) << 4;
    }
    void ageBoundary() {
        QFETCH(QDate, birth);
        QFETCH(int, score);
        QVERIFY(HandTable().bands.size() > 0);
        const NormScore got = ScoreOf(HandTable(), NormMeasure::MedianRt, Values(0.45), Sex::Female,
                                      birth, QDate(2026, 12, 15));
        QCOMPARE(got.outcome, NormScore::Outcome::Scored);
        QCOMPARE(got.score, score);
    }

    void ageOn_data() {
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("age");  // -1: none
        QTest::newRow("birthday on the day") << QDate(2000, 3, 10) << QDate(2026, 3, 10) << 26;
        QTest::newRow("the day before") << QDate(2000, 3, 10) << QDate(2026, 3, 9) << 25;
        // In a common year someone born on 29 February turns a year older on 1 March, not on 28
        // February; this row and the next hold both sides of that.
        QTest::newRow("leap-day birth, 28 Feb of a common year")
            << QDate(2000, 2, 29) << QDate(2026, 2, 28) << 25;
        QTest::newRow("leap-day birth, 1 March of a common year")
            << QDate(2000, 2, 29) << QDate(2026, 3, 1) << 26;
        QTest::newRow("leap-day birth, 29 Feb") << QDate(2000, 2, 29) << QDate(2028, 2, 29) << 28;
        QTest::newRow("born on the day") << QDate(2026, 3, 10) << QDate(2026, 3, 10) << 0;
        // A birth after the day gives no age at all rather than a negative one.
        QTest::newRow("born after the day") << QDate(2026, 3, 11) << QDate(2026, 3, 10) << -1;
        QTest::newRow("no birth date") << QDate() << QDate(2026, 3, 10) << -1;
    }
    void ageOn() {
        QFETCH(QDate, birth);
        QFETCH(QDate, day);
        QFETCH(int, age);
        // No real age is -1, so it can stand for a missing result in the int column.
        QCOMPARE(AgeOn(birth, day).value_or(-1), age);
    }

    // Band numbers count from 0. When two bands conflict, the fault points at the one listed
    // later, so the rows with such a pair expect 1.
    void faults_data() {
        QTest::addColumn<NormTable>("table");
        QTest::addColumn<int>("band");  // -1: the table; -2: no fault
        QTest::addColumn<QString>("column");
        const NormGroup f = Group(NormMeasure::MedianRt, Sex::Female, 20, 39);
        // Name and program are valid here, so a fault can come only from the bands a row supplies.
        const auto with = [](NormScale scale, QList<NormBand> bands) {
            return NormTable{.name = QStringLiteral("t"),
                             .program = 1,
                             .scale = scale,
                             .bands = std::move(bands)};
        };
        QTest::newRow("good") << HandTable() << -2 << QString();
        // 0.34 and 0.35 are neighbouring hundredths, so these bands touch without sharing a value.
        QTest::newRow("bands that meet at no value")
            << with(NormScale::Sten, {{f, 0.30, 0.34, 5}, {f, 0.35, 0.40, 4}}) << -2 << QString();
        // Both edges are inclusive, so 0.35 would score 5 by one band and 4 by the other.
        QTest::newRow("bands sharing an edge")
            << with(NormScale::Sten, {{f, 0.30, 0.35, 5}, {f, 0.35, 0.40, 4}}) << 1
            << QStringLiteral("raw_from");
        // Bands may be listed in any order. A check that sorts them by raw value must still report
        // the place in the list: the fault belongs to the second one, although it begins lower.
        QTest::newRow("a band inside an earlier one, listed first")
            << with(NormScale::Sten, {{f, 0.32, 0.33, 5}, {f, 0.30, 0.40, 4}}) << 1
            << QStringLiteral("raw_from");
        QTest::newRow("the same range for two sexes is fine")
            << with(NormScale::Sten,
                    {{f, 0.30, 0.40, 5},
                     {Group(NormMeasure::MedianRt, Sex::Male, 20, 39), 0.30, 0.40, 4}})
            << -2 << QString();
        // A woman of 39 would belong to both groups. The raw ranges do not meet, so it is the ages
        // that are at fault, and the column says so.
        QTest::newRow("groups overlapping by age")
            << with(NormScale::Sten,
                    {{f, 0.30, 0.40, 5},
                     {Group(NormMeasure::MedianRt, Sex::Female, 39, 50), 0.41, 0.50, 4}})
            << 1 << QStringLiteral("age_from");
        // A woman of 30 would fit both groups. Groups must exclude one another, so one for anyone
        // is not a fallback beside a narrower one for the same measure.
        QTest::newRow("a group for anyone beside one for women")
            << with(NormScale::Sten,
                    {{f, 0.30, 0.40, 5}, {Group(NormMeasure::MedianRt), 0.41, 0.50, 4}})
            << 1 << QStringLiteral("sex");
        // Stanine ends at 9; the same 10 would be valid on the sten scale.
        QTest::newRow("score above the scale")
            << with(NormScale::Stanine, {{f, 0.30, 0.40, 10}}) << 0 << QStringLiteral("score");
        // T scores are held to 20-80, so 19 is the first value too low.
        QTest::newRow("score below the scale")
            << with(NormScale::T, {{f, 0.30, 0.40, 19}}) << 0 << QStringLiteral("score");
        QTest::newRow("range backwards")
            << with(NormScale::Sten, {{f, 0.40, 0.30, 5}}) << 0 << QStringLiteral("raw_to");
        QTest::newRow("negative raw value")
            << with(NormScale::Sten, {{f, -0.1, 0.30, 5}}) << 0 << QStringLiteral("raw_from");
        QTest::newRow("ages backwards")
            << with(NormScale::Sten, {{Group(NormMeasure::Errors, Sex::Unknown, 40, 30), 0, 1, 5}})
            << 0 << QStringLiteral("age_to");
        NormTable noProgram = HandTable();
        // The first value past the allowed 1-9. The rest of the table is good, and the fault
        // belongs to the table as a whole, hence -1 in place of a band number.
        noProgram.program = 10;
        QTest::newRow("program out of 1-9") << noProgram << -1 << QStringLiteral("program");
    }
    void faults() {
        QFETCH(NormTable, table);
        QFETCH(int, band);
        QFETCH(QString, column);
        const std::optional<NormFault> fault = CheckNormTable(table);
        // A row expecting no fault ends here; the checks below read the fault and need one to
        // exist.
        if (band == -2) {
            QVERIFY2(!fault, qPrintable(fault ? fault->message : QString()));
            return;
        }
        QVERIFY(fault);
        QCOMPARE(fault->band, band);
        QCOMPARE(fault->column, column);
        QVERIFY(!fault->message.isEmpty());
    }

    // Forty examinations, four of each of ten medians: the best has W = 36 and E = 4, so
    // P = 0.95, z = 1.645 and sten round(8.79) = 9; the worst P = 0.05, z = -1.645, sten 2. A value
    // between two seen ones scores as the worse of them; the ends reach 0 and 2.55 s.
    void buildsMidRankBands() {
        std::vector<NormSampleRow> rows;
        for (int i = 0; i < 40; ++i) {
            NormSampleRow row;
            row.day = QDate(2026, 1, 1);
            // The medians come in ten repeating steps, not sorted, so the builder has to order or
            // count them itself. Errors are left unset in all rows.
            row.values.medianRt = (30 + (i % 10) * 2) / 100.0;  // 0.30, 0.32, ... 0.48, 4 each
            rows.push_back(row);
        }
        // Without a split by sex or age each measure gets a single group for anyone. Errors is
        // requested although the rows hold none, which tests the empty group below.
        const NormBuildRequest request{.name = QStringLiteral("b"),
                                       .program = 3,
                                       .measures = {NormMeasure::MedianRt, NormMeasure::Errors},
                                       .scale = NormScale::Sten};
        const NormTable table = BuildNormTable(request, rows, Moment{1000, 60});
        // P of the k-th best value (k = 1..10): (40 - 4k + 2) / 40 = 0.95, 0.85, ... 0.05
        // z: 1.645 1.036 0.674 0.385 0.126 -0.126 -0.385 -0.674 -1.036 -1.645
        // sten round(2z + 5.5): 9 8 7 6 6 5 5 4 3 2
        const NormGroup g = Group(NormMeasure::MedianRt);
        // A band runs from one hundredth past the last value of the band before up to its own
        // worst value. Neighbouring medians with the same score are joined: 0.36 and 0.38 both get
        // 6, which makes 0.35-0.38, and 0.40 and 0.42 both get 5, which makes 0.39-0.42. So ten
        // medians give eight bands.
        const QList<NormBand> expected = {
            {g, 0.00, 0.30, 9}, {g, 0.31, 0.32, 8}, {g, 0.33, 0.34, 7}, {g, 0.35, 0.38, 6},
            {g, 0.39, 0.42, 5}, {g, 0.43, 0.44, 4}, {g, 0.45, 0.46, 3}, {g, 0.47, 2.55, 2},
        };
        QCOMPARE(table.bands.size(), expected.size());
        // Edges are compared as doubles, for which QCOMPARE allows a small relative difference.
        // The first edge has no such room: against 0.00 only an exact zero passes.
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(table.bands[i].score, expected[i].score);
            QCOMPARE(table.bands[i].rawFrom, expected[i].rawFrom);
            QCOMPARE(table.bands[i].rawTo, expected[i].rawTo);
        }
        // A built table has to pass the same check as one made by hand, with no overlaps and every
        // score within its scale.
        QVERIFY(!CheckNormTable(table));
        // Errors were never recorded in these rows: a group of 0, kept without bands.
        QCOMPARE(table.origin->groups.size(), 2);
        // The groups stand in the order in which the measures were requested.
        QCOMPARE(table.origin->groups[0].size, 40);
        QCOMPARE(table.origin->groups[1].size, 0);
        // The origin still lists the group, so the outcome is TooSmall, too few people to build
        // from, and not NotInTable. The empty dates do no harm because the group asks for no age.
        QCOMPARE(ScoreOf(table, NormMeasure::Errors, Values({}, 0), Sex::Unknown, {}, {}).outcome,
                 NormScore::Outcome::TooSmall);
    }

    void ageBandsAsTyped_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");  // -1: open; -2: refused
        QTest::addColumn<int>("to");
        QTest::newRow("closed") << QStringLiteral("18-24") << 18 << 24;
        QTest::newRow("open above") << QStringLiteral("60-") << 60 << -1;
        // Spaces around the dash and the number are ignored, and a missing first number leaves the
        // lower end open.
        QTest::newRow("open below") << QStringLiteral(" - 17") << -1 << 17;
        QTest::newRow("backwards") << QStringLiteral("30-20") << -2 << -2;
        // A dash with no number limits nothing, so it is refused rather than read as a band for
        // all ages.
        QTest::newRow("both open") << QStringLiteral("-") << -2 << -2;
        QTest::newRow("words") << QStringLiteral("dorośli") << -2 << -2;
    }
    void ageBandsAsTyped() {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, to);
        const std::optional<AgeBand> band = AgeBandNamed(text);
        // For a refused text there is no band to read, so the row ends after checking that.
        if (from == -2) {
            QVERIFY(!band);
            return;
        }
        QVERIFY(band);
        // An open end has to come back as an empty optional; -1 stands for it only in the test's
        // columns.
        QCOMPARE(band->from.value_or(-1), from);
        QCOMPARE(band->to.value_or(-1), to);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The class is defined in this
// source file, so the moc output included below has to follow it.
QTEST_GUILESS_MAIN(NormsTest)
#include "NormsTest.moc"
