// Pictures of a sample report for the README (not a test):
//   report_sample DIR     writes DIR/report-page-1.png and DIR/report-page-2.png
// The sample's data are made up; the pages are drawn by the real renderer and rasterised
// by poppler's pdftoppm.

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

#include "ReportSamples.h"
#include "report/ExaminationReport.h"

int main(int argc, char** argv) {
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: report_sample DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir work;
    const QString pdf = work.filePath(QStringLiteral("sample.pdf"));
    const tarvolin::report::ReportOutcome outcome =
        tarvolin::report::WritePdfReport(tarvolin::report::samples::Data(30), pdf);
    if (!outcome.ok()) {
        std::fprintf(stderr, "report_sample: %s\n", qPrintable(outcome.error));
        return 1;
    }
    for (int page : {1, 2}) {
        const QString prefix = out.filePath(QStringLiteral("report-page-%1").arg(page));
        const int rc =
            QProcess::execute(QStandardPaths::findExecutable(QStringLiteral("pdftoppm")),
                              {QStringLiteral("-r"), QStringLiteral("110"), QStringLiteral("-f"),
                               QString::number(page), QStringLiteral("-l"), QString::number(page),
                               QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, prefix});
        if (rc != 0) {
            std::fprintf(stderr, "report_sample: pdftoppm failed\n");
            return 1;
        }
        std::printf("%s.png\n", qPrintable(prefix));
    }
    return 0;
}
