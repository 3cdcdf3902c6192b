// The examination's report read back as a reader of the file would: its text through
// pdftotext, its pages as pixels through pdftoppm, its fonts through pdffonts (poppler).

#include <QFileInfo>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <optional>

#include "ReportSamples.h"
#include "ReportTestMain.h"
#include "protocol/Captions.h"
#include "report/ExaminationReport.h"
#include "report/FigureTexts.h"
#include "report/ReactionChart.h"
#include "report/ReportTexts.h"
#include "report/Statistics.h"

using namespace tarvolin;
using namespace tarvolin::report;

namespace {

// A PDF point is 1/72 inch and an inch is 25.4 mm, so one millimetre is about 2.835 points and the
// 210 mm width of A4 about 595.3.
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kA4WidthPt = 210 * kPointsPerMm;
constexpr double kA4HeightPt = 297 * kPointsPerMm;

// The protocol texts are UTF-8 bytes in a std::string; fromStdString decodes them as such, which
// the Polish letters need.
QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

// Runs a poppler tool and answers what it printed; fails the test when it cannot.
QByteArray Poppler(const QString& tool, const QStringList& arguments) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        qWarning("%s not found: install poppler-utils", qPrintable(tool));
        return {};
    }
    QProcess process;
    process.start(program, arguments);
    // A run that takes over a minute or ends with a non-zero code gives a warning with the tool's
    // own message and an empty result.
    if (!process.waitForFinished(60'000) || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(tool), process.readAllStandardError().constData());
        return {};
    }
    return process.readAllStandardOutput();
}

