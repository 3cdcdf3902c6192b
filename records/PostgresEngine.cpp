#include "records/PostgresEngine.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <libpq-fe.h>

#include <vector>

#include "records/Dialect.h"
#include "records/PostgresLocation.h"
#include "records/Schema.h"
#include "records/SqlStore.h"

namespace tarvolin::records {

namespace {

using Kind = StoreError::Kind;
using Parameters = QList<std::pair<QByteArray, QByteArray>>;

QString NewConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("tarvolin-server-%1").arg(counter.fetchAndAddRelaxed(1));
}

// libpq, loaded when a server is first used rather than linked: a station on SQLite then
// never maps it, nor the TLS, Kerberos and LDAP libraries it brings. Only its declarations
// are compiled in; the Qt driver that uses it is a plugin, also loaded on first use.
struct LibPq {
    decltype(&PQpingParams) pingParams = nullptr;
    decltype(&PQsetNoticeProcessor) setNoticeProcessor = nullptr;
    decltype(&PQtransactionStatus) transactionStatus = nullptr;
    decltype(&PQstatus) status = nullptr;
    decltype(&PQconsumeInput) consumeInput = nullptr;
    QString error;  // empty once every function is there
};

template <class F>
void Resolve(QLibrary& library, const char* name, F& function, QString& error) {
    function = reinterpret_cast<F>(library.resolve(name));
    if (!function && error.isEmpty())
        error = library.errorString();
}

const LibPq& Pq() {
    static const LibPq pq = [] {
        LibPq p;
        QLibrary library(QStringLiteral("pq"), 5);
        if (!library.load()) {
            p.error = library.errorString();
            return p;
        }
        // Stays loaded: QLibrary unloads only when asked to.
        Resolve(library, "PQpingParams", p.pingParams, p.error);
        Resolve(library, "PQsetNoticeProcessor", p.setNoticeProcessor, p.error);
        Resolve(library, "PQtransactionStatus", p.transactionStatus, p.error);
        Resolve(library, "PQstatus", p.status, p.error);
        Resolve(library, "PQconsumeInput", p.consumeInput, p.error);
        return p;
    }();
    return pq;
}

void Set(Parameters& parameters, const QByteArray& key, const QByteArray& value) {
    for (auto& [k, v] : parameters) {
        if (k == key) {
            v = value;
            return;
        }
    }
    parameters.append({key, value});
}

QByteArray Get(const Parameters& parameters, const QByteArray& key) {
    for (const auto& [k, v] : parameters) {
        if (k == key)
            return v;
    }
    return {};
}

// A path no file can be at: a folder inside a name that is made fresh each time.
QByteArray NoSuchFile() {
    return QFile::encodeName(
        QDir::temp().filePath(QStringLiteral("tarvolin-none-%1/none")
                                  .arg(QUuid::createUuid().toString(QUuid::WithoutBraces))));
}

// libpq's ping with `parameters`, never with a password: an empty one and no password file,
// so a server asking for one is simply left (which it does not log as a failure).
// `unverified` asks whether a server answers TLS at all, checking nothing about it.
PGPing Ping(Parameters parameters, bool unverified) {
    Set(parameters, "password", "");
    Set(parameters, "passfile", NoSuchFile());
    if (unverified) {
        Set(parameters, "sslmode", "require");
        // With a root certificate at hand, libpq would check the server against it.
        Set(parameters, "sslrootcert", NoSuchFile());
        Set(parameters, "sslcrl", "");
    }
    std::vector<const char*> keys;
    std::vector<const char*> values;
    for (const auto& [key, value] : parameters) {
        keys.push_back(key.constData());
        values.push_back(value.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    return Pq().pingParams(keys.data(), values.data(), 0);
}

bool ChecksCertificate(const Parameters& parameters) {
    const QByteArray mode = Get(parameters, "sslmode");
    return mode == "verify-full" || mode == "verify-ca" || mode == "require";
}

// The parameters as the Qt driver passes them on to libpq: key='value' with \ and '
// escaped (the driver reads ';' as a blank, and locations never hold one).
QString ConnectOptions(const Parameters& parameters) {
    QStringList parts;
    for (const auto& [key, value] : parameters) {
        QString text = QString::fromUtf8(value);
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        text.replace(QLatin1Char('\''), QLatin1String("\\'"));
        parts << QString::fromLatin1(key) + QLatin1String("='") + text + QLatin1Char('\'');
    }
    return parts.join(QLatin1Char(' '));
}

StoreError Away(const QString& message, const QString& detail = {}) {
    return message.isEmpty() ? StoreError::of(Kind::Unavailable, detail)
                             : StoreError::withMessage(Kind::Unavailable, message, detail);
}

void Quiet(void*, const char*) {}

// The connection's libpq handle, or null.
PGconn* Handle(const QSqlDatabase& db) {
    if (!db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // PGconn*, which Qt's type registry names by its struct.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.data());
}

// The database as this program needs it: UTF-8, a server new enough, our schema at our
// version (migrated here when it is older and the account may).
Result<void> SetUp(QSqlDatabase& db) {
    const Dialect& dialect = PostgresDialect();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT current_setting('server_encoding'),"
                               " current_setting('server_version_num')")) ||
        !q.next())
        return dialect.classify(q.lastError());
    const QString encoding = q.value(0).toString();
    const int version = q.value(1).toInt();
    q.finish();
    if (encoding != QLatin1String("UTF8"))
        return StoreError::withMessage(
            Kind::Foreign,
            QStringLiteral("Baza danych na serwerze nie używa kodowania UTF8, więc nie "
                           "zachowałaby wszystkich znaków. Administrator musi utworzyć ją w "
                           "kodowaniu UTF8."),
            encoding);
    if (version < 100000)
        return StoreError::withMessage(
            Kind::Failed,
            QStringLiteral("Serwer PostgreSQL jest za stary: potrzebna jest wersja 10 lub nowsza."),
            QString::number(version));
    Result<SchemaState> schema = ReadSchemaState(db, dialect);
    if (!schema) {
        if (schema.error().kind == Kind::Denied)
            return StoreError::withMessage(
                Kind::Denied,
                QStringLiteral("To konto nie może czytać tabel programu w tej bazie danych. "
                               "Uprawnienia nadaje administrator bazy danych."),
                schema.error().detail);
        return schema.error();
    }
    if (Result<void> usable = CheckUsable(schema.value()); !usable)
        return usable;
    // Tables of this version, or of a newer one this program can use as they are.
    if (schema.value().current >= kSchemaVersion)
        return {};
    Result<void> migrated = Migrate(db, dialect);
    if (!migrated && migrated.error().kind == Kind::Denied)
        return StoreError::withMessage(
            Kind::Denied,
            QStringLiteral("Baza danych na serwerze nie ma jeszcze tabel tej wersji programu, a "
                           "to konto nie może ich utworzyć. Bazę przygotowuje administrator "
                           "(tarvolin-migrate)."),
            migrated.error().detail);
    return migrated;
}

// Opens `name` as a new connection with `parameters` and sets it up; removes it again when
// anything fails.
Result<void> Connect(const QString& name, const Parameters& parameters) {
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return StoreError::withMessage(
            Kind::Failed,
            QStringLiteral("Brak sterownika PostgreSQL dla Qt (pakiet libqt6sql6-psql)."));
    if (!Pq().error.isEmpty())
        return StoreError::withMessage(
            Kind::Failed, QStringLiteral("Brak biblioteki klienta PostgreSQL (pakiet libpq5)."),
            Pq().error);
    switch (Ping(parameters, false)) {
        case PQPING_OK:
            break;
        case PQPING_REJECT:
            return Away(
                QStringLiteral("Serwer bazy danych uruchamia się, zatrzymuje albo nie "
                               "przyjmuje więcej połączeń."));
        case PQPING_NO_ATTEMPT:
            return StoreError::withMessage(
                Kind::Invalid,
                QStringLiteral("Nieprawidłowe parametry połączenia z serwerem bazy danych."));
        case PQPING_NO_RESPONSE:
            if (ChecksCertificate(parameters)) {
                const PGPing plain = Ping(parameters, true);
                if (plain == PQPING_OK || plain == PQPING_REJECT)
                    return StoreError::withMessage(
                        Kind::Untrusted,
                        QStringLiteral("Nie można potwierdzić tożsamości serwera bazy danych: "
                                       "jego certyfikat nie pochodzi od wskazanego urzędu "
                                       "(sslrootcert) albo nie pasuje do nazwy serwera."));
                // A server that answers only without TLS is no server away: say so, and how
                // a laboratory that wants it that way chooses it.
                Parameters unencrypted = parameters;
                Set(unencrypted, "sslmode", "disable");
                const PGPing bare = Ping(unencrypted, false);
                if (bare == PQPING_OK || bare == PQPING_REJECT)
                    return StoreError::withMessage(
                        Kind::Untrusted,
                        QStringLiteral("Serwer bazy danych nie przyjmuje połączeń szyfrowanych "
                                       "(TLS), a bez nich program nie łączy się z innym "
                                       "komputerem. Aby mimo to łączyć się bez szyfrowania, "
                                       "dopisz do adresu bazy danych sslmode=disable."));
            }
            return Away({});
    }
    Result<void> result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(ConnectOptions(parameters));
        if (!db.open()) {
            const QString detail = db.lastError().text();
            // Reached a moment ago: refused, unless it has just gone away.
            if (Ping(parameters, false) == PQPING_OK)
                result = StoreError::withMessage(
                    Kind::Denied,
                    QStringLiteral("Serwer bazy danych nie przyjął połączenia. Sprawdź nazwę "
                                   "użytkownika, nazwę bazy danych i hasło w pliku ~/.pgpass."),
                    detail);
            else
                result = Away({}, detail);
        } else {
            // The server's notices (and the reason it gives when it stops) would go to
            // standard error; what matters reaches the store as errors.
            if (PGconn* connection = Handle(db))
                Pq().setNoticeProcessor(connection, &Quiet, nullptr);
            result = SetUp(db);
        }
        if (!result)
            db.close();
    }
    if (!result)
        QSqlDatabase::removeDatabase(name);
    return result;
}

