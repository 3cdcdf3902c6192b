/*
 * Writes examinations, their trials and the audit trail as CSV. The store hands over rows one by
 * one, or in pages for the audit trail; each is turned into fields in the buffer of a Rows, which
 * goes to the device in large writes. A failed write is remembered in Rows, and the loops check it
 * to stop reading. Outcome then does the last flush and gathers why the export ended. Free text
 * must pass through AppendField exactly once, either on its row or in a piece made beforehand.
 */
#include "report/CsvExport.h"

#include <QDateTime>
#include <QFileDevice>
#include <QIODevice>

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "protocol/ResultTexts.h"
#include "report/Statistics.h"

namespace tarvolin::report {
namespace {

// Compared only at the end of a row, so the buffer may pass this size by a part of one; the
// constructor reserves 4096 bytes more for that.
constexpr qsizetype kFlushBytes = 64 * 1024;

// Looking at single bytes is enough in UTF-8: the bytes of characters outside ASCII are all 0x80
// or above, so none is mistaken for a comma or a quote.
bool NeedsQuotes(QByteArrayView text) {
    for (char c : text) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            return true;
    }
    return false;
}

bool LooksLikeFormula(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    const char first = text.front();
    return first == '=' || first == '+' || first == '-' || first == '@';
}

// The guard goes inside the quotes, as a part of the value. The text =a,"b" has a formula sign, a
// comma and quotes, and comes out as "'=a,""b""".
void AppendField(QByteArray& out, QByteArrayView text) {
    const bool guard = LooksLikeFormula(text);
    if (!NeedsQuotes(text)) {
        if (guard)
            out += '\'';
        out += text;
        return;
    }
    out += '"';
    if (guard)
        out += '\'';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// Rows gathered into a buffer and handed to the device in large writes.
class Rows {
public:
    explicit Rows(QIODevice& out) : out_(out) { buffer_.reserve(kFlushBytes + 4096); }

    // A field whose text needs neither guard nor quotes (numbers, fixed words, times).
    void plain(QByteArrayView text) {
        separate();
        buffer_ += text;
    }
    void plain(const std::string& text) {
        plain(QByteArrayView(text.data(), qsizetype(text.size())));
    }
    void text(const QString& text) {
        separate();
        AppendField(buffer_, text.toUtf8());
    }
    // Bytes already made into a field by CsvField.
    void field(const QByteArray& made) {
        // Added as it stands: escaping it again would double its quotes a second time. The bytes
        // may hold several columns already joined by commas.
        separate();
        buffer_ += made;
    }
    void number(qint64 value) {
        // The longest qint64, the most negative one, takes 20 characters, so to_chars cannot run
        // out of room and its error code needs no look.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        plain(QByteArrayView(digits, end - digits));
    }
    // Writes just the comma due before the field, or nothing for the first field of a row, so the
    // columns after it keep their places.
    void empty() { separate(); }

    void endRow() {
        buffer_ += "\r\n";
        first_ = true;
        ++rows_;
        // The result of flush can be dropped here because failed_ stays set; callers ask failed()
        // after the row.
        if (buffer_.size() >= kFlushBytes)
            flush();
    }

    // False once a write has failed; nothing more is written then. A short write is tried
    // again with the rest, so that a failure comes with the device's reason.
    bool flush() {
        for (qsizetype done = 0; !failed_ && done < buffer_.size();) {
            const qint64 n = out_.write(buffer_.constData() + done, buffer_.size() - done);
            // Zero counts as a failure too, since a device that takes nothing would keep this loop
            // going for ever.
            if (n <= 0)
                failed_ = true;
            else
                done += qsizetype(n);
        }
        // Emptied after a failure as well, so rows still being made cannot pile up in memory.
        buffer_.resize(0);  // keeps its capacity
        return !failed_;
    }
    bool finish() {
        if (!flush())
            return false;
        // A file device has a buffer of its own, so a full disk may show only when that is
        // flushed.
        if (auto* file = qobject_cast<QFileDevice*>(&out_); file && !file->flush())
            failed_ = true;
        return !failed_;
    }
    bool failed() const { return failed_; }
    // Data rows written, the header not counted.
    qint64 rows() const { return rows_ - 1; }
    QString errorString() const { return out_.errorString(); }

private:
    void separate() {
        if (!first_)
            buffer_ += ',';
        first_ = false;
    }

    QIODevice& out_;
    QByteArray buffer_;
    bool first_ = true;
    bool failed_ = false;
    // Counts the header row too, so rows() is right only once Header has run; before that it would
    // give -1.
    qint64 rows_ = 0;
};

// The names are written without quoting, so none may hold a comma, a quote or a line break.
template <std::size_t N>
void Header(Rows& rows, const std::array<const char*, N>& columns) {
    for (const char* name : columns)
        rows.plain(QByteArrayView(name));
    rows.endRow();
}

CsvOutcome Outcome(Rows& rows, const records::Result<void>& read, bool stopped) {
    CsvOutcome outcome;
    outcome.stopped = stopped;
    // The last flush belongs to a whole export only. It can itself fail, which is why failed() is
    // asked again below instead of in an else branch.
    if (!rows.failed() && read && !stopped)
        rows.finish();
    if (rows.failed()) {
        outcome.outputError = rows.errorString();
        // CsvOutcome::ok() knows a device failure by a non-empty text, so a device that gives no
        // reason still needs one here.
        if (outcome.outputError.isEmpty())
            outcome.outputError = QStringLiteral("zapis przerwany");
    } else if (!read)
        outcome.storeError = read.error();
    outcome.rows = rows.rows();
    return outcome;
}

// 2026-12-15T14:03:07+01:00: the clock time at the station, to the second, and its offset.
QByteArray CsvMoment(const records::Moment& moment) {
    // The offset is added to the UTC time and the sum is formatted as if it were UTC, so the time
    // zone of the machine that exports plays no part.
    const qint64 local = moment.utcMs + qint64(moment.offsetMinutes) * 60'000;
    const QDateTime clock = QDateTime::fromMSecsSinceEpoch(local, Qt::UTC);
    const int offset = moment.offsetMinutes;
    // The sign is kept apart because the hours alone can lose it: -30 minutes gives 0 hours, yet
    // must read -00:30. An offset of -210 gives 210 / 60 = 3 and 210 % 60 = 30, so -03:30.
    const int magnitude = offset < 0 ? -offset : offset;
    return clock.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1() +
           (offset < 0 ? '-' : '+') + QByteArray::number(magnitude / 60).rightJustified(2, '0') +
           ':' + QByteArray::number(magnitude % 60).rightJustified(2, '0');
}

// Hundredths of a second as seconds with two decimals: 1205 -> "12.05".
std::string HundredthsField(int hundredths) {
    // to_string gives no leading zero, so a fraction below ten brings its own in ".0".
    const int fraction = hundredths % 100;
    return std::to_string(hundredths / 100) + (fraction < 10 ? ".0" : ".") +
           std::to_string(fraction);
}

// The member pointer names the time to write. The byte kNoTime means no time was measured and must
// not appear as a number of seconds.
void SummaryTime(Rows& rows, const std::optional<protocol::SummaryResults>& summary,
                 std::uint8_t protocol::SummaryResults::*field) {
    if (!summary || (*summary).*field == protocol::kNoTime)
        rows.empty();
    else
        rows.plain(protocol::HundredthsText((*summary).*field));
}

// Counts have no such reserved byte: whatever was received is written, zero included, and only a
// missing summary leaves the field empty.
void SummaryCount(Rows& rows, const std::optional<protocol::SummaryResults>& summary,
                  std::uint8_t protocol::SummaryResults::*field) {
    if (summary)
        rows.number((*summary).*field);
    else
        rows.empty();
}

// Seconds with three decimals, halves away from zero. Rounded to a whole microsecond first,
// as the statistics' texts are, so that a half millisecond the device's hundredths produce
// exactly is not taken for a hair less by the binary fraction.
void Seconds3(Rows& rows, std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds)) {
        rows.empty();
        return;
    }
    // 0.2455 s may be stored a hair low; times 1e6 it rounds to 245500, which divided by 1000 is
    // exactly 245.5 and rounds to 246, so "0.246".
    const double micro = std::round(*seconds * 1e6);
    const auto milli = static_cast<long long>(std::round(micro / 1000));
    // Working on the magnitude keeps the minus sign for values under a second, whose whole seconds
    // are 0. A value that rounds to zero gets no sign.
    const long long whole = milli < 0 ? -milli : milli;
    std::string text = milli < 0 ? "-" : "";
    std::string fraction = std::to_string(whole % 1000);
    // The fraction is padded to three digits: 1005 ms has the fraction "5" and becomes "1.005".
    text += std::to_string(whole / 1000) + "." + std::string(3 - fraction.size(), '0') + fraction;
    rows.plain(text);
}

