#pragma once
// What the norms tool does with a good command line: opens the database (never creating one)
// and imports, lists, exports, removes, chooses or builds norm tables. Reports an error as
// one line on stderr.

#include "tools/norms/CommandLine.h"

namespace tarvolin::norms {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Runs a mode other than Help and Version; the exit status.
int Run(const Options& options);

// Prints "tarvolin-norms: <message>" as one line on stderr.
void Complain(const QString& message);

}  // namespace tarvolin::norms