// A server that restarted or died has closed the connection, maybe saying why first; libpq
// learns it only when it reads, which this does without waiting. The Qt driver then counts
// the connection as closed, and the store opens a new one instead of failing a call.
void Notice(const QSqlDatabase& db) {
    PGconn* connection = Handle(db);
    if (!Pq().error.isEmpty() || !connection || Pq().transactionStatus(connection) != PQTRANS_IDLE)
        return;
    // A server that stops says why, then closes: the first read takes its message, a
    // second one finds the end.
    for (int read = 0; read < 3 && Pq().status(connection) == CONNECTION_OK; ++read) {
        if (Pq().consumeInput(connection) == 0)
            break;
    }
}

// Certificate files named in the location must be there before anything is tried: libpq
// would report a missing one as a server that does not answer.
Result<void> CheckFiles(const PostgresLocation& location) {
    for (const char* name : {"sslrootcert", "sslcert", "sslkey", "sslcrl"}) {
        const QString path = location.parameter(QString::fromLatin1(name));
        if (path.isEmpty())
            continue;
        const QFileInfo file(path);
        if (!file.isFile() || !file.isReadable())
            return StoreError::withMessage(
                Kind::Unreadable, QStringLiteral("Nie można odczytać pliku certyfikatu %1 (%2).")
                                      .arg(QString::fromLatin1(name), path));
    }
    return {};
}

}  // namespace

Result<std::unique_ptr<ExaminationStore>> OpenPostgresStore(const QString& location,
                                                            const StoreOptions& options) {
    Result<PostgresLocation> parsed = ParsePostgresLocation(location);
    if (!parsed)
        return parsed.error();
    if (Result<void> files = CheckFiles(parsed.value()); !files)
        return files.error();
    ConnectionTimeouts timeouts;
    timeouts.statementMs = options.statementTimeoutMs;
    timeouts.lockMs = options.busyTimeoutMs;
    const Parameters parameters = ConnectionParameters(parsed.value(), timeouts);
    const QString name = NewConnectionName();
    if (Result<void> connected = Connect(name, parameters); !connected)
        return connected.error();
    SqlStore::Reconnect reconnect{
        &Notice, [parameters](const QString& again) { return Connect(again, parameters); }};
    return std::unique_ptr<ExaminationStore>(
        std::make_unique<SqlStore>(name, PostgresDialect(), location, std::move(reconnect)));
}

}  // namespace tarvolin::records
