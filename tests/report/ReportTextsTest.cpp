// The small texts of a report: ages on a day (birthdays at the ends of months and on
// 29 February, which the store's age rule treats the same way), Polish plurals of years and
// counts, moments at the station's clock, and record texts made printable.

#include <QtTest>

#include "ReportTestMain.h"
#include "report/ReportTexts.h"

using namespace tarvolin;
using namespace tarvolin::report;

// Checks the text helpers one by one against literal results. QtTest calls each _data slot first
// and then runs the slot of the same name once for every row, so the values of a row must follow
// the order and types of the columns.
class ReportTextsTest : public QObject {
    Q_OBJECT
private slots:
    void age_data() {
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("age");
        QTest::newRow("the day before the birthday")
            << QDate(1980, 5, 12) << QDate(2024, 5, 11) << 43;
        QTest::newRow("on the birthday") << QDate(1980, 5, 12) << QDate(2024, 5, 12) << 44;
        QTest::newRow("month earlier, later day") << QDate(1980, 5, 12) << QDate(2024, 4, 30) << 43;
        // In a common year somebody born on 29 February turns a year older on 1 March: still 22 on
        // 28 February 2023, 23 the day after. In a leap year the 29th itself counts.
        QTest::newRow("29 Feb, 28 Feb of a common year")
            << QDate(2000, 2, 29) << QDate(2023, 2, 28) << 22;
        QTest::newRow("29 Feb, 1 March of a common year")
            << QDate(2000, 2, 29) << QDate(2023, 3, 1) << 23;
        QTest::newRow("29 Feb, 29 Feb") << QDate(2000, 2, 29) << QDate(2024, 2, 29) << 24;
        QTest::newRow("born that day") << QDate(2024, 3, 5) << QDate(2024, 3, 5) << 0;
        // A day before birth gives a negative age and is not raised to 0, which a missing birth
        // date gives.
        QTest::newRow("day before birth") << QDate(2024, 3, 5) << QDate(2024, 3, 4) << -1;
        QTest::newRow("no birth date") << QDate() << QDate(2024, 3, 4) << 0;
    }
    void age() {
        QFETCH(QDate, birth);
        QFETCH(QDate, day);
        QFETCH(int, age);
        QCOMPARE(AgeOn(birth, day), age);
    }

    void years_data() {
        QTest::addColumn<int>("years");
        QTest::addColumn<QString>("text");
        // Only 1 itself takes "rok"; 21 and 101 take "lat". A last digit of 2 to 4 takes "lata"
        // unless the last two digits are 12 to 14, so 22 and 122 differ from 12 and 112.
        const QList<QPair<int, const char*>> cases = {
            {0, "0 lat"},    {1, "1 rok"},     {2, "2 lata"},    {4, "4 lata"},     {5, "5 lat"},
            {11, "11 lat"},  {12, "12 lat"},   {14, "14 lat"},   {21, "21 lat"},    {22, "22 lata"},
            {24, "24 lata"}, {101, "101 lat"}, {112, "112 lat"}, {122, "122 lata"},
        };
        for (const auto& [n, text] : cases)
            QTest::newRow(text) << n << QString::fromUtf8(text);
    }
    void years() {
        QFETCH(int, years);
        QFETCH(QString, text);
        QCOMPARE(YearsText(years), text);
    }

    void moments_data() {
        QTest::addColumn<qint64>("utcMs");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("text");
        // 2024-03-05 09:15:30 UTC
        const qint64 t =
            QDateTime(QDate(2024, 3, 5), QTime(9, 15, 30), Qt::UTC).toMSecsSinceEpoch();
        QTest::newRow("winter in Warsaw") << t << 60 << "2024-03-05 10:15:30 (UTC+01:00)";
        QTest::newRow("UTC") << t << 0 << "2024-03-05 09:15:30 (UTC+00:00)";
        // The offset is in minutes and negative to the west: 09:15:30 less 570 minutes is 23:45:30
        // on the day before, so the date has to move along with the time.
        QTest::newRow("west, half hours")
            << t << -(9 * 60 + 30) << "2024-03-04 23:45:30 (UTC-09:30)";
        QTest::newRow("across the date line") << t << 14 * 60 << "2024-03-05 23:15:30 (UTC+14:00)";
    }
    void moments() {
        QFETCH(qint64, utcMs);
        QFETCH(int, offset);
        QFETCH(QString, text);
        QCOMPARE(MomentText({utcMs, offset}), text);
    }

    void printable() {
        // Tab, CR and LF become one space each, which is why CR LF leaves two between the names;
        // the blanks and the NUL at the ends disappear.
        QCOMPARE(PrintableText(QStringLiteral(" Nowak\tKowalska\r\nJan\u0000 ")),
                 QStringLiteral("Nowak Kowalska  Jan"));
        // Right-to-left text and emoji are kept as they are.
        const QString hostile = QStringLiteral("\u05e9\u05dc\u05d5\u05dd \U0001F600 \"O'Neil\"");
        QCOMPARE(PrintableText(hostile), hostile);
    }

    void sex() {
        QCOMPARE(SexText(records::Sex::Female), QStringLiteral("kobieta"));
        QCOMPARE(SexText(records::Sex::Male), QStringLiteral("mężczyzna"));
        QCOMPARE(SexText(records::Sex::Unknown), QStringLiteral("nie podano"));
    }
};

TARVOLIN_REPORT_TEST_MAIN(ReportTextsTest)
#include "ReportTextsTest.moc"
