/*
 * Lays out the report of one examination on A4 pages and draws it on a paged device or into a PDF
 * file. RenderReport runs a Writer twice over the same data: once without a painter to learn the
 * number of pages, then with one to draw them and print that number in each footer. The sections
 * hand blocks to place(), which measures a block, starts a page if it does not fit, draws it and
 * moves the cursor y_ on. A block must therefore take the same height in both passes, or the
 * footers would give a wrong total. WritePdfReport wraps the drawing in a PrivateFile that is
 * committed only after everything succeeded.
 */
#include "report/ExaminationReport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>
#include <functional>
#include <vector>

#include "protocol/Captions.h"
#include "protocol/ResultTexts.h"
#include "report/FigureTexts.h"
#include "report/Fonts.h"
#include "report/HistogramChart.h"
#include "report/NormTexts.h"
#include "report/PrivateFile.h"
#include "report/ReactionChart.h"
#include "report/ReportCanvas.h"
#include "report/ReportPage.h"
#include "report/ReportTexts.h"
#include "report/Statistics.h"
#include "tarvolin/Version.h"

namespace tarvolin::report {
namespace {

using namespace page;

// The page, in millimetres from the paper's edges (beside the shared ones).
constexpr double kColumnGapMm = 8;
constexpr double kIntroTabMm = 40;  // tab stops of the line above a table

// Type, in points (beside the shared ones).
constexpr double kSubtitlePt = 10.5;
constexpr double kKindsPt = 8;

// Column widths, in millimetres.
constexpr double kExamineeShare = 0.44;  // of the width, for the examinee beside the examination
constexpr double kExamineeKeyMm = 34;
constexpr double kExaminationKeyMm = 25;
constexpr double kSummaryWidthMm = 78;
constexpr double kFiguresWidthMm = 80;
constexpr double kFigureColumnMm = 54;   // captions of the table by stimulus kinds
constexpr double kKindColumnMinMm = 14;  // one stimulus kind's column
constexpr double kKindColumnMaxMm = 40;
constexpr double kKindColumnSpreadMm = 26;  // the most a column grows to fill the width
constexpr int kValueLines = 3;  // lines a name or a station may take before it is elided

// The charts are drawn in the window's own pixels and scaled onto the page, so they look as
// the window shows them.
constexpr QSize kChartArea(593, 379);
constexpr QSize kHistogramArea(321, 161);
constexpr double kChartWidthMm = 150;
// The chart starts this far to the right of the left margin; the tick labels are right-aligned
// within it.
constexpr double kChartAxisMm = 12;  // room left of the chart for its scale of seconds
constexpr double kSwatchMm = 3;

QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

// One pass over the report: with a painter it draws, without one it only measures and counts
// the pages. Both passes take the same decisions, so the count is the pages drawn.
class Writer {
public:
    // pageCount is only printed in the footers, so the counting pass can give 0. The device and
    // the data are kept by reference and must outlive the Writer.
    Writer(QPagedPaintDevice& device, QPainter* painter, const ReportData& data, int pageCount)
        : device_(device),
          measure_(device, nullptr),
          paint_(device, painter),
          data_(data),
          x_(data.examination),
          pageCount_(pageCount) {
        // The whole sheet is taken, not the printable area, so the margins are measured from the
        // paper's edges whatever margins the device has.
        const QSizeF paper = device.pageLayout().fullRectPixels(device.logicalDpiX()).size();
        left_ = measure_.mm(kMarginLeftMm);
        right_ = paper.width() - measure_.mm(kMarginRightMm);
        top_ = measure_.mm(kMarginTopMm);
        bottom_ = paper.height() - measure_.mm(kContentBottomMm);
        footer_ = paper.height() - measure_.mm(kFooterRuleMm);
        // Without details the statistics stay as default made; run() then leaves out the sections
        // that read them.
        if (x_.details)
            statistics_ = StatisticsOf(x_.details->results);
    }

    // The order of the calls is the order on paper, since each section starts where the cursor was
    // left. startPage and finishPage frame the first and the last page; newPage does the same at
    // every break between them.
    void run() {
        startPage();
        title();
        people();
        notices();
        summaryAndReference();
        // The norms beside the figures they score, after page 1's chart.
        if (x_.details) {
            reactionChart();
            timeFigures();
            norms();
            kindsTable();
            resultsTable();
        } else {
            paragraph(QStringLiteral("Nie odebrano szczegółowych wyników badania."));
            norms();
        }
        finishPage();
    }

    int pages() const { return page_; }
    // Stays 0 when no chart was drawn, which is also the case after a counting pass.
    int chartPage() const { return chartPage_; }
    // Turns the chart's place from device pixels into points, so the result does not depend on the
    // resolution.
    QRectF chartRect() const {
        return QRectF(measure_.toPoints(chartRect_.x()), measure_.toPoints(chartRect_.y()),
                      measure_.toPoints(chartRect_.width()),
                      measure_.toPoints(chartRect_.height()));
    }

private:
    using Block = std::function<double(const ReportCanvas& c, double top)>;
    using Examinee = records::Examinee;

    double width() const { return right_ - left_; }
    double mm(double v) const { return measure_.mm(v); }

    // ---- flow

    // Places a block at the cursor, on a new page when it does not fit together with
    // `keepWith` more below it, and moves the cursor past it.
    void place(const Block& block, double keepWith = 0) {
        // The block runs once to measure and, when drawing, once more to draw. ensure may move y_
        // to a new page in between, so the height of a block must not depend on its top, and a
        // block may draw only through the canvas it is given.
        const double height = block(measure_, y_);
        ensure(height + keepWith);
        if (paint_.drawing())
            block(paint_, y_);
        y_ += height;
    }

