// The statistics against figures worked out by hand, to within 1e-9 s (a billionth of the
// device's hundredth): the times only, the outcome codes counted apart, grouping by kind,
// the histogram's bins, and the texts they are shown in.

#include <QtTest>

#include <cmath>
#include <optional>
#include <vector>

#include "ReportTestMain.h"
#include "report/FigureTexts.h"
#include "report/Statistics.h"

using namespace tarvolin;
using namespace tarvolin::report;

namespace {

// An absolute difference, used also for the coefficient of variation, which is a ratio and not a
// time.
constexpr double kTolerance = 1e-9;
constexpr std::nullopt_t None = std::nullopt;

// A case: reaction codes and what they must give. Seconds; None where a figure has no value.
struct Case {
    const char* name;
    // Plain ints for easy writing in the table; Details() casts them, so they have to stay within
    // 0 to 255.
    std::vector<int> codes;
    // Times only: "times and outcomes" has six codes but a count of 3.
    std::size_t count;
    // The cases are filled by position, so the order of these members matters. cv is the standard
    // deviation over the mean as a ratio, not in percent: 0.07 / 0.35 = 0.2.
    std::optional<double> mean, median, sd, cv, shortest, longest, p10, p90, iqr, mad;
    // Initialised in the order of the codes 240, 241, 242, 243, so {1, 0, 1, 1} means one each of
    // 240, 242 and 243.
    OutcomeCounts outcomes;
};

// Worked by hand; the percentile P(q) is x(k) + (h - k)(x(k+1) - x(k)), h = (n - 1) q / 100.
const Case kCases[] = {
    // 28 35 42: deviations -7 0 7, squares 98 / 2 = 49, SD 7; P10 h 0.2: 28 + 1.4 = 29.4;
    // P90 h 1.8: 35 + 5.6 = 40.6; P25 31.5, P75 38.5; |x - 35| = 0 7 7, median 7.
    {"odd n", {35, 42, 28}, 3, 0.35, 0.35, 0.07, 0.2, 0.28, 0.42, 0.294, 0.406, 0.07, 0.07, {}},
    // 20 30 50 60: mean 40, median 40; squares 400 100 100 400 = 1000 / 3, SD 18.2574...;
    // P10 h 0.3: 23; P90 h 2.7: 57; P25 h 0.75: 27.5, P75 h 2.25: 52.5; |x - 40| = 10 10 20 20,
    // median 15.
    {"even n",
     {60, 20, 50, 30},
     4,
     0.40,
     0.40,
     std::sqrt(1000.0 / 3) / 100,
     std::sqrt(1000.0 / 3) / 40,
     0.20,
     0.60,
     0.23,
     0.57,
     0.25,
     0.15,
     {}},
    {"one time", {35}, 1, 0.35, 0.35, None, None, 0.35, 0.35, 0.35, 0.35, 0.0, 0.0, {}},
    {"no stimulus", {}, 0, None, None, None, None, None, None, None, None, None, None, {}},
    {"only outcome codes",
     {240, 241, 242, 243, 240},
     0,
     None,
     None,
     None,
     None,
     None,
     None,
     None,
     None,
     None,
     None,
     {2, 1, 1, 1}},
    // Outcomes among the times change nothing of the figures of "odd n".
    {"times and outcomes",
     {35, 240, 42, 243, 28, 242},
     3,
     0.35,
     0.35,
     0.07,
     0.2,
     0.28,
     0.42,
     0.294,
     0.406,
     0.07,
     0.07,
     {1, 0, 1, 1}},
    // 239 244 255: mean 246; squares 49 4 81 = 134 / 2 = 67; P10 h 0.2: 240;
    // P90 h 1.8: 244 + 8.8; P25 241.5, P75 249.5; |x - 244| = 0 5 11, median 5.
    {"codes 244..255 are times",
     {244, 255, 239},
     3,
     2.46,
     2.44,
     std::sqrt(67.0) / 100,
     std::sqrt(67.0) / 246,
     2.39,
     2.55,
     2.40,
     2.528,
     0.08,
     0.05,
     {}},
    // A mean of 0 has no coefficient of variation.
    {"zero times", {0, 0}, 2, 0.0, 0.0, 0.0, None, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, {}},
};

// Entries and reactions are matched by position, so one of each is added per code. All stimuli
// share the same kinds, which is what lets handWorkedCases expect a single group.
protocol::ResultDetails Details(const std::vector<int>& codes, std::uint8_t kinds = 1) {
    protocol::ResultDetails details;
    for (int code : codes) {
        details.Entries.push_back({0, 0, kinds});
        details.Reactions.push_back(static_cast<protocol::ReactionCode>(code));
    }
    return details;
}

// Two missing figures agree, but a missing one never matches a number, not even 0: the spread of a
// single time must be absent. A NaN fails as well, since its comparison is false.
bool Near(std::optional<double> got, std::optional<double> want) {
    if (!got || !want)
        return got.has_value() == want.has_value();
    return std::abs(*got - *want) <= kTolerance;
}

// 17 significant digits tell any two doubles apart, so a failure message shows even a difference
// close to the tolerance.
QString Show(std::optional<double> v) {
    return v ? QString::number(*v, 'g', 17) : QStringLiteral("none");
}

// A macro so that the message can quote the checked expression and QVERIFY2 reports the line of
// the check. Both arguments are evaluated twice on failure, so they should have no side effects.
#define EXPECT_FIGURE(got, want) \
    QVERIFY2(Near(got, want),    \
             qPrintable(QStringLiteral(#got ": %1, not %2").arg(Show(got), Show(want))))

// The first mismatch returns from this helper only; QtTest records the failure and the calling
// test goes on to its next check.
void ExpectFigures(const TimeFigures& f, const Case& c) {
    QCOMPARE(f.count, c.count);
    EXPECT_FIGURE(f.mean, c.mean);
    EXPECT_FIGURE(f.median, c.median);
    EXPECT_FIGURE(f.standardDeviation, c.sd);
    EXPECT_FIGURE(f.coefficientOfVariation, c.cv);
    EXPECT_FIGURE(f.shortest, c.shortest);
    EXPECT_FIGURE(f.longest, c.longest);
    EXPECT_FIGURE(f.percentile10, c.p10);
    EXPECT_FIGURE(f.percentile90, c.p90);
    EXPECT_FIGURE(f.interquartileRange, c.iqr);
    EXPECT_FIGURE(f.medianAbsoluteDeviation, c.mad);
}

}  // namespace

// Feeds made-up result details to StatisticsOf and compares the figures, groups and histogram with
// known answers, then checks the texts made from such figures. The rows of handWorkedCases and
// figureTexts are indexes into kCases, so the numbers are tested first as values and then as shown
// in the report. Percentile and HistogramOf are also called directly, with input that the whole
// path would not give them.
class StatisticsTest : public QObject {
    Q_OBJECT
private slots:
    void handWorkedCases_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i)
            QTest::newRow(kCases[i].name) << i;
    }
    void handWorkedCases() {
        QFETCH(int, index);
        const Case& c = kCases[index];
        const Statistics s = StatisticsOf(Details(c.codes));
        // Counts every stimulus with a reaction code, outcomes included, unlike the count of times
        // checked next.
        QCOMPARE(s.stimulusCount, c.codes.size());
        ExpectFigures(s.times, c);
        QCOMPARE(s.outcomes.noReaction, c.outcomes.noReaction);
        QCOMPARE(s.outcomes.shouldNotReact, c.outcomes.shouldNotReact);
        QCOMPARE(s.outcomes.wrongButton, c.outcomes.wrongButton);
        QCOMPARE(s.outcomes.noReactionCorrect, c.outcomes.noReactionCorrect);
        // One kind only: its group has the same figures.
        if (c.codes.empty()) {
            // Without stimuli there is no group at all, whereas a case of outcome codes alone
            // still has one group, with a count of 0 times.
            QVERIFY(s.byKind.empty());
        } else {
            QCOMPARE(s.byKind.size(), std::size_t{1});
            ExpectFigures(s.byKind[0].times, c);
            QCOMPARE(s.byKind[0].outcomes.Total(), c.outcomes.Total());
        }
    }

    // The values are given in ascending order. For "between", h = 2 * 75 / 100 = 1.5, halfway from
    // 2 to 4, which gives 3. For "past 100", h would be 1.5 with the last value at 1, and the
    // result stays at that last value.
    void percentileInterpolatesBetweenOrderStatistics_data() {
        QTest::addColumn<QList<double>>("sorted");
        QTest::addColumn<double>("q");
        QTest::addColumn<double>("expected");
        QTest::newRow("lowest") << QList<double>{1, 2, 4} << 0.0 << 1.0;
        QTest::newRow("highest") << QList<double>{1, 2, 4} << 100.0 << 4.0;
        QTest::newRow("on a value") << QList<double>{1, 2, 4} << 50.0 << 2.0;
        QTest::newRow("between") << QList<double>{1, 2, 4} << 75.0 << 3.0;
        QTest::newRow("one value") << QList<double>{7} << 10.0 << 7.0;
        QTest::newRow("past 100") << QList<double>{1, 2} << 150.0 << 2.0;
    }
    void percentileInterpolatesBetweenOrderStatistics() {
        QFETCH(QList<double>, sorted);
        QFETCH(double, q);
        QFETCH(double, expected);
        QCOMPARE(Percentile(std::vector<double>(sorted.begin(), sorted.end()), q), expected);
    }

    // Stimuli without a reaction code (a frame holds more entries than reactions) take no
    // part; a reaction code without an entry does not either.
    void onlyStimuliWithAReactionCount() {
        protocol::ResultDetails details = Details({35, 42});
        // Three entries against two reactions: the last entry is left out, so the count is 2.
        details.Entries.push_back({0, 0, 1});
        Statistics s = StatisticsOf(details);
        QCOMPARE(s.stimulusCount, std::size_t{2});
        QCOMPARE(s.times.count, std::size_t{2});
        details = Details({35});
        // Now two reactions against one entry: the 240 has no stimulus and must not show up among
        // the outcomes.
        details.Reactions.push_back(240);
        s = StatisticsOf(details);
        QCOMPARE(s.stimulusCount, std::size_t{1});
        QCOMPARE(s.outcomes.Total(), std::size_t{0});
    }

    // Groups as the table names them: bits 5..7 do not make a kind of their own; single
    // kinds first in bit order, then combinations, then stimuli with no kind.
    void groupsByTheTablesWords() {
        protocol::ResultDetails details;
        const struct {
            std::uint8_t kinds;
            // Deliberately out of group order, so that listing groups as they first appear would
            // fail. With bits 5 to 7 dropped, 0x21 and 0xE1 both become 0x01 and join the red
            // group, which then holds 20, 40 and the outcome 241.
            protocol::ReactionCode code;
        } stimuli[] = {{0x05, 30},  {0x00, 50}, {0x10, 40},  {0x21, 20}, {0x01, 40},
                       {0x04, 240}, {0x05, 50}, {0xE1, 241}, {0x03, 60}};
        for (const auto& st : stimuli) {
            details.Entries.push_back({0, 0, st.kinds});
            details.Reactions.push_back(st.code);
        }
        const Statistics s = StatisticsOf(details);
        QStringList names;
        for (const KindStatistics& k : s.byKind)
            names << QString::fromStdString(k.stimuli);
        // Among the combinations 0x03 comes before 0x05, although 0x05 is the first stimulus of
        // all.
        QCOMPARE(names, QStringList({"czerwony", "zielony", "niski", "czerwony, pomarańczowy",
                                     "czerwony, zielony", ""}));
        const KindStatistics& red = s.byKind[0];
        // The group keeps the reduced kinds, even though its first stimulus came as 0x21.
        QCOMPARE(red.kinds, protocol::StimulusKinds{0x01});
        QCOMPARE(red.stimulusCount, std::size_t{3});
        QCOMPARE(red.times.count, std::size_t{2});
        // The mean of 20 and 40 hundredths; the 241 counts as a stimulus but not as a time.
        QVERIFY(Near(red.times.mean, 0.30));
        QCOMPARE(red.outcomes.shouldNotReact, std::size_t{1});
        const KindStatistics& green = s.byKind[1];
        QCOMPARE(green.times.count, std::size_t{0});
        // A kind with outcomes only is still listed, with its figures absent and not 0.
        QVERIFY(!green.times.mean);
        QCOMPARE(green.outcomes.noReaction, std::size_t{1});
        // Index 4 is red and green together, with times 30 and 50.
        QVERIFY(Near(s.byKind[4].times.median, 0.40));
        // Nine stimuli less the two outcomes, 240 and 241.
        QCOMPARE(s.times.count, std::size_t{7});
    }

    void histogramBinsCoverTheTimes_data() {
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("first");
        QTest::addColumn<QList<int>>("counts");
        // [25,30) [30,35) [35,40) [40,45): a time on an edge belongs to the bin above it.
        QTest::newRow("odd n") << QList<int>{35, 42, 28} << 5 << 25 << QList<int>{1, 0, 1, 1};
        QTest::newRow("one time") << QList<int>{35} << 5 << 35 << QList<int>{1};
        QTest::newRow("zero") << QList<int>{0, 4} << 5 << 0 << QList<int>{2};
        // The code 255 falls into bin 255 / 5 = 51, so the range from 0 needs 52 bins, empty ones
        // included.
        QList<int> wide(52, 0);
        wide[0] = 1;   // 0
        wide[50] = 1;  // 254 in [250, 255)
        wide[51] = 1;  // 255
        QTest::newRow("whole range") << QList<int>{255, 0, 254} << 5 << 0 << wide;
        // Only 244 is a time. The 240 expected as the first edge is 244 rounded down to a multiple
        // of 5, not the outcome code.
        QTest::newRow("outcomes are no times")
            << QList<int>{240, 241, 242, 243, 244} << 5 << 240 << QList<int>{1};
        QTest::newRow("no time") << QList<int>{240} << 5 << 0 << QList<int>{};
        QTest::newRow("hundredths") << QList<int>{3, 5} << 1 << 3 << QList<int>{1, 0, 1};
    }
    void histogramBinsCoverTheTimes() {
        QFETCH(QList<int>, codes);
        QFETCH(int, width);
        QFETCH(int, first);
        QFETCH(QList<int>, counts);
        std::vector<int> times;
        for (int code : codes) {
            // HistogramOf is given times alone, so the outcome codes are taken out before the
            // call.
            if (IsReactionTime(static_cast<protocol::ReactionCode>(code)))
                times.push_back(code);
        }
        const Histogram h = HistogramOf(times, width);
        QCOMPARE(h.binHundredths, width);
        QCOMPARE(h.firstHundredths, first);
        QCOMPARE(QList<int>(h.counts.begin(), h.counts.end()), counts);
        // Without a time there are no bins, so there is no bin 0 whose edges could be checked.
        if (!counts.isEmpty()) {
            QVERIFY(std::abs(h.LowerSeconds(0) - first / 100.0) < kTolerance);
            QVERIFY(std::abs(h.UpperSeconds(0) - (first + width) / 100.0) < kTolerance);
        }
        // Rows of the report's own bin width go through StatisticsOf too, which gets the codes
        // unfiltered and has to leave the outcomes out itself.
        if (width == kHistogramBinHundredths) {
            std::vector<int> all(codes.begin(), codes.end());
            const Histogram overall = StatisticsOf(Details(all)).histogram;
            QCOMPARE(QList<int>(overall.counts.begin(), overall.counts.end()), counts);
        }
    }

    void figureTexts_data() {
        // A position in kCases, so a case inserted there before the last one used shifts these
        // rows onto other data.
        QTest::addColumn<int>("index");          // into kCases
        QTest::addColumn<QStringList>("texts");  // in the order of kFigures
        QTest::newRow("odd n") << 0 << QStringList{"3",   "350", "350", "70", "20.0", "280",
                                                   "420", "294", "406", "70", "70"};
        // Times are shown in whole milliseconds and the coefficient of variation in percent with
        // one decimal: the deviation of 18.257 hundredths becomes 183, and 18.257 / 40 becomes
        // 45.6.
        QTest::newRow("even n") << 1 << QStringList{"4",   "400", "400", "183", "45.6", "200",
                                                    "600", "230", "570", "250", "150"};
        // A standard deviation needs two times, so it and the coefficient are dashes, while the
        // interquartile range and the median deviation are a real 0.
        QTest::newRow("one time") << 2 << QStringList{"1",   "350", "350", "---", "---", "350",
                                                      "350", "350", "350", "0",   "0"};
        QTest::newRow("no time") << 4 << QStringList{"0",   "---", "---", "---", "---", "---",
                                                     "---", "---", "---", "---", "---"};
        QTest::newRow("codes 244..255")
            << 6 << QStringList{"3",    "2460", "2440", "82", "3.3", "2390",
                                "2550", "2400", "2528", "80", "50"};
    }
    void figureTexts() {
        QFETCH(int, index);
        QFETCH(QStringList, texts);
        const TimeFigures f = StatisticsOf(Details(kCases[index].codes)).times;
        QStringList got;
        for (Figure figure : kFigures)
            got << FigureText(f, figure);
        QCOMPARE(got, texts);
    }

    // Each value is read twice, as seconds for the milliseconds and as a ratio for the percent.
    void roundingOfShownValues_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("milliseconds");
        QTest::addColumn<QString>("percent");
        // A half the hundredths make exactly goes up, whatever its binary fraction.
        QTest::newRow("half up") << 34.65 / 100 << "347"
                                 << "34.7";
        // 345.5 ms goes up to 346 and 34.55 % to 34.6. The double nearest to such a value need not
        // be exactly the half, so plain rounding of the product could go either way.
        QTest::newRow("another half") << 0.3455 << "346"
                                      << "34.6";
        QTest::newRow("just under") << 0.3464 << "346"
                                    << "34.6";
        QTest::newRow("zero") << 0.0 << "0"
                              << "0.0";
        QTest::newRow("longest time") << 2.55 << "2550"
                                      << "255.0";
        QTest::newRow("half of a tenth") << 0.0125 << "13"
                                         << "1.3";
    }
    void roundingOfShownValues() {
        QFETCH(double, value);
        QFETCH(QString, milliseconds);
        QFETCH(QString, percent);
        QCOMPARE(MillisecondsText(value), milliseconds);
        QCOMPARE(PercentText(value), percent);
        QCOMPARE(MillisecondsText(std::nullopt), QStringLiteral("---"));
        QCOMPARE(PercentText(std::nullopt), QStringLiteral("---"));
    }

    void outcomeNamesAsTheSummaryHasThem() {
        QCOMPARE(OutcomeName(240), QStringLiteral("Brak reakcji"));
        QCOMPARE(OutcomeName(241), QStringLiteral("Nie należało reagować"));
        QCOMPARE(OutcomeName(242), QStringLiteral("Niewłaściwy przycisk"));
        QCOMPARE(OutcomeName(243), QStringLiteral("Brak reakcji - poprawny"));
        // 35 is a time and no outcome, so it has no name and, below, a count of 0.
        QVERIFY(OutcomeName(35).isEmpty());
        // Four different counts, so that a mix-up between the codes checked below would show.
        OutcomeCounts counts{4, 3, 2, 1};
        QCOMPARE(counts.Of(240), std::size_t{4});
        QCOMPARE(counts.Of(243), std::size_t{1});
        QCOMPARE(counts.Of(35), std::size_t{0});
        QCOMPARE(counts.Total(), std::size_t{10});
    }
};

// Has to follow the class, which the generated main() constructs. The .moc is included because a
// class with Q_OBJECT defined in a .cpp needs its meta-object code in the same translation unit.
TARVOLIN_REPORT_TEST_MAIN(StatisticsTest)
#include "StatisticsTest.moc"
