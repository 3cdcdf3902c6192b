// Prints the path of the benchmarks' large records file (100,000 examinations), generating it
// first when it is not there yet, for benchmarks that run a whole program on it:
//   bench_database            -> .../bench-data/examinations-100000.db
//   bench_database --empty    -> a new file with the store's schema and no examination

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstring>

#include "BenchDatabase.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString path;
    if (argc == 2 && std::strcmp(argv[1], "--empty") == 0) {
        path = QDir(tarvolin::bench::DataFolder()).filePath(QStringLiteral("empty.db"));
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        tarvolin::bench::CreateSchema(path);
    } else {
        path = tarvolin::bench::LargeDatabase();
    }
    std::printf("%s\n", qPrintable(path));
    return 0;
}
