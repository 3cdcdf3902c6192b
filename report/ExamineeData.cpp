/*
 * Reads one examinee's record, examinations and audit rows into a Gathered, writes a PDF and two
 * CSVs from them into a temporary folder, then renames that folder to the target.
 * WriteExamineeData sets the order: check the target, gather, ask `progress`, write the PDF, write
 * the CSVs, rename. The store is read again while the files are written, so owners and counts are
 * compared with the gathered list and a difference ends the run. Pages lays out the record and the
 * audit trail in blocks, run once to count pages and once to draw them.
 */
#include "report/ExamineeData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "protocol/Captions.h"
#include "report/CsvExport.h"
#include "report/ExaminationReport.h"
#include "report/Fonts.h"
#include "report/PrivateFile.h"
#include "report/ReportCanvas.h"
#include "report/ReportGathering.h"
#include "report/ReportPage.h"
#include "report/ReportTexts.h"
#include "tarvolin/Version.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace tarvolin::report {
namespace {

using records::StoreError;

using namespace page;

// Beside the page the report keeps, in millimetres.
constexpr double kKeyMm = 42;
// The limit applies to each paragraph of the notes by itself, since RecordPages prints each as its
// own field.
constexpr int kNoteLines = 60;  // lines the notes may take before they are elided
// Audit rows asked for in one read; Gather takes a shorter answer as the last one.
constexpr int kAuditPage = 500;

// Wraps one of this writer's own messages as a Failed error. Errors from reading the examinee go
// back as the store gave them, so a caller can still tell NotFound from Failed.
StoreError Failure(const QString& why) {
    return StoreError::withMessage(StoreError::Kind::Failed, why);
}

// Given when a later read disagrees with the gathered list: an examination is gone, belongs to
// someone else, or the CSV has a different number of rows.
QString ChangedText() {
    return QStringLiteral(
        "Dane badanego zmieniły się podczas zapisu (badanie dodane, przypisane lub usunięte). "
        "Zapisz je jeszcze raz.");
}

// The examinee's own pages, laid out as the report lays out its own: one pass measures and
// counts the pages, a second one with a painter draws them with "Strona x/y".
class Pages {
public:
    // With a null `painter` the object only measures and counts: `paint_` is then not drawing, and
    // place, newPage and finishPage skip their output. Positions are device pixels from the
    // paper's top-left corner, converted from millimetres at the device's own resolution.
    Pages(QPagedPaintDevice& device, QPainter* painter, int pageCount, QString footer)
        : device_(device),
          measure_(device, nullptr),
          paint_(device, painter),
          pageCount_(pageCount),
          footerText_(std::move(footer)) {
        const QSizeF paper = device.pageLayout().fullRectPixels(device.logicalDpiX()).size();
        left_ = measure_.mm(kMarginLeftMm);
        right_ = paper.width() - measure_.mm(kMarginRightMm);
        bottom_ = paper.height() - measure_.mm(kContentBottomMm);
        footer_ = paper.height() - measure_.mm(kFooterRuleMm);
        y_ = pageTop_ = measure_.mm(kMarginTopMm);
    }

    // This is the total only once the whole content has run. It starts at 1, so content that never
    // breaks counts as one page.
    int pages() const { return page_; }

    void title(const QString& text, const QString& aside) {
        place([&](const ReportCanvas& c, double top) {
            const double h =
                c.text({left_, top}, width() * 0.6, text, ReportCanvas::Font(kTitlePt, true),
                       Qt::AlignLeft, 1, kHeadingInk);
            double y = top;
            for (const QString& line : aside.split(QLatin1Char('\n')))
                y += c.text({left_, y}, width(), line, ReportCanvas::Font(kSmallPt), Qt::AlignRight,
                            1, kMuted);
            // The title and the aside start at the same height, so the taller of the two decides
            // where the rule goes.
            const double below = top + std::max(h, y - top) + mm(2);
            c.rule({left_, below}, {right_, below}, kHeadingInk, 0.4);
            return below - top + mm(5);
        });
    }

