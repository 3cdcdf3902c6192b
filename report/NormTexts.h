#pragma once
// How an examination's norm scores and the examinee's earlier examinations read, in the
// statistics panel and in the report alike: the table in use and the group, a column per
// examination (this one, then the earlier ones newest first) with each measure's raw value and
// score, and the change against the last earlier one.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include "records/NormStanding.h"

namespace tarvolin::report {

struct NormColumn {
    QString title;      // "to badanie", or the earlier examination's day
    QStringList cells;  // one per measure, in kNormMeasures order: "0,53 s (7)", "2 (poza tabelą)"
    friend bool operator==(const NormColumn&, const NormColumn&) = default;
};

struct NormView {
    QString heading;            // the table, its scale and the group; or why there is no score
    QList<NormColumn> columns;  // none: nothing to show but the heading
    QString change;             // against the last earlier one, or that there is none
    friend bool operator==(const NormView&, const NormView&) = default;
};

// "Mediana", "Średnia", "Odch. std.", "Błędy": the rows of the columns.
QString NormMeasureCaption(records::NormMeasure measure);

// A raw value as the examiner reads it: "0,53 s", "2"; "---" when there is none.
QString NormValueText(records::NormMeasure measure, std::optional<double> value);

// "−0,02 s", "+1", "±0": a change between two values of a measure (seconds or a count).
QString NormChangeText(records::NormMeasure measure, double change);

// The view of an examination's standing (an examination of someone).
NormView NormViewOf(const records::NormStanding& standing);

// What the panel says for an examination of no one.
NormView NormViewOfNoOne();

}  // namespace tarvolin::report
