#include "records/SqlStore.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "records/Aggregates.h"
#include "records/SearchKey.h"
#include "records/ServerText.h"
#include "records/Transaction.h"
#include "records/Validation.h"

namespace tarvolin::records {

namespace {

using Kind = StoreError::Kind;

constexpr int kMaxSearchWords = 4;
constexpr int kMaxListed = 1000;

// NOT NULL text columns get '' for a null QString (Qt Sql binds a null QString as NULL).
QVariant Text(const QString& text) {
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

QVariant TextOrNull(const QString& text) {
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

QVariant IntOrNull(std::optional<int> value) {
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<int>());
}

QVariant BytesOrNull(const QByteArray* bytes) {
    return bytes ? QVariant(*bytes) : QVariant(QMetaType::fromType<QByteArray>());
}

// Texts as the engine keeps them: as they are on SQLite, escaped on PostgreSQL, which cannot
// hold U+0000 (ServerText.h). Every text bound goes through Stored, every text read through
// TextAt.
bool EscapesText(const QSqlQuery& q) {
    return q.driver() && q.driver()->dbmsType() == QSqlDriver::PostgreSQL;
}

QVariant Stored(const QSqlQuery& q, const QVariant& value) {
    if (value.typeId() != QMetaType::QString || value.isNull() || !EscapesText(q))
        return value;
    return EscapeServerText(value.toString());
}

QString TextAt(const QSqlQuery& q, int column) {
    const QString text = q.value(column).toString();
    return EscapesText(q) ? UnescapeServerText(text) : text;
}

std::uint8_t Byte(const QVariant& value) {
    return static_cast<std::uint8_t>(value.toUInt());
}

Moment MomentAt(const QSqlQuery& q, int column) {
    return {q.value(column).toLongLong(), q.value(column + 1).toInt()};
}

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

// ---- examinee columns

constexpr const char* kExamineeColumns =
    "id, code, surname, given_names, birth_date, sex, notes, changed_ms, changed_offset,"
    " changed_station";

Examinee ReadExaminee(const QSqlQuery& q) {
    Examinee e;
    e.id = q.value(0).toString();
    e.code = TextAt(q, 1);
    e.surname = TextAt(q, 2);
    e.givenNames = TextAt(q, 3);
    if (!q.value(4).isNull())
        e.birthDate = QDate::fromString(q.value(4).toString(), Qt::ISODate);
    e.sex = SexOf(q.value(5).toInt());
    e.notes = TextAt(q, 6);
    e.changed = MomentAt(q, 7);
    e.changedStation = TextAt(q, 9);
    return e;
}

// ---- examination columns, in the order ReadExamination and the upsert use them

using Columns = std::vector<std::pair<const char*, QVariant>>;

Columns ExaminationColumns(const Examination& x) {
    const ExaminationSummary* s = x.summary ? &*x.summary : nullptr;
    const ExaminationDetails* d = x.details ? &*x.details : nullptr;
    auto value = [s](std::uint8_t protocol::SummaryResults::*field) {
        return s ? QVariant(int(s->values.*field)) : QVariant(QMetaType::fromType<int>());
    };
    const bool disagree = s && d && TalliesDisagree(s->values, d->results);
    return {
        {"id", x.id},
        {"examinee_id", TextOrNull(x.examineeId)},
        {"station", Text(x.station)},
        {"examiner", Text(x.examiner)},
        {"port", Text(x.port)},
        {"program", x.program},
        {"layout", x.layout},
        {"started_ms", x.started.utcMs},
        {"started_offset", x.started.offsetMinutes},
        {"finished_ms", x.finished.utcMs},
        {"finished_offset", x.finished.offsetMinutes},
        {"finished_date", x.finished.localDate().toString(Qt::ISODate)},
        {"has_summary", s ? 1 : 0},
        {"mean_time", value(&protocol::SummaryResults::Srednia)},
        {"shortest_time", value(&protocol::SummaryResults::Min)},
        {"longest_time", value(&protocol::SummaryResults::Max)},
        {"correct", value(&protocol::SummaryResults::POP)},
        {"no_reaction", value(&protocol::SummaryResults::BrakRN)},
        {"no_reaction_correct", value(&protocol::SummaryResults::BrakRP)},
        {"wrong_button", value(&protocol::SummaryResults::Niewlp)},
        {"should_not_react", value(&protocol::SummaryResults::NienalR)},
        {"between_stimuli", value(&protocol::SummaryResults::ReakPom)},
        {"summary_frame", BytesOrNull(s ? &s->frame : nullptr)},
        {"has_details", d ? 1 : 0},
        {"duration", IntOrNull(d ? std::optional<int>(d->results.Duration) : std::nullopt)},
        {"details_frame", BytesOrNull(d ? &d->frame : nullptr)},
        {"stimulus_count",
         IntOrNull(d ? std::optional<int>(int(d->results.Count())) : std::nullopt)},
        {"median_time", IntOrNull(d ? MedianReactionTime(d->results) : std::nullopt)},
        {"error_count", IntOrNull(d ? std::optional<int>(ErrorCount(d->results)) : std::nullopt)},
        {"tallies_disagree", disagree ? 1 : 0},
        {"attribution", static_cast<qint64>(x.attribution.toInt())},
    };
}

// Values are bound by name: Qt Sql binds a named value several times faster than a
// positional one, and a save binds hundreds.
QString Placeholder(const char* column) {
    return QLatin1Char(':') + QString::fromLatin1(column);
}

QString UpsertExaminationSql() {
    const Columns columns = ExaminationColumns(Examination{});
    QString names;
    QString marks;
    QString updates;
    for (const auto& [name, value] : columns) {
        const QString column = QString::fromLatin1(name);
        if (!names.isEmpty()) {
            names += QLatin1String(", ");
            marks += QLatin1String(", ");
        }
        names += column;
        marks += Placeholder(name);
        if (column == QLatin1String("id"))
            continue;
        if (!updates.isEmpty())
            updates += QLatin1String(", ");
        updates += column + QLatin1String(" = excluded.") + column;
    }
    return QStringLiteral(
               "INSERT INTO examination (%1) VALUES (%2) ON CONFLICT (id) DO UPDATE SET %3"
               " RETURNING seq")
        .arg(names, marks, updates);
}

QString ExaminationSelectList() {
    QString names = QStringLiteral("seq");
    for (const auto& [name, value] : ExaminationColumns(Examination{}))
        names += QLatin1String(", ") + QString::fromLatin1(name);
    return names;
}

// Reads what ExaminationSelectList selects, stimuli aside.
Examination ReadExamination(const QSqlQuery& q) {
    Examination x;
    x.id = q.value(1).toString();
    x.examineeId = q.value(2).toString();
    x.station = TextAt(q, 3);
    x.examiner = TextAt(q, 4);
    x.port = TextAt(q, 5);
    x.program = q.value(6).toInt();
    x.layout = q.value(7).toInt();
    x.started = MomentAt(q, 8);
    x.finished = MomentAt(q, 10);
    if (q.value(13).toInt() != 0) {
        ExaminationSummary s;
        s.values = {Byte(q.value(14)), Byte(q.value(15)), Byte(q.value(16)),
                    Byte(q.value(17)), Byte(q.value(18)), Byte(q.value(19)),
                    Byte(q.value(20)), Byte(q.value(21)), Byte(q.value(22))};
        s.frame = q.value(23).toByteArray();
        x.summary = std::move(s);
    }
    if (q.value(24).toInt() != 0) {
        ExaminationDetails d;
        d.results.Duration = Byte(q.value(25));
        d.frame = q.value(26).toByteArray();
        x.details = std::move(d);
    }
    x.talliesDisagree = q.value(30).toInt() != 0;
    x.attribution = Attribution::fromInt(static_cast<int>(q.value(31).toLongLong()));
    return x;
}

constexpr int kStimulusCountColumn = 27;

constexpr std::size_t kStimuliPerInsert = 25;
constexpr int kStimulusColumns = 6;

// ":s<row>_<column>" for every value of a full insert, made once.
const QStringList& StimulusPlaceholders() {
    static const QStringList names = [] {
        QStringList list;
        for (std::size_t row = 0; row < kStimuliPerInsert; ++row) {
            for (int column = 0; column < kStimulusColumns; ++column)
                list << QStringLiteral(":s%1_%2").arg(row).arg(column);
        }
        return list;
    }();
    return names;
}

QString InsertStimuliSql(int rows) {
    const QStringList& names = StimulusPlaceholders();
    QString sql = QStringLiteral(
        "INSERT INTO stimulus (examination_seq, position, seconds, hundredths, kinds, reaction)"
        " VALUES ");
    for (int row = 0; row < rows; ++row) {
        sql += row == 0 ? QLatin1String("(") : QLatin1String(", (");
        for (int column = 0; column < kStimulusColumns; ++column) {
            if (column > 0)
                sql += QLatin1String(", ");
            sql += names[row * kStimulusColumns + column];
        }
        sql += QLatin1Char(')');
    }
    return sql;
}

// ---- history

struct Where {
    QString sql;  // "" or " WHERE ..." over examination x
    QVariantList values;
};

Where WhereOf(const HistoryFilter& f) {
    QStringList terms;
    Where where;
    if (!f.examineeId.isEmpty()) {
        terms << QStringLiteral("x.examinee_id = ?");
        where.values << f.examineeId;
    }
    if (f.unassignedOnly)
        terms << QStringLiteral("x.examinee_id IS NULL");
    if (f.from.isValid()) {
        terms << QStringLiteral("x.finished_ms >= ?");
        where.values << f.from.toMSecsSinceEpoch();
    }
    if (f.to.isValid()) {
        terms << QStringLiteral("x.finished_ms < ?");
        where.values << f.to.toMSecsSinceEpoch();
    }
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
    if (f.program != 0) {
        terms << QStringLiteral("x.program = ?");
        where.values << f.program;
    }
    if (!terms.isEmpty())
        where.sql = QLatin1String(" WHERE ") + terms.join(QLatin1String(" AND "));
    return where;
}

QString OrderOf(const HistoryFilter& f) {
    return f.order == HistoryFilter::Order::NewestFirst
               ? QStringLiteral(" ORDER BY x.finished_ms DESC, x.seq DESC")
               : QStringLiteral(" ORDER BY x.finished_ms, x.seq");
}

constexpr const char* kHistoryColumns =
    "SELECT x.id, x.finished_ms, x.finished_offset, x.examinee_id, e.code, e.surname,"
    " e.given_names, x.station, x.program, x.layout, x.has_summary, x.mean_time,"
    " x.shortest_time, x.longest_time, x.correct, x.no_reaction, x.no_reaction_correct,"
    " x.wrong_button, x.should_not_react, x.between_stimuli, x.has_details,"
    " x.tallies_disagree, x.attribution";
constexpr int kHistoryColumnCount = 23;
constexpr const char* kHistoryFrom =
    " FROM examination x LEFT JOIN examinee e ON e.id = x.examinee_id";

HistoryRow ReadHistoryRow(const QSqlQuery& q) {
    HistoryRow r;
    r.id = q.value(0).toString();
    r.finished = MomentAt(q, 1);
    r.examineeId = q.value(3).toString();
    r.examineeCode = TextAt(q, 4);
    r.surname = TextAt(q, 5);
    r.givenNames = TextAt(q, 6);
    r.station = TextAt(q, 7);
    r.program = q.value(8).toInt();
    r.layout = q.value(9).toInt();
    if (q.value(10).toInt() != 0) {
        r.summary =
            protocol::SummaryResults{Byte(q.value(11)), Byte(q.value(12)), Byte(q.value(13)),
                                     Byte(q.value(14)), Byte(q.value(15)), Byte(q.value(16)),
                                     Byte(q.value(17)), Byte(q.value(18)), Byte(q.value(19))};
    }
    r.hasDetails = q.value(20).toInt() != 0;
    r.talliesDisagree = q.value(21).toInt() != 0;
    r.attribution = Attribution::fromInt(static_cast<int>(q.value(22).toLongLong()));
    return r;
}

void Bind(QSqlQuery& q, const QVariantList& values) {
    for (const QVariant& v : values)
        q.addBindValue(Stored(q, v));
}

int AtLeastOne(int limit) {
    return std::clamp(limit, 1, kMaxListed);
}

// ---- examinations in full

// The members of a reference group: examinations with no flag (the partial indexes' rule).
constexpr const char* kUnflagged = "x.tallies_disagree = 0 AND x.attribution = 0";

// What the full rows read beside the history's columns, from column kHistoryColumnCount on.
constexpr const char* kFullColumns =
    ", x.seq, x.started_ms, x.started_offset, e.birth_date, x.duration, x.stimulus_count,"
    " x.median_time, x.error_count, CASE WHEN %1 THEN 1 ELSE 0 END";

constexpr int kExaminationsPerBatch = 256;

// One measure's reference group of one program: the values its members hold, rising, how
// many hold each, and how many hold a smaller one.
struct Group {
    std::vector<int> values;
    std::vector<qint64> equal;
    std::vector<qint64> below;
    qint64 size = 0;
};
using Groups = std::map<int, Group>;  // by program

// Every program's group in one pass over the measure's index; at most nine programs of a few
// hundred values each, however many examinations there are.
Result<Groups> ReadGroups(QSqlDatabase& db, const Dialect& dialect, const QString& column) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT x.program, %1, COUNT(*) FROM examination x"
                             " WHERE %1 IS NOT NULL AND %2 GROUP BY x.program, %1"
                             " ORDER BY x.program, %1")
                  .arg(column, QLatin1String(kUnflagged)));
    if (!q.exec())
        return dialect.classify(q.lastError());
    Groups groups;
    while (q.next()) {
        Group& g = groups[q.value(0).toInt()];
        const qint64 n = q.value(2).toLongLong();
        g.values.push_back(q.value(1).toInt());
        g.equal.push_back(n);
        g.below.push_back(g.size);
        g.size += n;
    }
    if (q.lastError().isValid())
        return dialect.classify(q.lastError());
    return groups;
}

