#pragma once
// Small texts of the records as reports and the window show them: moments at the station's
// clock, ages, sex, Polish number words.

#include <QDate>
#include <QString>

#include "records/Types.h"

namespace tarvolin::report {

// "2024-03-05 10:15:30 (UTC+01:00)": the station's clock time and its offset then.
QString MomentText(const records::Moment& moment);

// "2024-03-05"; empty for a null date.
QString DateText(const QDate& date);

// Whole years from `birth` to `day`; a birthday counts from its day on (29 February from
// 1 March in other years). Negative when `day` comes first; 0 for a null date.
int AgeOn(const QDate& birth, const QDate& day);

// "1 rok", "2 lata", "5 lat", "22 lata", "112 lat".
QString YearsText(int years);

// The Polish word for a count: `one` for 1, `few` for 2-4, 22-24, ... (not 12-14), `many`
// otherwise. Plural(5, "badanie", "badania", "badań") -> "badań".
QString Plural(long long count, const QString& one, const QString& few, const QString& many);

// "kobieta", "mężczyzna", "nie podano".
QString SexText(records::Sex sex);

// A text from a record fit to print on one line of a document: control characters
// (line breaks, tabs, U+0000) become blanks, blanks at both ends go.
QString PrintableText(const QString& text);

// An audit row's action (records::audit::k...) in a few Polish words, as the audit trail's
// dialog and an examinee's data show it: "zapis badania". An action this program does not
// know is shown as it is stored.
QString AuditActionText(const QString& action);

}  // namespace tarvolin::report
