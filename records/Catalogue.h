#pragma once
// The columns of each table, in one list per table: inserts and upserts are made from the
// list, and every read finds its value through a SelectList built from the same list, so a
// column added anywhere moves no read. Schema.cpp creates the tables; a column added there is
// added here once.

#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <array>
#include <cstddef>
#include <initializer_list>

namespace tarvolin::records {

// A table's columns: `C` is an enum of them in table order, ending with Count.
template <class C>
struct Table {
    static constexpr std::size_t kCount = static_cast<std::size_t>(C::Count);
    const char* name;
    std::array<const char*, kCount> columns;

    const char* column(C c) const { return columns[static_cast<std::size_t>(c)]; }
};

enum class ExamineeColumn {
    Id,
    Code,
    CodeKey,
    Surname,
    GivenNames,
    BirthDate,
    Sex,
    Notes,
    SearchKey,
    ChangedMs,
    ChangedOffset,
    ChangedStation,
    Count
};
inline constexpr Table<ExamineeColumn> kExaminee{
    "examinee",
    {"id", "code", "code_key", "surname", "given_names", "birth_date", "sex", "notes", "search_key",
     "changed_ms", "changed_offset", "changed_station"}};

enum class ExaminationColumn {
    Seq,  // the local key, numbered by the engine
    Id,
    ExamineeId,
    Station,
    Examiner,
    Port,
    Program,
    Layout,
    StartedMs,
    StartedOffset,
    FinishedMs,
    FinishedOffset,
    FinishedDate,
    HasSummary,
    MeanTime,
    ShortestTime,
    LongestTime,
    Correct,
    NoReaction,
    NoReactionCorrect,
    WrongButton,
    ShouldNotReact,
    BetweenStimuli,
    SummaryFrame,
    HasDetails,
    Duration,
    DetailsFrame,
    StimulusCount,
    MedianTime,
    ErrorCount,
    TalliesDisagree,
    Attribution,
    Count
};
inline constexpr Table<ExaminationColumn> kExamination{"examination",
                                                       {"seq",
                                                        "id",
                                                        "examinee_id",
                                                        "station",
                                                        "examiner",
                                                        "port",
                                                        "program",
                                                        "layout",
                                                        "started_ms",
                                                        "started_offset",
                                                        "finished_ms",
                                                        "finished_offset",
                                                        "finished_date",
                                                        "has_summary",
                                                        "mean_time",
                                                        "shortest_time",
                                                        "longest_time",
                                                        "correct",
                                                        "no_reaction",
                                                        "no_reaction_correct",
                                                        "wrong_button",
                                                        "should_not_react",
                                                        "between_stimuli",
                                                        "summary_frame",
                                                        "has_details",
                                                        "duration",
                                                        "details_frame",
                                                        "stimulus_count",
                                                        "median_time",
                                                        "error_count",
                                                        "tallies_disagree",
                                                        "attribution"}};

enum class StimulusColumn { ExaminationSeq, Position, Seconds, Hundredths, Kinds, Reaction, Count };
inline constexpr Table<StimulusColumn> kStimulus{
    "stimulus", {"examination_seq", "position", "seconds", "hundredths", "kinds", "reaction"}};

// The station's outbox (Outbox.h): the record itself, and what the history filters, orders
// and shows by.
enum class WaitingColumn {
    Seq,
    Id,
    Record,
    ExamineeId,
    ExamineeCode,
    Surname,
    GivenNames,
    Station,
    Program,
    FinishedMs,
    FinishedDate,
    QueuedMs,
    Refused,
    Version,
    Destination,
    Unreadable,
    Count
};
inline constexpr Table<WaitingColumn> kWaiting{
    "waiting",
    {"seq", "id", "record", "examinee_id", "examinee_code", "surname", "given_names", "station",
     "program", "finished_ms", "finished_date", "queued_ms", "refused", "version", "destination",
     "unreadable"}};

// Where one table's chosen columns are in a SelectList.
template <class C>
class Picked {
public:
    Picked() { places_.fill(-1); }
    int operator[](C c) const { return places_[static_cast<std::size_t>(c)]; }
    bool has(C c) const { return (*this)[c] >= 0; }
    void place(C c, int at) { places_[static_cast<std::size_t>(c)] = at; }

private:
    std::array<int, Table<C>::kCount> places_;
};

// A SELECT's list of values, each added by its catalogue name (or as an expression) and
// found again by what it was added as.
class SelectList {
public:
    // Adds `columns` of `table` (under `alias`, "" for none) and says where each one is.
    template <class C>
    Picked<C> add(const char* alias, const Table<C>& table, std::initializer_list<C> columns) {
        Picked<C> picked;
        add(picked, alias, table, columns);
        return picked;
    }
    // The same, into places already picked from the table.
    template <class C>
    void add(Picked<C>& picked, const char* alias, const Table<C>& table,
             std::initializer_list<C> columns) {
        for (C c : columns)
            picked.place(c, addExpression(Qualified(alias, table.column(c))));
    }
    // Every column of `table`, in table order.
    template <class C>
    Picked<C> addAll(const char* alias, const Table<C>& table) {
        Picked<C> picked;
        for (std::size_t i = 0; i < Table<C>::kCount; ++i)
            picked.place(static_cast<C>(i), addExpression(Qualified(alias, table.columns[i])));
        return picked;
    }
    // Any other value; its place.
    int addExpression(const QString& expression);