// The text of pages first..last (all when 0), laid out as on the page, or with `raw` in the
// order it was drawn (a wrapped text's lines one after another).
QString PdfText(const QString& path, int first = 0, int last = 0, bool raw = false) {
    // The layout mode keeps a caption and its value on one line, which most checks here rely on.
    // The raw mode suits a long text that is wrapped over several lines.
    QStringList args{raw ? QStringLiteral("-raw") : QStringLiteral("-layout"),
                     QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    // A page number of 0 leaves the option out, so the tool falls back to the first or last page
    // of the document.
    if (first > 0)
        args << QStringLiteral("-f") << QString::number(first);
    if (last > 0)
        args << QStringLiteral("-l") << QString::number(last);
    // The final "-" sends the text to standard output, where Poppler() picks it up.
    args << path << QStringLiteral("-");
    return QString::fromUtf8(Poppler(QStringLiteral("pdftotext"), args));
}

// Lines with runs of blanks made one blank, so a caption and its value read "Caption value".
QStringList Lines(const QString& text) {
    // Blank lines stay in the list as empty strings, and blanks at both ends go too: "  Płeć
    // kobieta " becomes "Płeć kobieta".
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines << line.simplified();
    return lines;
}

// Looks for a part of a line, not a whole one, because in layout mode texts standing side by side
// on the page share a line.
bool HasLineWith(const QStringList& lines, const QString& wanted) {
    for (const QString& line : lines) {
        if (line.contains(wanted))
            return true;
    }
    return false;
}

// The lines from the first one holding `from` up to the first one after it holding `to`.
QStringList Section(const QStringList& lines, const QString& from, const QString& to) {
    // The opening line is included and the closing one is not. Without an opening line the result
    // is empty; without a closing one it runs to the end of the text. A closing text met before
    // the opening one is ignored.
    QStringList section;
    bool in = false;
    for (const QString& line : lines) {
        if (!in && line.contains(from))
            in = true;
        else if (in && line.contains(to))
            break;
        if (in)
            section << line;
    }
    return section;
}

// The values of every row labelled `label` (a label followed by numbers or "---" alone).
QStringList RowValues(const QStringList& lines, const QString& label) {
    // A cell is a whole number, a number with one decimal, or "---" for a value that does not
    // exist.
    static const QRegularExpression value(QStringLiteral("^(\\d+(\\.\\d)?|---)$"));
    QStringList values;
    for (const QString& line : lines) {
        // The blank after the label keeps a label from matching the start of a longer word.
        if (!line.startsWith(label + QLatin1Char(' ')))
            continue;
        // With the label "Średnia [ms]", the line "Średnia [ms] 312.5 ---" gives the cells "312.5"
        // and "---". The split works on single blanks, so the lines must have come through
        // Lines().
        const QStringList cells = line.mid(label.size() + 1).split(QLatin1Char(' '));
        // One cell that is not a value drops the whole line, which leaves out sentences and longer
        // labels that begin with the same words.
        bool numbers = true;
        for (const QString& cell : cells)
            numbers = numbers && value.match(cell).hasMatch();
        // Values of later rows with the same label are added to the same list, so a table split in
        // parts reads as one.
        if (numbers)
            values << cells;
    }
    return values;
}

// Counts the pages as pdfinfo sees them, independently of what the renderer says; -1 when there is
// no count to read.
int PageCount(const QString& path) {
    const QString info = QString::fromUtf8(Poppler(QStringLiteral("pdfinfo"), {path}));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Renders one page to page.png in the folder and loads it. With -singlefile the tool adds no page
// number to the name, so the path is known beforehand. Each call overwrites the last image, and a
// failed first run gives a null image.
QImage RenderPage(const QString& path, int page, int dpi, const QString& folder) {
    const QString prefix = folder + QStringLiteral("/page");
    Poppler(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
             QString::number(page), QStringLiteral("-l"), QString::number(page),
             QStringLiteral("-png"), QStringLiteral("-singlefile"), path, prefix});
    return QImage(prefix + QStringLiteral(".png"));
}

// A results-table row as the text of a page shows it: NR, CZAS, BODŹCE, REAKCJA.
const QRegularExpression kRow(
    QStringLiteral("^\\s*(\\d+)\\s+(\\d+:\\d\\d)\\s+([a-ząćęłńóśźż]+(?:, [a-ząćęłńóśźż]+)*)\\s+"
                   "(\\d+\\.\\d\\d|br|brP|nP|nnr)\\s*$"));

// Picks the result rows out of a page's text and puts each in the form
// "number|time|stimuli|reaction", the form ExpectedRows() builds. It takes the text as pdftotext
// gives it, since the pattern allows for runs of blanks. Headings and other lines do not match and
// are passed over.
QStringList TableRows(const QString& pageText) {
    QStringList rows;
    for (const QString& line : pageText.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = kRow.match(line);
        if (m.hasMatch()) {
            rows << QStringList{m.captured(1), m.captured(2), m.captured(3), m.captured(4)}.join(
                QLatin1Char('|'));
        }
    }
    return rows;
}

// Builds the rows from the results with the protocol's own text functions, so a comparison with
// TableRows() checks that the page shows those texts in that order. Entries and Reactions are read
// side by side: the reaction at an index belongs to the stimulus at the same index.
QStringList ExpectedRows(const protocol::ResultDetails& r) {
    QStringList rows;
    const std::size_t n = r.Count();
    for (std::size_t i = 0; i < n; ++i) {
        rows << QStringList{QString::number(protocol::RowNumber(n, i)),
                            Utf8(protocol::StimulusTimeText(r.Entries[i])),
                            Utf8(protocol::StimulusText(r.Entries[i].Kinds)),
                            Utf8(protocol::ReactionText(r.Reactions[i]))}
                    .join(QLatin1Char('|'));
    }
    return rows;
}

// Keeps the file together with what the renderer said about it, so that a test can hold one
// against the other.
struct Written {
    QString path;
    ReportOutcome outcome;
};

}  // namespace