// The percentile rank with one decimal, halves up, from the counts themselves so that no
// binary fraction decides a tie: 10 * rank = 500 * (2 below + equal) / size.
void Rank(Rows& rows, const std::optional<records::ReferencePlace>& place) {
    if (!place || place->size < kMinimumReferenceGroup) {
        rows.empty();
        return;
    }
    // Adding size, half of the divisor, makes the integer division round halves up. With 1 below,
    // 0 equal and a size of 80, twice is 2 and tenths is (2000 + 80) / 160 = 13, so the exact 1.25
    // is written as 1.3.
    const qint64 twice = 2 * place->below + place->equal;
    const qint64 tenths = (1000 * twice + place->size) / (2 * place->size);
    rows.plain(std::to_string(tenths / 10) + "." + std::to_string(tenths % 10));
}

// The norm table in use for each program, read once for a whole file.
class TablesInUse {
public:
    records::Result<void> read(records::ExaminationStore& store) {
        for (int program = 1; program <= kPrograms; ++program) {
            records::Result<std::optional<records::NormTable>> table =
                store.normTableInUse(program);
            if (!table)
                return table.error();
            // A program without a table in use is no error; its slot stays empty and of() returns
            // null for it.
            if (table.value()) {
                // The table is moved into the scorer first, so the name has to be read from the
                // scorer's table and not from the emptied result.
                scorers_[std::size_t(program - 1)].emplace(std::move(*table.value()));
                const records::NormTable& t = scorers_[std::size_t(program - 1)]->table();
                names_[std::size_t(program - 1)] = CsvField(t.name.toUtf8());
            }
        }
        return {};
    }
    // Null both for a program outside 1 to 9 and for one without a table, so callers need a single
    // test.
    const records::NormScorer* of(int program) const {
        if (program < 1 || program > kPrograms || !scorers_[std::size_t(program - 1)])
            return nullptr;
        return &*scorers_[std::size_t(program - 1)];
    }
    // Has no range check: call it only for a program for which of() gave a scorer, as NormFields
    // does.
    const QByteArray& nameOf(int program) const { return names_[std::size_t(program - 1)]; }

private:
    static constexpr int kPrograms = 9;
    std::array<std::optional<records::NormScorer>, kPrograms> scorers_{};
    std::array<QByteArray, kPrograms> names_{};
};

