#include "records/Transaction.h"

#include <QSqlError>
#include <QSqlQuery>

namespace tarvolin::records {

WriteTransaction::WriteTransaction(QSqlDatabase& db, const Dialect& dialect)
    : db_(db), dialect_(dialect) {
    QSqlQuery begin(db_);
    if (begin.exec(dialect_.beginWrite))
        open_ = true;
    else
        begun_ = dialect_.classify(begin.lastError());
}

WriteTransaction::~WriteTransaction() {
    // A connection that is gone took its transaction with it.
    if (open_ && db_.isOpen())
        QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
}

Result<void> WriteTransaction::commit() {
    QSqlQuery query(db_);
    if (!query.exec(QStringLiteral("COMMIT")))
        return dialect_.classify(query.lastError());  // the destructor rolls back
    open_ = false;
    return {};
}

}  // namespace tarvolin::records