    void heading(const QString& text, double keepWith = 0) {
        place(
            [&](const ReportCanvas& c, double top) {
                const double h =
                    c.text({left_, top}, width(), text, ReportCanvas::Font(kHeadingPt, true),
                           Qt::AlignLeft, 1, kHeadingInk);
                c.rule({left_, top + h + mm(0.6)}, {right_, top + h + mm(0.6)}, kRuleColour, 0.2);
                return h + mm(3);
            },
            keepWith);
    }

    // Key and value, the value wrapping onto as many lines as `maxLines`.
    void field(const Field& f, int maxLines = 3) {
        // The block's height comes from the value alone, as the key is held to one line. The field
        // is a single block, so a long value moves to the next page whole and is not split.
        place([&](const ReportCanvas& c, double top) {
            c.text({left_, top}, mm(kKeyMm), f.key, ReportCanvas::Font(kBodyPt), Qt::AlignLeft, 1,
                   kMuted);
            return c.text({left_ + mm(kKeyMm), top}, width() - mm(kKeyMm), f.value,
                          ReportCanvas::Font(kBodyPt, true), Qt::AlignLeft, maxLines) +
                   mm(1);
        });
    }

    void paragraph(const QString& text, bool muted = false) {
        place([&](const ReportCanvas& c, double top) {
            return c.text({left_, top}, width(), text, ReportCanvas::Font(kBodyPt), Qt::AlignLeft,
                          3, muted ? kMuted : kInk) +
                   mm(1.5);
        });
    }

    // Lines kept together on one page: the first bold, the others muted; a rule below.
    void entry(const QStringList& lines) {
        // Drawing all the lines in one call to place is what keeps them on one page; each of them
        // may wrap to two.
        place([&](const ReportCanvas& c, double top) {
            double y = top;
            for (qsizetype i = 0; i < lines.size(); ++i)
                y += c.text({left_, y}, width(), lines[i], ReportCanvas::Font(kBodyPt, i == 0),
                            Qt::AlignLeft, 2, i == 0 ? kInk : kMuted);
            y += mm(1);
            c.rule({left_, y}, {right_, y}, kRuleColour, 0.1);
            return y - top + mm(1.5);
        });
    }

    // A table whose header row comes again on every page it goes on to.
    void table(const std::vector<Column>& columns, const std::vector<QStringList>& rows) {
        const QFont font = ReportCanvas::Font(kTablePt);
        const QFont head = ReportCanvas::Font(kTablePt, true);
        // Each row is one line high, so its height is known beforehand and the page test in the
        // loop can be made before the row is placed.
        const double rowH = measure_.lineHeight(font) + mm(kRowPaddingMm);
        auto header = [&](const ReportCanvas& c, double top) {
            return row(c, top, columns, {}, head, kHeaderFill, true);
        };
        // The first header asks for room for up to three rows below it, or moves to the next page
        // with them. A table of two rows asks for the header and two rows, one of fifty for the
        // header and three.
        place(header, rowH * double(std::min<std::size_t>(rows.size(), 3)));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Tested here and not left to place, because the header has to come between the page
            // break and the row. A break inside place would put the row at the top of the page
            // without one.
            if (y_ + rowH > bottom_) {
                newPage();
                place(header);
            }
            place([&](const ReportCanvas& c, double top) {
                // The bands follow the row's index in the table, not its position on the page, so
                // they keep alternating over a page break.
                return row(c, top, columns, rows[i], font, kBandFill, i % 2 == 1);
            });
        }
        space(kSectionGapMm);
    }

    // The gap stops at the bottom of the content area, so it causes no page break by itself; the
    // next block then starts the new page.
    void space(double millimetres) { y_ = std::min(y_ + mm(millimetres), bottom_); }

    // newPage closes the pages it leaves, but nothing follows the last one. Without this call that
    // page would have no footer.
    void finish() { finishPage(); }

private:
    using Block = std::function<double(const ReportCanvas& c, double top)>;

    double width() const { return right_ - left_; }
    double mm(double v) const { return measure_.mm(v); }

