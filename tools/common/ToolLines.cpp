/*
 * Shared helpers for command line tools: strict date parsing, one-line error output and a filter
 * on Qt's log messages.
 */
#include "tools/common/ToolLines.h"

#include <QRegularExpression>

#include <cstdio>

namespace tarvolin::tools {
namespace {

// Qt's message handler takes no user argument, so the name is kept here; only the pointer is
// stored.
const char* quietTool = "";

void PassCriticalOnly(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s: %s\n", quietTool, message.toLocal8Bit().constData());
}

}  // namespace

QDate IsoDay(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (!form.match(text).hasMatch())
        return {};
    // The pattern checks only the shape: 2026-02-30 passes it and becomes an invalid date here.
    return QDate::fromString(text, Qt::ISODate);
}

void Complain(const char* tool, const QString& message) {
    QString line = message;
    // Line breaks become spaces, so one complaint stays one line.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    std::fprintf(stderr, "%s: %s\n", tool, line.toLocal8Bit().constData());
}

QString Located(const QString& location, const records::StoreError& error) {
    return QStringLiteral("%1: %2").arg(location, error.message);
}

void QuietQtNotices(const char* tool) {
    quietTool = tool;
    qInstallMessageHandler(PassCriticalOnly);
}

}  // namespace tarvolin::tools
