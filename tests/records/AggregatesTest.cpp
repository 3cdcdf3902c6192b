// The figures kept beside each examination, the keys people are found by, and the small
// rules every engine shares.

#include <QtTest>

#include "protocol/ResultTexts.h"
#include "records/Aggregates.h"
#include "records/SearchKey.h"
#include "records/Types.h"
#include "records/Validation.h"

using namespace tarvolin;
using namespace tarvolin::records;

using Codes = std::vector<std::uint8_t>;
// QtTest keeps table cells by their meta type, which addColumn and QFETCH need for this vector.
// The macro specialises a Qt template, so it stands outside the namespaces.
Q_DECLARE_METATYPE(Codes)

namespace {

// Gives one entry per code, keeping both lists the same length. The entries are identical, so only
// the codes can change a figure.
protocol::ResultDetails WithReactions(const Codes& codes) {
    protocol::ResultDetails r;
    r.Reactions = codes;
    r.Entries.assign(codes.size(), {0, 0, 1});
    return r;
}

}  // namespace

// QtTest runs a slot once for each row that the slot of the same name ending in _data adds. Slots
// without such a partner run once.
class AggregatesTest : public QObject {
    Q_OBJECT
private slots:
    void figuresFromReactionCodes_data() {
        QTest::addColumn<Codes>("codes");
        // The order is not that of the codes: 240 counts in the second place, 243 in the third,
        // 242 in the fourth and 241 in the last.
        QTest::addColumn<QList<int>>("tallies");  // POP, BrakRN, BrakRP, Niewlp, NienalR
        QTest::addColumn<int>("median");          // -1 for none
        QTest::addColumn<int>("errors");
        QTest::newRow("nothing") << Codes{} << QList<int>{0, 0, 0, 0, 0} << -1 << 0;
        // 240 twice, 241 and 242 make four errors; 243 is a correct lack of reaction and is not
        // one. With no times there is no median.
        QTest::newRow("only outcome codes")
            << Codes{240, 241, 242, 243, 240} << QList<int>{0, 2, 1, 1, 1} << -1 << 4;
        // The times sort to 20, 30, 50, and 243 must not join them, or the median would move.
        QTest::newRow("odd number of times")
            << Codes{50, 20, 243, 30} << QList<int>{3, 0, 1, 0, 0} << 30 << 0;
        // Sorted, the times are 10, 35, 36, 90; the middle two average 35.5, which rounds up to
        // 36. The 242 is left out of the median but counts as an error.
        QTest::newRow("even: the middle two, half up")
            << Codes{35, 242, 36, 10, 90} << QList<int>{4, 0, 0, 1, 0} << 36 << 1;
        QTest::newRow("even: an exact mean")
            << Codes{10, 30} << QList<int>{2, 0, 0, 0, 0} << 20 << 0;
        // Only 240..243 are outcomes: 0, 239, 244 and 255 are times.
        QTest::newRow("the edges of the outcome codes")
            << Codes{0, 239, 244, 255, 241} << QList<int>{4, 0, 0, 0, 1} << 242 << 1;
    }
    void figuresFromReactionCodes() {
        QFETCH(Codes, codes);
        QFETCH(QList<int>, tallies);
        QFETCH(int, median);
        QFETCH(int, errors);
        const protocol::ResultDetails r = WithReactions(codes);
        const Tallies t = TalliesOf(r);
        QCOMPARE((QList<int>{t.correct, t.noReaction, t.noReactionCorrect, t.wrongButton,
                             t.shouldNotReact}),
                 tallies);
        // Codes are unsigned, so -1 cannot be mistaken for a real median. In the row of edges, 239
        // and 244 average 241.5, giving 242.
        QCOMPARE(MedianReactionTime(r).value_or(-1), median);
        QCOMPARE(ErrorCount(r), errors);
    }

    void talliesAreComparedWithTheSummaryCounts() {
        const protocol::ResultDetails r = WithReactions({50, 240, 241, 242, 243, 60});
        // The 2 matches the times 50 and 60, and the four ones match the single 240, 241, 242 and
        // 243. The closing 7 has no counterpart among the tallies and must not cause a
        // disagreement.
        protocol::SummaryResults s{55, 50, 60, 2, 1, 1, 1, 1, 7};
        QVERIFY(!TalliesDisagree(s, r));
        // The codes still hold one 243, so a single differing count is enough.
        s.BrakRP = 0;
        QVERIFY(TalliesDisagree(s, r));
    }