    // An empty `cells` means the header and prints the column titles; a list shorter than the
    // columns leaves the remaining cells blank. The fill spans the sum of the column widths, not
    // the width of the page.
    double row(const ReportCanvas& c, double top, const std::vector<Column>& columns,
               const QStringList& cells, const QFont& font, const QColor& fill, bool filled) const {
        const double h = measure_.lineHeight(font) + mm(kRowPaddingMm);
        double x = left_;
        double total = 0;
        for (const Column& col : columns)
            total += mm(col.widthMm);
        if (filled)
            c.fill(QRectF(left_, top, total, h), fill);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const double w = mm(columns[i].widthMm);
            const QString text = cells.isEmpty()                 ? columns[i].title
                                 : i < std::size_t(cells.size()) ? cells[qsizetype(i)]
                                                                 : QString();
            c.text({x + mm(kCellPaddingMm), top + mm(kRowPaddingMm) / 2},
                   w - 2 * mm(kCellPaddingMm), text, font, columns[i].alignment);
            x += w;
        }
        return h;
    }

    // Runs the block on the measuring canvas for its height and, when drawing, again at its final
    // place. A block must therefore return the same height both times and change nothing outside
    // itself. With y_ at 900, a height of 150 and bottom_ at 1000, the sum is 1050 and the block
    // goes to the next page. `keepWith` adds to the room asked for, not to y_.
    void place(const Block& block, double keepWith = 0) {
        const double height = block(measure_, y_);
        // A block taller than the page is drawn from the top as it is. Without the pageTop_ test
        // it would leave an empty page before it.
        if (y_ + height + keepWith > bottom_ && y_ > pageTop_)
            newPage();
        if (paint_.drawing())
            block(paint_, y_);
        y_ += height;
    }

    // The footer goes first, because after device_.newPage() the painter draws on the next page.
    // The counting pass moves page_ and y_ in the same way without touching the device, so both
    // passes break at the same blocks.
    void newPage() {
        finishPage();
        if (paint_.drawing())
            device_.newPage();
        ++page_;
        y_ = pageTop_;
    }

    void finishPage() {
        if (!paint_.drawing())
            return;
        const QFont font = ReportCanvas::Font(kSmallPt);
        paint_.rule({left_, footer_}, {right_, footer_}, kRuleColour, 0.2);
        const double y = footer_ + mm(1.5);
        paint_.text({left_, y}, width() * 0.8, footerText_, font, Qt::AlignLeft, 1, kMuted);
        // pageCount_ is the total found by the counting pass. That pass itself holds 0 here, but
        // returns above before it could print it.
        paint_.text({left_, y}, width(), QStringLiteral("Strona %1/%2").arg(page_).arg(pageCount_),
                    font, Qt::AlignRight, 1, kInk);
    }

    QPagedPaintDevice& device_;
    ReportCanvas measure_;
    ReportCanvas paint_;
    int pageCount_;
    QString footerText_;
    int page_ = 1;
    double left_ = 0;
    double right_ = 0;
    double bottom_ = 0;
    double footer_ = 0;
    double pageTop_ = 0;
    double y_ = 0;
};

// Draws `content` from the device's current page, numbering its own pages.
void Draw(QPagedPaintDevice& device, QPainter& painter, const QString& footer,
          const std::function<void(Pages&)>& content) {
    // `content` runs twice and must place the same blocks each time, or the total printed in the
    // footers would not match the pages drawn.
    Pages counter(device, nullptr, 0, footer);
    content(counter);
    painter.save();
    // Measured from the paper's corner, as the report is.
    const QPageLayout layout = device.pageLayout();
    const int dpi = device.logicalDpiX();
    // When the device has margins, the painter's origin is the corner of the area inside them;
    // this shift moves it to the corner of the paper. Without margins the shift is zero.
    painter.translate(layout.fullRectPixels(dpi).topLeft() - layout.paintRectPixels(dpi).topLeft());
    Pages pages(device, &painter, counter.pages(), footer);
    content(pages);
    // Closes the last page but starts no other, so the caller calls newPage before the next part.
    pages.finish();
    painter.restore();
}