// What reference() counts for `value` in the group of `program` with the ranked examination
// left out; `member` says whether that examination is in the group itself.
ReferencePlace PlaceIn(const Groups& groups, int program, int value, bool member) {
    ReferencePlace place;
    const auto group = groups.find(program);
    if (group == groups.end())
        return place;
    const Group& g = group->second;
    const auto at = std::lower_bound(g.values.begin(), g.values.end(), value);
    const auto i = static_cast<std::size_t>(at - g.values.begin());
    place.size = g.size;
    place.below = at == g.values.end() ? g.size : g.below[i];
    place.equal = at != g.values.end() && *at == value ? g.equal[i] : 0;
    if (member && place.equal > 0) {
        --place.size;
        --place.equal;
    }
    return place;
}

}  // namespace

HistorySql HistorySqlOf(const HistoryFilter& filter) {
    Where where = WhereOf(filter);
    return {std::move(where.sql), std::move(where.values), OrderOf(filter)};
}

SqlStore::SqlStore(const QString& connectionName, const Dialect& dialect, QString location,
                   Reconnect reconnect)
    : connectionName_(connectionName),
      db_(QSqlDatabase::database(connectionName, false)),
      dialect_(dialect),
      location_(std::move(location)),
      reconnect_(std::move(reconnect)) {}