    // The second test stops a block taller than a page from causing one empty page after another:
    // at the top of a page it is placed anyway and runs over the bottom.
    void ensure(double height) {
        if (y_ + height > bottom_ && y_ > pageTop_)
            newPage();
    }

    // Held at the bottom edge, so a gap never opens a page by itself; the next block does so if
    // there is one.
    void space(double millimetres) { y_ = std::min(y_ + mm(millimetres), bottom_); }

    // The order matters: finishPage prints the footer with the old page_, so the number goes up
    // only after it, and startPage needs the new number to decide on the running head. The
    // counting pass does all of this except touch the device.
    void newPage() {
        finishPage();
        if (paint_.drawing())
            device_.newPage();
        ++page_;
        startPage();
    }

    // Pages after the first carry a line saying whose report they belong to.
    void startPage() {
        // The running head is drawn straight at the top instead of through place(), as no page
        // break can be due here. pageTop_ is set below it, so ensure() treats a page that holds
        // only this line as still empty.
        y_ = top_;
        if (page_ > 1) {
            const QFont font = ReportCanvas::Font(kSmallPt);
            const double h = paint_.lineHeight(font);
            QString who = QStringLiteral("Badanie czasu reakcji");
            if (data_.examinee) {
                const Examinee& e = *data_.examinee;
                who += QStringLiteral(" · ") + PrintableText(e.code);
                const QString name = PrintableText(PrintableText(e.surname) + QLatin1Char(' ') +
                                                   PrintableText(e.givenNames));
                if (!name.isEmpty())
                    who += QStringLiteral(" · ") + name;
            }
            const QString when = DateText(x_.finished.localDate());
            // The left text is held to three quarters of the width, so a long name leaves room for
            // the date at the right of the same line.
            paint_.text({left_, y_}, width() * 0.75, who, font, Qt::AlignLeft, 1, kMuted);
            paint_.text({left_, y_}, width(), when, font, Qt::AlignRight, 1, kMuted);
            paint_.rule({left_, y_ + h + mm(1)}, {right_, y_ + h + mm(1)}, kRuleColour, 0.2);
            y_ += h + mm(5);
        }
        pageTop_ = y_;
    }

    // The footer has a fixed place and does not move the cursor, so leaving it out while counting
    // changes no page break.
    void finishPage() {
        if (!paint_.drawing())
            return;
        const QFont font = ReportCanvas::Font(kSmallPt);
        paint_.rule({left_, footer_}, {right_, footer_}, kRuleColour, 0.2);
        const double y = footer_ + mm(1.5);
        paint_.text({left_, y}, width() * 0.8, QStringLiteral("Badanie ") + x_.id, font,
                    Qt::AlignLeft, 1, kMuted);
        // pageCount_ comes from the counting pass: the second page of three reads "Strona 2/3".
        paint_.text({left_, y}, width(), QStringLiteral("Strona %1/%2").arg(page_).arg(pageCount_),
                    font, Qt::AlignRight, 1, kInk);
    }

    // ---- building blocks

    // A section's heading, kept on one page with `keepWith` of what follows.
    void heading(const QString& text, double keepWith) {
        // The height returned reaches 3 mm below the text, past the rule at 0.6 mm, so the content
        // that follows keeps clear of the rule. The lambda takes its references safely because
        // place() runs it before returning.
        place(
            [&](const ReportCanvas& c, double top) {
                const QFont font = ReportCanvas::Font(kHeadingPt, true);
                const double h =
                    c.text({left_, top}, width(), text, font, Qt::AlignLeft, 1, kHeadingInk);
                c.rule({left_, top + h + mm(0.6)}, {right_, top + h + mm(0.6)}, kRuleColour, 0.2);
                return h + mm(3);
            },
            keepWith);
    }

    // A small heading inside a column.
    static double Subheading(const ReportCanvas& c, double x, double top, double w,
                             const QString& text) {
        // Returns the height used, the gap of 1.2 mm below included, which callers add to their
        // own running height.
        return c.text({x, top}, w, text, ReportCanvas::Font(kBodyPt, true), Qt::AlignLeft, 1,
                      kHeadingInk) +
               c.mm(1.2);
    }

    // Key and value pairs, the value wrapping onto up to kValueLines lines.
    static double Fields(const ReportCanvas& c, double x, double top, double w, double keyWidth,
                         const std::vector<Field>& fields) {
        const QFont key = ReportCanvas::Font(kBodyPt);
        const QFont value = ReportCanvas::Font(kBodyPt, true);
        double y = top;
        for (const Field& f : fields) {
            // A field without a key is a plain sentence and takes the whole width; examineeFields
            // uses one when no examinee is assigned.
            if (f.key.isEmpty()) {
                y += c.text({x, y}, w, f.value, key, Qt::AlignLeft, kValueLines) + c.mm(1);
                continue;
            }
            // The height of the key is not counted: it has one line, and the value beside it sets
            // how far the cursor goes down.
            c.text({x, y}, keyWidth, f.key, key, Qt::AlignLeft, 1, kMuted);
            y += c.text({x + keyWidth, y}, w - keyWidth, f.value, value, Qt::AlignLeft,
                        kValueLines) +
                 c.mm(1);
        }
        return y - top;
    }