    void foldIgnoresCaseDiacriticsAndBlanks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        // Ł has no Unicode decomposition into L and a mark, so stripping combining marks alone
        // would leave it unfolded. Blanks at the ends go, and runs inside shrink to one space.
        QTest::newRow("Polish") << "  Łukasz   ŻÓŁĆ  źdźbło Ęą Ńś "
                                << "lukasz zolc zdzblo ea ns";
        QTest::newRow("tabs and new lines") << "a\tb\nc"
                                            << "a b c";
        QTest::newRow("only blanks") << " \t "
                                     << "";
    }
    void foldIgnoresCaseDiacriticsAndBlanks() {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        QCOMPARE(Fold(text), folded);
    }

    void likePatternsMatchTypedWildcardsLiterally() {
        // The exclamation mark is the escape character, so a typed one is doubled. With false the
        // pattern matches anywhere in the text; with true, below, only at its start.
        QCOMPARE(LikePattern(QStringLiteral("a%b_c!"), false), QStringLiteral("%a!%b!_c!!%"));
        QCOMPARE(LikePattern(QStringLiteral("ab"), true), QStringLiteral("ab%"));
    }

    void recordIds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // Ties the generator to the check: an id made by one must pass the other.
        QTest::newRow("made here") << NewRecordId() << true;
        QTest::newRow("lower case") << "8a3c0d2e-5b41-4c7e-9f10-2d6b7e1a4c55" << true;
        // The same id in capitals or braces is refused, so each id has one spelling and can be
        // compared as plain text.
        QTest::newRow("upper case") << "8A3C0D2E-5B41-4C7E-9F10-2D6B7E1A4C55" << false;
        QTest::newRow("braces") << "{8a3c0d2e-5b41-4c7e-9f10-2d6b7e1a4c55}" << false;
        QTest::newRow("nil") << "00000000-0000-0000-0000-000000000000" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("SQL") << "' OR 1=1 --" << false;
    }
    void recordIds() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(IsRecordId(text), valid);
    }

    void examineeRules_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<bool>("valid");
        // A null date means the birth date is unknown, which is allowed; the code is required, and
        // blanks alone do not count as one.
        QTest::newRow("code alone") << "A1" << QDate() << true;
        QTest::newRow("no code") << " \t" << QDate() << false;
        QTest::newRow("birth date") << "A1" << QDate(1950, 1, 1) << true;
        // 999 and 10000 lie just outside the years of four digits on either side.
        QTest::newRow("a year of three digits") << "A1" << QDate(999, 1, 1) << false;
        QTest::newRow("a year of five digits") << "A1" << QDate(10000, 1, 1) << false;
    }
    void examineeRules() {
        QFETCH(QString, code);
        QFETCH(QDate, birth);
        QFETCH(bool, valid);
        Examinee e;
        // A valid id leaves only the code and the birth date to decide the outcome.
        e.id = NewRecordId();
        e.code = code;
        e.birthDate = birth;
        const Result<void> checked = Check(e);
        QCOMPARE(checked.ok(), valid);
        // The error is read only when the check has failed, since a successful result holds none.
        if (!valid) {
            QCOMPARE(checked.error().kind, StoreError::Kind::Invalid);
            QVERIFY(!checked.error().message.isEmpty());
        }
    }

    void momentsKeepTheStationsClock() {
        // 23:30 UTC is already the next day at a station one hour east.
        const QDateTime there(QDate(2024, 3, 1), QTime(0, 30), Qt::OffsetFromUTC, 3600);
        const Moment m = Moment::fromDateTime(there);
        QCOMPARE(m.offsetMinutes, 60);
        QCOMPARE(m.localDate(), QDate(2024, 3, 1));
        // QDateTime equality compares instants, not offsets, so the local time of day is checked
        // separately.
        QCOMPARE(m.toDateTime().time(), QTime(0, 30));
        QCOMPARE(m.toDateTime(), there);
        // Taking 60 minutes from 00:30 on 1 March gives 23:30 on 29 February, so the UTC day
        // differs from localDate().
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(m.utcMs, Qt::UTC).date(), QDate(2024, 2, 29));
    }
};

// Runs without a GUI application. The moc file is included below because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(AggregatesTest)
#include "AggregatesTest.moc"
