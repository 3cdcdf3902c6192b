// A second process for the records tests.
//   records_probe open DB        opens the store, prints "ok" or the error kind's number
//   records_probe hold DB        takes the write lock, prints "held", keeps it until stdin ends
//   records_probe save-loop DB   saves examinations 0, 1, 2, ... (each first with its summary
//                                alone, then again with 100 stimuli) until it is killed
//   records_probe send OUTBOX LOCATION
//                                opens LOCATION with the outbox OUTBOX, prints "sending" and
//                                sends what waits there for it; prints "sent" or "waiting"
//   records_probe lock-table LOCATION TABLE
//                                on a server: locks TABLE against writes, prints "held", keeps
//                                it until stdin ends

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cstdio>
#include <iostream>
#include <string>

#ifdef TARVOLIN_PROBE_POSTGRES
#include <libpq-fe.h>
#endif

#include "Samples.h"
#include "records/ExaminationStore.h"
#include "records/OutboxStore.h"

using namespace tarvolin::records;

namespace {

int Open(const QString& path) {
    Result<std::unique_ptr<ExaminationStore>> store = OpenStore(path, {.busyTimeoutMs = 200});
    if (store)
        std::printf("ok\n");
    else
        std::printf("%d\n", static_cast<int>(store.error().kind));
    return 0;
}

int Hold(const QString& path) {
    bool held = false;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("hold"));
        db.setDatabaseName(path);
        QSqlQuery query(db);
        held = db.open() && query.exec(QStringLiteral("BEGIN IMMEDIATE"));
        std::printf(held ? "held\n" : "failed\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        if (held)
            query.exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("hold"));
    return held ? 0 : 1;
}

int SaveLoop(const QString& path) {
    Result<std::unique_ptr<ExaminationStore>> store = OpenStore(path);
    if (!store) {
        std::printf("%d\n", static_cast<int>(store.error().kind));
        return 1;
    }
    std::printf("saving\n");
    std::fflush(stdout);
    for (int n = 0;; ++n) {
        for (bool details : {false, true}) {
            if (!store.value()->saveExamination(samples::MakeExamination(n, details, 100)))
                return 1;
        }
    }
}

int Send(const QString& outbox, const QString& location) {
    // Long enough for a test to do its part while this one waits for the server's lock.
    Result<std::unique_ptr<ExaminationStore>> store =
        OpenStore(location, {.busyTimeoutMs = 30'000, .outboxPath = outbox});
    auto* sender = store ? dynamic_cast<OutboxStore*>(store.value().get()) : nullptr;
    if (!sender) {
        std::printf("%d\n", store ? -1 : static_cast<int>(store.error().kind));
        return 1;
    }
    std::printf("sending\n");
    std::fflush(stdout);
    bool sent = false;
    // A version queued while an older one was in flight goes on the next round.
    for (int round = 0; round < 3 && !sent; ++round)
        sent = sender->sendNow();
    std::printf(sent ? "sent\n" : "waiting\n");
    return 0;
}

int LockTable(const QString& location, const QString& table) {
#ifdef TARVOLIN_PROBE_POSTGRES
    PGconn* connection = PQconnectdb(location.toUtf8().constData());
    const std::string lock = "BEGIN; LOCK TABLE " + table.toStdString() + " IN EXCLUSIVE MODE";
    PGresult* locked = PQexec(connection, lock.c_str());
    const bool held = PQresultStatus(locked) == PGRES_COMMAND_OK;
    PQclear(locked);
    std::printf(held ? "held\n" : "failed\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    PQclear(PQexec(connection, "COMMIT"));
    PQfinish(connection);
    return held ? 0 : 1;
#else
    Q_UNUSED(location);
    Q_UNUSED(table);
    return 2;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "send")
        return Send(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 4 && std::string(argv[1]) == "lock-table")
        return LockTable(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc != 3)
        return 2;
    const std::string mode = argv[1];
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (mode == "open")
        return Open(path);
    if (mode == "hold")
        return Hold(path);
    if (mode == "save-loop")
        return SaveLoop(path);
    return 2;
}