    // Caption and value rows, the value right-aligned, every other row shaded.
    static double ValueRows(const ReportCanvas& c, double x, double top, double w,
                            const std::vector<Field>& rows) {
        // The caption gets 78 % of the width and the value 22 %, with the cell padding kept at
        // both outer edges. Each row has the height of one line, so captions and values have to
        // fit on one.
        const QFont caption = ReportCanvas::Font(kBodyPt);
        const QFont value = ReportCanvas::Font(kBodyPt, true);
        const double pad = c.mm(kCellPaddingMm);
        const double h = c.lineHeight(caption) + c.mm(kRowPaddingMm);
        double y = top;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i % 2 == 0)
                c.fill(QRectF(x, y, w, h), kBandFill);
            // Half of the row's padding goes above the text and the other half remains below it.
            const double textTop = y + c.mm(kRowPaddingMm) / 2;
            c.text({x + pad, textTop}, w * 0.78 - pad, rows[i].key, caption);
            c.text({x + w * 0.78, textTop}, w * 0.22 - pad, rows[i].value, value, Qt::AlignRight);
            y += h;
        }
        return y - top;
    }

    // A line of text across the page.
    void paragraph(const QString& text) {
        place([&](const ReportCanvas& c, double top) {
            return c.text({left_, top}, width(), text, ReportCanvas::Font(kBodyPt), Qt::AlignLeft,
                          kValueLines) +
                   mm(1.5);
        });
    }

    // ---- sections

    void title() {
        place([&](const ReportCanvas& c, double top) {
            const QFont big = ReportCanvas::Font(kTitlePt, true);
            const QFont small = ReportCanvas::Font(kSmallPt);
            const double h =
                c.text({left_, top}, width() * 0.7, QStringLiteral("Badanie czasu reakcji"), big,
                       Qt::AlignLeft, 1, kHeadingInk);
            QString made = QStringLiteral("Tarvolin ") + QString::fromLatin1(kVersion);
            // The date goes before the version with a line break between them, so the split below
            // gives two lines. Without a date there is one line.
            if (data_.made)
                made = QStringLiteral("Raport z %1\n").arg(MomentText(*data_.made)) + made;
            double y = top;
            for (const QString& line : made.split(QLatin1Char('\n')))
                y += c.text({left_, y}, width(), line, small, Qt::AlignRight, 1, kMuted);
            // Continues under the taller of the two sides: the title at the left or the small
            // lines at the right, whose height is y - top.
            double below = top + std::max(h, y - top) + mm(1);
            const QString subject = Utf8(protocol::ProgramName(x_.program)) +
                                    QStringLiteral("    ·    ") +
                                    Utf8(protocol::LayoutName(x_.layout));
            below += c.text({left_, below}, width(), subject, ReportCanvas::Font(kSubtitlePt),
                            Qt::AlignLeft, 2) +
                     mm(2);
            // The rule is drawn at the end of the content; the 5 mm returned beyond it are the gap
            // before the next section.
            c.rule({left_, below}, {right_, below}, kHeadingInk, 0.4);
            return below - top + mm(5);
        });
    }

    std::vector<Field> examineeFields() const {
        if (!data_.examinee)
            return {
                {QString(), QStringLiteral("Badanie nie jest przypisane do żadnego badanego.")}};
        const Examinee& e = *data_.examinee;
        std::vector<Field> fields = {
            {QStringLiteral("Kod"), OrNotGiven(e.code)},
            {QStringLiteral("Nazwisko"), OrNotGiven(e.surname)},
            {QStringLiteral("Imiona"), OrNotGiven(e.givenNames)},
            {QStringLiteral("Data urodzenia"),
             e.birthDate.isValid() ? DateText(e.birthDate) : kNotGiven},
        };
        // The age is taken on the examination's local finish date and not today's, so a report
        // printed years later shows the same age. A negative age is shown as "---".
        if (e.birthDate.isValid()) {
            const int age = AgeOn(e.birthDate, x_.finished.localDate());
            fields.push_back({QStringLiteral("Wiek w dniu badania"),
                              age >= 0 ? YearsText(age) : QStringLiteral("---")});
        }
        fields.push_back({QStringLiteral("Płeć"), SexText(e.sex)});
        return fields;
    }

    std::vector<Field> examinationFields() const {
        return {
            {QStringLiteral("Stanowisko"), OrNotGiven(x_.station)},
            {QStringLiteral("Badający"), OrNotGiven(x_.examiner)},
            {QStringLiteral("Rozpoczęcie"), MomentText(x_.started)},
            {QStringLiteral("Zakończenie"), MomentText(x_.finished)},
        };
    }

    void people() {
        // Made once outside the block, because place() may run the block twice.
        const std::vector<Field> examinee = examineeFields();
        const std::vector<Field> examination = examinationFields();
        // Both columns start at the same top and the taller one sets the height. The examinee's
        // share is 44 % of the width left after the gap, and the other column takes the rest up to
        // the right margin.
        place([&](const ReportCanvas& c, double top) {
            const double gap = mm(kColumnGapMm);
            const double leftWidth = (width() - gap) * kExamineeShare;
            const double rightX = left_ + leftWidth + gap;
            const double rightWidth = right_ - rightX;
            double hl = Subheading(c, left_, top, leftWidth, QStringLiteral("Badany"));
            hl += Fields(c, left_, top + hl, leftWidth, mm(kExamineeKeyMm), examinee);
            double hr = Subheading(c, rightX, top, rightWidth, QStringLiteral("Badanie"));
            hr += Fields(c, rightX, top + hr, rightWidth, mm(kExaminationKeyMm), examination);
            return std::max(hl, hr) + mm(2);
        });
    }