// The table's name and scale and the four scores; a score only where there is one.
void NormFields(Rows& rows, const records::ExaminationRow& x, const TablesInUse& tables) {
    const records::NormScorer* scorer = tables.of(x.history.program);
    if (!scorer) {
        for (int i = 0; i < 6; ++i)
            rows.empty();
        return;
    }
    rows.field(tables.nameOf(x.history.program));
    rows.text(records::ScaleName(scorer->table().scale));
    const records::NormValues values =
        x.details ? records::NormValuesOf(*x.details) : records::NormValues{};
    const QDate day = x.history.finished.localDate();
    for (records::NormMeasure measure : records::kNormMeasures) {
        const records::NormScore score = scorer->score(measure, values, x.sex, x.birthDate, day);
        if (score.outcome == records::NormScore::Outcome::Scored)
            rows.number(score.score);
        else
            rows.empty();
    }
}

// The order of these calls is the order of the columns. Text that people or the store supply goes
// through text(), which escapes it; plain() is kept for content that cannot need it.
void ExaminationLine(Rows& rows, const records::ExaminationRow& x, const TablesInUse& tables) {
    const records::HistoryRow& h = x.history;
    rows.text(h.id);
    rows.text(h.examineeCode);
    rows.text(h.surname);
    rows.text(h.givenNames);
    if (x.birthDate.isValid())
        rows.plain(x.birthDate.toString(Qt::ISODate).toLatin1());
    else
        rows.empty();
    rows.plain(CsvMoment(x.started));
    rows.plain(CsvMoment(h.finished));
    rows.text(h.station);
    rows.number(h.program);
    rows.number(h.layout);
    using S = protocol::SummaryResults;
    SummaryTime(rows, h.summary, &S::Srednia);
    SummaryTime(rows, h.summary, &S::Min);
    SummaryTime(rows, h.summary, &S::Max);
    for (auto field : {&S::POP, &S::BrakRN, &S::BrakRP, &S::Niewlp, &S::NienalR, &S::ReakPom})
        SummaryCount(rows, h.summary, field);
    if (x.details)
        rows.number(qint64(x.details->Count()));
    else
        rows.empty();
    rows.plain(QByteArrayView(h.hasDetails ? "yes" : "no"));
    TimeFigures figures;
    if (x.details) {
        std::vector<int> times;
        times.reserve(x.details->Reactions.size());
        // Outcome codes share the byte with the times. Left in, a code of 240 would count as a
        // reaction of 2.40 s and pull up the median and the percentiles.
        for (protocol::ReactionCode code : x.details->Reactions) {
            if (IsReactionTime(code))
                times.push_back(code);
        }
        figures = FiguresOf(std::move(times), Deviation::Left);
    }
    Seconds3(rows, figures.median);
    Seconds3(rows, figures.standardDeviation);
    Seconds3(rows, figures.percentile10);
    Seconds3(rows, figures.percentile90);
    Rank(rows, x.medianPlace);
    Rank(rows, x.errorPlace);
    NormFields(rows, x, tables);
    rows.endRow();
}