// What was read before writing began. The PDF takes its lists from here, and `made` goes into the
// title, the footers and each report, so they all show the same moment.
struct Gathered {
    records::Examinee examinee;
    QList<records::HistoryRow> examinations;  // oldest first
    QList<records::AuditRow> audit;           // oldest first
    records::Moment made;
};

void RecordPages(Pages& p, const Gathered& g) {
    const records::Examinee& e = g.examinee;
    p.title(QStringLiteral("Dane badanego"),
            QStringLiteral("Zapisano %1\nTarvolin %2")
                .arg(MomentText(g.made), QString::fromLatin1(kVersion)));
    p.heading(QStringLiteral("Badany"));
    p.field({QStringLiteral("Kod"), OrNotGiven(e.code)});
    p.field({QStringLiteral("Nazwisko"), OrNotGiven(e.surname)});
    p.field({QStringLiteral("Imiona"), OrNotGiven(e.givenNames)});
    p.field({QStringLiteral("Data urodzenia"),
             e.birthDate.isValid() ? DateText(e.birthDate) : QStringLiteral("nie podano")});
    p.field({QStringLiteral("Płeć"), SexText(e.sex)});
    // Notes may run to paragraphs: each is wrapped on its own.
    const QStringList notes = e.notes.split(QLatin1Char('\n'));
    bool first = true;
    for (const QString& note : notes) {
        const QString line = PrintableText(note);
        if (line.isEmpty() && !first)
            continue;
        // Only the first paragraph carries the key; the later ones have an empty key and so line
        // up under the first value.
        p.field({first ? QStringLiteral("Uwagi") : QString(),
                 line.isEmpty() ? QStringLiteral("brak") : line},
                kNoteLines);
        first = false;
    }
    // The audit list is oldest first, so this finds the earliest creation entry. The list also
    // holds rows about the examinations, hence the test of both the action and the examinee's id.
    const auto created = std::find_if(g.audit.begin(), g.audit.end(), [&](const auto& row) {
        return row.action == QLatin1String(records::audit::kExamineeCreated) &&
               row.examineeId == e.id;
    });
    p.field({QStringLiteral("Utworzono"),
             created == g.audit.end()
                 ? QStringLiteral("brak zapisu w dzienniku zmian")
                 : QStringLiteral("%1, stanowisko %2")
                       .arg(MomentText(created->moment), OrNotGiven(created->station))});
    p.field({QStringLiteral("Ostatnia zmiana"),
             QStringLiteral("%1, stanowisko %2")
                 .arg(MomentText(e.changed), OrNotGiven(e.changedStation))});
    p.space(kSectionGapMm);

    const qsizetype n = g.examinations.size();
    p.heading(QStringLiteral("Badania (%1)").arg(n), 20);
    if (n == 0) {
        p.paragraph(QStringLiteral("Nie zapisano żadnego badania tego badanego."));
    } else {
        p.paragraph(QStringLiteral("Raport każdego badania następuje dalej, w tej kolejności; "
                                   "po nich dziennik zmian."),
                    true);
        std::vector<QStringList> rows;
        // WritePdf goes through the same list in the same order, so number 3 here is the third
        // report that follows.
        for (qsizetype i = 0; i < n; ++i) {
            const records::HistoryRow& x = g.examinations[i];
            rows.push_back({QString::number(i + 1), MomentText(x.finished),
                            QString::number(x.program), QString::number(x.layout), x.id});
        }
        // The widths are in millimetres and come to 175 together; widening one column widens the
        // whole table unless another gives up the room.
        p.table({{QStringLiteral("Lp."), 10, Qt::AlignRight},
                 {QStringLiteral("Zakończenie"), 50, Qt::AlignLeft},
                 {QStringLiteral("Program"), 17, Qt::AlignRight},
                 {QStringLiteral("Układ"), 14, Qt::AlignRight},
                 {QStringLiteral("Identyfikator badania"), 84, Qt::AlignLeft}},
                rows);
    }
}