    // What the store flagged about this record, so nobody reads it as more certain than it is.
    void notices() {
        // The attribution is a set of flags and several can be set at once, so each is tested on
        // its own and the reasons are joined into one sentence.
        QStringList reasons;
        if (x_.attribution & records::AttributionFlag::ArrivedAfterCancel)
            reasons << QStringLiteral("wynik nadszedł po anulowaniu oczekiwania");
        if (x_.attribution & records::AttributionFlag::DetailsWithoutSummary)
            reasons << QStringLiteral("szczegóły nadeszły bez wyników badania");
        if (x_.attribution & records::AttributionFlag::Doubtful)
            reasons << QStringLiteral("przypisanie budzi wątpliwości");
        if (x_.attribution & records::AttributionFlag::ProgramNotSent)
            reasons << QStringLiteral("program i układ nie zostały przesłane do urządzenia");
        if (!reasons.isEmpty()) {
            paragraph(QStringLiteral("Uwaga: przypisanie tego wyniku jest niepewne (%1).")
                          .arg(reasons.join(QStringLiteral(", "))));
        }
        if (x_.talliesDisagree) {
            paragraph(
                QStringLiteral("Uwaga: liczby w wynikach nie zgadzają się ze szczegółowymi "
                               "wynikami; oba zapisano tak, jak przesłało je urządzenie."));
        }
        // Runs with or without a notice. The people block has already left 2 mm below itself,
        // which are taken off here.
        space(kSectionGapMm - 2);
    }

    // Needs a summary, so call it only after testing x_.summary. Captions and texts are matched by
    // index, so both lists must keep the same order.
    std::vector<Field> summaryRows() const {
        const auto texts = protocol::SummaryTexts(x_.summary->values);
        std::vector<Field> rows;
        for (std::size_t i = 0; i < texts.size(); ++i)
            rows.push_back({QString::fromUtf8(protocol::kSummaryCaptions[i]), Utf8(texts[i])});
        return rows;
    }

    double referenceColumn(const ReportCanvas& c, double x, double top, double w) const {
        const QFont body = ReportCanvas::Font(kBodyPt);
        double y = top + Subheading(c, x, top, w, QStringLiteral("Grupa odniesienia"));
        // Without a group, the column holds the note that says why there is none.
        if (!data_.reference) {
            y += c.text({x, y}, w, data_.referenceNote, body, Qt::AlignLeft, kValueLines);
            return y - top;
        }
        const ReferenceGroup& g = *data_.reference;
        y += c.text({x, y}, w, ReferenceGroupDescription(g), body, Qt::AlignLeft, kValueLines,
                    kMuted) +
             c.mm(1);
        for (const QString& line : ReferenceGroupLines(g))
            y += c.text({x, y}, w, line, ReportCanvas::Font(kBodyPt, true), Qt::AlignLeft, 2) +
                 c.mm(0.6);
        // The explanation of the percentile rank is left out for a group that is too small.
        if (!g.tooSmall()) {
            // The gap stands twice in the expression but once on the page: the text starts 1 mm
            // below the old y, and the height added to y has to include that millimetre. The same
            // pattern is used below the summary table and the histogram.
            y += c.mm(1) +
                 c.text({x, y + c.mm(1)}, w,
                        QStringLiteral("Ranga centylowa: odsetek badań grupy z mniejszą "
                                       "wartością (równe liczą się w połowie); 50 to środek "
                                       "grupy."),
                        ReportCanvas::Font(kSmallPt), Qt::AlignLeft, 3, kMuted);
        }
        return y - top;
    }

    void summaryAndReference() {
        // With neither a group nor a note the right column is left out altogether, its heading
        // included.
        const bool reference = data_.reference || !data_.referenceNote.isEmpty();
        place([&](const ReportCanvas& c, double top) {
            const double leftWidth = mm(kSummaryWidthMm);
            double hl = Subheading(c, left_, top, leftWidth, QStringLiteral("Wyniki"));
            if (x_.summary) {
                hl += ValueRows(c, left_, top + hl, leftWidth, summaryRows());
                hl += c.mm(0.8) + c.text({left_, top + hl + c.mm(0.8)}, leftWidth,
                                         QStringLiteral("Czasy w sekundach."),
                                         ReportCanvas::Font(kSmallPt), Qt::AlignLeft, 1, kMuted);
            } else {
                hl += c.text({left_, top + hl}, leftWidth,
                             QStringLiteral("Nie odebrano wyników badania."),
                             ReportCanvas::Font(kBodyPt));
            }
            double hr = 0;
            if (reference) {
                // One and a half gaps of 8 mm make 12 mm, so this column starts 78 + 12 = 90 mm
                // from the left margin.
                const double x = left_ + leftWidth + mm(kColumnGapMm) * 1.5;
                hr = referenceColumn(c, x, top, right_ - x);
            }
            return std::max(hl, hr) + mm(kSectionGapMm);
        });
    }

