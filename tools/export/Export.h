#pragma once
// What the export tool does with a good command line: opens the database (never creating
// one), then writes the selected examinations out as CSV, one examination's report as PDF, or
// one examinee's data as a folder (report/ExamineeData.h).
// Reports an error as one line on stderr.

#include "tools/export/CommandLine.h"

namespace tarvolin::exporter {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Runs a mode other than Help and Version; the exit status.
int Run(const Options& options);

// Prints "tarvolin-export: <message>" as one line on stderr.
void Complain(const QString& message);

}  // namespace tarvolin::exporter
