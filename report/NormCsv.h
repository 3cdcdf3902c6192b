#pragma once
// Norm tables as CSV, the same file both ways: what ExportNormCsv writes, ReadNormCsv reads
// back into the same tables.
//
// The dialect is the export's (CsvExport.h): RFC 4180, comma separated, CR LF after every row
// (LF alone is read too), UTF-8 (a byte-order mark is skipped), one header row, "." as the
// decimal point, a written field that begins with =, +, - or @ preceded by a ' (which reading
// takes off again). One row per band, the columns in any order:
//   table       the table's name; rows of one name form one table, in their order
//   program     1-9, the same on every row of a table
//   measure     median_rt, mean_rt, sd_rt (seconds) or errors (br + nP + nnr)
//   sex         female, male, or empty for any
//   age_from, age_to   whole years, both belonging to the band; empty for an open end
//   scale       sten, stanine, T or centile, the same on every row of a table
//   score       a whole number within the scale
//   raw_from, raw_to   the raw range, both ends belonging to it
// A file with any fault is refused whole: the answer is one line naming the row (the header is
// row 1) and the column, and no table of it is kept.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>

#include "records/Norms.h"

namespace tarvolin::report {

inline constexpr std::array<const char*, 10> kNormColumns = {
    "table",  "program", "measure", "sex",      "age_from",
    "age_to", "scale",   "score",   "raw_from", "raw_to"};

struct NormCsvRead {
    QList<records::NormTable> tables;  // in the order their names first appear
    QString error;                     // "" when the file is good
};

NormCsvRead ReadNormCsv(QByteArrayView file);

// The header and every band of the tables, in their order.
QByteArray NormCsv(const QList<records::NormTable>& tables);

}  // namespace tarvolin::report