    // The scores in the table in use and the examinee's earlier examinations of the program,
    // a row each, newest first after this one, as the statistics panel shows them.
    void norms() {
        // No table and no note means there is nothing to tell, so not even a heading is printed.
        if (!data_.norms && data_.normsNote.isEmpty())
            return;
        const QString title = QStringLiteral("Normy i wcześniejsze badania");
        if (!data_.norms) {
            heading(title, measure_.lineHeight(ReportCanvas::Font(kBodyPt)));
            paragraph(data_.normsNote);
            space(kSectionGapMm);
            return;
        }
        const NormView view = NormViewOf(*data_.norms);
        std::vector<Column> columns = {{QStringLiteral("Badanie"), 27, Qt::AlignLeft}};
        // Dividing the width by mm(1) turns device pixels back into millimetres. What the 27 mm of
        // the first column leave is shared equally: on 180 mm with four measures, each gets 153 /
        // 4 = 38.25 mm.
        const double measureMm = (width() / mm(1) - 27) / double(std::size(records::kNormMeasures));
        for (records::NormMeasure m : records::kNormMeasures)
            columns.push_back({NormMeasureCaption(m), measureMm, Qt::AlignRight});
        std::vector<QStringList> rows;
        // The view holds a column for each examination; here each becomes a row, its title in the
        // first cell and its scores after it.
        for (const NormColumn& c : view.columns)
            rows.push_back(QStringList{c.title} + c.cells);
        // Keeps room for about four lines of text below the heading, so it does not stand alone at
        // the foot of a page.
        heading(title, measure_.lineHeight(ReportCanvas::Font(kBodyPt)) * 4);
        for (const QString& line : view.heading.split(QLatin1Char('\n')))
            paragraph(line);
        paragraph(view.change);
        // The heading is already on the page, so the table gets no title; if it goes on to another
        // page, only the column header is repeated there.
        table(QString(), QString(), columns, rows, kTablePt);
    }

    // The chart of the window, scaled, with a scale of seconds at its left and a key below.
    double chartBlock(const ReportCanvas& c, double top) {
        const std::size_t n = x_.details->results.Count();
        const int rowCount = static_cast<int>(n) + 1;
        // One factor serves both directions, so the proportions are kept: 593 pixels become 150
        // mm, and 379 become about 95.9 mm.
        const double scale = c.mm(kChartWidthMm) / kChartArea.width();
        const QRectF rect(left_ + c.mm(kChartAxisMm), top, kChartArea.width() * scale,
                          kChartArea.height() * scale);
        // The place and the page of the chart are recorded only while drawing, so a measuring call
        // with a made-up top cannot overwrite them.
        if (QPainter* p = c.painter()) {
            chartRect_ = rect;
            chartPage_ = page_;
            // The painter is moved and scaled so that the chart can draw in its own pixels. It
            // must be restored, or everything after it would be drawn at the chart's scale.
            p->save();
            p->translate(rect.topLeft());
            p->scale(scale, scale);
            DrawReactionChart(*p, kChartArea, rowCount, ChartRowsOf(x_.details->results));
            p->restore();
        }
        c.frame(rect, kRuleColour, 0.2);

        // The geometry is in the chart's own pixels, so each distance is multiplied by scale
        // before it is added to the top on the page.
        const ChartGeometry g = ChartGeometryFor(kChartArea, rowCount);
        const QFont small = ReportCanvas::Font(kSmallPt);
        const double lineH = c.lineHeight(small);
        // Marks at 0, 0.2 and so on up to 1.0 s. Counting in whole tenths avoids adding up
        // rounding errors, which could lose the last mark.
        for (int tenths = 0; tenths <= 10; tenths += 2) {
            // y grows downwards, so longer times are subtracted from the baseline. The label is
            // raised by half a line to centre it on its mark.
            const double y = top + (g.baseline - g.pixelsPerSecond * tenths / 10.0) * scale;
            c.rule({rect.left() - c.mm(1.2), y}, {rect.left(), y}, kInk, 0.2);
            c.text({left_, y - lineH / 2}, c.mm(kChartAxisMm - 1.8),
                   QString::number(tenths / 10.0, 'f', 1), small, Qt::AlignRight);
        }
        // The label 1.0 reaches half a line above its mark; starting 1.6 lines above puts the unit
        // just clear of it.
        const double topTick = top + (g.baseline - g.pixelsPerSecond) * scale;
        c.text({left_, topTick - lineH * 1.6}, c.mm(kChartAxisMm - 1.8), QStringLiteral("[s]"),
               small, Qt::AlignRight, 1, kMuted);

        double y = rect.bottom() + c.mm(2.5);
        double x = rect.left();
        // The key runs along one line without wrapping: x moves on past each swatch and word, and
        // both are centred on the same line height.
        for (const ChartColour& colour : ChartColours()) {
            const QRectF swatch(x, y + (lineH - c.mm(kSwatchMm)) / 2, c.mm(kSwatchMm),
                                c.mm(kSwatchMm));
            c.fill(swatch, colour.colour);
            c.frame(swatch, kInk, 0.15);
            x += c.mm(kSwatchMm + 1.2);
            // The extra millimetre keeps a word from being cut short when its drawn width comes
            // out slightly over the measured one.
            const double w = c.textWidth(colour.word, small) + c.mm(1);
            c.text({x, y}, w, colour.word, small);
            x += w + c.mm(4);
        }
        y += lineH + c.mm(0.8);
        QStringList codes;
        for (protocol::ReactionCode code : kOutcomeCodes)
            codes << Utf8(protocol::ReactionText(code)) + QStringLiteral(" – ") +
                         OutcomeName(code).toLower();
        y += c.text(
            {rect.left(), y}, right_ - rect.left(),
            QStringLiteral("Pasy pod osią: ") + codes.join(QStringLiteral("; ")) + QLatin1Char('.'),
            small, Qt::AlignLeft, 2, kMuted);
        return y - top + c.mm(kSectionGapMm);
    }

    void reactionChart() {
        // Measured beforehand with a top of 0, which is allowed because the height does not depend
        // on it. Given to heading(), it keeps the heading and the chart on one page.
        const double chart = chartBlock(measure_, 0);
        heading(QStringLiteral("Wykres czasów reakcji"), chart);
        place([&](const ReportCanvas& c, double top) { return chartBlock(c, top); });
    }