void AuditPages(Pages& p, const Gathered& g) {
    p.heading(QStringLiteral("Dziennik zmian (%1)").arg(g.audit.size()), 20);
    p.paragraph(QStringLiteral("Każda zmiana dotycząca badanego lub jego badań, od najstarszej: "
                               "kiedy, co, na którym stanowisku i kto."),
                true);
    if (g.audit.isEmpty())
        p.paragraph(QStringLiteral("Dziennik nie zawiera żadnego wpisu o tym badanym."));
    for (const records::AuditRow& row : g.audit) {
        QString who = QStringLiteral("Stanowisko: %1 · badający: %2")
                          .arg(OrNotGiven(row.station), OrNotGiven(row.examiner));
        // The server account joins the second line, while the examination and the details add
        // lines of their own, so an entry has two to four lines before wrapping.
        if (!row.serverRole.isEmpty())
            who += QStringLiteral(" (konto na serwerze: %1)").arg(PrintableText(row.serverRole));
        QStringList lines = {
            MomentText(row.moment) + QStringLiteral(" · ") + AuditActionText(row.action), who};
        if (!row.examinationId.isEmpty())
            lines << QStringLiteral("Badanie: ") + row.examinationId;
        if (!row.details.isEmpty())
            lines << QStringLiteral("Szczegóły: ") + PrintableText(row.details);
        p.entry(lines);
    }
}

// Everything about the person, read before anything is written.
records::Result<Gathered> Gather(records::ExaminationStore& store, const QString& examineeId,
                                 const records::HistoryFilter& filter) {
    Gathered g;
    g.made = records::Moment::now();
    // The examinee is read first, so an unknown id ends here with the store's error before either
    // list is read.
    records::Result<records::Examinee> examinee = store.examineeById(examineeId);
    if (!examinee)
        return examinee.error();
    g.examinee = std::move(examinee).value();
    if (records::Result<void> read = store.forEachHistoryRow(filter,
                                                             [&](const records::HistoryRow& row) {
                                                                 g.examinations << row;
                                                                 return true;
                                                             });
        !read)
        return read.error();
    const records::AuditFilter about{.examineeId = examineeId, .withTheirExaminations = true};
    // A page shorter than kAuditPage ends the loop. With 1200 rows the offsets are 0, 500 and
    // 1000, and the third read returns 200; with exactly 1000 rows the third read returns none and
    // ends it as well.
    for (qint64 offset = 0;; offset += kAuditPage) {
        records::Result<QList<records::AuditRow>> page = store.auditPage(about, offset, kAuditPage);
        if (!page)
            return page.error();
        g.audit += page.value();
        if (page.value().size() < kAuditPage)
            break;
    }
    // Reversed once, after all pages are joined. Reversing each page on its own would leave the
    // pages themselves in the wrong order.
    std::reverse(g.audit.begin(), g.audit.end());
    return g;
}

// Why the target cannot take the data; empty when it can.
QString TargetProblem(const QString& target) {
    const QFileInfo info(target);
    // Tested before anything else, because exists() and isDir() follow a link and would describe
    // the folder it points to.
    if (info.isSymLink())
        return QStringLiteral("to jest dowiązanie, a nie folder.");
    if (info.exists()) {
        if (!info.isDir())
            return QStringLiteral("to nie jest folder.");
        // Hidden and system entries count too, so a folder holding nothing but a dot file is not
        // taken for empty.
        if (!QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot))
            return QStringLiteral("folder nie jest pusty; wybierz nowy albo pusty folder.");
    }
    // Only the last folder of the path is created, so its parent has to be there already.
    if (!info.dir().exists())
        return QStringLiteral("nie ma folderu, w którym miałby powstać.");
    return {};
}

