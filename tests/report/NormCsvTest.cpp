// Norm tables as CSV: a file read back equals the tables written, and every kind of fault
// refuses the whole file with one line naming its row and column.

#include <QtTest>

#include "report/NormCsv.h"

using namespace tarvolin;
using namespace tarvolin::records;
using namespace tarvolin::report;

namespace {

// The CRLF is part of the constant, so File() can join its lines without a separator. The export
// test also requires written files to start with exactly these bytes, which fixes column order and
// line end for the writer, while the reader takes other orders and a bare LF.
const QByteArray kHeader =
    "table,program,measure,sex,age_from,age_to,scale,score,raw_from,raw_to\r\n";

// A good file of two tables; `change` rewrites one of its lines (0 is the header).
QByteArray File(int line = -1, const QByteArray& replacement = {}) {
    // Index i in this list is row i + 1 in an error message, since rows count from 1 with the
    // header as row 1. The first three data lines share a table name and so make one table of
    // three bands; the last makes the second table.
    QList<QByteArray> lines = {
        kHeader,
        "kobiety,2,median_rt,female,25,39,sten,8,0,0.29\r\n",
        "kobiety,2,median_rt,female,25,39,sten,5,0.30,0.415\r\n",
        "kobiety,2,errors,,,,sten,6,0,2\r\n",
        "wszyscy,3,sd_rt,male,,60,T,55,0,0.1\r\n",
    };
    // The replacement must bring its own "\r\n", because join() adds nothing between lines;
    // without it the line would run into the next. -1 leaves the good file as it is, and 4 is the
    // highest valid index.
    if (line >= 0)
        lines[line] = replacement;
    return lines.join();
}

}  // namespace

// Valid files are compared as parsed NormTable values and faulty ones by their exact message. Most
// inputs come from File() with at most one line changed, so an unexpected error points at that
// line.
class NormCsvTest : public QObject {
    Q_OBJECT
private slots:
    void readsAGoodFile() {
        const NormCsvRead read = ReadNormCsv(File());
        QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
        QCOMPARE(read.tables.size(), 2);
        const NormTable& women = read.tables[0];
        QCOMPARE(women.name, QStringLiteral("kobiety"));
        QCOMPARE(women.program, 2);
        QCOMPARE(women.scale, NormScale::Sten);
        QCOMPARE(women.bands.size(), 3);
        // The initialiser runs group, raw from, raw to, score, whereas the file puts the score
        // before the raw range: "5,0.30,0.415" becomes 0.30, 0.415, 5.
        QCOMPARE(women.bands[1],
                 (NormBand{{NormMeasure::MedianRt, Sex::Female, 25, 39}, 0.30, 0.415, 5}));
        // Empty sex and age fields are valid and mean no restriction: they read as Sex::Unknown
        // and two absent limits, not as age 0.
        QCOMPARE(
            women.bands[2],
            (NormBand{{NormMeasure::Errors, Sex::Unknown, std::nullopt, std::nullopt}, 0, 2, 6}));
        QCOMPARE(read.tables[1].bands[0].group.ageTo, std::optional<int>(60));
        QVERIFY(!read.tables[1].bands[0].group.ageFrom);
    }

    // Written and read again: the same tables, whatever their names hold.
    void exportThenImportGivesTheSameTables() {
        const NormGroup g{NormMeasure::MeanRt, Sex::Male, 18, std::nullopt};
        // This name needs all the escaping at once: a comma, quotes and a line feed call for a
        // quoted field, and a leading minus could make a spreadsheet take the text for a formula.
        const NormTable odd{.name = QStringLiteral("-Łódź, \"nowa\"\nlinia"),
                            .program = 9,
                            .scale = NormScale::Centile,
                            .bands = {{g, 0, 0.305, 99}, {g, 0.306, 2.55, 1}}};
        const NormTable plain{.name = QStringLiteral("=SUMA(A1)"),
                              .program = 1,
                              .scale = NormScale::Stanine,
                              .bands = {{{NormMeasure::Errors}, 0, 106, 5}}};
        const QByteArray file = NormCsv({odd, plain});
        QVERIFY(file.startsWith(kHeader));
        // The leading minus gets an apostrophe before it, inner quotes are doubled and the line
        // feed stays raw inside the quoted field. The reader has to take the apostrophe off again,
        // or the comparison of tables below would fail.
        QVERIFY(file.contains("\"'-Łódź, \"\"nowa\"\"\nlinia\""));
        const NormCsvRead read = ReadNormCsv(file);
        QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
        QCOMPARE(read.tables, (QList<NormTable>{odd, plain}));
        // Writing what was read must give the same bytes, so number formatting has to be stable
        // too: 0.305 may not come back as a longer decimal.
        QCOMPARE(NormCsv(read.tables), file);
    }

