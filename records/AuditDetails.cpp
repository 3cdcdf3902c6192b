/*
 * Words an export or report as one line for the audit trail. The two filter texts put the row
 * count first, then a semicolon and the conditions that are set, joined by spaces; the terms are
 * gathered in a list so that an empty filter leaves no stray separator. The other two are plain
 * counts.
 */
#include "records/AuditDetails.h"

#include <QStringList>

namespace tarvolin::records {

QString CsvExportedDetails(const HistoryFilter& filter, bool perTrial, qint64 rows) {
    QStringList terms;
    if (filter.firstDay.isValid())
        terms << QStringLiteral("od ") + filter.firstDay.toString(Qt::ISODate);
    // Shares the word "od" with firstDay; the two differ in that this one shows a time of day too,
    // and both appear if both are set.
    if (filter.from.isValid())
        terms << QStringLiteral("od ") + filter.from.toString(Qt::ISODate);
    if (filter.lastDay.isValid())
        terms << QStringLiteral("do ") + filter.lastDay.toString(Qt::ISODate);
    if (filter.to.isValid())
        terms << QStringLiteral("przed ") + filter.to.toString(Qt::ISODate);
    if (!filter.station.isEmpty())
        terms << QStringLiteral("stanowisko ") + filter.station;
    // Program 0 stands for no condition on the program.
    if (filter.program != 0)
        terms << QStringLiteral("program %1").arg(filter.program);
    if (!filter.examineeId.isEmpty())
        terms << QStringLiteral("badany ") + filter.examineeId;
    if (filter.unassignedOnly)
        terms << QStringLiteral("bez badanego");
    // The number is filled in before the terms are appended, so a percent sign in a station name
    // is never taken for a placeholder.
    QString text =
        (perTrial ? QStringLiteral("bodźce: %1") : QStringLiteral("badania: %1")).arg(rows);
    if (!terms.isEmpty())
        text += QStringLiteral("; ") + terms.join(QLatin1Char(' '));
    return text;
}

QString AuditExportedDetails(const AuditFilter& filter, qint64 rows) {
    QStringList terms;
    if (filter.firstDay.isValid())
        terms << QStringLiteral("od ") + filter.firstDay.toString(Qt::ISODate);
    if (filter.lastDay.isValid())
        terms << QStringLiteral("do ") + filter.lastDay.toString(Qt::ISODate);
    if (!filter.examiner.isEmpty())
        terms << QStringLiteral("badający ") + filter.examiner;
    if (!filter.examineeId.isEmpty())
        terms << QStringLiteral("badany ") + filter.examineeId;
    QString text = QStringLiteral("dziennik: %1").arg(rows);
    if (!terms.isEmpty())
        text += QStringLiteral("; ") + terms.join(QLatin1Char(' '));
    return text;
}

QString ReportDetails(int pages) {
    return QStringLiteral("stron: %1").arg(pages);
}

QString ExamineeDataDetails(int examinations) {
    return QStringLiteral("badania: %1").arg(examinations);
}

}  // namespace tarvolin::records
