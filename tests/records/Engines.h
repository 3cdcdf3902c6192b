#pragma once
// Where the store tests keep their databases. Built plainly, a SQLite file in a temporary
// folder; built with TARVOLIN_TEST_ON_POSTGRES, a database of its own on a private
// PostgreSQL server that the test program starts on first use and stops at its end.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <string>

#ifdef TARVOLIN_TEST_ON_POSTGRES
#include "tests/support/PostgresServer.h"
#endif

namespace tarvolin::records::engines {

#ifdef TARVOLIN_TEST_ON_POSTGRES

inline test::PostgresServer& Server() {
    static test::PostgresServer server({.tls = false, .durable = false});
    return server;
}

// A location on `server` for `user` and `database`, on its socket folder.
inline QString ServerLocation(const test::PostgresServer& server, const QString& database,
                              const QString& user = QStringLiteral("postgres")) {
    // Put together piece by piece: the folder's %2F would be taken for an argument of arg().
    return QStringLiteral("postgresql://") + user + QLatin1Char('@') +
           QString::fromLatin1(
               QUrl::toPercentEncoding(QString::fromStdString(server.SocketFolder()))) +
           QLatin1Char(':') + QString::number(server.Port()) + QLatin1Char('/') + database;
}

// An empty database on the shared server (UTF-8, compared byte by byte like SQLite): the
// same one each time, emptied through a connection kept open, which is much quicker than
// making a new one.
inline QString FreshDatabase() {
    static const QString admin = [] {
        const QString name = QStringLiteral("engines-admin");
        if (!Server().Ready() ||
            !Server().Sql("CREATE DATABASE store TEMPLATE template0 ENCODING 'UTF8'"
                          " LC_COLLATE 'C' LC_CTYPE 'C'"))
            return QString();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(QStringLiteral("host='%1' port=%2 user=postgres dbname=store"
                                            " options='-c client_min_messages=warning'")
                                 .arg(QString::fromStdString(Server().SocketFolder()))
                                 .arg(Server().Port()));
        return db.open() ? name : QString();
    }();
    if (admin.isEmpty())
        return {};
    QSqlQuery q(QSqlDatabase::database(admin, false));
    if (!q.exec(QStringLiteral("DROP SCHEMA public CASCADE")) ||
        !q.exec(QStringLiteral("CREATE SCHEMA public")))
        return {};
    return ServerLocation(Server(), QStringLiteral("store"));
}

// Runs `sql` on the database FreshDatabase() made last, as its superuser, beside the store;
// the first column of the first row.
inline QVariant ByHand(const QString& sql) {
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("engines-admin"), false));
    return q.exec(sql) && q.next() ? q.value(0) : QVariant();
}

inline const char* Name() {
    return "PostgreSQL";
}

#else

inline QString& LastDatabase() {
    static QString path;
    return path;
}

inline QString FreshDatabase() {
    static std::unique_ptr<QTemporaryDir> dir;
    dir = std::make_unique<QTemporaryDir>();
    LastDatabase() = dir->filePath(QStringLiteral("tarvolin.db"));
    return LastDatabase();
}

// Runs `sql` on the file FreshDatabase() made last, beside the store; the first column of
// the first row.
inline QVariant ByHand(const QString& sql) {
    QVariant first;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("by-hand"));
        db.setDatabaseName(LastDatabase());
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                first = q.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("by-hand"));
    return first;
}

inline const char* Name() {
    return "SQLite";
}

#endif

}  // namespace tarvolin::records::engines
