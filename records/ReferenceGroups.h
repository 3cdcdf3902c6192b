#pragma once
// Counting an examination's place in the reference group of its program (Queries.h): for one
// query at a time (CountReference), or for every examination of an export at once from each
// program's group read in one pass (ReferenceGroups).

#include <QString>

#include <map>
#include <vector>

#include "records/Queries.h"
#include "records/Result.h"
#include "records/Statement.h"

namespace tarvolin::records {

// Age in whole years on an examination's day, in SQL, from the ISO dates `finishedDate` and
// `birthDate` (column names or a placeholder); NULL without a birth date.
QString AgeOnDaySql(const QString& finishedDate, const QString& birthDate);

Result<ReferenceCounts> CountReference(Connection& connection, const ReferenceQuery& query);

// One measure's groups of every program.
class ReferenceGroups {
public:
    // Every program's group in one pass over the measure's index; at most nine programs of a
    // few hundred values each, however many examinations there are.
    static Result<ReferenceGroups> Read(Connection& connection, Measure measure);

    // What CountReference counts for `value` in the group of `program` with the ranked
    // examination left out; `member` says whether that examination is in the group itself.
    ReferencePlace placeOf(int program, int value, bool member) const;

private:
    // The values a group's members hold, rising, how many hold each, and how many hold a
    // smaller one.
    struct Group {
        std::vector<int> values;
        std::vector<qint64> equal;
        std::vector<qint64> below;
        qint64 size = 0;
    };
    std::map<int, Group> groups_;  // by program
};

}  // namespace tarvolin::records
