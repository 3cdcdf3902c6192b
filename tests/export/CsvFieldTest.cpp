// One CSV field as written: quoted exactly when it must be, quotes doubled, and the formula
// guard on exactly the four characters a spreadsheet starts a formula with.

#include <QtTest>

#include "report/CsvExport.h"

// Each row of fields_data() is an input and the exact bytes expected of CsvField(); fields() runs
// once for each row.
class CsvFieldTest : public QObject {
    Q_OBJECT

private slots:
    void fields_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("plain") << QByteArray("Kowalski") << QByteArray("Kowalski");
        QTest::newRow("empty") << QByteArray("") << QByteArray("");
        QTest::newRow("comma") << QByteArray("a,b") << QByteArray("\"a,b\"");
        QTest::newRow("quote") << QByteArray("a\"b") << QByteArray("\"a\"\"b\"");
        // The one quote is doubled and the field enclosed in two more, which makes four.
        QTest::newRow("only a quote") << QByteArray("\"") << QByteArray("\"\"\"\"");
        QTest::newRow("CR") << QByteArray("a\rb") << QByteArray("\"a\rb\"");
        QTest::newRow("LF") << QByteArray("a\nb") << QByteArray("\"a\nb\"");
        QTest::newRow("CR LF at the end") << QByteArray("a\r\n") << QByteArray("\"a\r\n\"");
        // A comma, a quote, CR or LF calls for quoting; these two separators do not.
        QTest::newRow("semicolon and tab stay bare")
            << QByteArray("a;b\tc") << QByteArray("a;b\tc");
        QTest::newRow("leading =") << QByteArray("=SUM(A1:A9)") << QByteArray("'=SUM(A1:A9)");
        QTest::newRow("leading +") << QByteArray("+48 600") << QByteArray("'+48 600");
        QTest::newRow("leading -") << QByteArray("-1") << QByteArray("'-1");
        QTest::newRow("leading @") << QByteArray("@dom") << QByteArray("'@dom");
        // The guard goes on first and the quoting round it, so the apostrophe stands inside the
        // quotes and a reader gets '=1,"2" back.
        QTest::newRow("guard inside the quotes")
            << QByteArray("=1,\"2\"") << QByteArray("\"'=1,\"\"2\"\"\"");
        // The first character alone decides about the guard; a formula sign after a blank or a tab
        // gets none.
        QTest::newRow("= after a blank") << QByteArray(" =1") << QByteArray(" =1");
        QTest::newRow("= after a tab") << QByteArray("\t=1") << QByteArray("\t=1");
        QTest::newRow("= inside") << QByteArray("a=b") << QByteArray("a=b");
        // The text starts with a quote, not with =, so it is quoted but not guarded.
        QTest::newRow("a quote before =") << QByteArray("\"=1") << QByteArray("\"\"\"=1\"");
        QTest::newRow("apostrophe already") << QByteArray("'x") << QByteArray("'x");
        QTest::newRow("non-ASCII") << QString::fromUtf8("Łódź Żółć 😀").toUtf8()
                                   << QString::fromUtf8("Łódź Żółć 😀").toUtf8();
        QTest::newRow("non-ASCII with a comma")
            << QString::fromUtf8("Wąs, Ęł").toUtf8() << QString::fromUtf8("\"Wąs, Ęł\"").toUtf8();
        // The length is given because a QByteArray made from a plain literal would stop at the NUL
        // and compare just "a".
        QTest::newRow("NUL kept") << QByteArray("a\0b", 3) << QByteArray("a\0b", 3);
    }
    void fields() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, field);
        QCOMPARE(tarvolin::report::CsvField(text), field);
    }
};

QTEST_GUILESS_MAIN(CsvFieldTest)
#include "CsvFieldTest.moc"
