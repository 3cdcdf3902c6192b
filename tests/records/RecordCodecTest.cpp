// The outbox keeps whole examinations as bytes: every field comes back exactly, and bytes
// that are not such a record (cut short, lengthened, another format) are refused.

#include <QtTest>

#include "Samples.h"
#include "records/RecordCodec.h"

using namespace tarvolin::records;
using namespace tarvolin::records::samples;

// Sends whole examinations through EncodeExamination and DecodeExamination and compares them with
// the originals, then hands the decoder damaged copies of one encoded record. The metatype
// declaration lets a test row carry an Examination as a column, which QFETCH reads back. Hostile's
// record serves both as a row and as the source of the damaged bytes.
Q_DECLARE_METATYPE(tarvolin::records::Examination)

class RecordCodecTest : public QObject {
    Q_OBJECT

    static Examination Hostile() {
        Examination x = MakeExamination(7, true, 100);
        const QString text = QStringLiteral("a") + QChar(u'\0') + QChar(u'\uE000') +
                             QStringLiteral("'; DROP TABLE examination; -- 😀 ż");
        x.examineeId = IdFor("examinee", 1);
        x.station = text;
        x.examiner = text;
        x.port = text;
        // A moment before 1970 with a negative offset, then one too large for 32 bits: a codec
        // that loses the sign or narrows the number fails the comparison.
        x.started = {-5, -720};
        x.finished = {4'102'444'800'000, 840};
        x.attribution = AttributionFlag::ArrivedAfterCancel | AttributionFlag::Doubtful;
        x.talliesDisagree = true;
        for (int b = 0; b < 256; ++b)
            x.details->frame.append(char(b));
        return x;
    }

private slots:
    void everyFieldComesBack_data() {
        QTest::addColumn<Examination>("examination");
        QTest::newRow("summary and details") << MakeExamination(1, true);
        QTest::newRow("summary alone") << MakeExamination(2, false);
        // Details with no stimuli must come back as present but empty, not as missing.
        Examination detailsOnly = MakeExamination(3, true, 0);
        detailsOnly.summary.reset();
        QTest::newRow("details of no stimulus, no summary") << detailsOnly;
        QTest::newRow("hostile texts, every byte, flags") << Hostile();
    }
    void everyFieldComesBack() {
        QFETCH(Examination, examination);
        const std::optional<Examination> back = DecodeExamination(EncodeExamination(examination));
        QVERIFY(back);
        QCOMPARE(*back, examination);
    }

    void bytesThatAreNoRecordAreRefused() {
        const QByteArray bytes = EncodeExamination(Hostile());
        // Cuts at 0, 7, 14 and so on, and stops before the full length, which would be a valid
        // record.
        for (qsizetype size = 0; size < bytes.size(); size += 7)
            QVERIFY2(!DecodeExamination(bytes.left(size)), qPrintable(QString::number(size)));
        QVERIFY(!DecodeExamination(bytes + QByteArray(1, '\0')));
        QByteArray otherFormat = bytes;
        // Length and all other bytes stay valid, so the refusal has to come from this byte.
        otherFormat[4] = char(2);
        QVERIFY(!DecodeExamination(otherFormat));
        QVERIFY(!DecodeExamination(QByteArray(4096, '\xff')));
    }
};

QTEST_GUILESS_MAIN(RecordCodecTest)
#include "RecordCodecTest.moc"