SqlStore::~SqlStore() {
    if (!db_.isOpen()) {
        dropConnection();
        return;
    }
    prepared_.clear();
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

void SqlStore::dropConnection() {
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
    prepared_.clear();
}

Result<void> SqlStore::connected() {
    if (reconnect_.notice && db_.isValid())
        reconnect_.notice(db_);
    if (db_.isOpen())
        return {};
    if (!reconnect_.open)
        return StoreError::of(Kind::Unavailable);
    dropConnection();
    Result<void> opened = reconnect_.open(connectionName_);
    db_ = QSqlDatabase::database(connectionName_, false);
    return opened;
}

// ---- examinees

Result<void> SqlStore::saveExaminee(const Examinee& e) {
    if (Result<void> open = connected(); !open)
        return open;
    if (Result<void> valid = Check(e); !valid)
        return valid;
    // Before the transaction: a statement freed inside one the server has aborted would fail.
    QSqlQuery q(db_);
    WriteTransaction transaction(db_, dialect_);
    if (!transaction.begun())
        return transaction.begun();
    const QString codeKey = CodeKey(e.code);
    q.prepare(QStringLiteral("SELECT id FROM examinee WHERE code_key = ?"));
    q.addBindValue(Stored(q, codeKey));
    if (!q.exec())
        return dialect_.classify(q.lastError());
    if (q.next() && q.value(0).toString() != e.id)
        return StoreError::of(Kind::Duplicate);
    q.finish();
    q.prepare(QStringLiteral(
        "INSERT INTO examinee (id, code, code_key, surname, given_names, birth_date, sex, notes,"
        " search_key, changed_ms, changed_offset, changed_station)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
        " ON CONFLICT (id) DO UPDATE SET code = excluded.code, code_key = excluded.code_key,"
        " surname = excluded.surname, given_names = excluded.given_names,"
        " birth_date = excluded.birth_date, sex = excluded.sex, notes = excluded.notes,"
        " search_key = excluded.search_key, changed_ms = excluded.changed_ms,"
        " changed_offset = excluded.changed_offset, changed_station = excluded.changed_station"
        // The later change wins, whatever order changes arrive in (a station's may wait in
        // its outbox); the same instant is settled by the station's name, so every server
        // and every order of arrival ends with the same record.
        " WHERE examinee.changed_ms < excluded.changed_ms"
        " OR (examinee.changed_ms = excluded.changed_ms"
        " AND examinee.changed_station <= excluded.changed_station)"));
    Bind(q, {e.id, Text(e.code), codeKey, Text(e.surname), Text(e.givenNames),
             e.birthDate.isNull() ? QVariant(QMetaType::fromType<QString>())
                                  : QVariant(e.birthDate.toString(Qt::ISODate)),
             static_cast<int>(e.sex), Text(e.notes), SearchKeyOf(e), e.changed.utcMs,
             e.changed.offsetMinutes, Text(e.changedStation)});
    if (!q.exec())
        return dialect_.classify(q.lastError());
    if (q.numRowsAffected() == 0)
        return StoreError::of(Kind::Superseded);
    if (Result<void> committed = transaction.commit(); !committed)
        return committed;
    announce({StoreChange::Kind::ExamineeSaved, {}, e.id});
    return {};
}

Result<Examinee> SqlStore::oneExaminee(const char* condition, const QString& value) {
    if (Result<void> open = connected(); !open)
        return open.error();
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM examinee WHERE %2")
                  .arg(QLatin1String(kExamineeColumns), QLatin1String(condition)));
    q.addBindValue(Stored(q, value));
    if (!q.exec())
        return dialect_.classify(q.lastError());
    if (!q.next()) {
        if (q.lastError().isValid())
            return dialect_.classify(q.lastError());
        return StoreError::withMessage(Kind::NotFound,
                                       QStringLiteral("Nie znaleziono takiego badanego."));
    }
    return ReadExaminee(q);
}

