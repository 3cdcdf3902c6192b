/*
 * Assembles the column list of a SELECT; addExpression returns the zero-based place of each value,
 * so the order of calls is the order of the result's columns.
 */
#include "records/Catalogue.h"

namespace tarvolin::records {

int SelectList::addExpression(const QString& expression) {
    if (size_ > 0)
        sql_ += QLatin1String(", ");
    sql_ += expression;
    return size_++;
}

QString SelectList::Qualified(const char* alias, const char* column) {
    if (!alias || !*alias)
        return QString::fromLatin1(column);
    return QString::fromLatin1(alias) + QLatin1Char('.') + QString::fromLatin1(column);
}

QString Placeholder(const char* column) {
    return QLatin1Char(':') + QString::fromLatin1(column);
}

}  // namespace tarvolin::records
