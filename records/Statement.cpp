/*
 * Carries each statement from its text to its rows and keeps the connection under it usable. A
 * Statement either owns its query or borrows one from the Connection's cache, and both kinds bind,
 * run and read through the same pointer. Connection checks the link before handing out a
 * statement; replacing a lost link also discards the cached queries, so a borrowed Statement must
 * not outlive that.
 */
#include "records/Statement.h"

#include <QDate>
#include <QSqlDriver>
#include <QSqlError>

#include "records/ServerText.h"

namespace tarvolin::records {

namespace {

// PostgreSQL cannot hold U+0000 in a text: texts are kept escaped there (ServerText.h).
bool EscapesText(const QSqlQuery& q) {
    return q.driver() && q.driver()->dbmsType() == QSqlDriver::PostgreSQL;
}

}  // namespace

// ---- Statement

Statement::Statement(QSqlQuery* cached, const Dialect& dialect)
    : q_(cached), dialect_(&dialect), escapes_(EscapesText(*cached)), prepared_(true) {}

// own_ is declared before q_ and escapes_, so it is filled when they read it. The query lives on
// the heap, so q_ stays right when the Statement is moved.
Statement::Statement(const QSqlDatabase& db, const Dialect& dialect)
    : own_(std::make_unique<QSqlQuery>(db)),
      q_(own_.get()),
      dialect_(&dialect),
      escapes_(EscapesText(*own_)) {
    q_->setForwardOnly(true);
}

// A null text passes unchanged and is bound as NULL.
QVariant Statement::stored(const QVariant& value) const {
    if (!escapes_ || value.typeId() != QMetaType::QString || value.isNull())
        return value;
    return EscapeServerText(value.toString());
}

Result<void> Statement::prepare(const QString& sql, const QVariantList& values) {
    // For a cached statement `sql` is ignored and only the values are bound anew.
    next_ = 0;
    if (!prepared_ && !q_->prepare(sql))
        return error();
    for (const QVariant& v : values)
        add(v);
    return {};
}

void Statement::add(const QVariant& value) {
    q_->bindValue(next_++, stored(value));
}

void Statement::bind(const QString& placeholder, const QVariant& value) {
    q_->bindValue(placeholder, stored(value));
}

Result<void> Statement::run() {
    // The next round of add() calls starts again at the first place, without another prepare().
    next_ = 0;
    if (!q_->exec())
        return error();
    return {};
}

// next() returns false both at the end and on an error; only lastError() tells them apart.
Result<void> Statement::finished() {
    if (q_->lastError().isValid())
        return error();
    return {};
}

Result<bool> Statement::first() {
    if (q_->next())
        return true;
    if (q_->lastError().isValid())
        return error();
    return false;
}

QString Statement::text(int at) const {
    const QString text = q_->value(at).toString();
    return escapes_ ? UnescapeServerText(text) : text;
}

QDate Statement::date(int at) const {
    const QVariant v = q_->value(at);
    // Text that is not an ISO date also comes out as a null date.
    return v.isNull() ? QDate() : QDate::fromString(v.toString(), Qt::ISODate);
}

StoreError Statement::error() const {
    return dialect_->classify(q_->lastError());
}

// ---- Connection

Connection::Connection(const QString& name, const Dialect& dialect, Reconnect reconnect)
    : name_(name),
      db_(QSqlDatabase::database(name, false)),
      dialect_(dialect),
      reconnect_(std::move(reconnect)) {}

// With the connection open, the cached queries go first, while their driver still exists, then the
// handle, then the name.
Connection::~Connection() {
    if (!db_.isOpen()) {
        drop();
        return;
    }
    prepared_.clear();
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

void Connection::drop() {
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
    prepared_.clear();
}

// The notice runs first because it can turn a seemingly open connection into a closed one.
Result<void> Connection::connected() {
    if (reconnect_.notice && db_.isValid())
        reconnect_.notice(db_);
    if (db_.isOpen())
        return {};
    if (!reconnect_.open || inside_)
        return StoreError::of(StoreError::Kind::Unavailable);
    drop();
    Result<void> opened = reconnect_.open(name_);
    // After a failed open the name is gone, so this handle is invalid and the next call tries
    // again.
    db_ = QSqlDatabase::database(name_, false);
    return opened;
}

Result<Statement> Connection::statement() {
    if (Result<void> open = connected(); !open)
        return open.error();
    return Statement(db_, dialect_);
}

// Map entries stay in place as others are added, so the pointer handed out holds until drop(). Two
// Statements for the same SQL share one query and its results. SQL that failed to prepare is not
// kept.
Result<Statement> Connection::cached(const QString& sql) {
    if (Result<void> open = connected(); !open)
        return open.error();
    auto found = prepared_.find(sql);
    if (found == prepared_.end()) {
        QSqlQuery query(db_);
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            return dialect_.classify(query.lastError());
        found = prepared_.emplace(sql, std::move(query)).first;
    }
    return Statement(&found->second, dialect_);
}

}  // namespace tarvolin::records