Result<Examinee> SqlStore::examineeById(const QString& id) {
    return oneExaminee("id = ?", id);
}

Result<Examinee> SqlStore::examineeByCode(const QString& code) {
    return oneExaminee("code_key = ?", CodeKey(code));
}

Result<QList<Examinee>> SqlStore::findExaminees(const QString& typed, int limit) {
    if (Result<void> open = connected(); !open)
        return open.error();
    const QStringList words = SearchWords(typed, kMaxSearchWords);
    QString sql = QStringLiteral("SELECT %1 FROM examinee").arg(QLatin1String(kExamineeColumns));
    QVariantList values;
    for (int i = 0; i < words.size(); ++i) {
        sql += i == 0 ? QLatin1String(" WHERE ") : QLatin1String(" AND ");
        sql += QLatin1String("search_key LIKE ? ESCAPE '!'");
        values << LikePattern(words[i], false);
    }
    if (!words.isEmpty()) {
        sql += QLatin1String(
            " ORDER BY CASE WHEN code_key LIKE ? ESCAPE '!' THEN 0 ELSE 1 END,"
            " code_key LIMIT ?");
        values << LikePattern(words.front(), true);
    } else {
        sql += QLatin1String(" ORDER BY code_key LIMIT ?");
    }
    values << AtLeastOne(limit);
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(sql);
    Bind(q, values);
    if (!q.exec())
        return dialect_.classify(q.lastError());
    QList<Examinee> found;
    while (q.next())
        found << ReadExaminee(q);
    if (q.lastError().isValid())
        return dialect_.classify(q.lastError());
    return found;
}