// The fields every trial of one examination shares, made once for all of them.
struct TrialPrefix {
    QString examinationId;
    QByteArray fields;

    void make(const records::TrialRow& t) {
        examinationId = t.examinationId;
        // After make() the fields hold at least their commas, so empty fields mean that no
        // examination has been seen yet; WriteTrialsCsv relies on this.
        fields.clear();
        AppendField(fields, t.examinationId.toUtf8());
        fields += ',';
        AppendField(fields, t.examineeCode.toUtf8());
        fields += ',' + CsvMoment(t.started) + ',' + QByteArray::number(t.program) + ',' +
                  QByteArray::number(t.layout);
    }
};

// The texts of every kinds byte and every reaction code, made into fields once.
struct TrialTexts {
    // One entry for every value of a byte, so a lookup by a received byte needs no range check.
    std::array<QByteArray, 256> kinds;
    std::array<QByteArray, 256> reaction;  // reaction_code,reaction,rt_s
    TrialTexts() {
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<std::uint8_t>(b);
            const std::string words = protocol::StimulusText(byte);
            kinds[b] = CsvField(QByteArrayView(words.data(), qsizetype(words.size())));
            const std::string shown = protocol::ReactionText(byte);
            // Three columns in one piece. The last comma is always written, so a code that is no
            // time leaves rt_s empty.
            reaction[b] = QByteArray::number(b) + ',' +
                          CsvField(QByteArrayView(shown.data(), qsizetype(shown.size()))) + ',';
            if (IsReactionTime(byte))
                reaction[b] += QByteArray::fromStdString(protocol::HundredthsText(byte));
        }
    }
};

}  // namespace

QByteArray CsvField(QByteArrayView utf8) {
    QByteArray out;
    // Room for two quotes and the guard; only doubled quotes inside the text can need more.
    out.reserve(utf8.size() + 3);
    AppendField(out, utf8);
    return out;
}