    const QString& sql() const { return sql_; }  // "a, b, c"
    int size() const { return size_; }

    static QString Qualified(const char* alias, const char* column);

private:
    QString sql_;
    int size_ = 0;
};

// Values for a whole row of one table, by column, bound by name (":column").
template <class C>
class RowValues {
public:
    QVariant& operator[](C c) { return values_[static_cast<std::size_t>(c)]; }
    const QVariant& operator[](C c) const { return values_[static_cast<std::size_t>(c)]; }

private:
    std::array<QVariant, Table<C>::kCount> values_{};
};

// ":name", the name a column's value is bound under.
QString Placeholder(const char* column);

// "INSERT INTO t (every column but `skip`) VALUES (:...) ON CONFLICT (key) DO UPDATE SET
// (each of them but `key` and `keep`) = excluded....", `tail` appended. A column of
// `keepWhenSet` takes the new value only while the stored one is NULL.
template <class C>
QString UpsertSql(const Table<C>& table, C key, std::initializer_list<C> skip,
                  std::initializer_list<C> keep, const char* tail = "",
                  std::initializer_list<C> keepWhenSet = {}) {
    auto in = [](std::initializer_list<C> list, C c) {
        for (C x : list) {
            if (x == c)
                return true;
        }
        return false;
    };
    QString names;
    QString marks;
    QString updates;
    for (std::size_t i = 0; i < Table<C>::kCount; ++i) {
        const C c = static_cast<C>(i);
        if (in(skip, c))
            continue;
        const QString column = QString::fromLatin1(table.column(c));
        if (!names.isEmpty()) {
            names += QLatin1String(", ");
            marks += QLatin1String(", ");
        }
        names += column;
        marks += Placeholder(table.column(c));
        if (c == key || in(keep, c))
            continue;
        if (!updates.isEmpty())
            updates += QLatin1String(", ");
        if (in(keepWhenSet, c))
            updates += QStringLiteral("%1 = COALESCE(%2.%1, excluded.%1)")
                           .arg(column, QString::fromLatin1(table.name));
        else
            updates += column + QLatin1String(" = excluded.") + column;
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) DO UPDATE SET %5%6")
        .arg(QString::fromLatin1(table.name), names, marks, QString::fromLatin1(table.column(key)),
             updates, QString::fromUtf8(tail));
}

// Binds every value of `row` but those in `skip` under its column's placeholder, each
// through `stored` (the engine's form of a text).
template <class C, class Stored>
void BindRow(QSqlQuery& q, const Table<C>& table, const RowValues<C>& row,
             std::initializer_list<C> skip, Stored stored) {
    for (std::size_t i = 0; i < Table<C>::kCount; ++i) {
        const C c = static_cast<C>(i);
        bool skipped = false;
        for (C x : skip)
            skipped = skipped || x == c;
        if (!skipped)
            q.bindValue(Placeholder(table.column(c)), stored(row[c]));
    }
}

}  // namespace tarvolin::records