Result<QSqlQuery*> SqlStore::prepared(const QString& sql) {
    auto found = prepared_.find(sql);
    if (found == prepared_.end()) {
        QSqlQuery query(db_);
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            return dialect_.classify(query.lastError());
        found = prepared_.emplace(sql, std::move(query)).first;
    }
    return &found->second;
}

Result<bool> SqlStore::examineeExists(const QString& id) {
    Result<QSqlQuery*> query = prepared(QStringLiteral("SELECT 1 FROM examinee WHERE id = ?"));
    if (!query)
        return query.error();
    QSqlQuery& q = *query.value();
    q.bindValue(0, id);
    if (!q.exec())
        return dialect_.classify(q.lastError());
    const bool found = q.next();
    q.finish();
    return found;
}

// ---- examinations

Result<Saved> SqlStore::saveExamination(const Examination& x) {
    if (Result<void> valid = Check(x); !valid)
        return valid.error();
    if (Result<void> open = connected(); !open)
        return open.error();
    WriteTransaction transaction(db_, dialect_);
    if (!transaction.begun())
        return transaction.begun().error();
    if (!x.examineeId.isEmpty()) {
        Result<bool> exists = examineeExists(x.examineeId);
        if (!exists)
            return exists.error();
        if (!exists.value())
            return StoreError::withMessage(
                Kind::NotFound,
                QStringLiteral("Nie znaleziono badanego, do którego należy badanie."));
    }
    static const QString upsertSql = UpsertExaminationSql();
    Result<QSqlQuery*> upsert = prepared(upsertSql);
    if (!upsert)
        return upsert.error();
    static const QStringList placeholders = [] {
        QStringList names;
        for (const auto& [name, value] : ExaminationColumns(Examination{}))
            names << Placeholder(name);
        return names;
    }();
    int column = 0;
    for (const auto& [name, value] : ExaminationColumns(x))
        upsert.value()->bindValue(placeholders[column++], Stored(*upsert.value(), value));
    if (!upsert.value()->exec() || !upsert.value()->next())
        return dialect_.classify(upsert.value()->lastError());
    const qint64 seq = upsert.value()->value(0).toLongLong();
    upsert.value()->finish();

    Result<QSqlQuery*> clear =
        prepared(QStringLiteral("DELETE FROM stimulus WHERE examination_seq = ?"));
    if (!clear)
        return clear.error();
    clear.value()->bindValue(0, seq);
    if (!clear.value()->exec())
        return dialect_.classify(clear.value()->lastError());
    if (x.details) {
        // Several rows per statement: each statement run through Qt Sql costs more than the
        // rows it writes.
        const protocol::ResultDetails& r = x.details->results;
        for (std::size_t first = 0; first < r.Count(); first += kStimuliPerInsert) {
            const std::size_t rows = std::min(kStimuliPerInsert, r.Count() - first);
            Result<QSqlQuery*> insert = prepared(InsertStimuliSql(int(rows)));
            if (!insert)
                return insert.error();
            QSqlQuery& q = *insert.value();
            const QStringList& names = StimulusPlaceholders();
            int k = 0;
            for (std::size_t i = first; i < first + rows; ++i) {
                q.bindValue(names[k++], seq);
                q.bindValue(names[k++], static_cast<int>(i));
                q.bindValue(names[k++], int(r.Entries[i].Seconds));
                q.bindValue(names[k++], int(r.Entries[i].Hundredths));
                q.bindValue(names[k++], int(r.Entries[i].Kinds));
                q.bindValue(names[k++], int(r.Reactions[i]));
            }
            if (!q.exec())
                return dialect_.classify(q.lastError());
        }
    }
    if (Result<void> committed = transaction.commit(); !committed)
        return committed.error();
    announce({StoreChange::Kind::ExaminationSaved, x.id, x.examineeId});
    return Saved::Stored;
}

