/*
 * Stores norm tables as a head row with band and group rows beside it, keeps at most one table in
 * use for each program, and reads the examinations that tables are built from or compared with.
 * Each read runs in one connection.read call with a single Statement serving its queries in turn,
 * so one result set is finished before the next query starts, and nothing is handed back unless
 * the whole read succeeded. Changes go through connection.write with the Statement it supplies.
 * Tables must pass CheckNormTable before they are written, and stored names that are not
 * recognised come back as Corrupt errors.
 */
#include "records/NormStore.h"

#include <QHash>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <variant>

#include "protocol/Frame.h"
#include "records/Aggregates.h"
#include "records/StoreRows.h"

namespace tarvolin::records {
namespace {

using Kind = StoreError::Kind;

// The one NotFound answer for reading, removing and choosing a table by a name that is not stored,
// so the kind of error tells a wrong name from a failed query.
StoreError NoSuchTable() {
    return StoreError::withMessage(Kind::NotFound,
                                   QStringLiteral("Nie ma tabeli norm o tej nazwie."));
}

// A null that still carries the int type. It stands for an open age end and for the time offset of
// a table that was not built.
QVariant NullInt() {
    return QVariant(QMetaType::fromType<int>());
}

// An open end is written as NULL and not as 0, because 0 is an age that a group may state. AgeAt
// turns it back.
QVariant Age(const std::optional<int>& age) {
    return age ? QVariant(*age) : NullInt();
}

// ISO text puts the year first, so it sorts as the days do. An invalid day becomes a null of the
// string type, not an empty text.
QVariant Day(const QDate& day) {
    return day.isValid() ? QVariant(day.toString(Qt::ISODate))
                         : QVariant(QMetaType::fromType<QString>());
}

// The null test has to come first: integer() gives a plain number, and an open end would then look
// like a real age limit.
std::optional<int> AgeAt(const Statement& q, int at) {
    if (q.isNull(at))
        return std::nullopt;
    return q.integer(at);
}

// The group in columns at..at+3: measure, sex, age_from, age_to.
std::optional<NormGroup> GroupAt(const Statement& q, int at) {
    // The measure's name and the sex number come from the database and may be ones the code does
    // not know; the range test keeps the cast to Sex within 0 to 2. Callers turn an empty result
    // into a Corrupt error.
    const std::optional<NormMeasure> measure = MeasureNamed(q.text(at));
    const int sex = q.integer(at + 1);
    if (!measure || sex < 0 || sex > 2)
        return std::nullopt;
    return NormGroup{*measure, static_cast<Sex>(sex), AgeAt(q, at + 2), AgeAt(q, at + 3)};
}

// `what` names the database table or column that could not be understood, such as
// norm_table.scale, which is where to look for the bad row.
StoreError Damaged(const QString& what) {
    return StoreError::of(Kind::Corrupt, what);
}

// The head of a table as listed: name, program, scale, built_ms, built_offset, first_day,
// last_day, at columns 0..6.
const char* const kHead =
    "t.name, t.program, t.scale, t.built_ms, t.built_offset, t.first_day, t.last_day";

// Reads by position, so the numbers here must follow kHead. A column added to kHead also moves the
// two that ReadNormTables reads after it, at 7 and 8.
Result<NormTableInfo> HeadAt(const Statement& q) {
    NormTableInfo info;
    info.name = q.text(0);
    info.program = q.integer(1);
    const std::optional<NormScale> scale = ScaleNamed(q.text(2));
    if (!scale)
        return Damaged(QStringLiteral("norm_table.scale"));
    info.scale = *scale;
    // A built_ms that is not null is what marks a built table. The origin's groups start empty;
    // ReadParts or ReadNormTables fills them from norm_group.
    if (!q.isNull(3))
        info.origin = NormOrigin{q.moment(3, 4), q.date(5), q.date(6), {}};
    return info;
}

// The bands and groups of one table, into `table`.
Result<void> ReadParts(Statement& q, NormTable& table) {
    // Bands come back by the position they were written with, so the table keeps its own order.
    // NormScorer tries groups in the order they first appear.
    if (Result<void> ran = q.run(QStringLiteral("SELECT measure, sex, age_from, age_to, raw_from,"
                                                " raw_to, score FROM norm_band WHERE table_name = ?"
                                                " ORDER BY position"),
                                 {table.name});
        !ran)
        return ran;
    while (q.next()) {
        const std::optional<NormGroup> group = GroupAt(q, 0);
        if (!group)
            return Damaged(QStringLiteral("norm_band"));
        table.bands << NormBand{*group, q.value(4).toDouble(), q.value(5).toDouble(), q.integer(6)};
    }
    // A false next() ends the loop without giving a reason. finished() returns the error if there
    // was one, so a table cut off halfway is not taken for a whole one.
    if (Result<void> done = q.finished(); !done)
        return done;
    if (!table.origin)
        return {};
    if (Result<void> ran = q.run(QStringLiteral("SELECT measure, sex, age_from, age_to, size"
                                                " FROM norm_group WHERE table_name = ?"
                                                " ORDER BY position"),
                                 {table.name});
        !ran)
        return ran;
    while (q.next()) {
        const std::optional<NormGroup> group = GroupAt(q, 0);
        if (!group)
            return Damaged(QStringLiteral("norm_group"));
        table.origin->groups << NormGroupSize{*group, q.integer(4)};
    }
    return q.finished();
}

// `condition` is joined into the query as it stands, so only fixed SQL text belongs there, with
// exactly one ? for `value`. No matching row is a success with an empty optional: ReadNormTable
// turns that into NotFound, while ReadNormTableInUse passes it on, because a program may have no
// table in use.
Result<std::optional<NormTable>> ReadOne(Connection& connection, const QString& condition,
                                         const QVariant& value) {
    std::optional<NormTable> found;
    Result<void> read = connection.read([&]() -> Result<void> {
        Result<Statement> made = connection.statement();
        if (!made)
            return made.error();
        Statement& q = made.value();
        if (Result<void> ran = q.run(QStringLiteral("SELECT %1 FROM norm_table t %2")
                                         .arg(QLatin1String(kHead), condition),
                                     {value});
            !ran)
            return ran;
        Result<bool> first = q.first();
        if (!first)
            return first.error();
        if (!first.value())
            return {};
        Result<NormTableInfo> head = HeadAt(q);
        if (!head)
            return head.error();
        // The head has been copied out of the row, so the statement can be released for the
        // queries ReadParts runs on it.
        q.finish();
        NormTable table{.name = head.value().name,
                        .program = head.value().program,
                        .scale = head.value().scale,
                        .bands = {},
                        .origin = head.value().origin};
        if (Result<void> parts = ReadParts(q, table); !parts)
            return parts;
        // Set only once bands and groups have been read, so a failure on the way never leaves half
        // a table in `found`.
        found = std::move(table);
        return {};
    });
    if (!read)
        return read.error();
    return found;
}

// The conditions of the examinations a table is built from, over x, values in order.
QString SampleWhere(const NormSampleQuery& query, QVariantList& values) {
    // Begins with a space because ReadNormSample puts it straight after its JOIN. Values are bound
    // by order, so each condition that adds a ? must append its value at the same step.
    QString where = QStringLiteral(
        " WHERE x.program = ? AND x.has_summary = 1 AND x.has_details = 1"
        " AND x.tallies_disagree = 0 AND x.attribution = 0");
    values << query.program;
    // Days are compared as ISO text, which orders them correctly. Both the first and the last day
    // belong to the sample, and an invalid day leaves that end open.
    if (query.firstDay.isValid()) {
        where += QStringLiteral(" AND x.finished_date >= ?");
        values << query.firstDay.toString(Qt::ISODate);
    }
    if (query.lastDay.isValid()) {
        where += QStringLiteral(" AND x.finished_date <= ?");
        values << query.lastDay.toString(Qt::ISODate);
    }
    return where;
}

// A mean or deviation that the spread does not have stays unset in `values`, so scoring later sees
// no value and not a 0.
void SetSpread(NormValues& values, const TimeSpread& spread) {
    // Rounds half up in hundredths, then converts to seconds: 57.5 gives floor(58.0) / 100 = 0.58,
    // and 57.4 gives 0.57. NormValuesOf rounds the same way, and the two must stay alike, or a
    // table would be built from figures rounded differently from those scored with it.
    const auto hundredths = [](double h) { return std::floor(h + 0.5) / 100.0; };
    if (spread.mean)
        values.meanRt = hundredths(*spread.mean);
    if (spread.standardDeviation)
        values.sdRt = hundredths(*spread.standardDeviation);
}

// The same from figures the database has added up: the number of reaction times, their sum and the
// sum of their squares, so the stimuli need not be fetched row by row.
void SetSpread(NormValues& values, qint64 count, double sum, double squares) {
    SetSpread(values, TimeSpreadOf(count, sum, squares));
}

// The mean and deviation of a stored details frame, when it decodes to the stimuli the record
// keeps (their count and errors as saved beside them); false sends the caller to the stimuli
// themselves.
bool SpreadFromFrame(NormValues& values, const QByteArray& bytes, int stimuli, int errors) {
    protocol::Frame frame;
    // The frame is reset first and at most its own size is copied. A stored value that is too long
    // cannot write past it, and a short or null one copies fewer bytes and leaves the rest as
    // reset; AcceptFrame then judges the result.
    protocol::ResetFrame(frame);
    std::copy_n(bytes.constData(), std::min<std::size_t>(std::size_t(bytes.size()), frame.size()),
                frame.begin());
    const protocol::FrameOutcome outcome = protocol::AcceptFrame(frame);
    // The outcome may hold something other than a reply, and the reply something other than
    // details, so each get_if depends on the one before it.
    const auto* reply = std::get_if<protocol::Reply>(&outcome);
    const auto* details = reply ? std::get_if<protocol::ResultDetails>(reply) : nullptr;
    // `values` is untouched when this returns false, so the caller can fill in the spread later
    // without clearing anything.
    if (!details || int(details->Count()) != stimuli || ErrorCount(*details) != errors)
        return false;
    SetSpread(values, TimeSpreadOf(*details));
    return true;
}

}  // namespace

Result<QList<NormTableInfo>> ReadNormTables(Connection& connection) {
    QList<NormTableInfo> tables;
    Result<void> read = connection.read([&]() -> Result<void> {
        Result<Statement> made = connection.statement();
        if (!made)
            return made.error();
        Statement& q = made.value();
        // The left join keeps tables that are in use nowhere; their null u.program becomes inUse =
        // false. WriteNormTables and UseNormTable put a table in use only for its own program, so
        // the join gives no table a second row.
        if (Result<void> ran = q.run(
                QStringLiteral("SELECT %1, (SELECT COUNT(*) FROM norm_band b WHERE b.table_name ="
                               " t.name), u.program FROM norm_table t LEFT JOIN norm_in_use u"
                               " ON u.table_name = t.name ORDER BY t.program, t.name")
                    .arg(QLatin1String(kHead)));
            !ran)
            return ran;
        while (q.next()) {
            Result<NormTableInfo> head = HeadAt(q);
            if (!head)
                return head.error();
            head.value().bands = q.integer(7);
            head.value().inUse = !q.isNull(8);
            tables << head.value();
        }
        if (Result<void> done = q.finished(); !done)
            return done;
        // The groups of built tables, which say how large each was.
        for (NormTableInfo& info : tables) {
            // A table that was not built has no origin to hold group sizes. This loop comes after
            // finished(), because the same statement now runs one more query for each built table.
            if (!info.origin)
                continue;
            if (Result<void> ran = q.run(QStringLiteral("SELECT measure, sex, age_from, age_to,"
                                                        " size FROM norm_group WHERE table_name"
                                                        " = ? ORDER BY position"),
                                         {info.name});
                !ran)
                return ran;
            while (q.next()) {
                const std::optional<NormGroup> group = GroupAt(q, 0);
                if (!group)
                    return Damaged(QStringLiteral("norm_group"));
                info.origin->groups << NormGroupSize{*group, q.integer(4)};
            }
            if (Result<void> done = q.finished(); !done)
                return done;
        }
        return {};
    });
    if (!read)
        return read.error();
    return tables;
}

Result<NormTable> ReadNormTable(Connection& connection, const QString& name) {
    Result<std::optional<NormTable>> found =
        ReadOne(connection, QStringLiteral("WHERE t.name = ?"), name);
    if (!found)
        return found.error();
    if (!found.value())
        return NoSuchTable();
    return std::move(*found.value());
}

// The program is the primary key of norm_in_use, so the join finds one table or none.
Result<std::optional<NormTable>> ReadNormTableInUse(Connection& connection, int program) {
    return ReadOne(
        connection,
        QStringLiteral("JOIN norm_in_use u ON u.table_name = t.name WHERE u.program = ?"), program);
}

Result<void> WriteNormTables(Connection& connection, const QList<NormTable>& tables) {
    for (qsizetype i = 0; i < tables.size(); ++i) {
        // The whole list is checked before the write begins, so one bad table stops them all while
        // the database is still untouched. Passing both texts to a single arg() call keeps a %2 in
        // a table's name from being taken for a placeholder.
        if (const std::optional<NormFault> fault = CheckNormTable(tables[i]))
            return StoreError::withMessage(
                Kind::Invalid,
                QStringLiteral("Tabela norm %1: %2.").arg(tables[i].name, fault->message));
        // Each name is compared with those before it. Without this, the second of two tables with
        // one name would silently replace the first.
        for (qsizetype j = 0; j < i; ++j) {
            if (tables[j].name == tables[i].name)
                return StoreError::withMessage(
                    Kind::Invalid,
                    QStringLiteral("Tabela norm %1 podana dwa razy.").arg(tables[i].name));
        }
    }
    return connection.write([&](Statement& q) -> Result<void> {
        // Taken once, so all the tables of one call carry the same saved_ms.
        const qint64 now = Moment::now().utcMs;
        for (const NormTable& t : tables) {
            // A table of the same name is replaced whole; it stays in use only for its own
            // program.
            for (const char* sql : {"DELETE FROM norm_band WHERE table_name = ?",
                                    "DELETE FROM norm_group WHERE table_name = ?"}) {
                // The old rows go first because the new ones are numbered from position 0 again:
                // 10 bands saved over 12 would otherwise meet the old ones and leave two of them
                // behind.
                if (Result<void> ran = q.run(QString::fromLatin1(sql), {t.name}); !ran)
                    return ran;
            }
            // If a table in use for program 2 is saved again for program 3, program 2 is left with
            // none in use. The insert at the end of the loop then puts it in use for program 3,
            // unless that program already has a table.
            if (Result<void> ran = q.run(QStringLiteral("DELETE FROM norm_in_use WHERE"
                                                        " table_name = ? AND program <> ?"),
                                         {t.name, t.program});
                !ran)
                return ran;
            const bool built = t.origin.has_value();
            // The order must match the column list of the INSERT below. Without an origin the
            // built time and the days are null, and by that HeadAt knows the table was not built.
            const QVariantList head = {
                t.name,
                t.program,
                ScaleName(t.scale),
                now,
                built ? QVariant(t.origin->built.utcMs) : QVariant(QMetaType::fromType<qint64>()),
                built ? QVariant(t.origin->built.offsetMinutes) : NullInt(),
                Day(built ? t.origin->firstDay : QDate()),
                Day(built ? t.origin->lastDay : QDate())};
            // On a name already stored, the conflict clause updates the head row in place, so the
            // row that norm_in_use refers to does not go away.
            if (Result<void> ran = q.run(
                    QStringLiteral("INSERT INTO norm_table (name, program, scale, saved_ms,"
                                   " built_ms, built_offset, first_day, last_day) VALUES (?, ?, ?,"
                                   " ?, ?, ?, ?, ?) ON CONFLICT (name) DO UPDATE SET program ="
                                   " excluded.program, scale = excluded.scale, saved_ms ="
                                   " excluded.saved_ms, built_ms = excluded.built_ms,"
                                   " built_offset = excluded.built_offset, first_day ="
                                   " excluded.first_day, last_day = excluded.last_day"),
                    head);
                !ran)
                return ran;
            // The index is stored as the position, since rows in the database have no order of
            // their own.
            for (qsizetype i = 0; i < t.bands.size(); ++i) {
                const NormBand& b = t.bands[i];
                if (Result<void> ran = q.run(
                        QStringLiteral("INSERT INTO norm_band (table_name, position, measure, sex,"
                                       " age_from, age_to, raw_from, raw_to, score) VALUES (?, ?,"
                                       " ?, ?, ?, ?, ?, ?, ?)"),
                        {t.name, static_cast<int>(i), MeasureName(b.group.measure),
                         static_cast<int>(b.group.sex), Age(b.group.ageFrom), Age(b.group.ageTo),
                         b.rawFrom, b.rawTo, b.score});
                    !ran)
                    return ran;
            }
            if (built) {
                // Groups without bands are written too; NormScorer needs them to answer that a
                // group was too small.
                for (qsizetype i = 0; i < t.origin->groups.size(); ++i) {
                    const NormGroupSize& g = t.origin->groups[i];
                    if (Result<void> ran = q.run(
                            QStringLiteral("INSERT INTO norm_group (table_name, position, measure,"
                                           " sex, age_from, age_to, size) VALUES (?, ?, ?, ?, ?,"
                                           " ?, ?)"),
                            {t.name, static_cast<int>(i), MeasureName(g.group.measure),
                             static_cast<int>(g.group.sex), Age(g.group.ageFrom),
                             Age(g.group.ageTo), g.size});
                        !ran)
                        return ran;
                }
            }
            // A program with no table in use takes this one.
            if (Result<void> ran = q.run(
                    QStringLiteral("INSERT INTO norm_in_use (program, table_name) VALUES (?, ?)"
                                   " ON CONFLICT (program) DO NOTHING"),
                    {t.program, t.name});
                !ran)
                return ran;
        }
        return {};
    });
}

Result<void> RemoveNormTable(Connection& connection, const QString& name) {
    return connection.write([&](Statement& q) -> Result<void> {
        // Rows that refer to the table go before it, and norm_table must stay last: rowsAffected()
        // below tells of the last statement run, so anything but 1 means that no table had this
        // name. If the table was in use, its program is left without one, and no other is chosen.
        for (const char* sql : {"DELETE FROM norm_in_use WHERE table_name = ?",
                                "DELETE FROM norm_band WHERE table_name = ?",
                                "DELETE FROM norm_group WHERE table_name = ?",
                                "DELETE FROM norm_table WHERE name = ?"}) {
            if (Result<void> ran = q.run(QString::fromLatin1(sql), {name}); !ran)
                return ran;
        }
        if (q.rowsAffected() != 1)
            return NoSuchTable();
        return {};
    });
}

Result<void> UseNormTable(Connection& connection, const QString& name) {
    return connection.write([&](Statement& q) -> Result<void> {
        // The program is taken from the stored table, so a caller cannot put a table in use for a
        // program it was not made for.
        if (Result<void> one =
                q.runOne(QStringLiteral("SELECT program FROM norm_table WHERE name = ?"), {name},
                         NoSuchTable());
            !one)
            return one;
        const int program = q.integer(0);
        q.finish();
        // A table already in use for the program gives way to this one. WriteNormTables does the
        // opposite and lets an existing choice stand.
        return q.run(QStringLiteral("INSERT INTO norm_in_use (program, table_name) VALUES (?, ?)"
                                    " ON CONFLICT (program) DO UPDATE SET table_name ="
                                    " excluded.table_name"),
                     {program, name});
    });
}

Result<std::vector<NormSampleRow>> ReadNormSample(Connection& connection,
                                                  const NormSampleQuery& query) {
    std::vector<NormSampleRow> rows;
    Result<void> read = connection.read([&]() -> Result<void> {
        Result<Statement> made = connection.statement();
        if (!made)
            return made.error();
        Statement& q = made.value();
        QVariantList values;
        // This also fills `values`, so it must run before they are bound.
        const QString where = SampleWhere(query, values);
        // The mean and deviation come from the details frame, the bytes the stimuli were
        // decoded from: 445 bytes an examination instead of a hundred stimulus rows. An
        // examination kept after its examinee's erasure counts by the sex and age it kept.
        if (Result<void> ran =
                q.run(QStringLiteral("SELECT x.seq, x.median_time, x.error_count, x.finished_date,"
                                     " COALESCE(e.sex, x.kept_sex), e.birth_date, x.kept_age%1"
                                     " FROM examination x LEFT JOIN examinee e ON e.id ="
                                     " x.examinee_id")
                              .arg(query.spread ? QStringLiteral(", x.stimulus_count,"
                                                                 " x.details_frame")
                                                : QString()) +
                          where + QStringLiteral(" ORDER BY x.seq"),
                      values);
            !ran)
            return ran;
        // Examinations whose frame gave no spread, each with the index of its row. Their stimuli
        // wait until after the loop, because the statement is still going through the sample.
        std::vector<std::pair<std::size_t, qint64>> fromStimuli;  // row, seq
        while (q.next()) {
            NormSampleRow row;
            // The median is stored in hundredths of a second: 35 becomes 0.35. A null leaves the
            // value unset, and the row still joins the sample.
            if (!q.isNull(1))
                row.values.medianRt = q.integer(1) / 100.0;
            if (!q.isNull(2))
                row.values.errors = q.integer(2);
            row.day = q.date(3);
            row.sex = SexOf(q.integer(4));
            row.birthDate = q.date(5);
            // Without a birth date, one is worked out from the age kept with the examination and
            // the examination's day, so row.day has to be set before this.
            if (row.birthDate.isNull() && !q.isNull(6))
                row.birthDate = BirthDateForAge(q.integer(6), row.day);
            // Columns 7 and 8 are selected only when the spread is wanted, so query.spread must be
            // tested first. rows.size() is taken before push_back and is therefore the index this
            // row is about to get.
            if (query.spread &&
                !SpreadFromFrame(row.values, q.value(8).toByteArray(), q.integer(7), q.integer(2)))
                fromStimuli.emplace_back(rows.size(), q.big(0));
            rows.push_back(row);
        }
        if (Result<void> done = q.finished(); !done)
            return done;
        for (const auto& [at, seq] : fromStimuli) {
            if (Result<void> one =
                    q.runOne(QStringLiteral("SELECT COUNT(*), SUM(reaction), SUM(reaction *"
                                            " reaction) FROM stimulus WHERE examination_seq = ?"
                                            " AND (reaction < 240 OR reaction > 243)"),
                             {seq}, Damaged(QStringLiteral("stimulus")));
                !one)
                return one;
            SetSpread(rows[at].values, q.big(0), q.value(1).toDouble(), q.value(2).toDouble());
            q.finish();
        }
        return {};
    });
    if (!read)
        return read.error();
    return rows;
}

Result<QList<EarlierExamination>> ReadEarlierExaminations(Connection& connection,
                                                          const QString& examinationId) {
    QList<EarlierExamination> earlier;
    Result<void> read = connection.read([&]() -> Result<void> {
        Result<Statement> made = connection.statement();
        if (!made)
            return made.error();
        Statement& q = made.value();
        if (Result<void> one =
                q.runOne(QStringLiteral("SELECT examinee_id, program, finished_ms, seq"
                                        " FROM examination WHERE id = ?"),
                         {examinationId},
                         StoreError::withMessage(
                             Kind::NotFound, QStringLiteral("Nie znaleziono takiego badania.")));
            !one)
            return one;
        // An examination without an examinee has no one to look up, so the answer is an empty list
        // and not an error.
        if (q.isNull(0))
            return {};
        // Earlier means a smaller finished_ms or, at the same one, a smaller seq, so the time is
        // bound twice. Against an examination at 1000 with seq 7, one at 1000 with seq 5 or at 999
        // with seq 12 is earlier, and one at 1000 with seq 9 is not. The same test leaves out the
        // examination itself.
        const QVariantList key = {q.value(0).toString(), q.integer(1), q.big(2), q.big(2),
                                  q.big(3)};
        q.finish();
        // Through the examinee index, newest first; the stimuli's figures by their key.
        if (Result<void> ran = q.run(
                QStringLiteral(
                    "SELECT x.id, x.finished_ms, x.finished_offset, x.finished_date,"
                    " x.median_time, x.error_count, x.has_details,"
                    " (SELECT COUNT(*) FROM stimulus s WHERE s.examination_seq = x.seq AND"
                    " (s.reaction < 240 OR s.reaction > 243)),"
                    " (SELECT SUM(s.reaction) FROM stimulus s WHERE s.examination_seq = x.seq AND"
                    " (s.reaction < 240 OR s.reaction > 243)),"
                    " (SELECT SUM(s.reaction * s.reaction) FROM stimulus s WHERE"
                    " s.examination_seq = x.seq AND (s.reaction < 240 OR s.reaction > 243))"
                    " FROM examination x WHERE x.examinee_id = ? AND x.program = ? AND"
                    " (x.finished_ms < ? OR (x.finished_ms = ? AND x.seq < ?))"
                    " ORDER BY x.finished_ms DESC, x.seq DESC"),
                key);
            !ran)
            return ran;
        while (q.next()) {
            EarlierExamination e;
            e.id = q.text(0);
            e.finished = q.moment(1, 2);
            e.day = q.date(3);
            // An examination without details is still listed, but its values stay unset, so they
            // score as no value.
            if (q.flag(6)) {
                if (!q.isNull(4))
                    e.values.medianRt = q.integer(4) / 100.0;
                if (!q.isNull(5))
                    e.values.errors = q.integer(5);
                SetSpread(e.values, q.big(7), q.value(8).toDouble(), q.value(9).toDouble());
            }
            earlier << e;
        }
        return q.finished();
    });
    if (!read)
        return read.error();
    return earlier;
}

}  // namespace tarvolin::records