    void otherFormsOfAGoodFile_data() {
        QTest::addColumn<QByteArray>("file");
        // The mark is three bytes in front of "table"; a reader that kept them would not recognise
        // the first column's name.
        QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + File();
        QTest::newRow("LF alone") << File().replace("\r\n", "\n");
        // chopped(2) takes off just the final "\r\n", so the last field ends with the file instead
        // of a line end.
        QTest::newRow("no line end at the end") << File().chopped(2);
        QTest::newRow("blank last line") << File() + "\r\n";
        // Columns are found by their header names, not by position. Here they are in reverse
        // order, yet the row must give the same band as the others.
        QTest::newRow("columns in another order") << QByteArray(
            "raw_to,raw_from,score,scale,age_to,age_from,sex,measure,program,table\n"
            "0.29,0,8,sten,39,25,female,median_rt,2,kobiety\n");
    }
    void otherFormsOfAGoodFile() {
        QFETCH(QByteArray, file);
        const NormCsvRead read = ReadNormCsv(file);
        QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
        // Just the first band is compared, because the reordered file has a single row while the
        // others have four.
        QCOMPARE(read.tables.first().bands.first(),
                 (NormBand{{NormMeasure::MedianRt, Sex::Female, 25, 39}, 0, 0.29, 8}));
    }

