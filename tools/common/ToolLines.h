#pragma once
// What the headless tools share: how they read a day, and how they say what went wrong (one
// line on stderr, after the tool's name; Qt's own notices kept out of it).

#include <QDate>
#include <QString>

#include "records/Result.h"

namespace tarvolin::tools {

// Exactly YYYY-MM-DD, and a day that exists; otherwise an invalid date.
QDate IsoDay(const QString& text);

// "tool: message" on stderr, on one line whatever the message holds.
void Complain(const char* tool, const QString& message);

// A store's error, said with the database it is about.
QString Located(const QString& location, const records::StoreError& error);

// Only Qt's critical and fatal messages reach stderr, after the tool's name (a missing runtime
// folder or a font fallback is not the tool's business). `tool` must outlive the program.
void QuietQtNotices(const char* tool);

}  // namespace tarvolin::tools
