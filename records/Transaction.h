#pragma once
// A writing transaction that rolls back unless committed, so an error on any path leaves
// the database as it was.

#include <QSqlDatabase>

#include "records/Dialect.h"
#include "records/Result.h"

namespace tarvolin::records {

class WriteTransaction {
public:
    WriteTransaction(QSqlDatabase& db, const Dialect& dialect);  // begins at once
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    // Whether the transaction began, and why not.
    const Result<void>& begun() const { return begun_; }
    Result<void> commit();

private:
    QSqlDatabase& db_;
    const Dialect& dialect_;
    Result<void> begun_;
    bool open_ = false;
};

}  // namespace tarvolin::records
