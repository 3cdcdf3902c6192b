/*
 * Keeps examinees, examinations and their audit trail in SQL tables. A change runs inside
 * connection_.write together with its audit row, and listeners are told through announce once that
 * write has succeeded. Where the dialect has serverFunctions, saving or erasing an examinee and
 * assigning or deleting an examination go to a server function, whose integer answer is mapped to
 * an error or success; otherwise the statements are run from here one by one. Reads build their
 * columns with a SelectList and take the values by the positions it gave. Long reads go through
 * inBatches, and the norm tables are left to the functions of NormStore.
 */
#include "records/SqlStore.h"

#include <QDateTime>
#include <QTimeZone>
#include <QVariant>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "records/Catalogue.h"
#include "records/NormStore.h"
#include "records/ReferenceGroups.h"
#include "records/SearchKey.h"
#include "records/StoreRows.h"
#include "records/Validation.h"

namespace tarvolin::records {

namespace {

using Kind = StoreError::Kind;
using X = ExaminationColumn;

// Words typed beyond these are ignored, which bounds the number of LIKE conditions in
// findExaminees.
constexpr int kMaxSearchWords = 4;
constexpr int kMaxListed = 1000;
// The most examinations inBatches holds in one round. A round that brings fewer is taken as the
// last one.
constexpr int kExaminationsPerBatch = 256;

// Limits at both ends, whatever the name says: 0 and -5 become 1, 5000 becomes 1000. A negative
// number must not reach the SQL, since SQLite takes a negative LIMIT as no limit at all.
int AtLeastOne(int limit) {
    return std::clamp(limit, 1, kMaxListed);
}

StoreError NoSuchExamination() {
    return StoreError::withMessage(Kind::NotFound,
                                   QStringLiteral("Nie znaleziono takiego badania."));
}

StoreError NoSuchExaminee() {
    return StoreError::withMessage(Kind::NotFound,
                                   QStringLiteral("Nie znaleziono takiego badanego."));
}

// A null that still carries the text type, so a text column gets SQL NULL and not a value of
// unknown type.
QVariant NullText() {
    return QVariant(QMetaType::fromType<QString>());
}

// For columns where an empty text means "none", such as the ids. Stored as NULL they meet the "IS
// NULL" conditions and match nothing in a join, which an empty text would not do.
QVariant TextOrNull(const QString& text) {
    return text.isEmpty() ? NullText() : QVariant(text);
}

// The opposite of TextOrNull: Qt Sql binds a null QString as SQL NULL, so it is replaced with a
// text that is empty but not null.
QVariant NotNull(const QString& text) {
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// One row of the audit trail, in the transaction of the change it records. The server's
// role is the server's own default, never given from here.
Result<void> AppendAudit(Statement& q, const Moment& moment, const QString& station,
                         const QString& examiner, const QString& action,
                         const QString& examinationId, const QString& examineeId,
                         const QString& details = {}) {
    // The values follow the order of the columns named in the text. Station, examiner and details
    // become empty texts when not given and the two ids become NULL; the action is bound as it
    // comes, so the caller has to give one.
    return q.run(QStringLiteral("INSERT INTO audit (moment_ms, moment_offset, station, examiner,"
                                " action, examination_id, examinee_id, details)"
                                " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 {moment.utcMs, moment.offsetMinutes, NotNull(station), NotNull(examiner), action,
                  TextOrNull(examinationId), TextOrNull(examineeId), NotNull(details)});
}

// Returned by saveExamination when its UPDATE for the details touches no row, although the
// examination was found just before in the same transaction.
StoreError NotOurs() {
    return StoreError::withMessage(
        Kind::Denied,
        QStringLiteral("To badanie zapisało inne stanowisko: szczegóły może do niego dodać tylko "
                       "ono."));
}

// Returned when the stimuli read differ in number from the examination's StimulusCount, or when
// one belongs to no examination of the batch. A damaged result is thus reported and not handed on
// as a shorter one.
StoreError StimuliDoNotMatch() {
    return StoreError::of(Kind::Corrupt, QStringLiteral("stimulus rows do not match their count"));
}

}  // namespace

// Gives out the condition, its values in placeholder order and the ordering, built by the same
// WhereOf and OrderOf as historyPage, so a query made from them selects and sorts alike.
HistorySql HistorySqlOf(const HistoryFilter& filter) {
    Where where = WhereOf(filter);
    return {std::move(where.sql), std::move(where.values), OrderOf(filter)};
}

SqlStore::SqlStore(const QString& connectionName, const Dialect& dialect, QString location,
                   Reconnect reconnect)
    : connection_(connectionName, dialect, std::move(reconnect)), location_(std::move(location)) {}

SqlStore::~SqlStore() = default;

// ---- examinees

Result<void> SqlStore::saveExaminee(const Examinee& e) {
    // Inserts or updates by id and refuses a code that another id holds. Invalid data is turned
    // away before a transaction is opened.
    if (Result<void> valid = Check(e); !valid)
        return valid;
    const RowValues<ExamineeColumn> values = ExamineeValues(e);
    // The audit row's examiner is the store's current actor, while its moment and station come
    // from the record itself (changed and changedStation).
    const QString examiner = actor().examiner;
    Result<void> saved = connection_.write([&](Statement& q) -> Result<void> {
        using EC = ExamineeColumn;
        // On this path nothing further down in the transaction runs: one call carries the whole
        // record. Of the answers, 1 becomes Superseded, 2 becomes Duplicate, and any other number
        // counts as saved.
        if (connection_.dialect().serverFunctions) {
            QVariantList arguments;
            // The arguments go in the order of the ExamineeColumn enum with the examiner last, so
            // adding or moving a column means changing the placeholders above the call and the
            // server function's parameters along with it.
            for (std::size_t i = 0; i < Table<EC>::kCount; ++i)
                arguments << values[static_cast<EC>(i)];
            arguments << NotNull(examiner);
            Result<int> answer = callServer(
                q, "SELECT tarvolin_save_examinee(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                arguments);
            if (!answer)
                return answer.error();
            if (answer.value() == 1)
                return StoreError::of(Kind::Superseded);
            if (answer.value() == 2)
                return StoreError::of(Kind::Duplicate);
            return {};
        }
        SelectList list;
        const Picked<EC> owner = list.add("", kExaminee, {EC::Id});
        if (Result<void> ran =
                q.run(QStringLiteral("SELECT %1 FROM examinee WHERE code_key = ?").arg(list.sql()),
                      {values[EC::CodeKey]});
            !ran)
            return ran;
        Result<bool> taken = q.first();
        if (!taken)
            return taken.error();
        // The ids decide: an examinee saved again under an unchanged code finds their own row and
        // passes, while a new id with a code of the same key is a Duplicate. Codes "ab 1" and "AB
        // 1" have the same key.
        if (taken.value() && q.value(owner[EC::Id]).toString() != e.id)
            return StoreError::of(Kind::Duplicate);
        q.finish();
        // What the change touches, by field name (never the values) for the audit trail.
        static constexpr std::array<std::pair<EC, const char*>, 6> kFields = {{
            {EC::Code, "code"},
            {EC::Surname, "surname"},
            {EC::GivenNames, "given_names"},
            {EC::BirthDate, "birth_date"},
            {EC::Sex, "sex"},
            {EC::Notes, "notes"},
        }};
        const ExamineeRead& read = ExamineeColumns();
        if (Result<void> ran =
                q.run(QStringLiteral("SELECT %1 FROM examinee WHERE id = ?").arg(read.list.sql()),
                      {e.id});
            !ran)
            return ran;
        Result<bool> existed = q.first();
        if (!existed)
            return existed.error();
        QStringList changed;
        if (existed.value()) {
            // The stored row goes through ReadExaminee and back through ExamineeValues, so both
            // sides are compared in the form in which they are stored. This has to happen before
            // the upsert replaces the row.
            const RowValues<EC> before = ExamineeValues(ReadExaminee(q, read.e));
            for (const auto& [column, name] : kFields) {
                if (before[column] != values[column])
                    changed << QString::fromLatin1(name);
            }
        }
        q.finish();
        if (Result<void> ready = q.prepare(UpsertExamineeSql()); !ready)
            return ready;
        for (std::size_t i = 0; i < Table<EC>::kCount; ++i) {
            const auto c = static_cast<EC>(i);
            // The placeholder is made from the column's name, so the binding does not depend on
            // the order in which the upsert lists its columns.
            q.bind(Placeholder(kExaminee.column(c)), values[c]);
        }
        if (Result<void> ran = q.run(); !ran)
            return ran;
        // No row written means that the upsert left a stored row as it was. The caller learns of
        // it as Superseded, and no audit row is added.
        if (q.rowsAffected() == 0)
            return StoreError::of(Kind::Superseded);
        if (!existed.value())
            return AppendAudit(q, e.changed, e.changedStation, examiner, audit::kExamineeCreated,
                               {}, e.id);
        // A save that alters none of the listed fields leaves no audit row, although the upsert
        // has run. With a new surname and new notes the details read "surname, notes", in the
        // order of kFields.
        if (!changed.isEmpty())
            return AppendAudit(q, e.changed, e.changedStation, examiner, audit::kExamineeChanged,
                               {}, e.id, changed.join(QLatin1String(", ")));
        return {};
    });
    // Announced after write has returned, so no listener hears of a change that failed. A save
    // that changed no field is announced as well.
    if (saved)
        announce({StoreChange::Kind::ExamineeSaved, {}, e.id});
    return saved;
}

// Runs a server function that answers with one integer. A failed call, a failed fetch and an
// answer without a row all come back as errors, so the callers need to interpret only the number
// itself. The result is finished before returning, which leaves q free for another statement.
Result<int> SqlStore::callServer(Statement& q, const char* sql, const QVariantList& values) {
    if (Result<void> ran = q.run(QString::fromLatin1(sql), values); !ran)
        return ran.error();
    Result<bool> answered = q.first();
    if (!answered)
        return answered.error();
    if (!answered.value())
        return q.error();
    const int answer = q.integer(0);
    q.finish();
    return answer;
}

// Shared by the look-ups by id and by code. The condition is put into the SQL text as it is and
// must hold exactly one placeholder; both callers give a fixed text, and what came from outside
// goes in only as the bound value.
Result<Examinee> SqlStore::oneExaminee(const char* condition, const QString& value) {
    Result<Statement> made = connection_.statement();
    if (!made)
        return made.error();
    Statement& q = made.value();
    const ExamineeRead& read = ExamineeColumns();
    if (Result<void> one = q.runOne(QStringLiteral("SELECT %1 FROM examinee WHERE %2")
                                        .arg(read.list.sql(), QLatin1String(condition)),
                                    {value}, NoSuchExaminee());
        !one)
        return one.error();
    return ReadExaminee(q, read.e);
}

Result<Examinee> SqlStore::examineeById(const QString& id) {
    return oneExaminee("id = ?", id);
}

// The code is folded before the comparison, so " ab1 " finds the examinee whose code is "AB1".
Result<Examinee> SqlStore::examineeByCode(const QString& code) {
    return oneExaminee("code_key = ?", CodeKey(code));
}

// Each word must occur somewhere in the search key, in whatever order: "nowak luk" finds Łukasz
// Nowak. When nothing was typed, or only blanks, there is no condition and the list starts at the
// lowest code key.
Result<QList<Examinee>> SqlStore::findExaminees(const QString& typed, int limit) {
    const QStringList words = SearchWords(typed, kMaxSearchWords);
    const ExamineeRead& read = ExamineeColumns();
    QString sql = QStringLiteral("SELECT %1 FROM examinee").arg(read.list.sql());
    QVariantList values;
    for (int i = 0; i < words.size(); ++i) {
        sql += i == 0 ? QLatin1String(" WHERE ") : QLatin1String(" AND ");
        sql += QLatin1String("search_key LIKE ? ESCAPE '!'");
        values << LikePattern(words[i], false);
    }
    // Examinees whose code begins with the first word come before those where the words were found
    // elsewhere. Placeholders are filled by position: one pattern for each word, then this prefix
    // pattern, then the limit, so the values must be appended in that order.
    if (!words.isEmpty()) {
        sql += QLatin1String(
            " ORDER BY CASE WHEN code_key LIKE ? ESCAPE '!' THEN 0 ELSE 1 END,"
            " code_key LIMIT ?");
        values << LikePattern(words.front(), true);
    } else {
        sql += QLatin1String(" ORDER BY code_key LIMIT ?");
    }
    values << AtLeastOne(limit);
    Result<Statement> made = connection_.statement();
    if (!made)
        return made.error();
    Statement& q = made.value();
    if (Result<void> ran = q.run(sql, values); !ran)
        return ran.error();
    QList<Examinee> found;
    while (q.next())
        found << ReadExaminee(q, read.e);
    if (Result<void> done = q.finished(); !done)
        return done.error();
    return found;
}

Result<bool> SqlStore::examineeExists(const QString& id) {
    // A separate cached statement leaves the caller's own statement alone. It runs on the same
    // connection, so a check made inside a write belongs to that transaction.
    Result<Statement> made =
        connection_.cached(QStringLiteral("SELECT 1 FROM examinee WHERE id = ?"));
    if (!made)
        return made.error();
    Statement& q = made.value();
    q.add(id);
    if (Result<void> ran = q.run(); !ran)
        return ran.error();
    Result<bool> found = q.first();
    // Finished on failure too, before the result is returned: the statement stays in the cache and
    // must not keep a read open until its next use.
    q.finish();
    return found;
}

// ---- examinations

Result<Saved> SqlStore::saveExamination(const Examination& x) {
    // Saving the same id again is expected. The first call inserts the row; a later one adds
    // details or an examinee where none is held and leaves the measured values alone. Both answer
    // Stored.
    if (Result<void> valid = Check(x); !valid)
        return valid.error();
    Result<void> saved = connection_.write([this, &x](Statement& q) -> Result<void> {
        // An examination may belong to nobody, so an empty id skips the check. A given one is
        // looked up in the transaction of the insert, and an unknown examinee is refused with a
        // message of its own before anything is written.
        if (!x.examineeId.isEmpty()) {
            Result<bool> exists = examineeExists(x.examineeId);
            if (!exists)
                return exists.error();
            if (!exists.value())
                return StoreError::withMessage(
                    Kind::NotFound,
                    QStringLiteral("Nie znaleziono badanego, do którego należy badanie."));
        }
        // One moment serves whichever audit rows this save writes, so they stand together in the
        // trail.
        const Moment now = Moment::now();
        const InsertExamination& sql = InsertExaminationSql();
        Result<Statement> insert = connection_.cached(sql.sql);
        if (!insert)
            return insert.error();
        Statement& u = insert.value();
        const RowValues<X> values = ExaminationValues(x);
        // Seq is left out because the database assigns it; the insert gives it back in its result,
        // at position sql.seq.
        for (std::size_t i = 0; i < Table<X>::kCount; ++i) {
            const auto c = static_cast<X>(i);
            if (c != X::Seq)
                u.bind(Placeholder(kExamination.column(c)), values[c]);
        }
        if (Result<void> ran = u.run(); !ran)
            return ran;
        // A row comes back only if the insert took place. For an id already stored there is none,
        // and the branch for a repeated save takes over.
        Result<bool> inserted = u.first();
        if (!inserted)
            return inserted.error();
        qint64 seq = 0;
        bool addDetails = x.details.has_value();
        if (inserted.value()) {
            seq = u.big(sql.seq);
            u.finish();
            if (Result<void> logged = AppendAudit(q, now, x.station, x.examiner,
                                                  audit::kExaminationSaved, x.id, x.examineeId);
                !logged)
                return logged;
        } else {
            // Stored before: what was measured stays; the details are added once, and an
            // examinee filled in only where none is held (never undoing an assignment).
            u.finish();
            SelectList list;
            const Picked<X> stored =
                list.add("", kExamination, {X::Seq, X::ExamineeId, X::HasDetails});
            if (Result<void> ran =
                    q.run(QStringLiteral("SELECT %1 FROM examination WHERE id = ?").arg(list.sql()),
                          {x.id});
                !ran)
                return ran;
            Result<bool> found = q.first();
            if (!found)
                return found.error();
            // The insert has just found this id taken, so a missing row is no ordinary NotFound
            // and goes back as the statement's error.
            if (!found.value())
                return q.error();
            seq = q.big(stored[X::Seq]);
            // What the row holds is noted before finish, since q is used again below. If it has
            // details already, addDetails turns false, which skips both the UPDATE and the
            // stimulus rows at the end.
            const bool heldExaminee = !q.isNull(stored[X::ExamineeId]);
            addDetails = addDetails && !q.flag(stored[X::HasDetails]);
            q.finish();
            if (addDetails) {
                // Built once, at first use. The columns in the loop and the values bound below are
                // two separate lists and must keep the same order, with seq last. The condition on
                // has_details keeps details already stored from being overwritten.
                static const QString addSql = [] {
                    QString set;
                    for (X c : {X::HasDetails, X::Duration, X::DetailsFrame, X::StimulusCount,
                                X::MedianTime, X::ErrorCount, X::TalliesDisagree}) {
                        if (!set.isEmpty())
                            set += QLatin1String(", ");
                        set += QString::fromLatin1(kExamination.column(c)) + QLatin1String(" = ?");
                    }
                    return QLatin1String("UPDATE examination SET ") + set +
                           QLatin1String(" WHERE seq = ? AND has_details = 0");
                }();
                if (Result<void> ran =
                        q.run(addSql,
                              {values[X::HasDetails], values[X::Duration], values[X::DetailsFrame],
                               values[X::StimulusCount], values[X::MedianTime],
                               values[X::ErrorCount], values[X::TalliesDisagree], seq});
                    !ran)
                    return ran;
                // Row security hides another station's examination from this one.
                if (q.rowsAffected() != 1)
                    return NotOurs();
                if (Result<void> logged = AppendAudit(q, now, x.station, x.examiner,
                                                      audit::kDetailsAdded, x.id, QString());
                    !logged)
                    return logged;
            }
            // Stored without an examinee and saved again with E1, the examination gets E1 and a
            // kAssigned row in the trail. Saved once more with E2, it keeps E1, because
            // heldExaminee is then true. The UPDATE repeats the condition itself.
            if (!heldExaminee && !x.examineeId.isEmpty()) {
                if (Result<void> ran =
                        q.run(QStringLiteral("UPDATE examination SET examinee_id = ?"
                                             " WHERE seq = ? AND examinee_id IS NULL"),
                              {x.examineeId, seq});
                    !ran)
                    return ran;
                // Another station's: its examinee is given through assignExamination.
                if (q.rowsAffected() == 1) {
                    if (Result<void> logged = AppendAudit(q, now, x.station, x.examiner,
                                                          audit::kAssigned, x.id, x.examineeId);
                        !logged)
                        return logged;
                }
            }
        }
        // Reached after a first insert as well as after a repeated save; from here on the only
        // work left is the stimuli.
        if (!addDetails)
            return {};
        // Several rows per statement: each statement run through Qt Sql costs more than the
        // rows it writes. A stimulus already there (a replay) is left as it is.
        using S = StimulusColumn;
        const protocol::ResultDetails& r = x.details->results;
        // The last statement takes what remains: if kStimuliPerInsert were 10, 23 stimuli would go
        // in as 10, 10 and 3. The SQL depends on the number of rows, so the cache holds one
        // statement for each size used. Details without stimuli skip the loop.
        for (std::size_t first = 0; first < r.Count(); first += kStimuliPerInsert) {
            const int rows = int(std::min<std::size_t>(kStimuliPerInsert, r.Count() - first));
            Result<Statement> insertStimuli = connection_.cached(InsertStimuliSql(rows));
            if (!insertStimuli)
                return insertStimuli.error();
            Statement& s = insertStimuli.value();
            for (int row = 0; row < rows; ++row) {
                // The position counts through the whole examination and not within one statement:
                // with first = 10, row 2 is stored at position 12.
                const std::size_t i = first + std::size_t(row);
                s.bind(StimulusPlaceholder(row, S::ExaminationSeq), seq);
                s.bind(StimulusPlaceholder(row, S::Position), static_cast<int>(i));
                s.bind(StimulusPlaceholder(row, S::Seconds), int(r.Entries[i].Seconds));
                s.bind(StimulusPlaceholder(row, S::Hundredths), int(r.Entries[i].Hundredths));
                s.bind(StimulusPlaceholder(row, S::Kinds), int(r.Entries[i].Kinds));
                s.bind(StimulusPlaceholder(row, S::Reaction), int(r.Reactions[i]));
            }
            if (Result<void> ran = s.run(); !ran)
                return ran;
        }
        return {};
    });
    if (!saved)
        return saved.error();
    announce({StoreChange::Kind::ExaminationSaved, x.id, x.examineeId});
    return Saved::Stored;
}

// Reads one examination in two steps on the same statement: first its own row, then, if it has
// details, its stimuli. If their number is not the stored one, the result is an error and not a
// partial examination.
Result<Examination> SqlStore::examination(const QString& id) {
    Result<Statement> made = connection_.statement();
    if (!made)
        return made.error();
    Statement& q = made.value();
    const ExaminationRead& read = ExaminationColumns();
    // And what an erasure kept of the person, which no other read takes.
    SelectList list = read.list;
    // Added to a copy of the shared column list, so that list stays as it is for other reads, and
    // the positions in read.x still hold because new expressions go at the end.
    const int keptSex = list.addExpression(QStringLiteral("x.kept_sex"));
    const int keptAge = list.addExpression(QStringLiteral("x.kept_age"));
    if (Result<void> one =
            q.runOne(QStringLiteral("SELECT %1 FROM examination x WHERE x.id = ?").arg(list.sql()),
                     {id}, NoSuchExamination());
        !one)
        return one.error();
    Examination x = ReadExamination(q, read.x);
    // A null kept_sex means that no erasure has kept anything here. Otherwise 1 is female, 2 is
    // male and any other number unknown; the age can be missing on its own.
    if (!q.isNull(keptSex)) {
        const int sex = q.integer(keptSex);
        x.kept =
            KeptPerson{sex == 1   ? Sex::Female
                       : sex == 2 ? Sex::Male
                                  : Sex::Unknown,
                       q.isNull(keptAge) ? std::nullopt : std::optional<int>(q.integer(keptAge))};
    }
    // The key and the count are copied out now, because q runs the stimulus query next and this
    // row is then gone. Without details the count is not used.
    const qint64 seq = q.big(read.x[X::Seq]);
    const int expected = q.integer(read.x[X::StimulusCount]);
    q.finish();
    if (!x.details)
        return x;
    const StimuliRead& stimuli = StimuliOfOne();
    if (Result<void> ran = q.run(stimuli.sql, {seq}); !ran)
        return ran.error();
    while (q.next())
        ReadStimulus(q, stimuli.s, x.details->results);
    if (Result<void> done = q.finished(); !done)
        return done.error();
    if (static_cast<int>(x.details->results.Count()) != expected)
        return StimuliDoNotMatch();
    return x;
}

// Gives the examination to an examinee, or takes it from them when examineeId is empty. Unlike a
// repeated saveExamination, it replaces an examinee already held.
Result<void> SqlStore::assignExamination(const QString& examinationId, const QString& examineeId) {
    const Actor who = actor();
    Result<void> assigned = connection_.write([&](Statement& q) -> Result<void> {
        const Moment now = Moment::now();
        if (connection_.dialect().serverFunctions) {
            // This path returns before AppendAudit is reached, so the moment, station and examiner
            // are passed to the function. Its answer 1 means an unknown examination, 2 an unknown
            // examinee.
            Result<int> answer =
                callServer(q, "SELECT tarvolin_assign(?, ?, ?, ?, ?, ?)",
                           {examinationId, TextOrNull(examineeId), now.utcMs, now.offsetMinutes,
                            NotNull(who.station), NotNull(who.examiner)});
            if (!answer)
                return answer.error();
            if (answer.value() == 1)
                return NoSuchExamination();
            if (answer.value() == 2)
                return NoSuchExaminee();
            return {};
        }
        SelectList list;
        const Picked<X> x = list.add("", kExamination, {X::ExamineeId});
        if (Result<void> one =
                q.runOne(QStringLiteral("SELECT %1 FROM examination WHERE id = ?").arg(list.sql()),
                         {examinationId}, NoSuchExamination());
            !one)
            return one;
        // NULL turns into an empty text here, so "nobody" equals an empty examineeId below, and
        // detaching an examination that has no examinee ends without a change.
        const QString before = q.value(x[X::ExamineeId]).toString();
        q.finish();
        if (!examineeId.isEmpty()) {
            Result<bool> exists = examineeExists(examineeId);
            if (!exists)
                return exists.error();
            if (!exists.value())
                return NoSuchExaminee();
        }
        if (before == examineeId)
            return {};  // nothing changes, nothing to record
        if (Result<void> ran =
                q.run(QStringLiteral("UPDATE examination SET examinee_id = ? WHERE id = ?"),
                      {TextOrNull(examineeId), examinationId});
            !ran)
            return ran;
        // A detached examination is logged with the examinee it lost, an assigned one with the new
        // examinee and the former one in the details. From E1 to E2: kAssigned, E2, "poprzednio:
        // E1". From E1 to nobody: kDetached, E1, no details.
        const bool detached = examineeId.isEmpty();
        return AppendAudit(
            q, now, who.station, who.examiner, detached ? audit::kDetached : audit::kAssigned,
            examinationId, detached ? before : examineeId,
            !detached && !before.isEmpty() ? QStringLiteral("poprzednio: ") + before : QString());
    });
    if (assigned)
        announce({StoreChange::Kind::ExaminationAssigned, examinationId, examineeId});
    return assigned;
}

Result<void> SqlStore::deleteExamination(const QString& id) {
    // Filled inside the transaction but declared outside it, because the announcement names the
    // examinee after the row has gone.
    QString examineeId;
    const Actor who = actor();
    Result<void> deleted = connection_.write([&](Statement& q) -> Result<void> {
        const Moment now = Moment::now();
        SelectList list;
        const Picked<X> x = list.add("", kExamination, {X::Seq, X::ExamineeId, X::Program});
        if (Result<void> one =
                q.runOne(QStringLiteral("SELECT %1 FROM examination WHERE id = ?").arg(list.sql()),
                         {id}, NoSuchExamination());
            !one)
            return one;
        // Read before the deletion on both paths: the key selects the row to delete, the program
        // and examinee go into the audit row, and the examinee into the announcement.
        const qint64 seq = q.big(x[X::Seq]);
        const int program = q.integer(x[X::Program]);
        examineeId = q.value(x[X::ExamineeId]).toString();
        q.finish();
        // Answer 1 is still checked, although the row was found a moment ago: the function decides
        // for itself whether the examination is there.
        if (connection_.dialect().serverFunctions) {
            Result<int> answer = callServer(
                q, "SELECT tarvolin_delete_examination(?, ?, ?, ?, ?)",
                {id, now.utcMs, now.offsetMinutes, NotNull(who.station), NotNull(who.examiner)});
            if (!answer)
                return answer.error();
            if (answer.value() == 1)
                return NoSuchExamination();
            return {};
        }
        // Its stimuli go with it (the foreign key cascades): never on their own.
        if (Result<void> ran =
                q.run(QStringLiteral("DELETE FROM examination WHERE seq = ?"), {seq});
            !ran)
            return ran;
        return AppendAudit(q, now, who.station, who.examiner, audit::kExaminationDeleted, id,
                           examineeId, QStringLiteral("program ") + QString::number(program));
    });
    if (deleted)
        announce({StoreChange::Kind::ExaminationDeleted, id, examineeId});
    return deleted;
}

// ---- history

Result<qint64> SqlStore::countHistory(const HistoryFilter& filter) {
    // Uses the same WhereOf as historyPage, so the total belongs to the same rows. It selects from
    // examination alone, without the rest of kHistoryFrom, so the filter's conditions may refer
    // outside subqueries to nothing but x.
    const Where where = WhereOf(filter);
    Result<Statement> made = connection_.statement();
    if (!made)
        return made.error();
    Statement& q = made.value();
    SelectList list;
    const int count = list.addExpression(QStringLiteral("COUNT(*)"));
    if (Result<void> ran =
            q.run(QStringLiteral("SELECT %1 FROM examination x").arg(list.sql()) + where.sql,
                  where.values);
        !ran)
        return ran.error();
    Result<bool> row = q.first();
    if (!row)
        return row.error();
    // COUNT without grouping yields one row even when nothing matches, so a missing row is an
    // error and not a count of zero.
    if (!row.value())
        return q.error();
    return q.big(count);
}

Result<QList<HistoryRow>> SqlStore::historyPage(const HistoryFilter& filter, qint64 offset,
                                                int limit) {
    const Where where = WhereOf(filter);
    const HistoryRead& read = HistoryColumns();
    Result<Statement> made = connection_.statement();
    if (!made)
        return made.error();
    Statement& q = made.value();
    // The values follow the placeholders: those of the filter, then the limit, then the offset. A
    // negative offset is read as 0, the first page.
    QVariantList values = where.values;
    values << AtLeastOne(limit) << std::max<qint64>(offset, 0);
    if (Result<void> ran =
            q.run(QLatin1String("SELECT ") + read.list.sql() + QLatin1String(kHistoryFrom) +
                      where.sql + OrderOf(filter) + QLatin1String(" LIMIT ? OFFSET ?"),
                  values);
        !ran)
        return ran.error();
    QList<HistoryRow> rows;
    while (q.next())
        rows << ReadHistoryRow(q, read.x, read.e);
    // The loop above ends at the last row and on a failed read alike; finished tells the two
    // apart. Without it, a read broken off halfway would pass for a shorter page. The other row
    // loops here ask it for the same reason.
    if (Result<void> done = q.finished(); !done)
        return done.error();
    return rows;
}

// Hands the rows over one at a time without collecting them. The query stays open while visit
// runs, unlike in inBatches. When visit returns false the reading stops, and that counts as
// success.
Result<void> SqlStore::forEachHistoryRow(const HistoryFilter& filter,
                                         const std::function<bool(const HistoryRow&)>& visit) {
    const Where where = WhereOf(filter);
    const HistoryRead& read = HistoryColumns();
    Result<Statement> made = connection_.statement();
    if (!made)
        return made.error();
    Statement& q = made.value();
    if (Result<void> ran = q.run(QLatin1String("SELECT ") + read.list.sql() +
                                     QLatin1String(kHistoryFrom) + where.sql + OrderOf(filter),
                                 where.values);
        !ran)
        return ran;
    while (q.next()) {
        if (!visit(ReadHistoryRow(q, read.x, read.e)))
            return {};
    }
    return q.finished();
}

// The frame of forEachTrial and forEachExamination. For each examination read, take must append
// one entry to the caller's batch; details(i) then names the place for entry i's stimuli, or null
// if it has none; visit hands the batch on and must empty it, since the next round counts from 0
// again. The columns must include FinishedMs, Seq and StimulusCount. A false from visit ends the
// read without an error.
Result<void> SqlStore::inBatches(
    const HistoryFilter& filter, const QString& columns, const Picked<X>& x,
    const QString& extraCondition, const std::function<void(const Statement&)>& take,
    const std::function<protocol::ResultDetails*(std::size_t)>& details,
    const std::function<bool()>& visit) {
    // Batches of examinations, each starting after the last one of the batch before (by the
    // order's own key), so no query stays open while `visit` runs; then the batch's stimuli
    // in one pass in the same order.
    Where where = WhereOf(filter);
    // The extra condition goes into the examination query only; the stimulus pass is built from
    // the filter alone. It must therefore not leave out an examination that has stimuli, or their
    // rows would find no entry in the batch and the read would end as Corrupt.
    if (!extraCondition.isEmpty()) {
        where.sql += QLatin1String(where.sql.isEmpty() ? " WHERE " : " AND ") + extraCondition;
    }
    HistoryFilter keyed = filter;
    const QString head = QLatin1String("SELECT ") + columns + QLatin1String(kHistoryFrom);
    // Later rounds differ only by the AfterKey condition. Its two values, the last FinishedMs and
    // Seq, come after the filter's and before the limit, as the loop binds them.
    const QString firstBatch = head + where.sql + OrderOf(filter) + QLatin1String(" LIMIT ?");
    const QString nextBatch =
        head + where.sql + AfterKey(filter, where) + OrderOf(filter) + QLatin1String(" LIMIT ?");
    const StimuliPass firstPass = StimuliPassOf(filter, false);
    const StimuliPass nextPass = StimuliPassOf(filter, true);
    struct Key {
        qint64 seq;
        int stimuli;  // -1: no details
    };
    std::vector<Key> keys;
    qint64 lastMs = 0;
    qint64 lastSeq = 0;
    for (bool first = true;; first = false) {
        keys.clear();
        // Where the round before ended. The loop below moves lastMs and lastSeq on to the end of
        // this batch, and the stimulus pass needs both ends.
        const qint64 fromMs = lastMs;
        const qint64 fromSeq = lastSeq;
        {
            // The block closes the examination query before the stimulus query and visit begin.
            Result<Statement> made = connection_.statement();
            if (!made)
                return made.error();
            Statement& q = made.value();
            QVariantList values = where.values;
            if (!first)
                values << lastMs << lastSeq;
            values << kExaminationsPerBatch;
            if (Result<void> ran = q.run(first ? firstBatch : nextBatch, values); !ran)
                return ran;
            while (q.next()) {
                take(q);
                // Seq beside the time tells apart examinations finished in the same millisecond.
                // If, in ascending order, a batch ends at (1000, 7) and (1000, 8) follows, the
                // latter opens the next batch; by time alone it would be skipped or the former
                // repeated.
                lastMs = q.big(x[X::FinishedMs]);
                lastSeq = q.big(x[X::Seq]);
                keys.push_back(
                    {lastSeq, q.isNull(x[X::StimulusCount]) ? -1 : q.integer(x[X::StimulusCount])});
            }
            if (Result<void> done = q.finished(); !done)
                return done;
        }
        // Reached when nothing matches the filter, and also after a number of examinations that
        // fills its batches exactly: with 256 the first round is full, so a second one has to find
        // that there are no more.
        if (keys.empty())
            return {};
        // The batch's stimuli: every examination in it has its rows in order, one after
        // another, in the batch's own order.
        const bool anyStimuli =
            std::any_of(keys.begin(), keys.end(), [](const Key& k) { return k.stimuli > 0; });
        if (anyStimuli) {
            const StimuliPass& pass = first ? firstPass : nextPass;
            Result<Statement> made = connection_.statement();
            if (!made)
                return made.error();
            Statement& q = made.value();
            // The stimuli are asked for by range and not by a list of ids: after the end of the
            // round before, a bound the first round does not have, up to this batch's last
            // examination. The values are bound in that order, after the filter's.
            QVariantList values = WhereOf(filter).values;
            if (!first)
                values << fromMs << fromSeq;
            values << lastMs << lastSeq;
            if (Result<void> ran = q.run(pass.sql, values); !ran)
                return ran;
            // Matches two sequences that must come in the same order, so the index only moves
            // forward. With keys 4, 9, 6 and stimulus rows for 4, 4, 6, it stays on 4 twice and
            // then passes 9, which has none. A row that fits no key runs the index to the end and
            // is reported as a mismatch.
            std::size_t at = 0;
            while (q.next()) {
                const qint64 seq = q.big(pass.seq);
                while (at < keys.size() && keys[at].seq != seq)
                    ++at;
                protocol::ResultDetails* into = at < keys.size() ? details(at) : nullptr;
                if (!into)
                    return StimuliDoNotMatch();
                // Appended as they come, so the order of the rows in the pass becomes the order of
                // the stimuli.
                AppendPacked(q.big(pass.packed), *into);
            }
            if (Result<void> done = q.finished(); !done)
                return done;
        }
        // Checked before visit, so no incomplete examination of this batch is handed on; earlier
        // batches already have been. A count of 40 with 39 rows found ends the read, a count of 0
        // demands that none were found, and -1 is not checked.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const protocol::ResultDetails* d = details(i);
            const int found = d ? static_cast<int>(d->Count()) : -1;
            if (keys[i].stimuli >= 0 && found != keys[i].stimuli)
                return StimuliDoNotMatch();
        }
        if (!visit())
            return {};
        // A batch that is not full was the last one, which saves a query that would find nothing.
        if (keys.size() < std::size_t(kExaminationsPerBatch))
            return {};
    }
}

// Hands out one row per stimulus, with the fields of its examination repeated. Those are filled in
// once; between visits only position, stimulus and reaction change. The visitor gets a reference
// to that one row, so it must copy whatever it wants to keep.
Result<void> SqlStore::forEachTrial(const HistoryFilter& filter,
                                    const std::function<bool(const TrialRow&)>& visit) {
    const HistoryRead& read = TrialColumns();
    struct Examined {
        TrialRow prefix;
        protocol::ResultDetails stimuli;
    };
    // The pointers to its stimuli are asked for only after the round's last entry has been
    // appended, so growth of the vector cannot leave inBatches with a stale one.
    std::vector<Examined> batch;
    return connection_.read([&]() -> Result<void> {
        return inBatches(
            filter, read.list.sql(), read.x, QStringLiteral("x.has_details <> 0"),
            [&](const Statement& q) {
                Examined& e = batch.emplace_back();
                TrialRow& t = e.prefix;
                t.examinationId = q.value(read.x[X::Id]).toString();
                t.finished = q.moment(read.x[X::FinishedMs], read.x[X::FinishedOffset]);
                t.started = q.moment(read.x[X::StartedMs], read.x[X::StartedOffset]);
                t.examineeCode = q.text(read.e[ExamineeColumn::Code]);
                t.station = q.text(read.x[X::Station]);
                t.program = q.integer(read.x[X::Program]);
                t.layout = q.integer(read.x[X::Layout]);
                t.stimulusCount = q.integer(read.x[X::StimulusCount]);
            },
            [&](std::size_t i) { return &batch[i].stimuli; },
            [&]() {
                for (Examined& e : batch) {
                    TrialRow& t = e.prefix;
                    for (std::size_t i = 0; i < e.stimuli.Count(); ++i) {
                        t.position = static_cast<int>(i);
                        t.stimulus = e.stimuli.Entries[i];
                        t.reaction = e.stimuli.Reactions[i];
                        if (!visit(t))
                            return false;
                    }
                }
                batch.clear();
                return true;
            });
    });
}

// Hands out whole examinations with the examinee's data, the stimuli and the places of median time
// and error count among the reference groups. The groups are read once, before the first batch,
// and then serve all the rows.
Result<void> SqlStore::forEachExamination(const HistoryFilter& filter,
                                          const std::function<bool(const ExaminationRow&)>& visit) {
    // The groups and every batch from one snapshot, where the engine keeps one per
    // transaction (SQLite); nothing is written.
    const FullRead& read = FullColumns();
    std::vector<ExaminationRow> batch;
    return connection_.read([&]() -> Result<void> {
        Result<ReferenceGroups> medians = ReferenceGroups::Read(connection_, Measure::MedianTime);
        if (!medians)
            return medians.error();
        Result<ReferenceGroups> errors = ReferenceGroups::Read(connection_, Measure::ErrorCount);
        if (!errors)
            return errors.error();
        return inBatches(
            filter, read.list.sql(), read.x, {},
            [&](const Statement& q) {
                ExaminationRow& row = batch.emplace_back();
                row.history = ReadHistoryRow(q, read.x, read.e);
                row.started = q.moment(read.x[X::StartedMs], read.x[X::StartedOffset]);
                row.birthDate = q.date(read.e[ExamineeColumn::BirthDate]);
                row.sex = SexOf(q.integer(read.e[ExamineeColumn::Sex]));
                // The details created here are empty but for the duration; inBatches appends the
                // stimuli afterwards. For an examination without details the callback below
                // returns null, so a stimulus row claiming to belong to it is a mismatch.
                if (row.history.hasDetails) {
                    row.details.emplace();
                    row.details->Duration = q.byte(read.x[X::Duration]);
                }
                const bool member = q.flag(read.member);
                // An examination with no stored median time gets no place for it, and likewise for
                // the error count; the two are decided separately.
                if (!q.isNull(read.x[X::MedianTime]))
                    row.medianPlace = medians.value().placeOf(
                        row.history.program, q.integer(read.x[X::MedianTime]), member);
                if (!q.isNull(read.x[X::ErrorCount]))
                    row.errorPlace = errors.value().placeOf(
                        row.history.program, q.integer(read.x[X::ErrorCount]), member);
            },
            [&](std::size_t i) -> protocol::ResultDetails* {
                return batch[i].details ? &*batch[i].details : nullptr;
            },
            [&]() {
                for (const ExaminationRow& row : batch) {
                    if (!visit(row))
                        return false;
                }
                batch.clear();
                return true;
            });
    });
}

// ---- audit trail

namespace {

// The text is empty or begins with " WHERE ", so it can be put straight after the FROM clause; the
// values stand in the order of its placeholders.
struct AuditWhere {
    QString sql;
    QVariantList values;
};

// Used by countAudit and auditPage alike, so the total fits the pages. Each term and its values
// are added in the same step, which keeps placeholders and values in line. The terms use the alias
// a for the audit table.
AuditWhere AuditWhereOf(const AuditFilter& filter) {
    QStringList terms;
    AuditWhere w;
    // Also finds rows that name only an examination, if the examinee holds it now. Rows about an
    // examination since given to someone else are found only when they name this examinee
    // themselves. The id is bound twice, once for each placeholder.
    if (!filter.examineeId.isEmpty() && filter.withTheirExaminations) {
        terms << QStringLiteral(
            "(a.examinee_id = ? OR a.examination_id IN (SELECT x.id FROM examination x WHERE "
            "x.examinee_id = ?))");
        w.values << filter.examineeId << filter.examineeId;
    } else if (!filter.examineeId.isEmpty()) {
        terms << QStringLiteral("a.examinee_id = ?");
        w.values << filter.examineeId;
    }
    if (!filter.examiner.isEmpty()) {
        terms << QStringLiteral("a.examiner = ?");
        w.values << filter.examiner;
    }
    // A day at the station: its local time is the UTC moment plus its offset then.
    constexpr qint64 kMinuteMs = 60'000;
    // Takes midnight of the day as if it were UTC, because the SQL shifts each moment to the
    // station's clock in the same way. A row written at 23:30 UTC with an offset of 120 minutes
    // counts as 01:30 and so belongs to the next day.
    auto dayStart = [](const QDate& day) {
        return QDateTime(day, QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    };
    if (filter.firstDay.isValid()) {
        terms << QStringLiteral("a.moment_ms + a.moment_offset * ? >= ?");
        w.values << kMinuteMs << dayStart(filter.firstDay);
    }
    // The bound is the start of the day after and is itself excluded, so the last day counts in
    // full, to its last millisecond.
    if (filter.lastDay.isValid()) {
        terms << QStringLiteral("a.moment_ms + a.moment_offset * ? < ?");
        w.values << kMinuteMs << dayStart(filter.lastDay.addDays(1));
    }
    if (!terms.isEmpty())
        w.sql = QLatin1String(" WHERE ") + terms.join(QLatin1String(" AND "));
    return w;
}

}  // namespace

Result<qint64> SqlStore::countAudit(const AuditFilter& filter) {
    const AuditWhere where = AuditWhereOf(filter);
    Result<Statement> made = connection_.statement();
    if (!made)
        return made.error();
    Statement& q = made.value();
    if (Result<void> ran =
            q.run(QStringLiteral("SELECT COUNT(*) FROM audit a") + where.sql, where.values);
        !ran)
        return ran.error();
    Result<bool> row = q.first();
    if (!row)
        return row.error();
    if (!row.value())
        return q.error();
    return q.big(0);
}

Result<QList<AuditRow>> SqlStore::auditPage(const AuditFilter& filter, qint64 offset, int limit) {
    const AuditWhere where = AuditWhereOf(filter);
    Result<Statement> made = connection_.statement();
    if (!made)
        return made.error();
    Statement& q = made.value();
    QVariantList values = where.values;
    values << AtLeastOne(limit) << std::max<qint64>(offset, 0);
    // The LEFT JOIN keeps rows that name no examinee, or one who has been erased; they come
    // without a code. Ordering by seq after the moment gives rows of the same millisecond a fixed
    // order, so that pages neither repeat nor drop them.
    if (Result<void> ran = q.run(
            QStringLiteral("SELECT a.moment_ms, a.moment_offset, a.station, a.examiner,"
                           " a.server_role, a.action, a.examination_id, a.examinee_id, a.details,"
                           " e.code FROM audit a LEFT JOIN examinee e ON e.id = a.examinee_id") +
                where.sql +
                QLatin1String(" ORDER BY a.moment_ms DESC, a.seq DESC LIMIT ? OFFSET ?"),
            values);
        !ran)
        return ran.error();
    QList<AuditRow> rows;
    while (q.next()) {
        AuditRow row;
        // The numbers are positions in the SELECT list above: 0 and 1 together make the moment, 9
        // is the joined code. A column put in between shifts those after it.
        row.moment = q.moment(0, 1);
        row.station = q.text(2);
        row.examiner = q.text(3);
        row.serverRole = q.text(4);
        row.action = q.text(5);
        row.examinationId = q.text(6);
        row.examineeId = q.text(7);
        row.details = q.text(8);
        row.examineeCode = q.text(9);
        rows << row;
    }
    if (Result<void> done = q.finished(); !done)
        return done.error();
    return rows;
}

// Stores the row with its own moment, station and examiner, not those of the current actor. Its
// serverRole and examineeCode are not written: the first is left to the database, the second comes
// from the join when the trail is read.
Result<void> SqlStore::appendAuditRow(const AuditRow& row) {
    if (row.action.isEmpty())
        return StoreError::of(Kind::Invalid, QStringLiteral("an audit row needs its action"));
    return connection_.write([&](Statement& q) {
        return AppendAudit(q, row.moment, row.station, row.examiner, row.action, row.examinationId,
                           row.examineeId, row.details);
    });
}

// ---- erasure and retention

namespace {

// The texts that would name a person in the audit trail: their code, names and birth date as
// stored and as shown. The server's function looks for the same ones.
QStringList IdentifyingTexts(const Examinee& e) {
    QStringList texts{e.code, e.surname, e.givenNames};
    if (e.birthDate.isValid())
        texts << e.birthDate.toString(Qt::ISODate)
              << e.birthDate.toString(QStringLiteral("dd.MM.yyyy"));
    // Empty texts must go: SQLite's instr finds an empty text in anything, so one missing given
    // name would wipe the details of the whole trail.
    texts.removeAll(QString());
    texts.removeAll(QStringLiteral(""));
    return texts;
}

// Tells only what became of the examinations and how many there were, as in "badania usunięte: 3",
// so the erasure's own audit row does not name the person.
QString ErasureDetails(bool keepExaminations, int examinations) {
    return (keepExaminations ? QStringLiteral("badania zachowane bez danych: ")
                             : QStringLiteral("badania usunięte: ")) +
           QString::number(examinations);
}

// The row of laboratory_setting that holds the period; when there is no such row, no period is
// set.
constexpr const char* kRetentionYears = "retention_years";

}  // namespace

// Erases the person in one transaction: their examinations are made anonymous or deleted, the
// trail loses the details that name them, then their own row goes and a new audit row records it.
// A failure at any step makes the write fail, and nothing is then announced.
Result<void> SqlStore::eraseExaminee(const QString& id, bool keepExaminations) {
    const Actor who = actor();
    Result<void> erased = connection_.write([&](Statement& q) -> Result<void> {
        const Moment now = Moment::now();
        if (connection_.dialect().serverFunctions) {
            Result<int> answer = callServer(q, "SELECT tarvolin_erase_examinee(?, ?, ?, ?, ?, ?)",
                                            {id, keepExaminations, now.utcMs, now.offsetMinutes,
                                             NotNull(who.station), NotNull(who.examiner)});
            if (!answer)
                return answer.error();
            if (answer.value() == 1)
                return NoSuchExaminee();
            if (answer.value() == 3)
                return StoreError::withMessage(
                    Kind::Denied,
                    QStringLiteral("To stanowisko nie może usuwać badań. Badanego można usunąć, "
                                   "zachowując jego badania bez danych osobowych."));
            return {};
        }
        const ExamineeRead& read = ExamineeColumns();
        if (Result<void> one = q.runOne(
                QStringLiteral("SELECT %1 FROM examinee WHERE id = ?").arg(read.list.sql()), {id},
                NoSuchExaminee());
            !one)
            return one;
        // Read whole before anything changes: sex and birth date go into the examinations that are
        // kept, and code, names and birth date are what the trail is searched for.
        const Examinee person = ReadExaminee(q, read.e);
        q.finish();
        // NULL when the birth date is not known. The age expression holds its placeholder twice,
        // which is why this value is bound twice, between the sex and the id.
        const QVariant birthDate = person.birthDate.isValid()
                                       ? QVariant(person.birthDate.toString(Qt::ISODate))
                                       : NullText();
        // Kept: sex and age on each one's day, and nobody. Gone: stimuli go with them.
        if (Result<void> ran =
                keepExaminations
                    ? q.run(QStringLiteral("UPDATE examination SET kept_sex = ?, kept_age = %1,"
                                           " examinee_id = NULL WHERE examinee_id = ?")
                                .arg(AgeOnDaySql(QStringLiteral("finished_date"),
                                                 QStringLiteral("?"))),
                            {static_cast<int>(person.sex), birthDate, birthDate, id})
                    : q.run(QStringLiteral("DELETE FROM examination WHERE examinee_id = ?"), {id});
            !ran)
            return ran;
        // Taken at once, before q runs another statement and the number is lost. It counts the
        // examinations kept or deleted, whichever was done.
        const int examinations = q.rowsAffected();
        // The trail's rows about them, and any that names them, lose their details; the
        // triggers let this through only while the erasure's mark is there.
        QString names;
        // The id comes first because its condition does; then each text adds one placeholder and
        // one value. A person with code, surname, given names and birth date gives five texts, the
        // date counting twice, and so six values in all.
        QVariantList values{id};
        for (const QString& text : IdentifyingTexts(person)) {
            names += QLatin1String(" OR instr(details, ?) > 0");
            values << text;
        }
        if (Result<void> ran =
                q.run(QStringLiteral("INSERT INTO audit_scrubbing (examinee_id) VALUES (?)"), {id});
            !ran)
            return ran;
        if (Result<void> ran = q.run(QStringLiteral("UPDATE audit SET details = ''"
                                                    " WHERE details <> '' AND (examinee_id = ?") +
                                         names + QLatin1Char(')'),
                                     values);
            !ran)
            return ran;
        // The mark is removed in the same transaction that set it, so it does not outlast the
        // erasure and open the trail to other changes.
        if (Result<void> ran = q.run(QStringLiteral("DELETE FROM audit_scrubbing")); !ran)
            return ran;
        // The examinee's row goes only now, when no examination refers to it any more.
        if (Result<void> ran = q.run(QStringLiteral("DELETE FROM examinee WHERE id = ?"), {id});
            !ran)
            return ran;
        // Written after the trail was scrubbed: it carries the same examinee id, so an earlier
        // place would have cost it its own details.
        return AppendAudit(q, now, who.station, who.examiner, audit::kExamineeErased, {}, id,
                           ErasureDetails(keepExaminations, examinations));
    });
    if (!erased)
        return erased;
    // Run only after the write has succeeded, and outside its transaction. Its result is ignored,
    // because the erasure is complete by then and must not be reported as failed.
    if (!connection_.dialect().afterErasure.isEmpty()) {
        // At best: a reader still at an older snapshot keeps the log for now, and the next
        // checkpoint overwrites it.
        if (Result<Statement> made = connection_.statement())
            (void)made.value().run(connection_.dialect().afterErasure);
    }
    announce({StoreChange::Kind::ExamineeErased, {}, id});
    return erased;
}

// An empty optional means that no period is set. A stored text that is not a whole number from 1
// to kMaxRetentionYears is an error instead, so a damaged setting does not pass for "no period".
Result<std::optional<int>> SqlStore::retentionYears() {
    Result<Statement> made = connection_.statement();
    if (!made)
        return made.error();
    Statement& q = made.value();
    if (Result<void> ran =
            q.run(QStringLiteral("SELECT value FROM laboratory_setting WHERE name = ?"),
                  {QString::fromLatin1(kRetentionYears)});
        !ran)
        return ran.error();
    Result<bool> found = q.first();
    if (!found)
        return found.error();
    if (!found.value())
        return std::optional<int>();
    bool number = false;
    const int years = q.text(0).toInt(&number);
    q.finish();
    if (!number || years < 1 || years > kMaxRetentionYears)
        return StoreError::of(Kind::Corrupt, QStringLiteral("retention_years is not a number of "
                                                            "years"));
    return std::optional<int>(years);
}

Result<void> SqlStore::setRetentionYears(std::optional<int> years) {
    if (years && (*years < 1 || *years > kMaxRetentionYears))
        return StoreError::withMessage(
            Kind::Invalid, QStringLiteral("Okres przechowywania badań to od 1 do %1 lat.")
                               .arg(kMaxRetentionYears));
    return connection_.write([&](Statement& q) -> Result<void> {
        const QString name = QString::fromLatin1(kRetentionYears);
        // The old value is removed first, so the insert below cannot meet it, and both steps share
        // one transaction. Without years the deletion is the whole job, and ran, a success by
        // then, is the answer.
        if (Result<void> ran =
                q.run(QStringLiteral("DELETE FROM laboratory_setting WHERE name = ?"), {name});
            !ran || !years)
            return ran;
        return q.run(QStringLiteral("INSERT INTO laboratory_setting (name, value) VALUES (?, ?)"),
                     {name, QString::number(*years)});
    });
}

Result<QList<RetentionRow>> SqlStore::examineesPastRetention(int years, const QDate& today) {
    Result<Statement> made = connection_.statement();
    if (!made)
        return made.error();
    Statement& q = made.value();
    // An ISO date sorts as text in the order of the days, so it can be compared with "<". The day
    // itself is not yet past: a last examination exactly that many years ago is not listed, one a
    // day older is.
    const QString before =
        today.addYears(-std::clamp(years, 0, kMaxRetentionYears)).toString(Qt::ISODate);
    // The latest examination decides, so a single recent one keeps an examinee off the list
    // however old the others are. The join leaves out examinees without examinations, who have no
    // last day to count from. Those longest past come first.
    if (Result<void> ran =
            q.run(QStringLiteral("SELECT e.id, e.code, e.surname, e.given_names,"
                                 " MAX(x.finished_date), COUNT(*) FROM examinee e"
                                 " JOIN examination x ON x.examinee_id = e.id"
                                 " GROUP BY e.id, e.code, e.code_key, e.surname, e.given_names"
                                 " HAVING MAX(x.finished_date) < ?"
                                 " ORDER BY MAX(x.finished_date), e.code_key"),
                  {before});
        !ran)
        return ran.error();
    QList<RetentionRow> rows;
    while (q.next()) {
        RetentionRow row;
        row.examineeId = q.text(0);
        row.code = q.text(1);
        row.surname = q.text(2);
        row.givenNames = q.text(3);
        row.lastExamination = q.date(4);
        row.examinations = q.integer(5);
        rows << row;
    }
    if (Result<void> done = q.finished(); !done)
        return done.error();
    return rows;
}

// ---- reference group

Result<ReferenceCounts> SqlStore::reference(const ReferenceQuery& query) {
    return CountReference(connection_, query);
}

Result<QStringList> SqlStore::stations() {
    Result<Statement> made = connection_.statement();
    if (!made)
        return made.error();
    Statement& q = made.value();
    // Reads the station index only.
    SelectList list;
    // Both uses of %1 are filled with the same text, so the list must stay at this one column for
    // the ordering to fit. The names come from stored examinations; a station that has none does
    // not appear.
    const Picked<X> x = list.add("", kExamination, {X::Station});
    if (Result<void> ran = q.run(
            QStringLiteral("SELECT DISTINCT %1 FROM examination ORDER BY %1").arg(list.sql()));
        !ran)
        return ran.error();
    QStringList names;
    while (q.next())
        names << q.text(x[X::Station]);
    if (Result<void> done = q.finished(); !done)
        return done.error();
    return names;
}

// ---- norm tables and the examinee's past (NormStore.cpp)

Result<QList<NormTableInfo>> SqlStore::normTables() {
    return ReadNormTables(connection_);
}

Result<NormTable> SqlStore::normTable(const QString& name) {
    return ReadNormTable(connection_, name);
}

Result<std::optional<NormTable>> SqlStore::normTableInUse(int program) {
    return ReadNormTableInUse(connection_, program);
}

Result<void> SqlStore::saveNormTables(const QList<NormTable>& tables) {
    Result<void> done = WriteNormTables(connection_, tables);
    // The announcement carries no ids and does not say which table changed, so a listener learns
    // only that the norm tables are to be read again.
    if (done)
        announce({StoreChange::Kind::NormTablesChanged, {}, {}});
    return done;
}

Result<void> SqlStore::removeNormTable(const QString& name) {
    Result<void> done = RemoveNormTable(connection_, name);
    if (done)
        announce({StoreChange::Kind::NormTablesChanged, {}, {}});
    return done;
}

// Choosing a table is announced with the same kind as saving or removing one, so listeners cannot
// tell a new choice from new contents.
Result<void> SqlStore::useNormTable(const QString& name) {
    Result<void> done = UseNormTable(connection_, name);
    if (done)
        announce({StoreChange::Kind::NormTablesChanged, {}, {}});
    return done;
}

Result<std::vector<NormSampleRow>> SqlStore::normSample(const NormSampleQuery& query) {
    return ReadNormSample(connection_, query);
}

Result<QList<EarlierExamination>> SqlStore::earlierExaminations(const QString& id) {
    return ReadEarlierExaminations(connection_, id);
}

}  // namespace tarvolin::records
