/*
 * Converts moments to and from Qt's dates, and makes and checks record ids.
 */
#include "records/Types.h"

#include <QUuid>

namespace tarvolin::records {

Moment Moment::now() {
    return fromDateTime(QDateTime::currentDateTime());
}

Moment Moment::fromDateTime(const QDateTime& time) {
    // Qt gives the offset in seconds: UTC+2 is 7200, kept as 120.
    return {time.toMSecsSinceEpoch(), time.offsetFromUtc() / 60};
}

QDateTime Moment::toDateTime() const {
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::OffsetFromUTC, offsetMinutes * 60);
}

QDate Moment::localDate() const {
    return toDateTime().date();
}

QDate BirthDateForAge(int age, const QDate& day) {
    return day.isValid() ? day.addYears(-age) : QDate();
}

QString NewRecordId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool IsRecordId(const QString& text) {
    const QUuid uuid = QUuid::fromString(text);
    // Writing the parsed id out again rejects braces and capitals, which the parser accepts.
    return !uuid.isNull() && uuid.toString(QUuid::WithoutBraces) == text;
}

}  // namespace tarvolin::records
