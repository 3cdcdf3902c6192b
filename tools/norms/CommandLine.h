#pragma once
// The norms tool's command line: what it is asked to do, read from the arguments alone (no
// file, no database), so that every mistake in it is reported before anything is opened.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include "records/NormBuilding.h"

namespace tarvolin::norms {

enum class Mode { None, Help, Version, Import, List, Export, Remove, Use, Build };

struct Options {
    Mode mode = Mode::None;
    QString database{};                 // empty: the program's own database
    QString file{};                     // --import's file
    QString table{};                    // --export, --remove, --use: the table's name
    QString out{};                      // --export: empty for standard output
    records::NormBuildRequest build{};  // --build
};

struct CommandLine {
    Options options;
    QString error;  // one line in Polish; empty when the arguments are good
};

// The arguments without the program's name.
CommandLine ParseCommandLine(const QStringList& arguments);

// The --help text; `defaultDatabase` is where the program's own database is.
QString HelpText(const QString& defaultDatabase);

}  // namespace tarvolin::norms
