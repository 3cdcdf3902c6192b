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

namespace {

using namespace tarvolin;

// The sample examinee's scores in a made-up table of stens, with two earlier examinations.
records::NormStanding SampleNorms(const records::Examination& x, const records::Examinee& e) {
    using records::NormBand;
    using records::NormGroup;
    using records::NormMeasure;
    records::NormTable table;
    table.name = QStringLiteral("laboratorium 2024");
    table.program = x.program;
    // The sample examinee, born 14 September 1986, is 37 on 5 March 2024 and on 2 October 2023,
    // and 36 on 20 March 2023, so the 25 to 39 group fits all three examinations.
    const NormGroup median{NormMeasure::MedianRt, records::Sex::Female, 25, 39};
    const NormGroup errors{NormMeasure::Errors, records::Sex::Unknown, {}, {}};
    // A band holds its group, the lowest and highest value, and the score. Lower medians and fewer
    // errors score higher: the earlier median of 0.46 lies in the band for 5, the one of 0.52 in
    // the band for 3.
    table.bands = {NormBand{median, 0, 0.40, 7},    NormBand{median, 0.41, 0.50, 5},
                   NormBand{median, 0.51, 2.55, 3}, NormBand{errors, 0, 4, 7},
                   NormBand{errors, 5, 9, 5},       NormBand{errors, 10, 106, 3}};
    records::NormStanding standing;
    standing.table = records::NormTableInfo{
        table.name, table.program, table.scale, static_cast<int>(table.bands.size()), true, {}};
    // Position i of the result belongs to kNormMeasures[i], so the two must keep the same order.
    // The day is a parameter because each examination is scored at its own date.
    auto scores = [&](const records::NormValues& values, const QDate& day) {
        records::MeasureScores s{};
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] =
                records::ScoreOf(table, records::kNormMeasures[i], values, e.sex, e.birthDate, day);
        return s;
    };
    standing.values = records::NormValuesOf(x.details->results);
    standing.scores = scores(standing.values, x.finished.localDate());
    const struct {
        QDate day;
        double median, mean, sd;
        int errors;
    } earlier[] = {{QDate(2023, 10, 2), 0.46, 0.47, 0.11, 6},
                   {QDate(2023, 3, 20), 0.52, 0.5, 0.13, 9}};
    for (const auto& p : earlier) {
        records::EarlierExamination past;
        past.day = p.day;
        past.values = {p.median, p.mean, p.sd, p.errors};
        standing.earlier << records::EarlierStanding{past, scores(past.values, p.day)};
    }
    return standing;
}

}  // namespace

int main(int argc, char** argv) {
    // Declared before the application so that the folder outlives it. The environment has to be
    // set before QGuiApplication is constructed, which is when Qt chooses its platform plugin.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after QGuiApplication has taken Qt's own options out of argv: from "-platform
    // minimal DIR" only the program name and DIR are left.
    if (argc != 2) {
        std::fprintf(stderr, "usage: report_sample DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // The PDF is only a step on the way and goes with this folder when main returns, on failure
    // too.
    QTemporaryDir work;
    const QString pdf = work.filePath(QStringLiteral("sample.pdf"));
    report::ReportData data = report::samples::Data(30);
    data.norms = SampleNorms(data.examination, *data.examinee);
    const report::ReportOutcome outcome = report::WritePdfReport(data, pdf);
    if (!outcome.ok()) {
        std::fprintf(stderr, "report_sample: %s\n", qPrintable(outcome.error));
        return 1;
    }
    for (int page : {1, 2}) {
        // No extension here, since pdftoppm adds .png itself; -singlefile keeps it from adding a
        // page number as well.
        const QString prefix = out.filePath(QStringLiteral("report-page-%1").arg(page));
        // Waits for the process to end. The result is negative if it could not start or crashed,
        // so the test against 0 covers that too.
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