    std::vector<Field> figureRows() const {
        std::vector<Field> rows;
        for (Figure f : kFigures)
            rows.push_back({FigureCaption(f), FigureText(statistics_.times, f)});
        return rows;
    }

    std::vector<Field> outcomeRows() const {
        std::vector<Field> rows;
        for (protocol::ReactionCode code : kOutcomeCodes)
            rows.push_back({OutcomeName(code), QString::number(statistics_.outcomes.Of(code))});
        return rows;
    }

    double figuresBlock(const ReportCanvas& c, double top) const {
        const double leftWidth = mm(kFiguresWidthMm);
        // hl and hr are the heights used so far in the left and right columns; each new part
        // starts at top plus its column's height.
        double hl = Subheading(c, left_, top, leftWidth, QStringLiteral("Czasy reakcji"));
        hl += ValueRows(c, left_, top + hl, leftWidth, figureRows()) + c.mm(3);
        hl += Subheading(c, left_, top + hl, leftWidth, QStringLiteral("Wyniki bez czasu reakcji"));
        hl += ValueRows(c, left_, top + hl, leftWidth, outcomeRows());

        const double x = left_ + leftWidth + mm(kColumnGapMm);
        const double w = right_ - x;
        double hr = Subheading(c, x, top, w, QStringLiteral("Rozkład czasów reakcji"));
        // The histogram fills the width of its column, so its height follows from that width at
        // 161 to 321.
        const double scale = w / kHistogramArea.width();
        if (QPainter* p = c.painter()) {
            p->save();
            p->translate(x, top + hr);
            p->scale(scale, scale);
            DrawHistogram(*p, kHistogramArea, statistics_.histogram);
            p->restore();
        }
        hr += kHistogramArea.height() * scale;
        hr += c.mm(1) + c.text({x, top + hr + c.mm(1)}, w,
                               QStringLiteral("Liczba czasów reakcji w przedziałach po 50 ms."),
                               ReportCanvas::Font(kSmallPt), Qt::AlignLeft, 2, kMuted);
        return std::max(hl, hr) + mm(kSectionGapMm);
    }

    void timeFigures() {
        const double block = figuresBlock(measure_, 0);
        // The whole block is kept with its heading, so the section is never split between pages.
        heading(QStringLiteral("Statystyka czasów reakcji"), block);
        place([&](const ReportCanvas& c, double top) { return figuresBlock(c, top); });
    }

    // ---- tables, which continue on the next page with their header repeated

    double headerHeight(const ReportCanvas& c, const std::vector<Column>& columns,
                        const QFont& font) const {
        // Pass a measuring canvas only: the titles are put at (0, 0) just to learn their heights,
        // and a canvas with a painter would draw them in the corner. The tallest title, of at most
        // two lines, sets the height.
        double h = 0;
        for (const Column& col : columns) {
            h = std::max(h, c.text({0, 0}, mm(col.widthMm - 2 * kCellPaddingMm), col.title, font,
                                   col.alignment, 2));
        }
        return h + mm(kRowPaddingMm);
    }

    double drawHeader(const ReportCanvas& c, double top, const std::vector<Column>& columns,
                      const QFont& font) const {
        // Measured with measure_ and not with c, which may be the drawing canvas.
        const double h = headerHeight(measure_, columns, font);
        double x = left_;
        double total = 0;
        for (const Column& col : columns)
            total += mm(col.widthMm);
        // The band is filled before the titles, which would otherwise be covered by it.
        c.fill(QRectF(left_, top, total, h), kHeaderFill);
        for (const Column& col : columns) {
            const double w = mm(col.widthMm);
            c.text({x + mm(kCellPaddingMm), top + mm(kRowPaddingMm) / 2},
                   w - 2 * mm(kCellPaddingMm), col.title, font, col.alignment, 2);
            x += w;
        }
        return h;
    }

