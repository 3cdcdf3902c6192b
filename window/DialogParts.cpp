/*
 * Builds a button and a date field with fixed settings; a non-null `parent` owns and deletes each
 * one, while enabling the date field is left to the caller.
 */
#include "window/DialogParts.h"

#include <QDate>

namespace tarvolin::window {

QPushButton* DialogButton(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QDateEdit* FilterDateEdit(const char* name, QWidget* parent) {
    auto* d = new QDateEdit(QDate::currentDate(), parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setEnabled(false);
    return d;
}

}  // namespace tarvolin::window