// The tests write a report from sample data, then read the file with the poppler tools and compare
// it with the data, or with what the report's own text and statistics functions give for it. The
// reports share one temporary folder, which goes away with the object.
class ExaminationReportTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Goes up with each report, so that every call of Write() has its own file and an earlier
    // report can still be read after a later one is written.
    int files_ = 0;

    Written Write(const ReportData& data) {
        const QString path = dir_.filePath(QStringLiteral("report-%1.pdf").arg(++files_));
        return {path, WritePdfReport(data, path)};
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // Checked once at the start: when initTestCase() fails, QtTest runs none of the tests, so
        // a missing tool gives one clear message and not a row of puzzling failures.
        for (const char* tool : {"pdftotext", "pdftoppm", "pdffonts", "pdfinfo"}) {
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                     "poppler-utils is needed");
        }
    }

    // Everything a reader looks for on the first pages: who, when, where, what was run, the
    // summary in the window's words, the figures, the reference group, the page numbers.
    void holdsTheHeaderSummaryAndFigures() {
        const ReportData data = samples::Data(30);
        const Written w = Write(data);
        QVERIFY2(w.outcome.ok(), qPrintable(w.outcome.error));
        // The renderer's own page count has to agree with the file, as later checks build on it,
        // such as "Strona 1/N".
        QCOMPARE(PageCount(w.path), w.outcome.pages);
        const QStringList lines = Lines(PdfText(w.path));
        const records::Examination& x = data.examination;
        // Each entry is a caption and its value as Lines() leaves them. The age is in completed
        // years: 2024 - 1986 is 38, but on 5 March the birthday of 14 September is still to come,
        // so 37.
        const QStringList wanted = {
            QStringLiteral("Badanie czasu reakcji"),
            QStringLiteral("Program badania 2. prosty - 110 s - 30 b"),
            QStringLiteral("Układ reakcji 2."),
            QStringLiteral("Kod KR/2024/0117"),
            QStringLiteral("Nazwisko Wiśniewska-Żak"),
            QStringLiteral("Imiona Anna Łucja"),
            QStringLiteral("Data urodzenia 1986-09-14"),
            QStringLiteral("Wiek w dniu badania 37 lat"),
            QStringLiteral("Płeć kobieta"),
            QStringLiteral("Stanowisko Pracownia 2 - stanowisko A"),
            QStringLiteral("Badający mkowalczyk"),
            QStringLiteral("Rozpoczęcie 2024-03-05 10:15:30 (UTC+01:00)"),
            QStringLiteral("Zakończenie 2024-03-05 10:17:30 (UTC+01:00)"),
            QStringLiteral("Raport z 2024-03-06 12:02:00 (UTC+01:00)"),
            QStringLiteral("Badanie ") + x.id,
            QStringLiteral("Strona 1/%1").arg(w.outcome.pages),
            QStringLiteral("Grupa: 412 badań, 2021-01-12 – 2024-03-01"),
        };
        for (const QString& want : wanted)
            QVERIFY2(HasLineWith(lines, want), qPrintable(want));
        const QString description = ReferenceGroupDescription(*data.reference);
        // The description may be wrapped over several lines. Drawing order keeps those lines
        // together, and joining them with blanks gives back the sentence, which the layout mode
        // could mix with neighbouring text.
        QVERIFY2(Lines(PdfText(w.path, 0, 0, true)).join(QLatin1Char(' ')).contains(description),
                 qPrintable(description));
        for (const QString& line : ReferenceGroupLines(*data.reference))
            QVERIFY2(HasLineWith(lines, line), qPrintable(line));

        // Captions and values are matched by index, so both lists have to keep the same order.
        const auto summary = protocol::SummaryTexts(x.summary->values);
        for (std::size_t i = 0; i < summary.size(); ++i) {
            const QString want = QString::fromUtf8(protocol::kSummaryCaptions[i]) +
                                 QLatin1Char(' ') + Utf8(summary[i]);
            QVERIFY2(HasLineWith(lines, want), qPrintable(want));
        }
        // Worked out again from the same results. What is checked is that the page shows these
        // figures, not that the arithmetic behind them is right.
        const Statistics s = StatisticsOf(x.details->results);
        for (Figure f : kFigures) {
            const QString want = FigureCaption(f) + QLatin1Char(' ') + FigureText(s.times, f);
            QVERIFY2(HasLineWith(lines, want), qPrintable(want));
        }
        for (protocol::ReactionCode code : kOutcomeCodes) {
            const QString want =
                OutcomeName(code) + QLatin1Char(' ') + QString::number(s.outcomes.Of(code));
            QVERIFY2(HasLineWith(lines, want), qPrintable(want));
        }
        // The table by kinds: each figure's row gives its value for every kind in turn (the
        // kinds may be split over several tables, which are read in order).
        const QStringList byKinds = Section(lines, QStringLiteral("Według bodźców"),
                                            QStringLiteral("Szczegółowe wyniki badania"));
        // Makes a missing heading fail here, before the row comparisons.
        QVERIFY(!byKinds.isEmpty());
        for (Figure f : kFigures) {
            QStringList want;
            for (const KindStatistics& kind : s.byKind)
                want << FigureText(kind.times, f);
            // One value for each kind, in the order of byKind: a value that is missing, repeated
            // or in the wrong column makes the lists differ.
            QCOMPARE(RowValues(byKinds, FigureCaption(f)), want);
        }
        for (protocol::ReactionCode code : kOutcomeCodes) {
            QStringList want;
            for (const KindStatistics& kind : s.byKind)
                want << QString::number(kind.outcomes.Of(code));
            QCOMPARE(RowValues(byKinds, OutcomeName(code)), want);
        }
        // The notes are the examiner's, not the report's.
        QVERIFY(!HasLineWith(lines, QStringLiteral("Notatka")));
        // The rows of the whole document at once; tableAcrossPages() looks at them page by page.
        QVERIFY(TableRows(PdfText(w.path)) == ExpectedRows(x.details->results));
    }

    // What is missing is said in a plain line; what is there is still reported.
    void partsMissing_data() {
        QTest::addColumn<bool>("examinee");
        QTest::addColumn<bool>("sexKnown");
        QTest::addColumn<bool>("summary");
        QTest::addColumn<bool>("details");
        QTest::addColumn<int>("reference");  // 0 none, 1 a group, 2 too small, 3 a note
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        const QString noDetails = QStringLiteral("Nie odebrano szczegółowych wyników badania.");
        const QString noSummary = QStringLiteral("Nie odebrano wyników badania.");
        // The examinee's surname and code must both be gone, while the summary still prints its
        // figures.
        QTest::newRow("no examinee")
            << false << true << true << true << 1
            << QStringList{QStringLiteral("Badanie nie jest przypisane do żadnego badanego."),
                           QStringLiteral("Średni czas reakcji")}
            << QStringList{QStringLiteral("Nazwisko"), QStringLiteral("KR/2024/0117"), noDetails};
        // The chart and the results table need the details, so their headings must be gone; the
        // summary does not depend on them.
        QTest::newRow("no details")
            << true << true << true << false << 0
            << QStringList{noDetails, QStringLiteral("Reakcje między bodźcami 2"),
                           QStringLiteral("Nazwisko Wiśniewska-Żak")}
            << QStringList{QStringLiteral("Wykres czasów reakcji"), QStringLiteral("NR CZAS"),
                           QStringLiteral("Grupa odniesienia"), noSummary};
        // The reverse case: the chart and the table are drawn from the details alone.
        QTest::newRow("no summary")
            << true << true << false << true << 0
            << QStringList{noSummary, QStringLiteral("Wykres czasów reakcji"),
                           QStringLiteral("NR CZAS BODŹCE REAKCJA")}
            << QStringList{QStringLiteral("Reakcje między bodźcami"), noDetails};
        // The group is there but has 12 examinations, so the report names its size and gives no
        // centile rank.
        QTest::newRow("too small a group")
            << true << true << true << true << 2
            << QStringList{QStringLiteral("za mała grupa odniesienia (12)")}
            << QStringList{QStringLiteral("ranga centylowa")};
        // There is no group at all here, and the note saying why must be printed in its place.
        QTest::newRow("group not found")
            << true << true << true << true << 3
            << QStringList{QStringLiteral("Płeć badanego nie jest znana.")}
            << QStringList{QStringLiteral("ranga centylowa")};
        QTest::newRow("sex not given")
            << true << false << true << true << 0 << QStringList{QStringLiteral("Płeć nie podano")}
            << QStringList{QStringLiteral("Grupa odniesienia")};
    }
    void partsMissing() {
        QFETCH(bool, examinee);
        QFETCH(bool, sexKnown);
        QFETCH(bool, summary);
        QFETCH(bool, details);
        QFETCH(int, reference);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        ReportData data = samples::Data(20);
        // Comes before the examinee is removed, because afterwards there would be no examinee to
        // change.
        if (!sexKnown)
            data.examinee->sex = records::Sex::Unknown;
        if (!examinee)
            data.examinee.reset();
        if (!summary)
            data.examination.summary.reset();
        if (!details)
            data.examination.details.reset();
        // Clears whatever the sample brings, so that the row's own reference value alone decides
        // what the report gets.
        data.reference.reset();
        if (reference == 1)
            data.reference = samples::Reference();
        if (reference == 2) {
            // A full sample group with just its size changed, so the size alone causes the
            // different text.
            data.reference = samples::Reference();
            data.reference->size = 12;
        }
        if (reference == 3)
            data.referenceNote = QStringLiteral("Płeć badanego nie jest znana.");
        const Written w = Write(data);
        QVERIFY2(w.outcome.ok(), qPrintable(w.outcome.error));
        const QStringList lines = Lines(PdfText(w.path));
        for (const QString& want : present)
            QVERIFY2(HasLineWith(lines, want), qPrintable(want));
        for (const QString& unwanted : absent)
            QVERIFY2(!HasLineWith(lines, unwanted), qPrintable(unwanted));
        // The outcome gives a chart page above 0 exactly when there were details to draw.
        QCOMPARE(w.outcome.chartPage > 0, details);
    }

    // Details that came with no stimulus at all: an empty chart and table, no figures.
    void detailsWithoutStimuli() {
        // The details are present but hold no stimuli, which is a different case from having no
        // details in partsMissing().
        ReportData data = samples::Data(0);
        // Without a reference group, the texts looked for below can come from the examination
        // alone.
        data.reference.reset();
        const Written w = Write(data);
        QVERIFY2(w.outcome.ok(), qPrintable(w.outcome.error));
        const QStringList lines = Lines(PdfText(w.path));
        // The count of times is a real 0, but a mean of no times does not exist and is shown as
        // "---".
        for (const char* want :
             {"Wykres czasów reakcji", "Brak czasów reakcji", "Liczba czasów reakcji 0",
              "Średnia [ms] ---", "NR CZAS BODŹCE REAKCJA", "ILOŚĆ BODŹCÓW: 0"})
            QVERIFY2(HasLineWith(lines, QString::fromUtf8(want)), want);
        // With no stimuli there are no kinds to split the figures by, so that table is left out
        // with its heading.
        QVERIFY(!HasLineWith(lines, QStringLiteral("Według bodźców")));
        // The table's heading is printed, but TableRows() does not take it for a row.
        QVERIFY(TableRows(PdfText(w.path)).isEmpty());
    }

    // 100 stimuli, the most a frame holds: the table goes on over pages, each row once, in
    // order, each page with the column header and its own number.
    void tableAcrossPages() {
        const ReportData data = samples::Data(100);
        const Written w = Write(data);
        QVERIFY2(w.outcome.ok(), qPrintable(w.outcome.error));
        QStringList rows;
        int pagesWithRows = 0;
        for (int page = 1; page <= w.outcome.pages; ++page) {
            // Read one page at a time, so that a number or heading on one page cannot stand in for
            // one missing on another.
            const QString text = PdfText(w.path, page, page);
            const QStringList lines = Lines(text);
            QVERIFY2(
                HasLineWith(lines, QStringLiteral("Strona %1/%2").arg(page).arg(w.outcome.pages)),
                qPrintable(QString::number(page)));
            QVERIFY(HasLineWith(lines, QStringLiteral("Badanie ") + data.examination.id));
            const QStringList onPage = TableRows(text);
            // Pages without result rows need no table heading, though their page number and
            // examination id have been checked by now.
            if (onPage.isEmpty())
                continue;
            ++pagesWithRows;
            QVERIFY2(HasLineWith(lines, QStringLiteral("NR CZAS BODŹCE REAKCJA")),
                     qPrintable(QString::number(page)));
            rows << onPage;
        }
        // With the whole table on one page, nothing about its going on would have been shown.
        QVERIFY(pagesWithRows >= 2);
        // The rows were gathered in page order, so equality means that none was lost at a page
        // break, printed twice or moved.
        QCOMPARE(rows, ExpectedRows(data.examination.details->results));
    }

    void fontsAreEmbedded() {
        const Written w = Write(samples::Data(30));
        QVERIFY(w.outcome.ok());
        const QStringList lines = QString::fromUtf8(Poppler(QStringLiteral("pdffonts"), {w.path}))
                                      .split(QLatin1Char('\n'));
        // Counts the fonts checked, so that an empty listing cannot pass.
        int fonts = 0;
        bool liberation = false;
        bool past = false;
        for (const QString& line : lines) {
            // The row of dashes ends the listing's headings; the fonts come after it.
            if (line.startsWith(QStringLiteral("----"))) {
                past = true;
                continue;
            }
            if (!past || line.trimmed().isEmpty())
                continue;
            // name type [type] encoding emb sub uni object ID: "emb" is the 5th from the end.
            const QStringList cols = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Makes sure that counting back from the end, as the next check does, stays inside the
            // list.
            QVERIFY(cols.size() >= 7);
            // Counted from the end because a type such as "CID TrueType" has a blank in it and
            // would shift a count from the start. The object ID takes the last two columns, then
            // come uni, sub and emb.
            QVERIFY2(cols[cols.size() - 5] == QStringLiteral("yes"), qPrintable(line));
            // One font of this family is enough; the others may have different names as long as
            // they are embedded.
            liberation = liberation || line.contains(QStringLiteral("Liberation"));
            ++fonts;
        }
        QVERIFY(fonts > 0);
        QVERIFY(liberation);
    }

    // The chart on the page is the window's chart, scaled: every pixel well inside a region
    // of one colour in the window's image has that colour at the same place on the page.
    void chartWhereTheWindowDrawsIt() {
        const ReportData data = samples::Data(100);
        const Written w = Write(data);
        QVERIFY(w.outcome.ok());
        QVERIFY(w.outcome.chartPage >= 1);
        constexpr int kDpi = 200;
        // The page is turned into pixels at 200 to the inch, so the positions below have to be
        // converted from points to this scale.
        const QImage page = RenderPage(w.path, w.outcome.chartPage, kDpi, dir_.path());
        QVERIFY(!page.isNull());

        const protocol::ResultDetails& r = data.examination.details->results;
        // The reference image, drawn straight into pixels by the same function from the same
        // results.
        QImage window(593, 379, QImage::Format_RGB32);
        DrawReactionChart(window, static_cast<int>(r.Count()) + 1, ChartRowsOf(r));

        // In points from the top left corner of the page, the way the conversion below uses it.
        const QRectF rect = w.outcome.chartRect;
        QVERIFY(rect.left() > 0 && rect.right() < kA4WidthPt);
        const double perPixel = rect.width() / window.width();  // points per chart pixel
        // Both directions must have the same scale, because the one factor is used for x and for y
        // below.
        QVERIFY(qAbs(rect.height() / window.height() - perPixel) < 1e-6);
        // True when the pixel and its eight neighbours have one colour. Pixels at the image's edge
        // fail, and so do lines one or two pixels wide, because scaling may blend them with what
        // lies beside them.
        auto uniform = [&](int x, int y) {
            const QRgb c = window.pixel(x, y);
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = x + dx;
                    const int yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= window.width() || yy >= window.height() ||
                        window.pixel(xx, yy) != c)
                        return false;
                }
            }
            return true;
        };
        QSet<QRgb> colours;
        int compared = 0;
        for (int y = 0; y < window.height(); ++y) {
            for (int x = 20; x < window.width(); ++x) {  // the legend's letters left out
                if (!uniform(x, y))
                    continue;
                const QRgb want = window.pixel(x, y);
                // Takes the middle of the chart pixel in points, divides by 72 to get inches and
                // multiplies by the resolution. With a left edge of 60 points and 0.8 points per
                // pixel, x = 99 lies at 60 + 99.5 * 0.8 = 139.6 points, which is page pixel 387.
                const int px = static_cast<int>((rect.left() + (x + 0.5) * perPixel) / 72 * kDpi);
                const int py = static_cast<int>((rect.top() + (y + 0.5) * perPixel) / 72 * kDpi);
                const QRgb got = page.pixel(px, py);
                // Each channel may be off by up to 40 out of 255, which leaves room for small
                // differences in rendering but not for a clearly different colour.
                const bool same = qAbs(qRed(got) - qRed(want)) <= 40 &&
                                  qAbs(qGreen(got) - qGreen(want)) <= 40 &&
                                  qAbs(qBlue(got) - qBlue(want)) <= 40;
                QVERIFY2(same, qPrintable(QStringLiteral("chart pixel %1,%2: %3 on the page, %4 "
                                                         "in the window")
                                              .arg(x)
                                              .arg(y)
                                              .arg(got, 8, 16)
                                              .arg(want, 8, 16)));
                // The alpha byte is cut off here and in the checks after the loop, so that the
                // colours compare by red, green and blue alone.
                colours.insert(want & 0xFFFFFF);
                ++compared;
            }
        }
        // Not vacuous: bars of all five colours and the white between them were compared.
        for (const ChartColour& c : ChartColours())
            QVERIFY2(colours.contains(c.colour.rgb() & 0xFFFFFF), qPrintable(c.word));
        QVERIFY(colours.contains(0xFFFFFF));
        // The columns compared hold 573 * 379 = 217,167 pixels, so nearly half of them must have
        // passed the test for one colour.
        QVERIFY(compared > 100'000);
    }

    // Texts no laboratory should have to type, and some it might: none breaks the page.
    void hostileTexts() {
        ReportData data = samples::Data(40);
        // A reference into the data, so the changes below reach the report.
        records::Examinee& e = *data.examinee;
        e.code = QStringLiteral("\"KR\"/'0117'<&>");
        e.surname = QString(5000, QChar(0x017B));  // "ŻŻŻ...": 5000 letters, no break
        // Hebrew and Arabic letters, an emoji, a right-to-left override with its closing mark, a
        // tab and a line break, all in one name.
        e.givenNames = QStringLiteral(
            "\u05e9\u05e8\u05d4 \u0644\u064a\u0644\u0649 \U0001F600 "
            "\u202eodwrócone\u202c Jan\tMaria\nAnna");
        // The letters are looked for below, to show that the notes stay out of the report even
        // when they are long.
        e.notes = QString(10'000, QLatin1Char('n'));
        // The last word serves as a marker: if it turns up in the text, the station was not cut
        // short.
        data.examination.station = QStringLiteral("Stanowisko ") + QString(3000, QLatin1Char('x')) +
                                   QStringLiteral(" koniec");
        data.examination.examiner = QStringLiteral("O'Neil \"admin\" \U0001F9EA");
        const Written w = Write(data);
        QVERIFY2(w.outcome.ok(), qPrintable(w.outcome.error));
        const QString text = PdfText(w.path);
        QVERIFY(text.contains(QStringLiteral("\"KR\"/'0117'<&>")));
        QVERIFY(text.contains(QStringLiteral("O'Neil \"admin\"")));
        // A short run is enough, since the 5000 letters cannot stand on one line and may be
        // wrapped or cut.
        QVERIFY(text.contains(QStringLiteral("ŻŻŻŻ")));
        QVERIFY(!text.contains(QStringLiteral("nnnnnnnnnn")));
        QVERIFY(!text.contains(QStringLiteral(" koniec")));  // elided
        QVERIFY(text.contains(QStringLiteral("…")));
        // An ordinary report with the same 40 stimuli is the measure: the long texts may cost one
        // page more at most.
        QVERIFY(w.outcome.pages <= PageCount(Write(samples::Data(40)).path) + 1);

        // Every word stays inside the margins of its page.
        const QString html = QString::fromUtf8(Poppler(
            QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), w.path, QStringLiteral("-")}));
        const QRegularExpression word(QStringLiteral(
            "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">"));
        int words = 0;
        for (auto it = word.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const double x1 = m.captured(1).toDouble();
            const double y1 = m.captured(2).toDouble();
            const double x2 = m.captured(3).toDouble();
            const double y2 = m.captured(4).toDouble();
            // Across, a word may lie between 19 mm and 196 mm, which is about 53.9 to 555.6
            // points.
            QVERIFY2(x1 >= 19 * kPointsPerMm && x2 <= (210 - 14) * kPointsPerMm,
                     qPrintable(m.captured(0)));
            // Down the page the limits are 14 mm and 292 mm, about 39.7 to 827.7 points.
            QVERIFY2(y1 >= 14 * kPointsPerMm && y2 <= (297 - 5) * kPointsPerMm,
                     qPrintable(m.captured(0)));
            ++words;
        }
        // Shows that the pattern did match and the margins were checked on a full report; an empty
        // listing would give 0.
        QVERIFY(words > 200);
    }

    // The print path: the same renderer on a printer (printing to PDF here) gives the same
    // document.
    void printerGivesTheSameText() {
        // A hundred stimuli, so that the page breaks are compared as well.
        const ReportData data = samples::Data(100);
        const Written w = Write(data);
        QVERIFY(w.outcome.ok());
        const QString printed = dir_.filePath(QStringLiteral("printed.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        // Has to come before rendering, since the page setup of a printer must stand before
        // painting on it begins.
        SetUpReportPrinter(printer);
        const ReportOutcome outcome = RenderReport(printer, data);
        QVERIFY2(outcome.ok(), qPrintable(outcome.error));
        QCOMPARE(outcome.pages, w.outcome.pages);
        QCOMPARE(PageCount(printed), w.outcome.pages);
        // Compared in layout mode, so the arrangement of the text counts as well as its words.
        QCOMPARE(PdfText(printed), PdfText(w.path));
    }

    // Personal data: the file is its owner's alone, also when it replaces a readable one, and
    // it is complete when it appears under its name.
    void fileIsPrivateAndWhole() {
        const QString path = dir_.filePath(QStringLiteral("private.pdf"));
        {
            // An earlier file under the same name, which its group and everyone else may read
            // (0644). Had the report kept those permissions, the check for 0600 would fail.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an earlier report");
            old.close();
            QVERIFY(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        const ReportOutcome outcome = WritePdfReport(samples::Data(30), path);
        QVERIFY2(outcome.ok(), qPrintable(outcome.error));
        struct stat info {};
        // stat() takes the name as bytes in the file system's encoding, which encodeName()
        // supplies.
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The mask removes the file type and keeps the permission bits with setuid, setgid and
        // sticky, so exactly reading and writing by the owner must remain.
        QCOMPARE(info.st_mode & 07777, 0600u);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // A PDF begins with this mark and ends with %%EOF, so the two together show that neither
        // the old content nor a half-written file is left. The end is trimmed because a line break
        // may follow the mark.
        QVERIFY(bytes.startsWith("%PDF-"));
        QVERIFY(bytes.trimmed().endsWith("%%EOF"));
        // Nothing left beside it.
        const QStringList left =
            QDir(dir_.path()).entryList({QStringLiteral("private*")}, QDir::Files | QDir::Hidden);
        // The pattern takes in hidden files and any name that begins with "private", so a
        // temporary file named after the report would show up here.
        QCOMPARE(left, QStringList{QStringLiteral("private.pdf")});
    }

    void unwritablePlaces_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("no such folder") << QStringLiteral("missing/folder/report.pdf");
        // Joined to the temporary folder, this is the folder itself, which exists but cannot be
        // written as a file.
        QTest::newRow("a folder") << QStringLiteral(".");
        QTest::newRow("empty") << QString();
    }
    void unwritablePlaces() {
        QFETCH(QString, path);
        // The empty path is passed on as it is, because joining it to the folder would turn it
        // into the row before.
        const QString full = path.isEmpty() ? path : dir_.filePath(path);
        const ReportOutcome outcome = WritePdfReport(samples::Data(10), full);
        QVERIFY(!outcome.ok());
        QVERIFY(!outcome.error.isEmpty());
        // A failed report counts no pages, even if the failure came after the data was prepared.
        QCOMPARE(outcome.pages, 0);
        // The writer must not create folders on its own to make a path work.
        QVERIFY(!QFileInfo::exists(dir_.filePath(QStringLiteral("missing"))));
    }
};

TARVOLIN_REPORT_TEST_MAIN(ExaminationReportTest)
#include "ExaminationReportTest.moc"