    void faults_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        // `line` is an index into File(), so the row in the expected message is one higher: row(4,
        // ...) is reported as "Wiersz 5".
        const auto row = [](int line, const char* text) { return File(line, text); };
        QTest::newRow("missing column")
            << QByteArray(
                   "table,program,measure,sex,age_from,age_to,scale,score,raw_from\r\n"
                   "a,1,errors,,,,sten,5,0\r\n")
            << QStringLiteral("Wiersz 1, kolumna raw_to: brak tej kolumny w nagłówku.");
        // The header now has 11 names while the rows below still have 10 fields. The expected
        // message is about the header, so the header must be judged before any row's fields are
        // counted.
        QTest::newRow("unknown column")
            << File(0,
                    "table,program,measure,sex,age_from,age_to,scale,score,raw_from,raw_to,"
                    "uwagi\r\n")
            << QStringLiteral("Wiersz 1, kolumna uwagi: nieznana kolumna.");
        // raw_to is missing here as well, because raw_from took its place; the repeated column is
        // the fault that has to be reported.
        QTest::newRow("column twice")
            << File(0,
                    "table,program,measure,sex,age_from,age_to,scale,score,raw_from,raw_from"
                    "\r\n")
            << QStringLiteral("Wiersz 1, kolumna raw_from: kolumna podana dwa razy.");
        // The value is quoted so that its comma stays inside the field. Unquoted, it would split
        // the row into 11 fields and a different fault would be reported.
        QTest::newRow("decimal comma")
            << row(2, "kobiety,2,median_rt,female,25,39,sten,5,\"0,30\",0.415\r\n")
            << QStringLiteral(
                   "Wiersz 3, kolumna raw_from: potrzebna liczba nieujemna z kropką"
                   " dziesiętną, jest „0,30”.");
        QTest::newRow("negative raw value")
            << row(4, "wszyscy,3,sd_rt,male,,60,T,55,0,-0.1\r\n")
            << QStringLiteral(
                   "Wiersz 5, kolumna raw_to: potrzebna liczba nieujemna z kropką"
                   " dziesiętną, jest „-0.1”.");
        QTest::newRow("age in words")
            << row(1, "kobiety,2,median_rt,female,dwadzieścia,39,sten,8,0,0.29\r\n")
            << QStringLiteral(
                   "Wiersz 2, kolumna age_from: potrzebna liczba lat albo puste pole,"
                   " jest „dwadzieścia”.");
        QTest::newRow("program 0")
            << row(1, "kobiety,0,median_rt,female,25,39,sten,8,0,0.29\r\n")
            << QStringLiteral("Wiersz 2, kolumna program: potrzebna liczba od 1 do 9, jest „0”.");
        // A table's program is set by its first row, so row 4 is measured against row 2 and the
        // message names both.
        QTest::newRow("two programs in one table")
            << row(3, "kobiety,4,errors,,,,sten,6,0,2\r\n")
            << QStringLiteral(
                   "Wiersz 4, kolumna program: inny program niż w wierszu 2 tej"
                   " samej tabeli.");
        QTest::newRow("unknown measure")
            << row(3, "kobiety,2,bledy,,,,sten,6,0,2\r\n")
            << QStringLiteral(
                   "Wiersz 4, kolumna measure: nieznana miara „bledy” (median_rt,"
                   " mean_rt, sd_rt, errors).");
        QTest::newRow("sex in Polish")
            << row(3, "kobiety,2,errors,kobieta,,,sten,6,0,2\r\n")
            << QStringLiteral(
                   "Wiersz 4, kolumna sex: potrzebne female, male albo puste pole,"
                   " jest „kobieta”.");
        // Score 6 is valid on either scale, which leaves the change from sten to stanine as the
        // row's one fault.
        QTest::newRow("two scales in one table")
            << row(3, "kobiety,2,errors,,,,stanine,6,0,2\r\n")
            << QStringLiteral(
                   "Wiersz 4, kolumna scale: dwie skale w jednej tabeli (w wierszu 2:"
                   " sten).");
        QTest::newRow("score outside its scale")
            << row(2, "kobiety,2,median_rt,female,25,39,sten,11,0.30,0.415\r\n")
            << QStringLiteral("Wiersz 3, kolumna score: wynik 11 poza skalą sten (1-10).");
        QTest::newRow("score not whole")
            << row(2, "kobiety,2,median_rt,female,25,39,sten,5.5,0.30,0.415\r\n")
            << QStringLiteral("Wiersz 3, kolumna score: potrzebna liczba całkowita, jest „5.5”.");
        // Ranges include both ends: 0-0.29 and 0.29-0.415 share the value 0.29 and so overlap. In
        // the good file the second band starts at 0.30.
        QTest::newRow("overlapping bands")
            << row(2, "kobiety,2,median_rt,female,25,39,sten,5,0.29,0.415\r\n")
            << QStringLiteral(
                   "Wiersz 3, kolumna raw_from: zakres 0.29-0.415 nakłada się na"
                   " zakres 0-0.29 tej samej grupy.");
        // Empty sex and ages cover everybody, women of 25-39 included. The raw range 0.5-2 touches
        // neither of that group's ranges, so the row is refused for its group alone.
        QTest::newRow("overlapping groups")
            << row(3, "kobiety,2,median_rt,,,,sten,6,0.5,2\r\n")
            << QStringLiteral(
                   "Wiersz 4, kolumna sex: grupa (wszyscy) nakłada się na grupę"
                   " (kobiety, 25-39 lat) tej samej miary.");
        QTest::newRow("range backwards")
            << row(4, "wszyscy,3,sd_rt,male,,60,T,55,0.2,0.1\r\n")
            << QStringLiteral("Wiersz 5, kolumna raw_to: koniec zakresu mniejszy niż początek.");
        QTest::newRow("no table name")
            << row(4, ",3,sd_rt,male,,60,T,55,0,0.1\r\n")
            << QStringLiteral("Wiersz 5, kolumna table: brak nazwy tabeli.");
        // With 3 fields for 10 columns no single column is at fault, so the message names just the
        // row.
        QTest::newRow("too few fields")
            << row(4, "wszyscy,3,sd_rt\r\n") << QStringLiteral("Wiersz 5: 3 pól zamiast 10.");
        QTest::newRow("quote never closed")
            << row(4, "\"wszyscy,3,sd_rt,male,,60,T,55,0,0.1\r\n")
            << QStringLiteral("Wiersz 5: cudzysłów bez zamknięcia.");
        // Byte B3 is a UTF-8 continuation byte and cannot follow a plain letter. The text is
        // refused as a whole, so the message has no row.
        QTest::newRow("not UTF-8")
            << row(1, "kobiety\xB3,2,median_rt,female,25,39,sten,8,0,0.29\r\n")
            << QStringLiteral("Plik nie jest tekstem w UTF-8.");
        QTest::newRow("header only") << kHeader
                                     << QStringLiteral(
                                            "Wiersz 2: plik nie ma żadnego pasma,"
                                            " tylko nagłówek.");
        QTest::newRow("empty") << QByteArray()
                               << QStringLiteral("Plik jest pusty: brak wiersza nagłówka.");
    }
    void faults() {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        const NormCsvRead read = ReadNormCsv(file);
        QCOMPARE(read.error, error);
        // No partial result: even when the fault is in the last row, the good rows before it must
        // not be returned.
        QVERIFY(read.tables.isEmpty());
        QVERIFY(!read.error.contains(QLatin1Char('\n')));
    }
};

QTEST_GUILESS_MAIN(NormCsvTest)
#include "NormCsvTest.moc"
