/*
 * Converts examinees, examinations and stimuli to column values and SQL, and result rows back to
 * those types. Each select list is built together with the positions of its columns, so a reader
 * finds a value by column and not by a number written by hand. The fixed statements and lists are
 * built on first use and shared afterwards. For history queries WhereOf, AfterKey and OrderOf make
 * pieces that fit together only with the same filter and with values bound in the order of their
 * marks.
 */
#include "records/StoreRows.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>

#include "records/Aggregates.h"
#include "records/SearchKey.h"

namespace tarvolin::records {

namespace {

using X = ExaminationColumn;
using E = ExamineeColumn;
using S = StimulusColumn;

// NOT NULL text columns get '' for a null QString (Qt Sql binds a null QString as NULL).
QVariant Text(const QString& text) {
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// An empty text becomes NULL as well. An examination without an examinee is stored this way, and
// the unassignedOnly filter looks for exactly that NULL.
QVariant TextOrNull(const QString& text) {
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// Keeps "no value" apart from a real 0; the NULL carries its type for the driver.
QVariant IntOrNull(std::optional<int> value) {
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<int>());
}

// Only the pointer decides: null means the part is missing, while an empty frame is passed on as
// it is.
QVariant BytesOrNull(const QByteArray* bytes) {
    return bytes ? QVariant(*bytes) : QVariant(QMetaType::fromType<QByteArray>());
}

// The nine summary values and the columns that keep them, in the summary's order.
struct SummaryField {
    X column;
    std::uint8_t protocol::SummaryResults::*field;
};
// Reading, selecting and writing the summary all loop over this table, so a changed pair reaches
// all three at once. The pairs must stay matched: a wrong member would be stored and read back
// without an error.
constexpr std::array<SummaryField, 9> kSummaryFields = {{
    {X::MeanTime, &protocol::SummaryResults::Srednia},
    {X::ShortestTime, &protocol::SummaryResults::Min},
    {X::LongestTime, &protocol::SummaryResults::Max},
    {X::Correct, &protocol::SummaryResults::POP},
    {X::NoReaction, &protocol::SummaryResults::BrakRN},
    {X::NoReactionCorrect, &protocol::SummaryResults::BrakRP},
    {X::WrongButton, &protocol::SummaryResults::Niewlp},
    {X::ShouldNotReact, &protocol::SummaryResults::NienalR},
    {X::BetweenStimuli, &protocol::SummaryResults::ReakPom},
}};

// Call it only when HasSummary is set. Without a summary the columns are NULL, which byte() would
// turn into believable zeros.
protocol::SummaryResults ReadSummary(const Statement& q, const Picked<X>& x) {
    protocol::SummaryResults s{};
    for (const SummaryField& f : kSummaryFields)
        s.*f.field = q.byte(x[f.column]);
    return s;
}

void PickSummary(SelectList& list, Picked<X>& x) {
    for (const SummaryField& f : kSummaryFields)
        list.add(x, "x", kExamination, {f.column});
}

}  // namespace

// ---- examinees

RowValues<E> ExamineeValues(const Examinee& e) {
    RowValues<E> v;
    v[E::Id] = e.id;
    v[E::Code] = Text(e.code);
    // This key and the search key below are derived from the examinee at each write, and
    // ReadExaminee does not read them back. A change in how either is made needs the stored rows
    // rewritten.
    v[E::CodeKey] = CodeKey(e.code);
    v[E::Surname] = Text(e.surname);
    v[E::GivenNames] = Text(e.givenNames);
    // Stored as ISO text, such as 1980-03-05, the form Statement::date() parses; an unknown date
    // is NULL.
    v[E::BirthDate] = e.birthDate.isNull() ? QVariant(QMetaType::fromType<QString>())
                                           : QVariant(e.birthDate.toString(Qt::ISODate));
    v[E::Sex] = static_cast<int>(e.sex);
    v[E::Notes] = Text(e.notes);
    v[E::SearchKey] = SearchKeyOf(e);
    v[E::ChangedMs] = e.changed.utcMs;
    v[E::ChangedOffset] = e.changed.offsetMinutes;
    v[E::ChangedStation] = Text(e.changedStation);
    return v;
}

// In the condition, examinee is the stored row and excluded the arriving one. With 1000 ms from
// station B stored, a change at 900 is ignored, one at 1000 from A is ignored too, and one at 1000
// from C or at 1001 replaces the row. An equal time and station also writes, so sending the same
// change again gives the same record.
const QString& UpsertExamineeSql() {
    // The later change wins, whatever order changes arrive in (a station's may wait in its
    // outbox); the same instant is settled by the station's name, so every server and every
    // order of arrival ends with the same record.
    static const QString sql =
        UpsertSql(kExaminee, E::Id, {}, {},
                  " WHERE examinee.changed_ms < excluded.changed_ms"
                  " OR (examinee.changed_ms = excluded.changed_ms"
                  " AND examinee.changed_station <= excluded.changed_station)");
    return sql;
}

// The columns carry no table alias, so the list suits a query over the examinee table alone.
const ExamineeRead& ExamineeColumns() {
    static const ExamineeRead read = [] {
        ExamineeRead r;
        r.e = r.list.add("", kExaminee,
                         {E::Id, E::Code, E::Surname, E::GivenNames, E::BirthDate, E::Sex, E::Notes,
                          E::ChangedMs, E::ChangedOffset, E::ChangedStation});
        return r;
    }();
    return read;
}

// The id is read raw, while the other texts go through text(), which undoes the escaping used on
// PostgreSQL.
Examinee ReadExaminee(const Statement& q, const Picked<E>& e) {
    Examinee x;
    x.id = q.value(e[E::Id]).toString();
    x.code = q.text(e[E::Code]);
    x.surname = q.text(e[E::Surname]);
    x.givenNames = q.text(e[E::GivenNames]);
    x.birthDate = q.date(e[E::BirthDate]);
    x.sex = SexOf(q.integer(e[E::Sex]));
    x.notes = q.text(e[E::Notes]);
    x.changed = q.moment(e[E::ChangedMs], e[E::ChangedOffset]);
    x.changedStation = q.text(e[E::ChangedStation]);
    return x;
}

// ---- examinations

RowValues<X> ExaminationValues(const Examination& x) {
    // A null pointer stands for a missing part. Its flag column then gets 0 and its value columns
    // NULL, and ReadExamination relies on the flag to tell a missing part from one full of zeros.
    const ExaminationSummary* s = x.summary ? &*x.summary : nullptr;
    const ExaminationDetails* d = x.details ? &*x.details : nullptr;
    RowValues<X> v;
    v[X::Id] = x.id;
    v[X::ExamineeId] = TextOrNull(x.examineeId);
    v[X::Station] = Text(x.station);
    v[X::Examiner] = Text(x.examiner);
    v[X::Port] = Text(x.port);
    v[X::Program] = x.program;
    v[X::Layout] = x.layout;
    v[X::StartedMs] = x.started.utcMs;
    v[X::StartedOffset] = x.started.offsetMinutes;
    v[X::FinishedMs] = x.finished.utcMs;
    v[X::FinishedOffset] = x.finished.offsetMinutes;
    // The day comes from the moment's localDate(), not from the UTC milliseconds. As ISO text it
    // sorts like a date, so WhereOf can compare days as plain strings.
    v[X::FinishedDate] = x.finished.localDate().toString(Qt::ISODate);
    v[X::HasSummary] = s ? 1 : 0;
    for (const SummaryField& f : kSummaryFields)
        v[f.column] = s ? QVariant(int(s->values.*f.field)) : QVariant(QMetaType::fromType<int>());
    v[X::SummaryFrame] = BytesOrNull(s ? &s->frame : nullptr);
    v[X::HasDetails] = d ? 1 : 0;
    v[X::Duration] = IntOrNull(d ? std::optional<int>(d->results.Duration) : std::nullopt);
    v[X::DetailsFrame] = BytesOrNull(d ? &d->frame : nullptr);
    // The count here, the median and the error count are worked out from the stimuli at write
    // time, so a history query can show them without reading the stimulus table.
    v[X::StimulusCount] = IntOrNull(d ? std::optional<int>(int(d->results.Count())) : std::nullopt);
    v[X::MedianTime] = IntOrNull(d ? MedianReactionTime(d->results) : std::nullopt);
    v[X::ErrorCount] = IntOrNull(d ? std::optional<int>(ErrorCount(d->results)) : std::nullopt);
    // The conditional covers the whole && chain: the result is 1 only when both parts are present
    // and their tallies differ.
    v[X::TalliesDisagree] = s && d && TalliesDisagree(s->values, d->results) ? 1 : 0;
    v[X::Attribution] = static_cast<qint64>(x.attribution.toInt());
    return v;
}

// The insert returns the new row's seq. When the id is already stored, DO NOTHING also returns no
// row, so an empty result without an error means "stored before", and the caller must tell the two
// apart.
const InsertExamination& InsertExaminationSql() {
    static const InsertExamination made = [] {
        SelectList returning;
        InsertExamination u;
        u.seq = returning.add("", kExamination, {X::Seq})[X::Seq];
        QString names;
        QString marks;
        for (std::size_t i = 0; i < Table<X>::kCount; ++i) {
            const auto c = static_cast<X>(i);
            // seq is left out of the insert, since its value comes back through RETURNING.
            if (c == X::Seq)
                continue;
            if (!names.isEmpty()) {
                names += QLatin1String(", ");
                marks += QLatin1String(", ");
            }
            // Names and marks grow in the same pass, so each placeholder stands at its column's
            // place and is named after that column.
            names += QString::fromLatin1(kExamination.column(c));
            marks += Placeholder(kExamination.column(c));
        }
        // Stored before: nothing here is written again (the caller adds what it may).
        u.sql = QStringLiteral(
                    "INSERT INTO examination (%1) VALUES (%2) ON CONFLICT (id) DO NOTHING"
                    " RETURNING ")
                    .arg(names, marks) +
                returning.sql();
        return u;
    }();
    return made;
}

// Takes every column of the table under the alias x, which the query must use for the examination.
const ExaminationRead& ExaminationColumns() {
    static const ExaminationRead read = [] {
        ExaminationRead r;
        r.x = r.list.addAll("x", kExamination);
        return r;
    }();
    return read;
}

// A NULL examinee id comes back as an empty string, the form TextOrNull turns into NULL again on
// saving.
Examination ReadExamination(const Statement& q, const Picked<X>& c) {
    Examination x;
    x.id = q.value(c[X::Id]).toString();
    x.examineeId = q.value(c[X::ExamineeId]).toString();
    x.station = q.text(c[X::Station]);
    x.examiner = q.text(c[X::Examiner]);
    x.port = q.text(c[X::Port]);
    x.program = q.integer(c[X::Program]);
    x.layout = q.integer(c[X::Layout]);
    x.started = q.moment(c[X::StartedMs], c[X::StartedOffset]);
    x.finished = q.moment(c[X::FinishedMs], c[X::FinishedOffset]);
    if (q.flag(c[X::HasSummary])) {
        ExaminationSummary s;
        s.values = ReadSummary(q, c);
        s.frame = q.value(c[X::SummaryFrame]).toByteArray();
        x.summary = std::move(s);
    }
    // The details get their duration and frame here, while Entries and Reactions stay empty. The
    // caller fills them from the stimulus table through ReadStimulus or AppendPacked.
    if (q.flag(c[X::HasDetails])) {
        ExaminationDetails d;
        d.results.Duration = q.byte(c[X::Duration]);
        d.frame = q.value(c[X::DetailsFrame]).toByteArray();
        x.details = std::move(d);
    }
    x.talliesDisagree = q.flag(c[X::TalliesDisagree]);
    x.attribution = Attribution::fromInt(static_cast<int>(q.big(c[X::Attribution])));
    return x;
}

// ---- stimuli

namespace {

// ":s<row>_<column>" for every value of a full insert, made once.
const std::vector<QString>& StimulusPlaceholders() {
    // Built row by row, all columns of row 0 first. StimulusPlaceholder computes its index from
    // this order, so the two must change together.
    static const std::vector<QString> names = [] {
        std::vector<QString> list;
        for (int row = 0; row < kStimuliPerInsert; ++row) {
            for (std::size_t column = 0; column < Table<S>::kCount; ++column)
                list.push_back(QStringLiteral(":s%1_%2").arg(row).arg(column));
        }
        return list;
    }();
    return names;
}

}  // namespace

// Row 1, column 2 gives ":s1_2", found one full row of columns plus two into the list. The row
// must be from 0 to kStimuliPerInsert - 1; it is not checked here.
const QString& StimulusPlaceholder(int row, S column) {
    return StimulusPlaceholders()[std::size_t(row) * Table<S>::kCount + std::size_t(column)];
}

// One statement is made for each possible number of rows, so the last, shorter batch of an
// examination has its own fixed text. Such a text can be prepared once and reused from the
// connection's cache.
const QString& InsertStimuliSql(int rows) {
    static const std::array<QString, kStimuliPerInsert> sql = [] {
        std::array<QString, kStimuliPerInsert> made;
        QString names;
        for (std::size_t column = 0; column < Table<S>::kCount; ++column) {
            if (column > 0)
                names += QLatin1String(", ");
            names += QString::fromLatin1(kStimulus.columns[column]);
        }
        for (int n = 1; n <= kStimuliPerInsert; ++n) {
            QString text = QStringLiteral("INSERT INTO stimulus (%1) VALUES ").arg(names);
            for (int row = 0; row < n; ++row) {
                text += row == 0 ? QLatin1String("(") : QLatin1String(", (");
                for (std::size_t column = 0; column < Table<S>::kCount; ++column) {
                    if (column > 0)
                        text += QLatin1String(", ");
                    text += StimulusPlaceholder(row, static_cast<S>(column));
                }
                text += QLatin1Char(')');
            }
            // A stimulus that is already stored is skipped without an error, so inserting the same
            // batch again changes nothing.
            made[std::size_t(n - 1)] = text + QLatin1String(" ON CONFLICT DO NOTHING");
        }
        return made;
    }();
    // Three rows take the statement at index 2. A count outside the range is clamped: 0 gives the
    // one-row statement and a larger count the full one, so the caller must split its stimuli into
    // batches of that size itself.
    return sql[std::size_t(std::clamp(rows, 1, kStimuliPerInsert) - 1)];
}

// The one mark takes the examination's seq. The order by position matters because ReadStimulus
// only appends and keeps no position of its own.
const StimuliRead& StimuliOfOne() {
    static const StimuliRead read = [] {
        StimuliRead r;
        r.s = r.list.add("", kStimulus, {S::Seconds, S::Hundredths, S::Kinds, S::Reaction});
        r.sql =
            QStringLiteral("SELECT %1 FROM stimulus WHERE examination_seq = ? ORDER BY position")
                .arg(r.list.sql());
        return r;
    }();
    return read;
}

// Adds one element to both lists, so the same index in Entries and Reactions means the same
// stimulus.
void ReadStimulus(const Statement& q, const Picked<S>& s, protocol::ResultDetails& details) {
    details.Entries.push_back(
        {q.byte(s[S::Seconds]), q.byte(s[S::Hundredths]), q.byte(s[S::Kinds])});
    details.Reactions.push_back(q.byte(s[S::Reaction]));
}

// Packs four bytes into one number, so a long pass reads one column per stimulus instead of four.
// Seconds 1, hundredths 50, kinds 3 and reaction 200 give 1 + 12800 + 196608 + 3355443200 =
// 3355652609, more than a signed 32-bit integer holds. Each value must be from 0 to 255, or it
// would spill into the next byte.
QString PackedStimulusSql(const char* alias) {
    auto column = [alias](S c) { return SelectList::Qualified(alias, kStimulus.column(c)); };
    // BIGINT before the top byte: a server's INTEGER would overflow there.
    return QStringLiteral("%1 + 256 * %2 + 65536 * %3 + 16777216 * CAST(%4 AS BIGINT)")
        .arg(column(S::Seconds), column(S::Hundredths), column(S::Kinds), column(S::Reaction));
}

// The reverse of PackedStimulusSql, lowest byte first: 3355652609 gives back 1, 50 and 3 for the
// entry and 200 for the reaction. The order of bytes must match the SQL.
void AppendPacked(qint64 packed, protocol::ResultDetails& details) {
    auto byte = [packed](int n) { return static_cast<std::uint8_t>((packed >> (8 * n)) & 0xff); };
    details.Entries.push_back({byte(0), byte(1), byte(2)});
    details.Reactions.push_back(byte(3));
}

// ---- history

Where WhereOf(const HistoryFilter& f) {
    // Each term with a mark appends its value in the same step, so values and question marks stay
    // in the same order. A filter that sets nothing gives an empty text and no values.
    QStringList terms;
    Where where;
    if (!f.examineeId.isEmpty()) {
        terms << QStringLiteral("x.examinee_id = ?");
        where.values << f.examineeId;
    }
    if (f.unassignedOnly)
        terms << QStringLiteral("x.examinee_id IS NULL");
    // The time range includes its start and excludes its end, so of two ranges that meet at one
    // instant only the later holds an examination finished then.
    if (f.from.isValid()) {
        terms << QStringLiteral("x.finished_ms >= ?");
        where.values << f.from.toMSecsSinceEpoch();
    }
    if (f.to.isValid()) {
        terms << QStringLiteral("x.finished_ms < ?");
        where.values << f.to.toMSecsSinceEpoch();
    }
    // Unlike the instants above, both days are included: the same first and last day selects that
    // whole day, by the examination's stored local date.
    if (f.firstDay.isValid()) {
        terms << QStringLiteral("x.finished_date >= ?");
        where.values << f.firstDay.toString(Qt::ISODate);
    }
    if (f.lastDay.isValid()) {
        terms << QStringLiteral("x.finished_date <= ?");
        where.values << f.lastDay.toString(Qt::ISODate);
    }
    if (!f.station.isEmpty()) {
        terms << QStringLiteral("x.station = ?");
        where.values << f.station;
    }
    // Program 0 means any program.
    if (f.program != 0) {
        terms << QStringLiteral("x.program = ?");
        where.values << f.program;
    }
    // Three ids make "NOT IN (?, ?, ?)". An empty list adds no term, since PostgreSQL rejects
    // empty parentheses.
    if (!f.exceptIds.isEmpty()) {
        QStringList marks;
        for (const QString& id : f.exceptIds) {
            marks << QStringLiteral("?");
            where.values << id;
        }
        terms << QStringLiteral("x.id NOT IN (%1)").arg(marks.join(QLatin1String(", ")));
    }
    if (!terms.isEmpty())
        where.sql = QLatin1String(" WHERE ") + terms.join(QLatin1String(" AND "));
    return where;
}

// seq settles examinations finished in the same millisecond. Without it their order could differ
// between queries, and reading on from a key could skip or repeat rows.
QString OrderOf(const HistoryFilter& f) {
    return f.order == HistoryFilter::Order::NewestFirst
               ? QStringLiteral(" ORDER BY x.finished_ms DESC, x.seq DESC")
               : QStringLiteral(" ORDER BY x.finished_ms, x.seq");
}

// Limits a query to rows after a key, or up to and including it, in the filter's own order. Newest
// first after (5000, 7) takes (5000, 6) and (4999, 9) but not (5000, 8). The caller binds
// finished_ms and then seq, after the values the filter already has.
QString AfterKey(const HistoryFilter& f, const Where& where, bool upTo) {
    const bool newestFirst = f.order == HistoryFilter::Order::NewestFirst;
    const char* comparison = upTo ? (newestFirst ? ">=" : "<=") : (newestFirst ? "<" : ">");
    // The key is the first condition only when `where` is empty; otherwise it has to join the
    // existing ones.
    return QLatin1String(where.sql.isEmpty() ? " WHERE " : " AND ") +
           QStringLiteral("(x.finished_ms, x.seq) %1 (?, ?)").arg(QLatin1String(comparison));
}

namespace {

// Both HistoryColumns and FullColumns start from these columns, which is why ReadHistoryRow can
// read rows of either. A column that ReadHistoryRow comes to need belongs here.
void PickHistory(HistoryRead& r) {
    r.x = r.list.add("x", kExamination, {X::Id, X::FinishedMs, X::FinishedOffset, X::ExamineeId});
    r.e = r.list.add("e", kExaminee, {E::Code, E::Surname, E::GivenNames});
    r.list.add(r.x, "x", kExamination, {X::Station, X::Program, X::Layout, X::HasSummary});
    PickSummary(r.list, r.x);
    r.list.add(r.x, "x", kExamination, {X::HasDetails, X::TalliesDisagree, X::Attribution});
}

}  // namespace

const HistoryRead& HistoryColumns() {
    static const HistoryRead read = [] {
        HistoryRead r;
        PickHistory(r);
        return r;
    }();
    return read;
}

// For an examination without an examinee the joined columns are NULL, and the id, code and names
// come out empty. The summary is left unset unless its flag says it was stored.
HistoryRow ReadHistoryRow(const Statement& q, const Picked<X>& x, const Picked<E>& e) {
    HistoryRow r;
    r.id = q.value(x[X::Id]).toString();
    r.finished = q.moment(x[X::FinishedMs], x[X::FinishedOffset]);
    r.examineeId = q.value(x[X::ExamineeId]).toString();
    r.examineeCode = q.text(e[E::Code]);
    r.surname = q.text(e[E::Surname]);
    r.givenNames = q.text(e[E::GivenNames]);
    r.station = q.text(x[X::Station]);
    r.program = q.integer(x[X::Program]);
    r.layout = q.integer(x[X::Layout]);
    if (q.flag(x[X::HasSummary]))
        r.summary = ReadSummary(q, x);
    r.hasDetails = q.flag(x[X::HasDetails]);
    r.talliesDisagree = q.flag(x[X::TalliesDisagree]);
    r.attribution = Attribution::fromInt(static_cast<int>(q.big(x[X::Attribution])));
    return r;
}

const FullRead& FullColumns() {
    static const FullRead read = [] {
        FullRead r;
        PickHistory(r);
        r.list.add(r.x, "x", kExamination,
                   {X::Seq, X::StartedMs, X::StartedOffset, X::Duration, X::StimulusCount,
                    X::MedianTime, X::ErrorCount});
        r.list.add(r.e, "e", kExaminee, {E::BirthDate, E::Sex});
        // CASE turns the condition into 1 or 0, so every engine returns an integer that flag() can
        // read; a condition that comes out NULL counts as 0.
        r.member = r.list.addExpression(
            QStringLiteral("CASE WHEN %1 THEN 1 ELSE 0 END").arg(QLatin1String(kUnflagged)));
        return r;
    }();
    return read;
}

// Shares the HistoryRead type but not its columns: there is no surname, examinee id or summary
// here, so ReadHistoryRow cannot be used on these rows.
const HistoryRead& TrialColumns() {
    static const HistoryRead read = [] {
        HistoryRead r;
        r.x = r.list.add("x", kExamination,
                         {X::Seq, X::Id, X::FinishedMs, X::FinishedOffset, X::StartedMs,
                          X::StartedOffset, X::Station, X::Program, X::Layout, X::StimulusCount});
        r.e = r.list.add("e", kExaminee, {E::Code});
        return r;
    }();
    return read;
}

// Selects the stimuli of one batch of examinations, between two keys of the history order. The
// caller binds the filter's values, then the previous batch's last key when `after` is set, then
// this batch's last key. With a station filter that is station, 3000, 4, 5000, 9 for the
// examinations after (3000, 4) up to and including (5000, 9), oldest first.
StimuliPass StimuliPassOf(const HistoryFilter& filter, bool after) {
    const Where where = WhereOf(filter);
    StimuliPass pass;
    SelectList list;
    pass.seq = list.addExpression(QStringLiteral("x.seq"));
    pass.packed = list.addExpression(PackedStimulusSql("s"));
    Where bounded = where;
    QString keys = where.sql;
    if (after) {
        keys += AfterKey(filter, bounded);
        // AfterKey looks at this text to choose between WHERE and AND, so the first bound must be
        // in it before the second is made.
        bounded.sql = keys;
    }
    keys += AfterKey(filter, bounded, true);
    // Rows come in the batch's own order and then by position, so each examination's stimuli stand
    // together and can be handed out in one pass. The inner join gives no row for an examination
    // without stimuli, so rows must be matched by seq and not by counting.
    pass.sql =
        QStringLiteral("SELECT %1 FROM examination x JOIN stimulus s ON s.examination_seq = x.seq")
            .arg(list.sql()) +
        keys + OrderOf(filter) + QLatin1String(", s.position");
    return pass;
}

// A stored number that matches neither named case reads as Unknown, so an unexpected value does
// not become an invalid enumerator.
Sex SexOf(int value) {
    switch (value) {
        case static_cast<int>(Sex::Female):
            return Sex::Female;
        case static_cast<int>(Sex::Male):
            return Sex::Male;
        default:
            return Sex::Unknown;
    }
}

}  // namespace tarvolin::records
