/*
 * Turns values from the records, such as moments, dates, counts and codes, into short texts for
 * display. The functions keep no state and need no order of calls; the one link between them is
 * YearsText, which takes its noun from Plural. Missing dates and an unknown sex have answers of
 * their own, so a caller need not test for them first.
 */
#include "report/ReportTexts.h"

#include <QDateTime>

#include <cstdlib>
#include <utility>

namespace tarvolin::report {

QString MomentText(const records::Moment& moment) {
    const QDateTime local = moment.toDateTime();
    const int offset = moment.offsetMinutes;
    // The sign is printed apart, so hours and minutes come from the magnitude: -90 gives 90 / 60 =
    // 1 and 90 % 60 = 30, shown as -01:30.
    const int magnitude = std::abs(offset);
    return QStringLiteral("%1 (UTC%2%3:%4)")
        .arg(local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(magnitude / 60, 2, 10, QLatin1Char('0'))
        .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

QString DateText(const QDate& date) {
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

int AgeOn(const QDate& birth, const QDate& day) {
    if (!birth.isValid() || !day.isValid())
        return 0;
    const int years = day.year() - birth.year();
    // Compared as pairs, month first. Born 2000-02-29, on 2023-02-28 the pair (2, 28) is below (2,
    // 29), so 23 - 1 = 22; on 2023-03-01 it is 23.
    const bool beforeBirthday =
        std::pair{day.month(), day.day()} < std::pair{birth.month(), birth.day()};
    return beforeBirthday ? years - 1 : years;
}

QString Plural(long long count, const QString& one, const QString& few, const QString& many) {
    const long long n = count < 0 ? -count : count;
    if (n == 1)
        return one;
    const long long units = n % 10;
    const long long tens = n % 100;
    // 22 has units 2 and tens 22, so `few`; 112 has units 2 but tens 12, so `many`.
    if (units >= 2 && units <= 4 && (tens < 12 || tens > 14))
        return few;
    return many;
}

QString YearsText(int years) {
    return QStringLiteral("%1 %2").arg(years).arg(
        Plural(years, QStringLiteral("rok"), QStringLiteral("lata"), QStringLiteral("lat")));
}

QString SexText(records::Sex sex) {
    switch (sex) {
        case records::Sex::Female:
            return QStringLiteral("kobieta");
        case records::Sex::Male:
            return QStringLiteral("mężczyzna");
        case records::Sex::Unknown:
            break;
    }
    return QStringLiteral("nie podano");
}

QString PrintableText(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        // Replaced one for one, so words parted by a line break stay apart.
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return out.trimmed();
}

QString AuditActionText(const QString& action) {
    namespace audit = records::audit;
    // The words hold Polish letters and are decoded as UTF-8; the keys are compared as Latin-1.
    static const std::pair<const char*, const char*> kWords[] = {
        {audit::kExaminationSaved, "zapis badania"},
        {audit::kDetailsAdded, "dodanie szczegółów"},
        {audit::kAssigned, "przypisanie"},
        {audit::kDetached, "odłączenie"},
        {audit::kExaminationDeleted, "usunięcie badania"},
        {audit::kExamineeCreated, "nowy badany"},
        {audit::kExamineeChanged, "zmiana danych badanego"},
        {audit::kExamineeErased, "usunięcie badanego"},
        {audit::kReportMade, "raport"},
        {audit::kReportPrinted, "wydruk"},
        {audit::kCsvExported, "eksport CSV"},
        {audit::kExamineeDataExported, "eksport danych badanego"},
    };
    for (const auto& [key, words] : kWords) {
        if (action == QLatin1String(key))
            return QString::fromUtf8(words);
    }
    return action;
}

}  // namespace tarvolin::report
