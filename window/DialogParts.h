#pragma once
// Pieces the records' dialogs build their rows of controls from, so that they look and behave
// alike: a button that Enter does not press, and a date field for a filter's period.

#include <QDateEdit>
#include <QPushButton>
#include <QString>

namespace tarvolin::window {

// A button named `name` (for tests and screen readers) that Enter in a field never presses.
QPushButton* DialogButton(const QString& text, const char* name, QWidget* parent);
// A period's end as yyyy-MM-dd with a calendar, today until set, off until its box is ticked.
QDateEdit* FilterDateEdit(const char* name, QWidget* parent);

}  // namespace tarvolin::window