CsvOutcome WriteExaminationsCsv(records::ExaminationStore& store,
                                const records::HistoryFilter& filter, QIODevice& out,
                                const CsvProgress& progress) {
    TablesInUse tables;
    // Read before the header is written, so a store that fails here leaves the output untouched.
    if (records::Result<void> read = tables.read(store); !read) {
        CsvOutcome outcome;
        outcome.storeError = read.error();
        return outcome;
    }
    Rows rows(out);
    Header(rows, kExaminationColumns);
    bool stopped = false;
    qint64 examinations = 0;
    records::Result<void> read = store.forEachExamination(
        filter,
        [&rows, &progress, &stopped, &examinations, &tables](const records::ExaminationRow& x) {
            ExaminationLine(rows, x, tables);
            // Returning false asks the store for no more rows. The cause is kept in rows or in
            // stopped, which Outcome tells apart.
            if (rows.failed())
                return false;
            // Without a progress call the right side is not evaluated, and stopped stays false.
            stopped = progress && !progress(++examinations);
            return !stopped;
        });
    return Outcome(rows, read, stopped);
}

CsvOutcome WriteTrialsCsv(records::ExaminationStore& store, const records::HistoryFilter& filter,
                          QIODevice& out, const CsvProgress& progress) {
    // Built on the first call and shared by later ones.
    static const TrialTexts texts;
    Rows rows(out);
    Header(rows, kTrialColumns);
    TrialPrefix prefix;
    bool stopped = false;
    qint64 examinations = 0;
    records::Result<void> read = store.forEachTrial(
        filter, [&rows, &prefix, &progress, &stopped, &examinations](const records::TrialRow& t) {
            // A change of id marks the next examination, so the rows of one examination must come
            // together. If progress refuses, this row is not written and the rows made end with a
            // complete examination.
            if (t.examinationId != prefix.examinationId || prefix.fields.isEmpty()) {
                // The examination before is whole: the moment to say so, or to stop.
                if (!prefix.fields.isEmpty() && progress && !progress(++examinations)) {
                    stopped = true;
                    return false;
                }
                prefix.make(t);
            }
            rows.plain(prefix.fields);
            rows.number(t.position);
            // Outside this range the unsigned subtraction behind the row number would wrap, so the
            // field is left empty.
            if (t.position >= 0 && t.position < t.stimulusCount)
                rows.number(qint64(
                    protocol::RowNumber(std::size_t(t.stimulusCount), std::size_t(t.position))));
            else
                rows.empty();
            rows.plain(HundredthsField(t.stimulus.Seconds * 100 + t.stimulus.Hundredths));
            rows.field(texts.kinds[t.stimulus.Kinds]);
            rows.field(texts.reaction[t.reaction]);
            rows.endRow();
            return !rows.failed();
        });
    // No later row announces the last examination, so it is reported here, and only when the
    // reading ended normally. A refusal even now marks the export as stopped.
    if (read && !stopped && !rows.failed() && !prefix.fields.isEmpty() && progress)
        stopped = !progress(++examinations);
    return Outcome(rows, read, stopped);
}

CsvOutcome WriteAuditCsv(records::ExaminationStore& store, const records::AuditFilter& filter,
                         QIODevice& out) {
    constexpr int kPage = 1000;
    Rows rows(out);
    Header(rows, kAuditColumns);
    records::Result<void> read;
    // After a failed write the rest of the page is still walked through, but flush discards it and
    // no further page is read.
    for (qint64 offset = 0; read && !rows.failed();) {
        records::Result<QList<records::AuditRow>> page = store.auditPage(filter, offset, kPage);
        if (!page) {
            read = page.error();
            break;
        }
        for (const records::AuditRow& r : page.value()) {
            rows.plain(CsvMoment(r.moment));
            rows.text(r.station);
            rows.text(r.examiner);
            rows.text(r.serverRole);
            rows.text(r.action);
            rows.text(r.examinationId);
            rows.text(r.examineeId);
            rows.text(r.details);
            rows.endRow();
        }
        // A short page is the last one: 2500 rows come as 1000, 1000 and 500. Exactly 2000 rows
        // take a third, empty page to find the end.
        if (page.value().size() < kPage)
            break;
        offset += page.value().size();
    }
    return Outcome(rows, read, false);
}

}  // namespace tarvolin::report
