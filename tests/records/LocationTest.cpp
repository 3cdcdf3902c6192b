// Server locations are read strictly: what a station may name is understood exactly, and
// everything else (a password above all) is refused with a message, before any connection.

#include <QtTest>

#include "records/PostgresLocation.h"

using namespace tarvolin::records;

namespace {

using Pairs = QList<std::pair<QString, QString>>;

}  // namespace

// Checks how a server location's text becomes fields, and how those fields become the key and
// value list meant for libpq, without opening a connection. QtTest runs a slot once per row of the
// slot named after it with _data, and QFETCH finds a column by name and type, so both must match
// on the two sides. The pair list needs its metatype declared to travel through such a column.
// Rows share no parsed state, but the process environment is shared, so the two slots that build
// connection parameters clear the variables they depend on.
Q_DECLARE_METATYPE(Pairs)

class LocationTest : public QObject {
    Q_OBJECT

private slots:
    void understood_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<Pairs>("parameters");
        QTest::newRow("the usual")
            << "postgresql://stanowisko@serwer.lab:5433/tarvolin?sslmode=verify-full"
               "&sslrootcert=/etc/tarvolin/root.crt"
            << "stanowisko"
            << "serwer.lab" << 5433 << "tarvolin"
            << Pairs{{"sslmode", "verify-full"}, {"sslrootcert", "/etc/tarvolin/root.crt"}};
        // Port 0 means that none was written; the parser does not fill in PostgreSQL's usual 5432.
        QTest::newRow("short scheme, no port") << "postgres://u@h/db"
                                               << "u"
                                               << "h" << 0 << "db" << Pairs{};
        // A raw slash would end the host part and begin the database name, so the folder's slashes
        // are written %2F. They may be decoded only after the location has been split.
        QTest::newRow("socket folder, encoded") << "postgresql://u@%2Frun%2Fpostgresql:5432/db"
                                                << "u"
                                                << "/run/postgresql" << 5432 << "db" << Pairs{};
        // A host and user given as parameters land in the same fields as those before the path,
        // and they do not stay in the parameter list, which is expected to be empty.
        QTest::newRow("socket folder as a parameter")
            << "postgresql:///db?host=/run/postgresql&user=u"
            << "u"
            << "/run/postgresql" << 0 << "db" << Pairs{};
        // The brackets keep the address's own colons apart from the one before the port. They are
        // syntax only, so the host comes back without them.
        QTest::newRow("IPv6 with a port") << "postgresql://u@[::1]:6000/db"
                                          << "u"
                                          << "::1" << 6000 << "db" << Pairs{};
        QTest::newRow("IPv4") << "postgresql://u@10.0.0.7/db"
                              << "u"
                              << "10.0.0.7" << 0 << "db" << Pairs{};
        // With a service file nothing else need be named: user, host and database stay empty, the
        // port stays 0, and the service itself is kept as an ordinary parameter.
        QTest::newRow("service file") << "postgresql://?service=tarvolin"
                                      << ""
                                      << "" << 0 << "" << Pairs{{"service", "tarvolin"}};
        // Escapes stand for UTF-8 bytes, so %C5%82 is the single letter ł. The pairs are compared
        // as a list, which also fixes their order to that of the location.
        QTest::newRow("encoded names and a space in a path")
            << "postgresql://%C5%82ukasz@h/baza%20testowa?sslrootcert=/home/a/m%C3%B3j%20ca.crt"
               "&connect_timeout=3"
            << QStringLiteral("łukasz") << "h" << 0 << "baza testowa"
            << Pairs{{"sslrootcert", QStringLiteral("/home/a/mój ca.crt")},
                     {"connect_timeout", "3"}};
        QTest::newRow("raw letters beyond ASCII") << QStringLiteral("postgresql://ł@h/żółw") << "ł"
                                                  << "h" << 0 << QStringLiteral("żółw") << Pairs{};
    }
    void understood() {
        QFETCH(QString, location);
        QFETCH(QString, user);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(Pairs, parameters);
        Result<PostgresLocation> parsed = ParsePostgresLocation(location);
        QVERIFY2(parsed, qPrintable(parsed.error().message));
        QCOMPARE(parsed.value().user, user);
        QCOMPARE(parsed.value().host, host);
        QCOMPARE(parsed.value().port, port);
        QCOMPARE(parsed.value().database, database);
        QCOMPARE(parsed.value().parameters, parameters);
        // The text is kept exactly as given, escapes included, even where the fields hold decoded
        // values.
        QCOMPARE(parsed.value().text, location);
        // The quick test for a server location has to agree with the parser on every location
        // accepted here.
        QVERIFY(IsServerLocation(location));
    }

    // Each row names a fragment of the expected Polish message, so a location refused for some
    // other reason normally fails its row. Rewording a message means changing the fragment here
    // too.
    void refused_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("said");  // a part of the message
        QTest::newRow("password in the user part") << "postgresql://u:tajne@h/db"
                                                   << "hasła";
        // The colon after the user is enough for a refusal, even with nothing behind it.
        QTest::newRow("empty password") << "postgresql://u:@h/db"
                                        << "hasła";
        QTest::newRow("password parameter") << "postgresql://u@h/db?password=tajne"
                                            << "hasła";
        QTest::newRow("key password") << "postgresql://u@h/db?sslpassword=tajne"
                                      << "hasła";
        QTest::newRow("other scheme") << "mysql://u@h/db"
                                      << "postgresql://";
        // The options parameter is built by ConnectionParameters itself, which puts the time-outs
        // there; a location may not supply its own.
        QTest::newRow("unknown parameter") << "postgresql://u@h/db?options=-c%20x=1"
                                           << "options";
        QTest::newRow("bad sslmode") << "postgresql://u@h/db?sslmode=maybe"
                                     << "sslmode";
        // To libpq a connect_timeout of 0 means no limit, so the value is refused although it is a
        // valid number.
        QTest::newRow("waits for ever") << "postgresql://u@h/db?connect_timeout=0"
                                        << "connect_timeout";
        // 70000 is above 65535, the highest TCP port.
        QTest::newRow("port out of range") << "postgresql://u@h:70000/db"
                                           << "port";
        // QString::toInt takes a leading plus, so a successful conversion alone would not prove
        // that the port is made of digits only.
        QTest::newRow("port with a sign") << "postgresql://u@h:+5432/db"
                                          << "port";
        // A host list in any spelling: libpq would try the next one over TCP.
        QTest::newRow("two servers") << "postgresql://u@h1,h2/db"
                                     << "jeden";
        // The comma appears only after decoding, so looking for one in the raw text would let this
        // list through to libpq.
        QTest::newRow("two servers, the comma encoded") << "postgresql://u@h1%2Ch2/db"
                                                        << "jeden";
        QTest::newRow("a socket and a server, encoded")
            << "postgresql://u@%2Ftmp%2Cother.example/db"
            << "jeden";
        QTest::newRow("a socket and an address as a parameter")
            << "postgresql:///db?host=/run/postgresql,10.9.9.9"
            << "jeden";
        QTest::newRow("two servers as a parameter, encoded") << "postgresql:///db?host=h1%2Ch2"
                                                             << "jeden";
        QTest::newRow("two ports") << "postgresql://u@h:5432,5433/db"
                                   << "jeden";
        QTest::newRow("two ports as a parameter") << "postgresql://u@h/db?port=5432,5433"
                                                  << "port";
        QTest::newRow("two IPv6 servers") << "postgresql://u@[::1],[::2]/db"
                                          << "IPv6";
        // libpq connects to hostaddr and uses host only as the name, so the location would show
        // one server and reach another.
        QTest::newRow("an address beside the name") << "postgresql://u@h/db?hostaddr=10.9.9.9"
                                                    << "hostaddr";
        QTest::newRow("broken escape") << "postgresql://u@h/d%2"
                                       << "kod";
        QTest::newRow("escape of no hex") << "postgresql://u@h/d%zz"
                                          << "kod";
        // libpq takes C strings, which end at the first NUL: the database would silently become
        // "d".
        QTest::newRow("NUL") << "postgresql://u@h/d%00b"
                             << "znaki";
        // The byte FF occurs in no valid UTF-8 text, so the escape is well formed but its result
        // is not.
        QTest::newRow("not UTF-8") << "postgresql://u@h/d%FF"
                                   << "znaki";
        QTest::newRow("semicolon") << "postgresql://u@h/db?sslrootcert=/a;b"
                                   << ";";
        QTest::newRow("blank") << "postgresql://u@h/my db"
                               << "znak";
        QTest::newRow("fragment") << "postgresql://u@h/db#x"
                                  << "#";
        QTest::newRow("second slash") << "postgresql://u@h/db/x"
                                      << "ukośnik";
        // The two values contradict each other; letting either win would decide silently whether
        // TLS is used.
        QTest::newRow("parameter twice") << "postgresql://u@h/db?sslmode=require&sslmode=disable"
                                         << "dwa razy";
        // The host before the path and the host parameter are one setting in two spellings, so
        // together they count as a repetition.
        QTest::newRow("host twice") << "postgresql://u@h/db?host=/run"
                                    << "dwa razy";
        QTest::newRow("empty value") << "postgresql://u@h/db?sslrootcert="
                                     << "pusty";
        // A missing equals sign has its own message, apart from the one for an empty value in the
        // row above.
        QTest::newRow("no value") << "postgresql://u@h/db?sslmode"
                                  << "bez wartości";
        QTest::newRow("host name with a quote") << "postgresql://u@h%27x/db"
                                                << "nazwa serwera";
        QTest::newRow("IPv6 not closed") << "postgresql://u@[::1/db"
                                         << "IPv6";
        QTest::newRow("two at signs") << "postgresql://a@b@h/db"
                                      << "@";
        QTest::newRow("empty user") << "postgresql://@h/db"
                                    << "użytkownika";
    }
    void refused() {
        QFETCH(QString, location);
        QFETCH(QString, said);
        Result<PostgresLocation> parsed = ParsePostgresLocation(location);
        QVERIFY2(!parsed, qPrintable(location));
        QCOMPARE(parsed.error().kind, StoreError::Kind::Invalid);
        QVERIFY2(parsed.error().message.contains(said), qPrintable(parsed.error().message));
        // Whatever the location held, the message never repeats a password.
        QVERIFY(!parsed.error().message.contains(QLatin1String("tajne")));
    }

    // Over TCP to another machine TLS is required unless the location chooses otherwise;
    // nothing is added where no network is crossed or a service file decides.
    void tlsRequiredForAnotherMachine_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QByteArray>("sslmode");  // empty: none given to libpq
        QTest::newRow("a name") << "postgresql://u@serwer.lab/db" << QByteArray("require");
        QTest::newRow("an address") << "postgresql://u@10.0.0.7:5433/db" << QByteArray("require");
        QTest::newRow("an IPv6 address") << "postgresql://u@[fe80::1]/db" << QByteArray("require");
        // The rule looks at the parsed host, wherever in the location it was written.
        QTest::newRow("a name as a parameter")
            << "postgresql:///db?host=serwer.lab" << QByteArray("require");
        QTest::newRow("plain text written out")
            << "postgresql://u@serwer.lab/db?sslmode=disable" << QByteArray("disable");
        // With prefer, libpq falls back to plain text when TLS is not offered. Written out it is
        // the user's choice, so it is not raised to require.
        QTest::newRow("libpq's default written out")
            << "postgresql://u@serwer.lab/db?sslmode=prefer" << QByteArray("prefer");
        QTest::newRow("verified") << "postgresql://u@serwer.lab/db?sslmode=verify-full"
                                  << QByteArray("verify-full");
        QTest::newRow("localhost") << "postgresql://u@localhost/db" << QByteArray();
        QTest::newRow("loopback") << "postgresql://u@127.0.0.1:5433/db" << QByteArray();
        QTest::newRow("loopback elsewhere in its range")
            << "postgresql://u@127.8.9.10/db" << QByteArray();
        QTest::newRow("IPv6 loopback") << "postgresql://u@[::1]/db" << QByteArray();
        QTest::newRow("a socket folder") << "postgresql://u@%2Frun%2Fpostgresql/db" << QByteArray();
        QTest::newRow("no host") << "postgresql:///db" << QByteArray();
        QTest::newRow("a service file decides") << "postgresql://?service=tarvolin" << QByteArray();
        // This is a DNS name that may lead to any machine, so comparing only the beginning of the
        // host with 127. would wrongly leave TLS out.
        QTest::newRow("a name that looks like loopback")
            << "postgresql://u@127.0.0.1.lab/db" << QByteArray("require");
    }
    void tlsRequiredForAnotherMachine() {
        QFETCH(QString, location);
        QFETCH(QByteArray, sslmode);
        Result<PostgresLocation> parsed = ParsePostgresLocation(location);
        QVERIFY2(parsed, qPrintable(parsed.error().message));
        // libpq takes a missing host or sslmode from these variables. They are cleared so that a
        // row's result depends on its location alone, whatever the machine running the tests has
        // set.
        qunsetenv("PGHOST");
        qunsetenv("PGSSLMODE");
        QByteArray given;
        int times = 0;
        // The last value is kept and the occurrences are counted, so an sslmode added beside the
        // one from the location is caught below even when both are equal.
        for (const auto& [key, value] : ConnectionParameters(parsed.value(), {})) {
            if (key == "sslmode") {
                given = value;
                ++times;
            }
        }
        QCOMPARE(given, sslmode);
        QVERIFY(times <= 1);
    }

    void connectionParametersAddTimeOutsAndNeverAPassword() {
        Result<PostgresLocation> parsed =
            ParsePostgresLocation(QStringLiteral("postgresql://u@h/db?connect_timeout=9"));
        QVERIFY(parsed);
        // libpq reads PGOPTIONS only when no options parameter is given. The list does give one,
        // so the variable's content has to be carried into it or it would be lost.
        qputenv("PGOPTIONS", "-c search_path=x");
        // Only the statement limit is set here; the 5000 and 60000 expected below are defaults.
        // PGOPTIONS is cleared right after the call so that it does not reach other slots.
        const auto list = ConnectionParameters(parsed.value(), {.statementMs = 1234});
        qunsetenv("PGOPTIONS");
        QMap<QByteArray, QByteArray> map;
        for (const auto& [key, value] : list) {
            // QMap::insert replaces an existing value, so a repeated key must be caught before
            // inserting or it would vanish from the checks.
            QVERIFY2(!map.contains(key), key.constData());
            map.insert(key, value);
        }
        // The location's own 9 seconds win over any default, and the duplicate check above shows
        // that no second value is sent.
        QCOMPARE(map.value("connect_timeout"), QByteArray("9"));
        QCOMPARE(map.value("keepalives"), QByteArray("1"));
        // Only the presence of a value is required, so the limit can be changed without touching
        // this test.
        QVERIFY(!map.value("tcp_user_timeout").isEmpty());
        // The user's options come first and the program's after them. The whole string is
        // compared, so order and spacing count as well.
        QCOMPARE(map.value("options"), QByteArray("-c search_path=x -c statement_timeout=1234 -c "
                                                  "lock_timeout=5000 -c "
                                                  "idle_in_transaction_session_timeout=60000 -c "
                                                  "client_min_messages=warning"));
        QVERIFY(!map.contains("password"));
    }
};

QTEST_GUILESS_MAIN(LocationTest)
#include "LocationTest.moc"