Result<Examination> SqlStore::examination(const QString& id) {
    if (Result<void> open = connected(); !open)
        return open.error();
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    static const QString select =
        QStringLiteral("SELECT %1 FROM examination WHERE id = ?").arg(ExaminationSelectList());
    q.prepare(select);
    q.addBindValue(id);
    if (!q.exec())
        return dialect_.classify(q.lastError());
    if (!q.next()) {
        if (q.lastError().isValid())
            return dialect_.classify(q.lastError());
        return StoreError::withMessage(Kind::NotFound,
                                       QStringLiteral("Nie znaleziono takiego badania."));
    }
    Examination x = ReadExamination(q);
    const qint64 seq = q.value(0).toLongLong();
    const int expected = q.value(kStimulusCountColumn).toInt();
    q.finish();
    if (!x.details)
        return x;
    protocol::ResultDetails& r = x.details->results;
    q.prepare(QStringLiteral(
        "SELECT seconds, hundredths, kinds, reaction FROM stimulus WHERE examination_seq = ?"
        " ORDER BY position"));
    q.addBindValue(seq);
    if (!q.exec())
        return dialect_.classify(q.lastError());
    while (q.next()) {
        r.Entries.push_back({Byte(q.value(0)), Byte(q.value(1)), Byte(q.value(2))});
        r.Reactions.push_back(Byte(q.value(3)));
    }
    if (q.lastError().isValid())
        return dialect_.classify(q.lastError());
    if (static_cast<int>(r.Entries.size()) != expected)
        return StoreError::of(Kind::Corrupt,
                              QStringLiteral("stimulus rows do not match their count"));
    return x;
}

Result<void> SqlStore::assignExamination(const QString& examinationId, const QString& examineeId) {
    if (Result<void> open = connected(); !open)
        return open;
    // Before the transaction: a statement freed inside one the server has aborted would fail.
    QSqlQuery q(db_);
    WriteTransaction transaction(db_, dialect_);
    if (!transaction.begun())
        return transaction.begun();
    if (!examineeId.isEmpty()) {
        Result<bool> exists = examineeExists(examineeId);
        if (!exists)
            return exists.error();
        if (!exists.value())
            return StoreError::withMessage(Kind::NotFound,
                                           QStringLiteral("Nie znaleziono takiego badanego."));
    }
    q.prepare(QStringLiteral("UPDATE examination SET examinee_id = ? WHERE id = ?"));
    q.addBindValue(TextOrNull(examineeId));
    q.addBindValue(examinationId);
    if (!q.exec())
        return dialect_.classify(q.lastError());
    if (q.numRowsAffected() != 1)
        return StoreError::withMessage(Kind::NotFound,
                                       QStringLiteral("Nie znaleziono takiego badania."));
    if (Result<void> committed = transaction.commit(); !committed)
        return committed;
    announce({StoreChange::Kind::ExaminationAssigned, examinationId, examineeId});
    return {};
}

