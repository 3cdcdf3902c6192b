#pragma once
// The export tool's command line: what it is asked to do, read from the arguments alone (no
// file, no database), so that every mistake in it is reported before anything is opened.

#include <QDate>
#include <QString>
#include <QStringList>

namespace tarvolin::exporter {

enum class Mode { None, Help, Version, Examinations, Trials, Audit, Report, ExamineeData };

struct Options {
    Mode mode = Mode::None;
    QString database{};  // empty: the program's own database
    QString examinee{};  // an examinee's code; empty: everyone
    QDate firstDay{};    // null: no bound
    QDate lastDay{};
    QString out{};           // empty: standard output (a report needs a file, the data a folder)
    QString report{};        // the examination's id, for Mode::Report
    QString examineeData{};  // the examinee's code, for Mode::ExamineeData
};

struct CommandLine {
    Options options;
    QString error;  // one line in Polish; empty when the arguments are good
};

// The arguments without the program's name.
CommandLine ParseCommandLine(const QStringList& arguments);

// The --help text; `defaultDatabase` is where the program's own database is.
QString HelpText(const QString& defaultDatabase);

}  // namespace tarvolin::exporter
