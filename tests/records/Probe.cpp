// A second process for the records tests.
//   records_probe open DB        opens the store, prints "ok" or the error kind's number
//   records_probe hold DB        takes the write lock, prints "held", keeps it until stdin ends
//   records_probe save-loop DB   saves examinations 0, 1, 2, ... (each first with its summary
//                                alone, then again with 100 stimuli) until it is killed

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cstdio>
#include <iostream>
#include <string>

#include "Samples.h"
#include "records/ExaminationStore.h"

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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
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
