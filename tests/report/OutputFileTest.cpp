// Every file of personal data the program writes, a CSV or a PDF report, refuses a name that
// holds anything but a regular file: nothing is written through a link or into a device or
// FIFO, the thing at the name stays as it was, and the error is the same one line for both.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>

#include "ReportSamples.h"
#include "ReportTestMain.h"
#include "report/ExaminationReport.h"
#include "report/PrivateFile.h"

using namespace tarvolin;
using namespace tarvolin::report;

namespace {

const QByteArray kUntouched = "nie ruszać\n";

// Writes a few bytes through PrivateFile as the CSV exports do; the error, or empty.
QString WriteCsv(const QString& path) {
    PrivateFile file(path);
    if (!file.open())
        return file.errorString();
    file.device().write("a,b\r\n1,2\r\n");
    return file.commit() ? QString() : file.errorString();
}

QString WritePdf(const QString& path) {
    const ReportOutcome outcome = WritePdfReport(samples::Data(5), path);
    return outcome.ok() ? QString() : outcome.error;
}

}  // namespace

class OutputFileTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString at(const QString& name) const { return dir_.filePath(name); }

private slots:
    void whatIsNoRegularFileIsRefused_data() {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("thing");
        for (const char* writer : {"csv", "pdf"}) {
            for (const char* thing : {"link", "dangling link", "folder", "device", "FIFO"}) {
                QTest::addRow("%s onto a %s", writer, thing)
                    << QString::fromLatin1(writer) << QString::fromLatin1(thing);
            }
        }
    }
    void whatIsNoRegularFileIsRefused() {
        QFETCH(QString, writer);
        QFETCH(QString, thing);
        QVERIFY(dir_.isValid());
        const QString work = at(writer + QLatin1Char('-') + thing).replace(QLatin1Char(' '), '_');
        QVERIFY(QDir().mkpath(work));
        const QString name = work + QStringLiteral("/wynik");
        const QString target = work + QStringLiteral("/cel");
        QString path = name;
        if (thing == QLatin1String("link")) {
            QFile victim(target);
            QVERIFY(victim.open(QIODevice::WriteOnly));
            victim.write(kUntouched);
            victim.close();
            QVERIFY(QFile::link(target, name));
        } else if (thing == QLatin1String("dangling link")) {
            QVERIFY(QFile::link(target, name));
        } else if (thing == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(name));
        } else if (thing == QLatin1String("device")) {
            // A node of its own, like /dev/null: a writer that renamed over the name would
            // replace only this one, never the machine's.
            if (::geteuid() != 0)
                QSKIP("making a device node needs root");
            QCOMPARE(::mknod(QFile::encodeName(name).constData(), S_IFCHR | 0666, ::makedev(1, 3)),
                     0);
        } else {
            QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
        }

        const QString error = writer == QLatin1String("csv") ? WriteCsv(path) : WritePdf(path);

        QCOMPARE(error,
                 QDir::toNativeSeparators(path) + QStringLiteral(": to nie jest zwykły plik."));
        QVERIFY(!error.contains(QLatin1Char('\n')));
        if (thing == QLatin1String("link")) {
            QFile victim(target);
            QVERIFY(victim.open(QIODevice::ReadOnly));
            QCOMPARE(victim.readAll(), kUntouched);
        }
        if (thing == QLatin1String("dangling link"))
            QVERIFY(!QFileInfo::exists(target));
        if (thing == QLatin1String("folder"))
            QVERIFY(QDir(name).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        // Nothing written beside it either.
        const QStringList left = QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                      QDir::Hidden | QDir::System);
        QStringList expected{QStringLiteral("wynik")};
        if (thing == QLatin1String("link"))
            expected.prepend(QStringLiteral("cel"));
        QCOMPARE(left, expected);
        if (thing == QLatin1String("device")) {
            struct stat st {};
            QCOMPARE(::lstat(QFile::encodeName(name).constData(), &st), 0);
            QVERIFY(S_ISCHR(st.st_mode));
        }
    }
};

TARVOLIN_REPORT_TEST_MAIN(OutputFileTest)
#include "OutputFileTest.moc"
