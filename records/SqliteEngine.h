#pragma once
// The SQLite engine: one file, opened through Qt Sql's QSQLITE driver.

#include <QString>

#include <memory>

#include "records/ExaminationStore.h"

namespace tarvolin::records {

Result<std::unique_ptr<ExaminationStore>> OpenSqliteStore(const QString& path,
                                                          const StoreOptions& options);

}  // namespace tarvolin::records