// The PDF: the record, every report, the audit trail.
records::Result<void> WritePdf(records::ExaminationStore& store, const Gathered& g,
                               const QString& path, const QString& shown,
                               const ExamineeDataProgress& progress) {
    // `file` is declared outside the block below, so the painter and then the writer are destroyed
    // before commit() and the document is complete by then.
    PrivateFile file(path);
    if (!file.open())
        return Failure(QStringLiteral("%1: %2").arg(shown, file.errorString()));
    {
        QPdfWriter writer(&file.device());
        writer.setTitle(QStringLiteral("Dane badanego"));
        writer.setCreator(QStringLiteral("Tarvolin ") + QString::fromLatin1(kVersion));
        SetUpReportPage(writer);
        InstallFontSubstitutes();
        QPainter painter;
        if (!painter.begin(&writer))
            return Failure(QStringLiteral("Nie można rozpocząć rysowania dokumentu."));
        const QString footer = QStringLiteral("Dane badanego, zapisane %1").arg(MomentText(g.made));
        Draw(writer, painter, footer, [&](Pages& p) { RecordPages(p, g); });
        const int total = int(g.examinations.size());
        for (int i = 0; i < total; ++i) {
            const QString& id = g.examinations[i].id;
            // The list holds only history rows, so each examination is read in full when its turn
            // comes. If it has gone since, that is reported as a change, as NotFound would suggest
            // that the examinee is missing.
            records::Result<records::Examination> x = store.examination(id);
            if (!x && x.error().kind == StoreError::Kind::NotFound)
                return Failure(ChangedText());
            if (!x)
                return x.error();
            // An examination reassigned since the list was read belongs to another person and must
            // not get into this document.
            if (x.value().examineeId != g.examinee.id)
                return Failure(ChangedText());
            records::Result<ReportData> data = GatherReportData(store, x.value(), {});
            if (!data)
                return data.error();
            data.value().made = g.made;
            // RenderReport starts on the current page, which still holds the end of the previous
            // part.
            writer.newPage();
            const ReportOutcome drawn = RenderReport(writer, painter, data.value());
            if (!drawn.ok())
                return Failure(drawn.error);
            // Asked once the report is drawn, so `i + 1` counts finished reports; a stop after the
            // last one still ends the run before the audit trail and the CSVs.
            if (progress && !progress(i + 1, total))
                return Failure(ExamineeDataStoppedText());
        }
        writer.newPage();
        Draw(writer, painter, footer, [&](Pages& p) { AuditPages(p, g); });
        if (!painter.end())
            return Failure(QStringLiteral("Nie udało się dokończyć dokumentu."));
    }
    if (!file.commit())
        return Failure(QStringLiteral("%1: %2").arg(shown, file.errorString()));
    return {};
}

// One of the CSVs; the rows it wrote.
records::Result<qint64> WriteCsv(const QString& path, const QString& shown,
                                 const std::function<CsvOutcome(QIODevice&)>& write) {
    PrivateFile file(path);
    if (!file.open())
        return Failure(QStringLiteral("%1: %2").arg(shown, file.errorString()));
    const CsvOutcome o = write(file.device());
    // A store error goes back unchanged, with its kind, while an output error is turned into a
    // message naming the file. Both return before commit().
    if (o.storeError)
        return *o.storeError;
    if (!o.outputError.isEmpty())
        return Failure(QStringLiteral("%1: nie można zapisać pliku %2 (%3).")
                           .arg(shown, QFileInfo(path).fileName(), o.outputError));
    if (!file.commit())
        return Failure(QStringLiteral("%1: %2").arg(shown, file.errorString()));
    // The caller compares this count with the number of reports in the PDF.
    return o.rows;
}

// Puts the finished folder in the target's place in one rename (over an empty folder too).
bool Rename(const QString& from, const QString& to) {
#ifdef Q_OS_UNIX
    // POSIX rename replaces an empty folder in one step but fails on one with entries, so files
    // put into the target since it was checked are not overwritten.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    // The rename itself reaches the disk with its folder.
    const int folder = ::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // By now the folder is in place under its final name, so failing to open or sync its parent
    // does not turn the result into an error.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
#else
    // Here an existing folder is removed before the rename. rmdir removes only an empty one, so a
    // folder that has gained files stays as it is.
    if (QFileInfo(to).isDir())
        QDir().rmdir(to);
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                            std::filesystem::path(to.toStdU16String()), error);
    return !error;
