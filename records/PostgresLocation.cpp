/*
 * Turns the text of a PostgreSQL address into a checked PostgresLocation, and that into the key
 * and value list libpq connects with. The text is cut at its raw delimiters first and each piece
 * is percent-decoded afterwards, so an encoded delimiter stays part of its value. The first piece
 * that fails a check ends the parse with an error. The second step relies on those checks: it
 * copies what the location gives and adds encryption, time limits and keepalives around it. It
 * also reads PGHOST, PGSSLMODE and PGOPTIONS, so the same location can give different lists in
 * different environments.
 */
#include "records/PostgresLocation.h"

#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cstdlib>

namespace tarvolin::records {

namespace {

using Kind = StoreError::Kind;

// Callers name the part or parameter at fault here, not the value that was typed.
StoreError Malformed(const QString& what) {
    return StoreError::withMessage(
        Kind::Invalid, QStringLiteral("Nieprawidłowy adres serwera bazy danych: %1.").arg(what));
}

// Answers a colon in the user part as well as the parameters password and sslpassword.
StoreError PasswordGiven() {
    return StoreError::withMessage(
        Kind::Invalid,
        QStringLiteral("W adresie bazy danych nie podaje się hasła. Hasło zapisuje się w pliku "
                       "~/.pgpass (albo w pliku wskazanym przez PGPASSFILE lub w pliku usług "
                       "PostgreSQL)."));
}

bool IsHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Characters that never appear unencoded in a location.
bool IsForbiddenRaw(QChar c) {
    const char16_t u = c.unicode();
    // The first range takes in the blank and the control characters. Letters beyond U+009F pass,
    // so a name with Polish letters may be typed without escapes.
    return u <= 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F) ||
           QStringView(u"\"<>\\^`{|}#").contains(c);
}

// Percent-decodes one part; refuses a malformed escape, bytes that are not UTF-8, U+0000,
// and ';' (the Qt driver reads it as a separator between parameters).
Result<QString> Decode(QStringView part, const char* what) {
    // Bytes are gathered for the whole part before decoding, since one character may span several
    // escapes: %C5%82 gives the bytes C5 82, which only together make ł.
    QByteArray bytes;
    for (qsizetype i = 0; i < part.size(); ++i) {
        const QChar c = part[i];
        if (IsForbiddenRaw(c))
            return Malformed(QStringLiteral("niedozwolony znak w: %1").arg(QLatin1String(what)));
        if (c == QLatin1Char('%')) {
            // Both digits must lie inside the part: in "a%4" the sign is at 1 and 1 + 2 reaches
            // the size 3, so it is refused.
            if (i + 2 >= part.size() || !IsHexDigit(part[i + 1]) || !IsHexDigit(part[i + 2]))
                return Malformed(
                    QStringLiteral("nieprawidłowy kod % w: %1").arg(QLatin1String(what)));
            bytes.append(static_cast<char>(part.mid(i + 1, 2).toString().toUInt(nullptr, 16)));
            i += 2;
        } else if (c.isHighSurrogate() && i + 1 < part.size() && part[i + 1].isLowSurrogate()) {
            // The two halves of a surrogate pair are converted together, because neither half has
            // a UTF-8 form alone; the extra step keeps the second from being read again.
            bytes.append(part.mid(i, 2).toString().toUtf8());
            ++i;
        } else {
            bytes.append(QString(c).toUtf8());
        }
    }
    // Stateless makes a sequence cut off at the end, such as a lone %C5, an error instead of
    // something kept for a next call. Assigning to a QString runs the conversion, so hasError()
    // means something only after it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError() || text.contains(QChar(u'\0')))
        return Malformed(QStringLiteral("nieprawidłowe znaki w: %1").arg(QLatin1String(what)));
    // Tested on the decoded text, so %3B is refused just like a typed semicolon.
    if (text.contains(QLatin1Char(';')))
        return Malformed(QStringLiteral("znak ; w: %1").arg(QLatin1String(what)));
    return text;
}

// Checks form only, and serves service names and IPv4 addresses too. 253 is the longest name DNS
// allows.
bool IsHostName(const QString& host) {
    if (host.isEmpty() || host.size() > 253 || host.startsWith(QLatin1Char('-')) ||
        host.startsWith(QLatin1Char('.')))
        return false;
    for (QChar c : host) {
        // isLetterOrNumber() accepts letters of every script; the bound 0x80 narrows it to ASCII.
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('-') &&
            c != QLatin1Char('.') && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

// Looks at the characters, not at the grouping. Dots are let through for forms that end in an IPv4
// address; a zone such as %eth0 is not accepted.
bool IsIpv6(const QString& address) {
    if (!address.contains(QLatin1Char(':')))
        return false;
    for (QChar c : address) {
        if (!IsHexDigit(c) && c != QLatin1Char(':') && c != QLatin1Char('.'))
            return false;
    }
    return true;
}

// A host as given after decoding: a socket folder, a name or an IPv4 address. Never a list:
// libpq would try the next host after the first failed, over TCP, wherever it is.
Result<QString> CheckHost(const QString& host) {
    // Comes before the socket folder test, so a path with a comma is refused too. As the host is
    // already decoded, %2C is caught here.
    if (host.contains(QLatin1Char(',')))
        return Malformed(QStringLiteral("można podać tylko jeden serwer"));
    if (host.startsWith(QLatin1Char('/')))
        return host;
    // A colon fails this check, so an IPv6 address can be given only in brackets before the path,
    // not as host=.
    if (!IsHostName(host))
        return Malformed(QStringLiteral("nazwa serwera"));
    return host;
}

// Never returns 0, which lets a port of 0 in PostgresLocation mean that none was given.
Result<int> CheckPort(const QString& text) {
    bool ok = false;
    const int port = text.toInt(&ok);
    // toInt() alone would also take a sign, as in "+5432".
    const bool digits = !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    if (!ok || !digits || port < 1 || port > 65535)
        return Malformed(QStringLiteral("numer portu"));
    return port;
}

Result<void> CheckChoice(const QString& name, const QString& value,
                         std::initializer_list<const char*> allowed) {
    // The comparison is exact, so "Require" is refused where "require" passes.
    for (const char* choice : allowed) {
        if (value == QLatin1String(choice))
            return {};
    }
    return Malformed(QStringLiteral("wartość parametru %1").arg(name));
}

// The parameters a location may carry besides host, port, dbname and user, and what each
// value must look like.
Result<void> CheckParameter(const QString& name, const QString& value) {
    if (name == QLatin1String("password") || name == QLatin1String("sslpassword"))
        return PasswordGiven();
    // PostgresLocation::parameter() answers an empty text for a missing name. An empty value kept
    // here would look missing to ConnectionParameters, which would then add the same key a second
    // time.
    if (value.isEmpty())
        return Malformed(QStringLiteral("pusty parametr %1").arg(name));
    if (name == QLatin1String("sslmode"))
        return CheckChoice(name, value,
                           {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"});
    if (name == QLatin1String("channel_binding") || name == QLatin1String("gssencmode"))
        return CheckChoice(name, value, {"disable", "prefer", "require"});
    if (name == QLatin1String("target_session_attrs"))
        return CheckChoice(
            name, value,
            {"any", "read-write", "read-only", "primary", "standby", "prefer-standby"});
    if (name == QLatin1String("connect_timeout")) {
        // 0 would wait for ever, which a station must never do.
        bool ok = false;
        const int seconds = value.toInt(&ok);
        if (!ok || seconds < 1 || seconds > 600)
            return Malformed(QStringLiteral("connect_timeout (od 1 do 600 sekund)"));
        return {};
    }
    if (name == QLatin1String("service")) {
        if (!IsHostName(value))
            return Malformed(QStringLiteral("nazwa usługi"));
        return {};
    }
    // Any text that is not empty passes for these. The certificate files among them are looked for
    // on disk by CheckFiles in PostgresEngine.cpp before a connection is tried.
    static const QSet<QString> free = {
        QStringLiteral("sslrootcert"), QStringLiteral("sslcert"),
        QStringLiteral("sslkey"),      QStringLiteral("sslcrl"),
        QStringLiteral("krbsrvname"),  QStringLiteral("application_name"),
    };
    if (free.contains(name))
        return {};
    // Refusing the rest also keeps out keys that ConnectionParameters appends without looking for
    // them first, such as options, client_encoding and the keepalives. Allowing one of them here
    // needs a matching check there.
    return Malformed(QStringLiteral("nieznany parametr %1").arg(name));
}

using Pair = std::pair<QByteArray, QByteArray>;

QByteArray Number(int value) {
    return QByteArray::number(value);
}

// A socket folder, this machine's own name or a loopback address: nothing crosses a network.
bool IsThisMachine(const QString& host) {
    // An empty host counts as local because libpq then uses its default, a local socket where the
    // system has them; the caller has already put PGHOST in its place if that is set.
    if (host.isEmpty() || host.startsWith(QLatin1Char('/')) ||
        host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        host == QLatin1String("::1"))
        return true;
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4 || parts.first() != QLatin1String("127"))
        return false;
    return std::all_of(parts.cbegin(), parts.cend(), [](const QString& part) {
        bool ok = false;
        const int n = part.toInt(&ok);
        return ok && n >= 0 && n <= 255;
    });
}

}  // namespace

// In a parsed location an empty answer means the name was not given, since empty values are
// refused. Host, port, dbname and user have fields of their own and are not found here.
QString PostgresLocation::parameter(const QString& name) const {
    for (const auto& [key, value] : parameters) {
        if (key == name)
            return value;
    }
    return {};
}

// Needs only the scheme and its colon, so text lacking the two slashes still counts as a server's;
// ParsePostgresLocation then refuses it with a message about the address.
bool IsServerLocation(const QString& location) {
    return location.startsWith(QLatin1String("postgresql:"), Qt::CaseInsensitive) ||
           location.startsWith(QLatin1String("postgres:"), Qt::CaseInsensitive);
}

Result<PostgresLocation> ParsePostgresLocation(const QString& location) {
    PostgresLocation parsed;
    parsed.text = location;
    QStringView rest(location);
    bool schemeFound = false;
    for (QLatin1String scheme : {QLatin1String("postgresql://"), QLatin1String("postgres://")}) {
        if (rest.startsWith(scheme, Qt::CaseInsensitive)) {
            rest = rest.mid(scheme.size());
            schemeFound = true;
            break;
        }
    }
    if (!schemeFound)
        return StoreError::withMessage(
            Kind::Invalid,
            QStringLiteral("Adres serwera bazy danych zaczyna się od postgresql://."));
    if (rest.contains(QLatin1Char('#')))
        return Malformed(QStringLiteral("znak #"));

    // The authority ends at the first slash or question mark, whichever is nearer, or at the end
    // of the text. In "db?host=/run" they are at 8 and 2, so the authority is "db" and the slash
    // stays in the query.
    qsizetype end = rest.size();
    for (QChar stop : {QLatin1Char('/'), QLatin1Char('?')}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    QStringView authority = rest.left(end);
    rest = rest.mid(end);
    QStringView path;
    QStringView query;
    // Only the first question mark divides; a later one belongs to a parameter's value. The path
    // keeps its leading slash, which is dropped below.
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    bool hasQuery = question >= 0;
    path = hasQuery ? rest.left(question) : rest;
    if (hasQuery)
        query = rest.mid(question + 1);

    // user@host:port
    const qsizetype at = authority.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        // A user name that contains @ has to be written with %40.
        if (authority.indexOf(QLatin1Char('@'), at + 1) >= 0)
            return Malformed(QStringLiteral("znak @ w nazwie użytkownika"));
        const QStringView userInfo = authority.left(at);
        // Looked for before decoding: a raw colon starts a password, while %3A is a colon in the
        // name itself.
        if (userInfo.contains(QLatin1Char(':')))
            return PasswordGiven();
        Result<QString> user = Decode(userInfo, "nazwa użytkownika");
        if (!user)
            return user.error();
        if (user.value().isEmpty())
            return Malformed(QStringLiteral("pusta nazwa użytkownika"));
        parsed.user = user.value();
        authority = authority.mid(at + 1);
    }
    // Brackets are handled first because the address inside has colons of its own. For
    // "[::1]:5433" the bracket closes at 4, the address is "::1" and ":5433" is left for the port.
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0)
            return Malformed(QStringLiteral("adres IPv6 bez ]"));
        const QString address = authority.mid(1, close - 1).toString();
        if (!IsIpv6(address))
            return Malformed(QStringLiteral("adres IPv6"));
        parsed.host = address;
        authority = authority.mid(close + 1);
        if (!authority.isEmpty()) {
            if (!authority.startsWith(QLatin1Char(':')))
                return Malformed(QStringLiteral("znaki po adresie IPv6"));
            Result<int> port = CheckPort(authority.mid(1).toString());
            if (!port)
                return port.error();
            parsed.port = port.value();
        }
    } else if (!authority.isEmpty()) {
        // Must come before the port is cut off: "a:1,b:2" would otherwise be split at its last
        // colon into the host "a:1,b" and the port 2.
        if (authority.contains(QLatin1Char(',')))
            return Malformed(QStringLiteral("można podać tylko jeden serwer"));
        const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
        const QStringView hostPart = colon >= 0 ? authority.left(colon) : authority;
        if (colon >= 0) {
            Result<int> port = CheckPort(authority.mid(colon + 1).toString());
            if (!port)
                return port.error();
            parsed.port = port.value();
        }
        // The host may be left out, as in ":5433", which sets just the port.
        if (!hostPart.isEmpty()) {
            // Decoding lets a socket folder stand here too: %2Frun%2Fpostgresql becomes
            // /run/postgresql, which CheckHost accepts for its leading slash.
            Result<QString> host = Decode(hostPart, "nazwa serwera");
            if (!host)
                return host.error();
            Result<QString> checked = CheckHost(host.value());
            if (!checked)
                return checked.error();
            parsed.host = checked.value();
        }
    }

    // /database
    if (!path.isEmpty()) {
        const QStringView name = path.mid(1);
        // Tested before decoding, so a database whose name has a slash can be given with %2F. A
        // path of a single slash leaves the name empty, as if there were no path.
        if (name.contains(QLatin1Char('/')))
            return Malformed(QStringLiteral("nazwa bazy danych z ukośnikiem"));
        Result<QString> database = Decode(name, "nazwa bazy danych");
        if (!database)
            return database.error();
        parsed.database = database.value();
    }

    // ?name=value&...
    QSet<QString> seen;
    if (hasQuery && !query.isEmpty()) {
        for (QStringView item : query.split(QLatin1Char('&'))) {
            // The first equals sign divides, so a value may hold more of them. An empty item, as
            // from a doubled or trailing &, is refused, and so is one without a name.
            const qsizetype equals = item.indexOf(QLatin1Char('='));
            if (item.isEmpty() || equals <= 0)
                return Malformed(QStringLiteral("parametr bez wartości"));
            const QString name = item.left(equals).toString();
            for (QChar c : name) {
                // Names are not decoded and a percent sign fails here, so the comparisons below
                // see each name exactly as it was typed.
                if (!(c >= QLatin1Char('a') && c <= QLatin1Char('z')) && c != QLatin1Char('_'))
                    return Malformed(QStringLiteral("nazwa parametru"));
            }
            // Catches a name repeated within the query; the branches below catch one that repeats
            // what the address already gave before the question mark.
            if (seen.contains(name))
                return Malformed(QStringLiteral("parametr %1 podany dwa razy").arg(name));
            seen.insert(name);
            // Stands before Decode so that a password with a broken escape still gets the advice
            // on where passwords belong.
            if (name == QLatin1String("password") || name == QLatin1String("sslpassword"))
                return PasswordGiven();
            Result<QString> value = Decode(item.mid(equals + 1), "wartość parametru");
            if (!value)
                return value.error();
            const QString& v = value.value();
            if (name == QLatin1String("host")) {
                if (!parsed.host.isEmpty())
                    return Malformed(QStringLiteral("serwer podany dwa razy"));
                Result<QString> host = CheckHost(v);
                if (!host)
                    return host.error();
                parsed.host = host.value();
            } else if (name == QLatin1String("port")) {
                // 0 means no port was found before the path.
                if (parsed.port != 0)
                    return Malformed(QStringLiteral("port podany dwa razy"));
                Result<int> port = CheckPort(v);
                if (!port)
                    return port.error();
                parsed.port = port.value();
            } else if (name == QLatin1String("dbname")) {
                if (!parsed.database.isEmpty() || v.isEmpty())
                    return Malformed(QStringLiteral("nazwa bazy danych podana dwa razy"));
                parsed.database = v;
            } else if (name == QLatin1String("user")) {
                if (!parsed.user.isEmpty() || v.isEmpty())
                    return Malformed(QStringLiteral("nazwa użytkownika podana dwa razy"));
                parsed.user = v;
            } else {
                if (Result<void> fine = CheckParameter(name, v); !fine)
                    return fine.error();
                parsed.parameters.append({name, v});
            }
        }
    }
    return parsed;
}

// For a parsed location each key goes into the list once. Set and Get in PostgresEngine.cpp stop
// at the first match, so a second entry for a key would escape them.
QList<std::pair<QByteArray, QByteArray>> ConnectionParameters(const PostgresLocation& location,
                                                              const ConnectionTimeouts& timeouts) {
    QList<std::pair<QByteArray, QByteArray>> list;
    auto add = [&list](const char* key, const QString& value) {
        // A key left out lets libpq fall back on its environment variables and defaults; the
        // database, for one, then takes the user's name.
        if (!value.isEmpty())
            list.append(Pair(QByteArray(key), value.toUtf8()));
    };
    add("host", location.host);
    if (location.port != 0)
        add("port", QString::number(location.port));
    add("dbname", location.database);
    add("user", location.user);
    for (const auto& [name, value] : location.parameters)
        list.append(Pair(name.toUtf8(), value.toUtf8()));
    // To another machine, encrypted unless the location says otherwise: libpq's own default
    // (prefer) would fall back to plain text without a word when the server has no TLS.
    const QString host =
        location.host.isEmpty() ? QString::fromLocal8Bit(qgetenv("PGHOST")) : location.host;
    if (location.parameter(QStringLiteral("sslmode")).isEmpty() &&
        location.parameter(QStringLiteral("service")).isEmpty() &&
        qEnvironmentVariableIsEmpty("PGSSLMODE") && !IsThisMachine(host))
        list.append(Pair("sslmode", "require"));
    // The floor of 2 keeps out 0, which libpq takes as no limit. It applies to this default only:
    // a location may ask for 1 second itself.
    if (location.parameter(QStringLiteral("connect_timeout")).isEmpty())
        list.append(Pair("connect_timeout", Number(std::max(2, timeouts.connectSeconds))));
    if (location.parameter(QStringLiteral("application_name")).isEmpty())
        list.append(Pair("application_name", "tarvolin"));
    // A server that vanishes without closing the connection (a pulled cable, a machine that
    // froze) is noticed within seconds instead of the system's two hours.
    list.append(Pair("keepalives", "1"));
    // After 10 s of silence the system probes every 3 s and gives up after 3 unanswered probes, so
    // in about 19 s at the latest.
    list.append(Pair("keepalives_idle", "10"));
    list.append(Pair("keepalives_interval", "3"));
    list.append(Pair("keepalives_count", "3"));
    // In milliseconds, and for data already sent: keepalives watch an idle connection, this one a
    // call whose bytes are not acknowledged.
    list.append(Pair("tcp_user_timeout", "5000"));
    list.append(Pair("client_encoding", "UTF8"));
    // An options entry makes libpq ignore PGOPTIONS, so its content is carried over here. It goes
    // first because the server applies the settings in order, and the ones below win when both
    // name the same setting.
    QByteArray options = qgetenv("PGOPTIONS").trimmed();
    if (!options.isEmpty())
        options += ' ';
    // All times are in milliseconds. A statement_timeout of 0 is let through and means no limit,
    // while lock_timeout is raised to at least 1, since 0 would wait for a lock without end. The
    // 60000 has the server end a session that leaves a transaction open and idle for a minute,
    // which releases its locks.
    options += "-c statement_timeout=" + Number(std::max(0, timeouts.statementMs)) +
               " -c lock_timeout=" + Number(std::max(1, timeouts.lockMs)) +
               " -c idle_in_transaction_session_timeout=60000"
               // Notices would go to standard error through libpq; errors reach the caller.
               " -c client_min_messages=warning";
    list.append(Pair("options", options));
    return list;
}

}  // namespace tarvolin::records
