/*
 * Finds where a value stands among the unflagged examinations of one program, in two ways.
 * ReferenceGroups::Read loads the counts of every distinct value with one grouped query, and
 * placeOf then answers from memory by binary search. CountReference has the database count for a
 * single query and can narrow the group by sex and age. Both share MeasureColumn and kUnflagged,
 * which keeps their groups alike; a change to who belongs must reach both.
 */
#include "records/ReferenceGroups.h"

#include <algorithm>

#include "records/Catalogue.h"
#include "records/StoreRows.h"

namespace tarvolin::records {

namespace {

// Anything but MedianTime falls to the error count, so a new Measure needs its own branch here.
QString MeasureColumn(Measure measure) {
    return SelectList::Qualified(
        "x", kExamination.column(measure == Measure::MedianTime ? ExaminationColumn::MedianTime
                                                                : ExaminationColumn::ErrorCount));
}

}  // namespace

Result<ReferenceGroups> ReferenceGroups::Read(Connection& connection, Measure measure) {
    Result<Statement> made = connection.statement();
    if (!made)
        return made.error();
    Statement& q = made.value();
    const QString column = MeasureColumn(measure);
    SelectList list;
    const int program = list.addExpression(QStringLiteral("x.program"));
    const int value = list.addExpression(column);
    const int count = list.addExpression(QStringLiteral("COUNT(*)"));
    // The sort order is required: the running totals below and the binary search in placeOf both
    // rely on values ascending within a program.
    if (Result<void> ran =
            q.run(QStringLiteral("SELECT %1 FROM examination x WHERE %2 IS NOT NULL AND %3"
                                 " GROUP BY x.program, %2 ORDER BY x.program, %2")
                      .arg(list.sql(), column, QLatin1String(kUnflagged)));
        !ran)
        return ran.error();
    ReferenceGroups read;
    while (q.next()) {
        Group& g = read.groups_[q.integer(program)];
        const qint64 n = q.big(count);
        g.values.push_back(q.integer(value));
        g.equal.push_back(n);
        // Before this row is added, the size is the number of examinations with smaller values.
        // Values 30, 35 and 40 held by 2, 1 and 3 examinations give below 0, 2, 3 and size 6.
        g.below.push_back(g.size);
        g.size += n;
    }
    // The loop also ends when fetching fails, so an error here discards the partly filled groups.
    if (Result<void> done = q.finished(); !done)
        return done.error();
    return read;
}

// With 30, 35 and 40 held by 2, 1 and 3 examinations, 36 lands on 40: below 3, equal 0. A value of
// 50 lands past the end, so all 6 are below. A program without a group gives zeros, hence no rank.
ReferencePlace ReferenceGroups::placeOf(int program, int value, bool member) const {
    ReferencePlace place;
    const auto group = groups_.find(program);
    if (group == groups_.end())
        return place;
    const Group& g = group->second;
    const auto at = std::lower_bound(g.values.begin(), g.values.end(), value);
    const auto i = static_cast<std::size_t>(at - g.values.begin());
    place.size = g.size;
    place.below = at == g.values.end() ? g.size : g.below[i];
    place.equal = at != g.values.end() && *at == value ? g.equal[i] : 0;
    // A member is taken out of its own group: 35 in that example becomes size 5, below 2, equal 0,
    // a rank of 40 percent. The test on equal keeps the counts from going negative when the value
    // is not in the group.
    if (member && place.equal > 0) {
        --place.size;
        --place.equal;
    }
    return place;
}

// Subtracts the years, then one more if the birthday is still to come, comparing month and day as
// text; both dates must be YYYY-MM-DD. Born 1990-06-15 and finished 2024-03-10 gives 34 - 1 = 33.
// A null birth date makes the result null, which lets the caller fall back to the kept age.
QString AgeOnDaySql(const QString& finishedDate, const QString& birthDate) {
    return QStringLiteral(
               "(CAST(substr(%1, 1, 4) AS INTEGER) - CAST(substr(%2, 1, 4) AS INTEGER)"
               " - CASE WHEN substr(%1, 6, 5) < substr(%2, 6, 5) THEN 1 ELSE 0 END)")
        .arg(finishedDate, birthDate);
}

Result<ReferenceCounts> CountReference(Connection& connection, const ReferenceQuery& query) {
    const QString column = MeasureColumn(query.measure);
    const bool byExaminee = query.sex || query.minAge || query.maxAge;
    // An examination kept after its examinee's erasure counts by the sex and age it kept.
    const QString age =
        QStringLiteral("COALESCE(%1, x.kept_age)")
            .arg(AgeOnDaySql(QStringLiteral("x.finished_date"), QStringLiteral("e.birth_date")));
    SelectList list;
    const int size = list.addExpression(QStringLiteral("COUNT(*)"));
    const int below =
        list.addExpression(QStringLiteral("SUM(CASE WHEN %1 < ? THEN 1 ELSE 0 END)").arg(column));
    const int equal =
        list.addExpression(QStringLiteral("SUM(CASE WHEN %1 = ? THEN 1 ELSE 0 END)").arg(column));
    const int earliest = list.addExpression(QStringLiteral("MIN(x.finished_ms)"));
    const int latest = list.addExpression(QStringLiteral("MAX(x.finished_ms)"));
    QString sql = QStringLiteral("SELECT %1 FROM examination x").arg(list.sql());
    // Values bind by position: the two placeholders in the select list come first, then each
    // condition appends its value together with its text.
    QVariantList values{query.value, query.value};
    // A left join keeps examinations whose examinee row is gone, so their kept sex and age can
    // still count.
    if (byExaminee)
        sql += QLatin1String(" LEFT JOIN examinee e ON e.id = x.examinee_id");
    sql += QStringLiteral(" WHERE x.program = ? AND %1 IS NOT NULL AND %2")
               .arg(column, QLatin1String(kUnflagged));
    values << query.program;
    // Without COALESCE an id that is not stored would compare with NULL and empty the whole group.
    if (!query.excludeId.isEmpty()) {
        // By the local key, which every index of the group carries along.
        sql +=
            QLatin1String(" AND x.seq <> COALESCE((SELECT seq FROM examination WHERE id = ?), 0)");
        values << query.excludeId;
    }
    if (query.sex) {
        sql += QLatin1String(" AND COALESCE(e.sex, x.kept_sex) = ?");
        values << static_cast<int>(*query.sex);
    }
    // An unknown age compares as NULL: never within a band.
    if (query.minAge) {
        sql += QLatin1String(" AND ") + age + QLatin1String(" >= ?");
        values << *query.minAge;
    }
    if (query.maxAge) {
        sql += QLatin1String(" AND ") + age + QLatin1String(" <= ?");
        values << *query.maxAge;
    }
    Result<Statement> made = connection.statement();
    if (!made)
        return made.error();
    Statement& q = made.value();
    if (Result<void> ran = q.run(sql, values); !ran)
        return ran.error();
    Result<bool> row = q.first();
    if (!row)
        return row.error();
    if (!row.value())
        return q.error();
    ReferenceCounts counts;
    counts.size = q.big(size);
    counts.below = q.big(below);
    counts.equal = q.big(equal);
    // MIN and MAX are NULL over no rows, so the dates stay invalid for an empty group.
    if (counts.size > 0) {
        counts.earliest = QDateTime::fromMSecsSinceEpoch(q.big(earliest), Qt::UTC);
        counts.latest = QDateTime::fromMSecsSinceEpoch(q.big(latest), Qt::UTC);
    }
    return counts;
}

}  // namespace tarvolin::records