#endif
}

}  // namespace

QString ExamineeDataStoppedText() {
    return QStringLiteral("Zapis danych badanego przerwano; folderu nie utworzono.");
}

records::Result<ExamineeDataWritten> WriteExamineeData(records::ExaminationStore& store,
                                                       const QString& examineeId,
                                                       const QString& folder,
                                                       const ExamineeDataProgress& progress) {
    // The cast gives null both without an application and with a plain QCoreApplication; drawing
    // text needs the fonts that come with the graphical one.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return Failure(QStringLiteral("Zapis wymaga aplikacji graficznej (QGuiApplication)."));
    if (folder.trimmed().isEmpty())
        return Failure(QStringLiteral("Nie podano folderu."));
    // cleanPath drops a trailing slash, which the temporary folder's name relies on: "dane/" would
    // give an empty fileName(), "dane" gives "dane".
    const QString target = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString shown = QDir::toNativeSeparators(target);
    if (const QString why = TargetProblem(target); !why.isEmpty())
        return Failure(QStringLiteral("%1: %2").arg(shown, why));

    // The gathered list and both CSVs use this one filter, so they select the same examinations in
    // the same order.
    const records::HistoryFilter filter{.examineeId = examineeId,
                                        .order = records::HistoryFilter::Order::OldestFirst};
    records::Result<Gathered> gathered = Gather(store, examineeId, filter);
    if (!gathered)
        return gathered.error();
    const Gathered& g = gathered.value();
    const int total = int(g.examinations.size());
    // Asked before the temporary folder is made, so a stop here leaves the disk untouched.
    if (progress && !progress(0, total))
        return Failure(ExamineeDataStoppedText());

    // Hidden, beside the target, so the last step is one rename on one file system.
    const QFileInfo info(target);
    // For the target "dane" the template is ".dane.XXXXXX", whose X's QTemporaryDir replaces with
    // characters that make the name unique. From here on, each early return lets its destructor
    // delete the folder with what was written.
    QTemporaryDir work(
        info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".XXXXXX")));
    if (!work.isValid())
        return Failure(
            QStringLiteral("%1: nie można utworzyć folderu (%2).").arg(shown, work.errorString()));
    // QTemporaryDir makes it 0700 already; say so rather than rely on it.
    QFile::setPermissions(work.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    if (records::Result<void> pdf = WritePdf(
            store, g, work.filePath(QString::fromLatin1(kExamineeDataPdf)), shown, progress);
        !pdf)
        return pdf.error();
    records::Result<qint64> examinations =
        WriteCsv(work.filePath(QString::fromLatin1(kExamineeDataExaminations)), shown,
                 [&](QIODevice& out) { return WriteExaminationsCsv(store, filter, out); });
    if (!examinations)
        return examinations.error();
    // The same examinations in the PDF and the CSV, or neither file.
    if (examinations.value() != total)
        return Failure(ChangedText());
    if (records::Result<qint64> trials =
            WriteCsv(work.filePath(QString::fromLatin1(kExamineeDataTrials)), shown,
                     [&](QIODevice& out) { return WriteTrialsCsv(store, filter, out); });
        !trials)
        return trials.error();

    // The target is examined again after a failed rename, since it may have been filled or
    // replaced during the writing. If nothing is wrong with it, the message gives lack of access
    // as the reason.
    if (!Rename(work.path(), target))
        return Failure(QStringLiteral("%1: nie można zapisać folderu pod tą nazwą (%2).")
                           .arg(shown, TargetProblem(target).isEmpty()
                                           ? QStringLiteral("brak dostępu")
                                           : TargetProblem(target)));
    // The folder now lives under the target's name, so the destructor has nothing left to remove
    // at the old path.
    work.setAutoRemove(false);
    return ExamineeDataWritten{total, int(g.audit.size())};
}

}  // namespace tarvolin::report
