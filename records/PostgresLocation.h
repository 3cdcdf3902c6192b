#pragma once
// A centre's PostgreSQL server as the station names it:
//   postgresql://user@host[:port]/database?sslmode=verify-full&sslrootcert=/path/root.crt
// "postgres://" works too. The host may be a name, an IPv4 address, an IPv6 address in
// brackets, or a Unix-socket folder percent-encoded (postgresql://user@%2Frun%2Fpostgresql/db)
// or given as ?host=/run/postgresql. Read strictly: anything unknown or malformed is refused
// with a message saying what, never guessed at or passed on to the server.
//
// A password never appears in a location (user:password@ and ?password= are refused): libpq
// reads it from ~/.pgpass, from the file PGPASSFILE names, or from a service file
// (?service=name), so nothing the program stores or shows ever holds one.

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

#include "records/Result.h"

namespace tarvolin::records {

struct PostgresLocation {
    QString text;      // the location as given
    QString user;      // empty: libpq's default (the service's, or the login name)
    QString host;      // a name, an address, a socket folder (starts with '/'); empty: default
    int port = 0;      // 0: libpq's default
    QString database;  // empty: libpq's default
    // Further libpq parameters of the query, in the order given (sslmode, sslrootcert, ...).
    QList<std::pair<QString, QString>> parameters;

    QString parameter(const QString& name) const;
};

// Whether `location` names a server rather than a file.
bool IsServerLocation(const QString& location);

Result<PostgresLocation> ParsePostgresLocation(const QString& location);

struct ConnectionTimeouts {
    int connectSeconds = 5;    // unless the location gives connect_timeout
    int statementMs = 60'000;  // the longest one statement may run on the server
    int lockMs = 5'000;        // the longest a statement waits for another's lock
};

// libpq's keywords and values for a connection to `location`: its own, then what the
// program always sets (time-outs, TCP keep-alives, UTF-8, its name, PGOPTIONS followed by
// its own server options). Never a password.
QList<std::pair<QByteArray, QByteArray>> ConnectionParameters(const PostgresLocation& location,
                                                              const ConnectionTimeouts& timeouts);

}  // namespace tarvolin::records
