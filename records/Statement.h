#pragma once
// The one way the store runs SQL. A Connection owns the store's Qt Sql connection: before
// every statement it makes sure the connection is there (a server's lost one is opened
// again), then a Statement is prepared, bound, run and read, and each failure comes back
// classified by the engine's dialect. Texts go in and come out in the engine's form
// (ServerText.h) here and nowhere else.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <functional>
#include <map>
#include <memory>
#include <type_traits>

#include "records/Dialect.h"
#include "records/Result.h"
#include "records/Transaction.h"
#include "records/Types.h"

namespace tarvolin::records {

class Statement {
public:
    Statement(Statement&&) = default;
    Statement& operator=(Statement&&) = default;

    // Prepares `sql` and binds `values` in order; a statement prepared once for the life of
    // the connection (Connection::cached) is not prepared again.
    Result<void> prepare(const QString& sql, const QVariantList& values = {});
    void add(const QVariant& value);  // the next positional value
    void bind(const QString& placeholder, const QVariant& value);
    Result<void> run();  // runs what was prepared and bound
    Result<void> run(const QString& sql, const QVariantList& values = {}) {
        if (Result<void> ready = prepare(sql, values); !ready)
            return ready;
        return run();
    }

    bool next() { return q_->next(); }
    // After the last next(): whether the rows ended or an error ended them.
    Result<void> finished();
    // Whether a first row came; an error that kept it away is the error.
    Result<bool> first();
    // Runs `sql` and stands on its first row; no row is `none`.
    Result<void> runOne(const QString& sql, const QVariantList& values, const StoreError& none) {
        if (Result<void> ran = run(sql, values); !ran)
            return ran;
        Result<bool> found = first();
        if (!found)
            return found.error();
        if (!found.value())
            return none;
        return {};
    }
    void finish() { q_->finish(); }
    int rowsAffected() const { return q_->numRowsAffected(); }

    QVariant value(int at) const { return q_->value(at); }
    bool isNull(int at) const { return q_->isNull(at); }
    QString text(int at) const;
    int integer(int at) const { return q_->value(at).toInt(); }
    qint64 big(int at) const { return q_->value(at).toLongLong(); }
    std::uint8_t byte(int at) const { return static_cast<std::uint8_t>(q_->value(at).toUInt()); }
    bool flag(int at) const { return q_->value(at).toInt() != 0; }
    QDate date(int at) const;  // null for NULL
    Moment moment(int ms, int offset) const { return {big(ms), integer(offset)}; }

    // The engine's error, classified.
    StoreError error() const;

private:
    friend class Connection;
    Statement(QSqlQuery* cached, const Dialect& dialect);
    Statement(const QSqlDatabase& db, const Dialect& dialect);
    QVariant stored(const QVariant& value) const;

    std::unique_ptr<QSqlQuery> own_;
    QSqlQuery* q_;
    const Dialect* dialect_;
    bool escapes_ = false;
    bool prepared_ = false;  // once for good, for a cached statement
    int next_ = 0;           // the next positional value's place
};

class Connection {
public:
    // What a server's engine adds: noticing a connection the server has closed, and opening
    // it again.
    struct Reconnect {
        // Reads what the server sent while the connection was idle, without waiting, so a
        // connection it has closed (a restart) no longer counts as open.
        std::function<void(const QSqlDatabase&)> notice;
        // Opens the connection anew under the given name; removes the name when it fails.
        std::function<Result<void>(const QString& connectionName)> open;
    };

    // Takes over the open connection named `name`; closes and removes it when destroyed.
    Connection(const QString& name, const Dialect& dialect, Reconnect reconnect = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const Dialect& dialect() const { return dialect_; }

    // A new statement on the connection, opened again first when it was lost.
    Result<Statement> statement();
    // The same, for `sql` prepared once for the life of the connection (the save path and the
    // export run the same few statements again and again).
    Result<Statement> cached(const QString& sql);

    // Runs `body` in a writing transaction and commits what it wrote when it succeeds; an
    // error anywhere rolls everything back. The statement it is given is made before the
    // transaction begins: a statement freed inside one the server has aborted would fail.
    template <class Body>
    auto write(Body body) -> std::invoke_result_t<Body, Statement&> {
        Result<Statement> made = statement();
        if (!made)
            return made.error();
        WriteTransaction transaction(db_, dialect_);
        if (!transaction.begun())
            return transaction.begun().error();
        Inside inside(*this);
        auto result = body(made.value());
        if (!result)
            return result;
        if (Result<void> committed = transaction.commit(); !committed)
            return committed.error();
        return result;
    }

    // Runs `body` in a reading transaction that always ends in a rollback, so everything it
    // reads comes from one snapshot where the engine keeps one per transaction (SQLite).
    template <class Body>
    Result<void> read(Body body) {
        if (Result<void> open = connected(); !open)
            return open;
        if (!db_.transaction())
            return dialect_.classify(db_.lastError());
        Result<void> result = [&] {
            Inside inside(*this);
            return body();
        }();
        db_.rollback();
        return result;
    }

private:
    // Within a transaction a lost connection is not opened again: what follows would run
    // outside it.
    struct Inside {
        explicit Inside(Connection& c) : c_(c) { c_.inside_ = true; }
        ~Inside() { c_.inside_ = false; }
        Connection& c_;
    };

    Result<void> connected();
    // Forgets the connection, its driver first, so that what was prepared on it is freed
    // without a word to a server that is no longer there.
    void drop();

    QString name_;
    QSqlDatabase db_;
    std::map<QString, QSqlQuery> prepared_;
    const Dialect& dialect_;
    Reconnect reconnect_;
    bool inside_ = false;
};

}  // namespace tarvolin::records
