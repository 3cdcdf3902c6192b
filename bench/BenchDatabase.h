#pragma once
// The benchmarks' large records file: 100,000 examinations with 100 stimuli each, 5,000
// examinees with twenty examinations each, four stations and nine programs. It is written
// once with SQLite's C API (a few minutes) into TARVOLIN_BENCH_DATA (the build folder, or
// the folder the environment variable of that name gives) and kept for later runs. Shared
// by the records, report and export benchmarks, so they measure the same file.

#include <sqlite3.h>

#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "records/ExaminationStore.h"
#include "records/Types.h"

namespace tarvolin::bench {

inline constexpr int kExaminations = 100'000;
inline constexpr int kStimuli = 100;
inline constexpr int kExaminees = 5'000;  // twenty examinations each
inline constexpr int kStations = 4;

// Ends the program with a message when an SQLite call failed.
void Check(int rc, sqlite3* db, const char* what);
void Exec(sqlite3* db, const char* sql);

// The rows of one examination, written with the C API: the floor a save is measured
// against, and the generator of the large file.
class RawWriter {
public:
    explicit RawWriter(sqlite3* db);
    ~RawWriter();
    RawWriter(const RawWriter&) = delete;
    RawWriter& operator=(const RawWriter&) = delete;
    void write(const records::Examination& x);

private:
    sqlite3* db_;
    sqlite3_stmt* examination_ = nullptr;
    sqlite3_stmt* stimulus_ = nullptr;
};

sqlite3* OpenRaw(const QString& path);
// A file with the store's schema, made by the store itself.
void CreateSchema(const QString& path);

// Examinee n and examination n of the large file.
records::Examinee BenchExaminee(int n);
records::Examination BenchExamination(int n);

// The data folder, created when missing.
QString DataFolder();
// A private scratch folder in the data folder, on the same disk as the large file.
std::unique_ptr<QTemporaryDir> Scratch();
// The file of `examinations` examinations, generated on first use and kept.
QString GeneratedDatabase(int examinations);
// The large file (kExaminations), generated first if it is not there yet.
QString LargeDatabase();
std::unique_ptr<records::ExaminationStore> OpenOrDie(const QString& path);

}  // namespace tarvolin::bench
