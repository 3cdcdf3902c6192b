#pragma once
// Norm tables in the database, beside the examinations, so a centre's stations share them;
// and what a table is built from and compared with. SqlStore's norm methods are these.
//
//   norm_table  (name PRIMARY KEY, program, scale, saved_ms, built_ms, built_offset,
//                first_day, last_day)        built_* and the days only for a built table
//   norm_group  (table_name -> norm_table, position, measure, sex, age_from, age_to, size)
//                                            a built table's groups, the small ones too
//   norm_band   (table_name -> norm_table, position, measure, sex, age_from, age_to,
//                raw_from, raw_to, score)    in the table's order
//   norm_in_use (program PRIMARY KEY, table_name -> norm_table)
// Measures and scales are kept by their names (Norms.h), sex as Sex's number (0: any), an
// open age end as NULL, days as ISO text.

#include <QList>
#include <QString>

#include <optional>
#include <vector>

#include "records/NormBuilding.h"
#include "records/Queries.h"
#include "records/Result.h"
#include "records/Statement.h"

namespace tarvolin::records {

Result<QList<NormTableInfo>> ReadNormTables(Connection& connection);
Result<NormTable> ReadNormTable(Connection& connection, const QString& name);
Result<std::optional<NormTable>> ReadNormTableInUse(Connection& connection, int program);
Result<void> WriteNormTables(Connection& connection, const QList<NormTable>& tables);
Result<void> RemoveNormTable(Connection& connection, const QString& name);
Result<void> UseNormTable(Connection& connection, const QString& name);
Result<std::vector<NormSampleRow>> ReadNormSample(Connection& connection,
                                                  const NormSampleQuery& query);
Result<QList<EarlierExamination>> ReadEarlierExaminations(Connection& connection,
                                                          const QString& examinationId);

}  // namespace tarvolin::records