Result<void> SqlStore::deleteExamination(const QString& id) {
    if (Result<void> open = connected(); !open)
        return open;
    // Before the transaction: a statement freed inside one the server has aborted would fail.
    QSqlQuery q(db_);
    WriteTransaction transaction(db_, dialect_);
    if (!transaction.begun())
        return transaction.begun();
    q.prepare(QStringLiteral("SELECT seq, examinee_id FROM examination WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec())
        return dialect_.classify(q.lastError());
    if (!q.next())
        return StoreError::withMessage(Kind::NotFound,
                                       QStringLiteral("Nie znaleziono takiego badania."));
    const qint64 seq = q.value(0).toLongLong();
    const QString examineeId = q.value(1).toString();
    q.finish();
    for (const char* sql : {"DELETE FROM stimulus WHERE examination_seq = ?",
                            "DELETE FROM examination WHERE seq = ?"}) {
        q.prepare(QString::fromLatin1(sql));
        q.addBindValue(seq);
        if (!q.exec())
            return dialect_.classify(q.lastError());
    }
    if (Result<void> committed = transaction.commit(); !committed)
        return committed;
    announce({StoreChange::Kind::ExaminationDeleted, id, examineeId});
    return {};
}

// ---- history

Result<qint64> SqlStore::countHistory(const HistoryFilter& filter) {
    if (Result<void> open = connected(); !open)
        return open.error();
    const Where where = WhereOf(filter);
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(QLatin1String("SELECT COUNT(*) FROM examination x") + where.sql);
    Bind(q, where.values);
    if (!q.exec() || !q.next())
        return dialect_.classify(q.lastError());
    return q.value(0).toLongLong();
}

Result<QList<HistoryRow>> SqlStore::historyPage(const HistoryFilter& filter, qint64 offset,
                                                int limit) {
    if (Result<void> open = connected(); !open)
        return open.error();
    const Where where = WhereOf(filter);
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(QLatin1String(kHistoryColumns) + QLatin1String(kHistoryFrom) + where.sql +
              OrderOf(filter) + QLatin1String(" LIMIT ? OFFSET ?"));
    Bind(q, where.values);
    q.addBindValue(AtLeastOne(limit));
    q.addBindValue(std::max<qint64>(offset, 0));
    if (!q.exec())
        return dialect_.classify(q.lastError());
    QList<HistoryRow> rows;
    while (q.next())
        rows << ReadHistoryRow(q);
    if (q.lastError().isValid())
        return dialect_.classify(q.lastError());
    return rows;
}

Result<void> SqlStore::forEachHistoryRow(const HistoryFilter& filter,
                                         const std::function<bool(const HistoryRow&)>& visit) {
    if (Result<void> open = connected(); !open)
        return open;
    const Where where = WhereOf(filter);
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(QLatin1String(kHistoryColumns) + QLatin1String(kHistoryFrom) + where.sql +
              OrderOf(filter));
    Bind(q, where.values);
    if (!q.exec())
        return dialect_.classify(q.lastError());
    while (q.next()) {
        if (!visit(ReadHistoryRow(q)))
            return {};
    }
    if (q.lastError().isValid())
        return dialect_.classify(q.lastError());
    return {};
}

Result<void> SqlStore::forEachTrial(const HistoryFilter& filter,
                                    const std::function<bool(const TrialRow&)>& visit) {
    if (Result<void> open = connected(); !open)
        return open;
    const Where where = WhereOf(filter);
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(
        QLatin1String("SELECT x.id, x.finished_ms, x.finished_offset, e.code, x.station, x.program,"
                      " x.layout, s.position, s.seconds, s.hundredths, s.kinds, s.reaction,"
                      " x.started_ms, x.started_offset, x.stimulus_count"
                      " FROM examination x JOIN stimulus s ON s.examination_seq = x.seq"
                      " LEFT JOIN examinee e ON e.id = x.examinee_id") +
        where.sql + OrderOf(filter) + QLatin1String(", s.position"));
    Bind(q, where.values);
    if (!q.exec())
        return dialect_.classify(q.lastError());
    TrialRow t;
    while (q.next()) {
        t.examinationId = q.value(0).toString();
        t.finished = MomentAt(q, 1);
        t.examineeCode = TextAt(q, 3);
        t.station = TextAt(q, 4);
        t.program = q.value(5).toInt();
        t.layout = q.value(6).toInt();
        t.position = q.value(7).toInt();
        t.stimulus = {Byte(q.value(8)), Byte(q.value(9)), Byte(q.value(10))};
        t.reaction = Byte(q.value(11));
        t.started = MomentAt(q, 12);
        t.stimulusCount = q.value(14).toInt();
        if (!visit(t))
            return {};
    }
    if (q.lastError().isValid())
        return dialect_.classify(q.lastError());
    return {};
}

Result<void> SqlStore::forEachExamination(const HistoryFilter& filter,
                                          const std::function<bool(const ExaminationRow&)>& visit) {
    // The groups and every batch from one snapshot, where the engine keeps one per
    // transaction (SQLite); nothing is written, so it always ends with a rollback.
    if (!db_.transaction())
        return dialect_.classify(db_.lastError());
    struct Snapshot {
        QSqlDatabase& db;
        ~Snapshot() { db.rollback(); }
    } snapshot{db_};

    Result<Groups> medians = ReadGroups(db_, dialect_, QStringLiteral("x.median_time"));
    if (!medians)
        return medians.error();
    Result<Groups> errors = ReadGroups(db_, dialect_, QStringLiteral("x.error_count"));
    if (!errors)
        return errors.error();

    // Batches of examinations, each starting after the last one of the batch before (by the
    // order's own key), so no query stays open while `visit` runs.
    const Where where = WhereOf(filter);
    const bool newestFirst = filter.order == HistoryFilter::Order::NewestFirst;
    const QString head = QLatin1String(kHistoryColumns) +
                         QString::fromLatin1(kFullColumns).arg(QLatin1String(kUnflagged)) +
                         QLatin1String(kHistoryFrom);
    const QString after = QLatin1String(where.sql.isEmpty() ? " WHERE " : " AND ") +
                          QLatin1String(newestFirst ? "(x.finished_ms, x.seq) < (?, ?)"
                                                    : "(x.finished_ms, x.seq) > (?, ?)");
    const QString firstBatch = head + where.sql + OrderOf(filter) + QLatin1String(" LIMIT ?");
    const QString nextBatch =
        head + where.sql + after + OrderOf(filter) + QLatin1String(" LIMIT ?");
    std::vector<ExaminationRow> batch;
    std::vector<std::pair<qint64, int>> stored;  // seq and stimulus count of each row
    qint64 lastMs = 0;
    qint64 lastSeq = 0;
    for (bool first = true;; first = false) {
        batch.clear();
        stored.clear();
        {
            QSqlQuery q(db_);
            q.setForwardOnly(true);
            q.prepare(first ? firstBatch : nextBatch);
            Bind(q, where.values);
            if (!first) {
                q.addBindValue(lastMs);
                q.addBindValue(lastSeq);
            }
            q.addBindValue(kExaminationsPerBatch);
            if (!q.exec())
                return dialect_.classify(q.lastError());
            while (q.next()) {
                constexpr int c = kHistoryColumnCount;
                ExaminationRow& row = batch.emplace_back();
                row.history = ReadHistoryRow(q);
                row.started = MomentAt(q, c + 1);
                if (!q.value(c + 3).isNull())
                    row.birthDate = QDate::fromString(q.value(c + 3).toString(), Qt::ISODate);
                if (row.history.hasDetails) {
                    row.details.emplace();
                    row.details->Duration = Byte(q.value(c + 4));
                }
                const bool member = q.value(c + 8).toInt() != 0;
                if (!q.value(c + 6).isNull())
                    row.medianPlace = PlaceIn(medians.value(), row.history.program,
                                              q.value(c + 6).toInt(), member);
                if (!q.value(c + 7).isNull())
                    row.errorPlace = PlaceIn(errors.value(), row.history.program,
                                             q.value(c + 7).toInt(), member);
                lastMs = row.history.finished.utcMs;
                lastSeq = q.value(c).toLongLong();
                stored.emplace_back(lastSeq, q.value(c + 5).toInt());
            }
            if (q.lastError().isValid())
                return dialect_.classify(q.lastError());
        }
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (!batch[i].details)
                continue;
            Result<QSqlQuery*> stimuli =
                prepared(QStringLiteral("SELECT seconds, hundredths, kinds, reaction FROM stimulus"
                                        " WHERE examination_seq = ? ORDER BY position"));
            if (!stimuli)
                return stimuli.error();
            QSqlQuery& q = *stimuli.value();
            q.bindValue(0, stored[i].first);
            if (!q.exec())
                return dialect_.classify(q.lastError());
            protocol::ResultDetails& r = *batch[i].details;
            while (q.next()) {
                r.Entries.push_back({Byte(q.value(0)), Byte(q.value(1)), Byte(q.value(2))});
                r.Reactions.push_back(Byte(q.value(3)));
            }
            const QSqlError error = q.lastError();
            q.finish();
            if (error.isValid())
                return dialect_.classify(error);
            if (static_cast<int>(r.Entries.size()) != stored[i].second)
                return StoreError::of(Kind::Corrupt,
                                      QStringLiteral("stimulus rows do not match their count"));
        }
        for (const ExaminationRow& row : batch) {
            if (!visit(row))
                return {};
        }
        if (batch.size() < std::size_t(kExaminationsPerBatch))
            return {};
    }
}

// ---- reference group

Result<ReferenceCounts> SqlStore::reference(const ReferenceQuery& query) {
    if (Result<void> open = connected(); !open)
        return open.error();
    const QString column = query.measure == Measure::MedianTime ? QStringLiteral("x.median_time")
                                                                : QStringLiteral("x.error_count");
    const bool byExaminee = query.sex || query.minAge || query.maxAge;
    // Age in whole years on the examination's day, from two ISO dates.
    const QString age = QStringLiteral(
        "(CAST(substr(x.finished_date, 1, 4) AS INTEGER)"
        " - CAST(substr(e.birth_date, 1, 4) AS INTEGER)"
        " - CASE WHEN substr(x.finished_date, 6, 5) < substr(e.birth_date, 6, 5)"
        " THEN 1 ELSE 0 END)");
    QString sql = QStringLiteral(
                      "SELECT COUNT(*), SUM(CASE WHEN %1 < ? THEN 1 ELSE 0 END),"
                      " SUM(CASE WHEN %1 = ? THEN 1 ELSE 0 END), MIN(x.finished_ms),"
                      " MAX(x.finished_ms) FROM examination x")
                      .arg(column);
    QVariantList values{query.value, query.value};
    if (byExaminee)
        sql += QLatin1String(" JOIN examinee e ON e.id = x.examinee_id");
    sql += QStringLiteral(" WHERE x.program = ? AND %1 IS NOT NULL AND %2")
               .arg(column, QLatin1String(kUnflagged));
    values << query.program;
    if (!query.excludeId.isEmpty()) {
        // By the local key, which every index of the group carries along.
        sql +=
            QLatin1String(" AND x.seq <> COALESCE((SELECT seq FROM examination WHERE id = ?), 0)");
        values << query.excludeId;
    }
    if (query.sex) {
        sql += QLatin1String(" AND e.sex = ?");
        values << static_cast<int>(*query.sex);
    }
    if (query.minAge || query.maxAge)
        sql += QLatin1String(" AND e.birth_date IS NOT NULL");
    if (query.minAge) {
        sql += QLatin1String(" AND ") + age + QLatin1String(" >= ?");
        values << *query.minAge;
    }
    if (query.maxAge) {
        sql += QLatin1String(" AND ") + age + QLatin1String(" <= ?");
        values << *query.maxAge;
    }
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(sql);
    Bind(q, values);
    if (!q.exec() || !q.next())
        return dialect_.classify(q.lastError());
    ReferenceCounts counts;
    counts.size = q.value(0).toLongLong();
    counts.below = q.value(1).toLongLong();
    counts.equal = q.value(2).toLongLong();
    if (counts.size > 0) {
        counts.earliest = QDateTime::fromMSecsSinceEpoch(q.value(3).toLongLong(), Qt::UTC);
        counts.latest = QDateTime::fromMSecsSinceEpoch(q.value(4).toLongLong(), Qt::UTC);
    }
    return counts;
}

Result<QStringList> SqlStore::stations() {
    if (Result<void> open = connected(); !open)
        return open.error();
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    // Reads the station index only.
    if (!q.exec(QStringLiteral("SELECT DISTINCT station FROM examination ORDER BY station")))
        return dialect_.classify(q.lastError());
    QStringList names;
    while (q.next())
        names << TextAt(q, 0);
    if (q.lastError().isValid())
        return dialect_.classify(q.lastError());
    return names;
}

}  // namespace tarvolin::records