    double drawRow(const ReportCanvas& c, double top, const std::vector<Column>& columns,
                   const QStringList& cells, const QFont& font, bool shaded) const {
        // Always one line high, whatever the cells hold. table() works out the same height
        // beforehand to test for room, so the two formulas must stay equal.
        const double h = measure_.lineHeight(font) + mm(kRowPaddingMm);
        double x = left_;
        double total = 0;
        for (const Column& col : columns)
            total += mm(col.widthMm);
        if (shaded)
            c.fill(QRectF(left_, top, total, h), kBandFill);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const double w = mm(columns[i].widthMm);
            // A row with fewer cells than columns is filled up with empty ones instead of reading
            // past its end.
            c.text({x + mm(kCellPaddingMm), top + mm(kRowPaddingMm) / 2},
                   w - 2 * mm(kCellPaddingMm),
                   i < std::size_t(cells.size()) ? cells[int(i)] : QString(), font,
                   columns[i].alignment);
            x += w;
        }
        return h;
    }

    // The heading, an optional line under it, then the rows; at least a few rows stay with
    // the heading, and every page the table goes on to starts with the heading (continued)
    // and the column header.
    void table(const QString& title, const QString& intro, const std::vector<Column>& columns,
               const std::vector<QStringList>& rows, double points) {
        const QFont font = ReportCanvas::Font(points);
        const QFont headFont = ReportCanvas::Font(points, true);
        const double rowH = measure_.lineHeight(font) + mm(kRowPaddingMm);
        const double headerH = headerHeight(measure_, columns, headFont);
        const double introH =
            intro.isEmpty() ? 0 : measure_.lineHeight(ReportCanvas::Font(kBodyPt, true)) + mm(1.5);
        // Three rows, or all of them if there are fewer, are asked for together with the header: a
        // table of two rows asks for 2 * rowH.
        const double firstRows = rowH * static_cast<double>(std::min<std::size_t>(rows.size(), 3));
        if (!title.isEmpty())
            heading(title, introH + headerH + firstRows);
        if (!intro.isEmpty()) {
            place([&](const ReportCanvas& c, double top) {
                // Parts apart by tabs stand at tab stops, as the window's labels do.
                const QStringList parts = intro.split(QLatin1Char('\t'));
                double h = 0;
                for (qsizetype i = 0; i < parts.size(); ++i) {
                    // The parts start at 0, 40, 80 mm and so on from the left margin, each with
                    // the rest of the width to its right, so a long part can run into the next.
                    const double x = left_ + mm(kIntroTabMm) * double(i);
                    h = std::max(h, c.text({x, top}, right_ - x, parts[i],
                                           ReportCanvas::Font(kBodyPt, true)));
                }
                return h + mm(1.5);
            });
        }
        // Asks for the first rows again, because a table without a title has had no heading to do
        // so.
        place([&](const ReportCanvas& c,
                  double top) { return drawHeader(c, top, columns, headFont); },
              firstRows);
        int shade = 0;
        for (const QStringList& row : rows) {
            // Tested here before place() can do it, because place() would start the page without
            // the repeated heading and column header. After this test the row fits, and place()
            // breaks no page of its own.
            if (y_ + rowH > bottom_) {
                newPage();
                if (!title.isEmpty())
                    heading(title + QStringLiteral(" (ciąg dalszy)"), headerH + rowH);
                place([&](const ReportCanvas& c, double top) {
                    return drawHeader(c, top, columns, headFont);
                });
                // Shading starts afresh, so the row directly below the shaded header is a plain
                // one on every page.
                shade = 0;
            }
            place([&](const ReportCanvas& c, double top) {
                return drawRow(c, top, columns, row, font, shade % 2 == 1);
            });
            ++shade;
        }
        space(kSectionGapMm);
    }

    // A kind's column: as wide as the longest word of its name, within limits.
    double kindColumnMm(const QString& name) const {
        // A title may wrap at spaces onto a second line, so the longest word and not the whole
        // name sets the width.
        const QFont head = ReportCanvas::Font(kKindsPt, true);
        double widest = 0;
        for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = std::max(widest, measure_.textWidth(word, head));
        // The padding of both sides and half a millimetre of slack are added to the word before
        // the limits of 14 and 40 mm apply.
        return std::clamp(widest / mm(1) + 2 * kCellPaddingMm + 0.5, kKindColumnMinMm,
                          kKindColumnMaxMm);
    }

    // The figures of each stimulus kind side by side, a column per kind, as many as fit the
    // page's width; the rest in another table below.
    void kindsTable() {
        const std::vector<KindStatistics>& kinds = statistics_.byKind;
        // The width, in millimetres, that is left for the kinds beside the column of captions.
        const double room = width() / mm(1) - kFigureColumnMm;
        std::size_t first = 0;
        while (first < kinds.size()) {
            std::vector<Column> columns = {{QString(), kFigureColumnMm, Qt::AlignLeft}};
            double used = 0;
            std::size_t last = first;
            while (last < kinds.size()) {
                const QString name = kinds[last].stimuli.empty() ? QStringLiteral("(bez bodźca)")
                                                                 : Utf8(kinds[last].stimuli);
                const double w = kindColumnMm(name);
                // The first column of a table is always taken, even if it is wider than the room.
                // Without that, last would stay at first and the outer loop would never end.
                if (last > first && used + w > room)
                    break;
                columns.push_back({name, w, Qt::AlignRight});
                used += w;
                ++last;
            }
            // What room is left is shared out, up to a column's widest.
            const double extra = (room - used) / double(last - first);
            // Starts at 1 because column 0 holds the captions and keeps its width.
            for (std::size_t i = 1; i < columns.size(); ++i)
                columns[i].widthMm = std::min(columns[i].widthMm + extra, kKindColumnSpreadMm);

            std::vector<QStringList> rows;
            for (Figure f : kFigures) {
                // Each row is a caption followed by one cell per kind from first to last, in the
                // order in which the columns were made.
                QStringList cells{FigureCaption(f)};
                for (std::size_t k = first; k < last; ++k)
                    cells << FigureText(kinds[k].times, f);
                rows.push_back(cells);
            }
            for (protocol::ReactionCode code : kOutcomeCodes) {
                QStringList cells{OutcomeName(code)};
                for (std::size_t k = first; k < last; ++k)
                    cells << QString::number(kinds[k].outcomes.Of(code));
                rows.push_back(cells);
            }
            // Only the first table carries the title; those for the remaining kinds follow without
            // a heading.
            table(first == 0 ? QStringLiteral("Według bodźców") : QString(), QString(), columns,
                  rows, kKindsPt);
            first = last;
        }
    }

    void resultsTable() {
        const protocol::ResultDetails& r = x_.details->results;
        const std::vector<Column> columns = {
            {QStringLiteral("NR"), 14, Qt::AlignRight},
            {QStringLiteral("CZAS"), 20, Qt::AlignRight},
            {QStringLiteral("BODŹCE"), 70, Qt::AlignLeft},
            {QStringLiteral("REAKCJA"), 24, Qt::AlignRight},
        };
        std::vector<QStringList> rows;
        const std::size_t n = r.Count();
        for (std::size_t i = 0; i < n; ++i) {
            // The numbers run downwards: of 30 stimuli, the first in the frame is row 29 and the
            // last is row 0. The reaction has its own bounds check, so an entry without one gives
            // an empty cell.
            rows.push_back({QString::number(protocol::RowNumber(n, i)),
                            Utf8(protocol::StimulusTimeText(r.Entries[i])),
                            Utf8(protocol::StimulusText(r.Entries[i].Kinds)),
                            i < r.Reactions.size() ? Utf8(protocol::ReactionText(r.Reactions[i]))
                                                   : QString()});
        }
        // The tab makes table() put the count at its second tab stop.
        const QString intro = Utf8(protocol::DurationLabel(r.Duration)) + QLatin1Char('\t') +
                              Utf8(protocol::CountLabel(n));
        table(QStringLiteral("Szczegółowe wyniki badania"), intro, columns, rows, kTablePt);
    }

    QPagedPaintDevice& device_;
    // Two canvases on one device: measure_ never has a painter and serves for sizes, while paint_
    // draws, or only measures in the counting pass.
    ReportCanvas measure_;
    ReportCanvas paint_;
    const ReportData& data_;
    // A shorthand for data_.examination, which it refers to without copying.
    const records::Examination& x_;
    Statistics statistics_;
    int pageCount_;
    int page_ = 1;
    double left_ = 0;
    double right_ = 0;
    double top_ = 0;
    double bottom_ = 0;
    double footer_ = 0;
    // Where content begins on this page, below the running head if there is one. y_ equal to it
    // means that nothing has been placed yet.
    double pageTop_ = 0;
    double y_ = 0;
    int chartPage_ = 0;
    QRectF chartRect_;
};

QString ReportTitle() {
    return QStringLiteral("Badanie czasu reakcji");
}

QString Creator() {
    return QStringLiteral("Tarvolin ") + QString::fromLatin1(kVersion);
}

// An outcome that carries an error text is one whose ok() is false, which WritePdfReport tests
// before it commits.
ReportOutcome Failed(const QString& message) {
    ReportOutcome outcome;
    outcome.error = message;
    return outcome;
}

}  // namespace

// The device gets no margins of its own, since Writer keeps the report's margins itself.
void SetUpReportPage(QPagedPaintDevice& device) {
    device.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
}

void SetUpReportPrinter(QPrinter& printer) {
    // Full page mode puts the painter's origin at the edge of the paper instead of the printable
    // area.
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setDocName(QStringLiteral("Tarvolin - raport badania"));
    printer.setCreator(Creator());
}

ReportOutcome RenderReport(QPagedPaintDevice& device, const ReportData& data) {
    // Fonts in Qt need a QGuiApplication. The cast gives null for a console application and also
    // when there is no application at all, so both end in this message.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return Failed(QStringLiteral("Raport wymaga aplikacji graficznej (QGuiApplication)."));
    QPainter painter;
    if (!painter.begin(&device))
        return Failed(QStringLiteral("Nie można rozpocząć rysowania raportu."));
    ReportOutcome outcome = RenderReport(device, painter, data);
    // A failure to finish is reported only if nothing failed earlier, so the first reason is not
    // replaced.
    if (!painter.end() && outcome.ok())
        return Failed(QStringLiteral("Nie udało się dokończyć raportu."));
    return outcome;
}

// Draws with a painter the caller has begun and must also end. The application is tested again
// because this overload can be called directly.
ReportOutcome RenderReport(QPagedPaintDevice& device, QPainter& painter, const ReportData& data) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return Failed(QStringLiteral("Raport wymaga aplikacji graficznej (QGuiApplication)."));
    // Done before the counting pass, because other fonts give other widths and line breaks, and
    // both passes must see the same ones.
    InstallFontSubstitutes();

    // Without a painter this run draws nothing and starts no pages on the device.
    Writer counter(device, nullptr, data, 0);
    counter.run();

    // Paired with the restore below, so the caller gets the painter back without the shift.
    painter.save();
    // The report measures from the paper's corner, whatever margins the device keeps.
    const QPageLayout layout = device.pageLayout();
    const int dpi = device.logicalDpiX();
    // The painter starts at the corner of the printable area. If that lies 30 pixels in from the
    // left and the top, the shift is (-30, -30), and (0, 0) becomes the corner of the paper.
    painter.translate(layout.fullRectPixels(dpi).topLeft() - layout.paintRectPixels(dpi).topLeft());
    Writer writer(device, &painter, data, counter.pages());
    writer.run();
    painter.restore();

    // Taken from the drawing pass, since the counting pass records no place for the chart.
    ReportOutcome outcome;
    outcome.pages = writer.pages();
    outcome.chartPage = writer.chartPage();
    outcome.chartRect = writer.chartRect();
    return outcome;
}

ReportOutcome WritePdfReport(const ReportData& data, const QString& path) {
    if (path.isEmpty())
        return Failed(QStringLiteral("Nie podano pliku raportu."));
    // The same writer as the CSV exports: private from the first byte, whole or not at all,
    // and never through a link, into a device or a FIFO at the chosen name.
    PrivateFile file(path);
    if (!file.open())
        return Failed(file.errorString());
    ReportOutcome outcome;
    {
        // The inner scope destroys the PDF writer before the commit, so nothing can still write to
        // the file once it takes its final name.
        QPdfWriter writer(&file.device());
        writer.setTitle(ReportTitle());
        writer.setCreator(Creator());
        SetUpReportPage(writer);
        outcome = RenderReport(writer, data);
    }
    if (!outcome.ok())
        return outcome;  // the file never committed is removed
    // The commit may fail as well, and the report counts as written only after it has succeeded.
    if (!file.commit())
        return Failed(file.errorString());
    return outcome;
}

}  // namespace tarvolin::report
