/*
 * Reads norm tables from CSV bytes and writes them back as CSV. Reading decodes the bytes, splits
 * them into records, finds the place of each column in the header, then turns each record into a
 * band appended to the table of its name; the finished tables are checked last. Each record
 * carries the row it began on, so that a fault found at any later stage can still name it. The
 * first fault ends the reading and empties the result.
 */
#include "report/NormCsv.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <charconv>
#include <optional>

#include "report/CsvExport.h"

namespace tarvolin::report {
namespace {

using records::NormBand;
using records::NormTable;

// One record of the file: its fields and the row it began on.
struct Record {
    QList<QString> fields;
    int row = 0;
};

QString At(int row, const QString& column, const QString& why) {
    return QStringLiteral("Wiersz %1, kolumna %2: %3.").arg(row).arg(column, why);
}

// Splits the file into records; an unclosed quote is the one fault found here.
std::optional<QString> Split(const QString& text, QList<Record>& records) {
    // `record.row` is where the record began, while `row` follows the line feeds, also those
    // inside quotes. The two differ once a quoted field spans several lines.
    Record record{{}, 1};
    QString field;
    int row = 1;
    bool quoted = false;
    bool any = false;  // the record has begun
    const auto endField = [&] {
        // A guarded field ('=...) is read as written before the guard.
        if (field.size() >= 2 && field[0] == QLatin1Char('\'') &&
            QStringLiteral("=+-@").contains(field[1]))
            field.remove(0, 1);
        record.fields << field;
        field.clear();
    };
    // A dropped blank line has still been counted in `row`, so messages keep the row numbers of
    // the file.
    const auto endRecord = [&] {
        endField();
        // A line with nothing on it (a blank last line) is no row.
        if (!(record.fields.size() == 1 && record.fields[0].isEmpty()))
            records << record;
        record = Record{{}, row};
        any = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Two quotes inside a quoted field stand for one, and the second is skipped; a
                // single one closes the field. So "a""b" reads as a"b.
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == QLatin1Char('\n'))
                    ++row;
                field += c;
            }
            continue;
        }
        // A quote opens a quoted field only at the field's start; later in an unquoted field it is
        // an ordinary character.
        if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
            any = true;
        } else if (c == QLatin1Char(',')) {
            endField();
            any = true;
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                   text[i + 1] == QLatin1Char('\n')) {
            // Only a CR directly before LF is dropped here, leaving the LF to end the record; a
            // lone CR stays in the field.
            continue;
        } else if (c == QLatin1Char('\n')) {
            // The row must advance first, because endRecord gives the current `row` to the next
            // record.
            ++row;
            endRecord();
        } else {
            field += c;
            any = true;
        }
    }
    // The row named is the one where the unfinished record began, which may lie well above the end
    // of the file.
    if (quoted)
        return QStringLiteral("Wiersz %1: cudzysłów bez zamknięcia.").arg(record.row);
    // Ends a last record that has no line feed after it. `any` is needed for a record such as "a,"
    // whose last field is empty.
    if (any || !field.isEmpty())
        endRecord();
    return std::nullopt;
}

// Takes one to six digits and nothing else, so signs, spaces and empty text give no value. The
// limit of six keeps toInt() within range; leading zeros are accepted, "007" being 7.
std::optional<int> Whole(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,6}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return text.toInt();
}

std::optional<double> Decimal(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,6}(\\.[0-9]{1,6})?$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return text.toDouble();
}

// The shortest text that reads back as the same number.
QByteArray Number(double value) {
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // to_chars fails when the digits do not fit the buffer, as with 1e70 written out in full; six
    // decimals are the fallback.
    if (error != std::errc())
        return QByteArray::number(value, 'f', 6);
    return QByteArray(buffer, end - buffer);
}

}  // namespace

NormCsvRead ReadNormCsv(QByteArrayView file) {
    NormCsvRead read;
    // Clears the tables gathered so far, so a result has either tables or an error, never both.
    const auto refuse = [&read](QString why) {
        read.tables.clear();
        read.error = std::move(why);
        return read;
    };
    QByteArrayView bytes = file;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString text = decode(bytes);
    // The decoder works only when its result is turned into a QString, so hasError() has to be
    // asked after `text` has been built.
    if (decode.hasError())
        return refuse(QStringLiteral("Plik nie jest tekstem w UTF-8."));
    QList<Record> records;
    if (const std::optional<QString> fault = Split(text, records))
        return refuse(*fault);
    if (records.isEmpty())
        return refuse(QStringLiteral("Plik jest pusty: brak wiersza nagłówka."));

    // Where each column is.
    std::array<qsizetype, kNormColumns.size()> place;
    // place[c] is the field index of column c, with -1 for not seen yet. A header starting
    // "sex,table" gives 0 for sex and 1 for table.
    place.fill(-1);
    const Record& header = records.first();
    for (qsizetype i = 0; i < header.fields.size(); ++i) {
        // Names must match exactly, case included, once surrounding spaces are gone. A column with
        // a blank name is reported by its position, counted from 1.
        const QString name = header.fields[i].trimmed();
        bool known = false;
        for (std::size_t c = 0; c < kNormColumns.size(); ++c) {
            if (name != QLatin1String(kNormColumns[c]))
                continue;
            if (place[c] >= 0)
                return refuse(At(1, name, QStringLiteral("kolumna podana dwa razy")));
            place[c] = i;
            known = true;
        }
        if (!known)
            return refuse(At(1, name.isEmpty() ? QString::number(i + 1) : name,
                             QStringLiteral("nieznana kolumna")));
    }
    for (std::size_t c = 0; c < kNormColumns.size(); ++c) {
        if (place[c] < 0)
            return refuse(At(1, QLatin1String(kNormColumns[c]),
                             QStringLiteral("brak tej kolumny w nagłówku")));
    }
    if (records.size() == 1)
        return refuse(QStringLiteral("Wiersz 2: plik nie ma żadnego pasma, tylko nagłówek."));

    // These must stay in the order of kNormColumns, since each value is used as an index into both
    // that array and `place`.
    enum Column { Table, Program, Measure, Sex, AgeFrom, AgeTo, Scale, Score, RawFrom, RawTo };
    QList<QList<int>> rowsOf;  // each table's bands' rows
    for (qsizetype r = 1; r < records.size(); ++r) {
        const Record& record = records[r];
        // With equal field counts, each index in `place` is valid for this record too, and cell()
        // can use it without a check.
        if (record.fields.size() != header.fields.size())
            return refuse(QStringLiteral("Wiersz %1: %2 pól zamiast %3.")
                              .arg(record.row)
                              .arg(record.fields.size())
                              .arg(header.fields.size()));
        const auto cell = [&](Column c) {
            return record.fields[place[static_cast<std::size_t>(c)]].trimmed();
        };
        const auto name = [](Column c) {
            return QLatin1String(kNormColumns[static_cast<std::size_t>(c)]);
        };
        const auto bad = [&](Column c, const QString& why) {
            return refuse(At(record.row, name(c), why));
        };
        const QString tableName = cell(Table);
        if (tableName.isEmpty())
            return bad(Table, QStringLiteral("brak nazwy tabeli"));
        const std::optional<int> program = Whole(cell(Program));
        if (!program || *program < 1 || *program > 9)
            return bad(Program,
                       QStringLiteral("potrzebna liczba od 1 do 9, jest „%1”").arg(cell(Program)));
        const std::optional<records::NormMeasure> measure = records::MeasureNamed(cell(Measure));
        if (!measure)
            return bad(Measure,
                       QStringLiteral("nieznana miara „%1” (median_rt, mean_rt, sd_rt, errors)")
                           .arg(cell(Measure)));
        const std::optional<records::Sex> sex = records::SexNamed(cell(Sex));
        if (!sex)
            return bad(
                Sex,
                QStringLiteral("potrzebne female, male albo puste pole, jest „%1”").arg(cell(Sex)));
        // An empty cell leaves its end without a value, meaning open. The index c - AgeFrom is 0
        // or 1 only because AgeTo directly follows AgeFrom in the enum; RawFrom and RawTo are used
        // the same way below.
        std::optional<int> ages[2];
        for (Column c : {AgeFrom, AgeTo}) {
            if (cell(c).isEmpty())
                continue;
            ages[c - AgeFrom] = Whole(cell(c));
            if (!ages[c - AgeFrom])
                return bad(
                    c,
                    QStringLiteral("potrzebna liczba lat albo puste pole, jest „%1”").arg(cell(c)));
        }
        const std::optional<records::NormScale> scale = records::ScaleNamed(cell(Scale));
        if (!scale)
            return bad(
                Scale,
                QStringLiteral("nieznana skala „%1” (sten, stanine, T, centile)").arg(cell(Scale)));
        const std::optional<int> score = Whole(cell(Score));
        if (!score)
            return bad(Score,
                       QStringLiteral("potrzebna liczba całkowita, jest „%1”").arg(cell(Score)));
        std::optional<double> raw[2];
        for (Column c : {RawFrom, RawTo}) {
            raw[c - RawFrom] = Decimal(cell(c));
            if (!raw[c - RawFrom])
                return bad(c, QStringLiteral("potrzebna liczba nieujemna z kropką dziesiętną,"
                                             " jest „%1”")
                                  .arg(cell(c)));
        }

        // Tables are found by name, so rows of one table may be scattered through the file. `t`
        // indexes both read.tables and rowsOf, which therefore have to grow together.
        qsizetype t = 0;
        while (t < read.tables.size() && read.tables[t].name != tableName)
            ++t;
        if (t == read.tables.size()) {
            read.tables << NormTable{.name = tableName, .program = *program, .scale = *scale};
            rowsOf << QList<int>{};
        }
        NormTable& table = read.tables[t];
        // For a table just created this is the current row, and the two comparisons below hold
        // trivially, since its program and scale came from this very record.
        const int first = rowsOf[t].isEmpty() ? record.row : rowsOf[t].first();
        if (table.program != *program)
            return bad(Program,
                       QStringLiteral("inny program niż w wierszu %1 tej samej tabeli").arg(first));
        if (table.scale != *scale)
            return bad(Scale, QStringLiteral("dwie skale w jednej tabeli (w wierszu %1: %2)")
                                  .arg(first)
                                  .arg(records::ScaleName(table.scale)));
        table.bands << NormBand{{*measure, *sex, ages[0], ages[1]}, *raw[0], *raw[1], *score};
        // Added in step with the band, so rowsOf[t][b] is the file row of bands[b].
        rowsOf[t] << record.row;
    }
    // A table can be checked only after the last record, as any later row may still add a band to
    // it. With bands from rows 2, 3 and 5, a fault in band 2 is reported at row 5; a fault with a
    // negative band index is reported at the table's first row.
    for (qsizetype t = 0; t < read.tables.size(); ++t) {
        if (const std::optional<records::NormFault> fault = records::CheckNormTable(read.tables[t]))
            return refuse(At(fault->band >= 0 ? rowsOf[t][fault->band] : rowsOf[t].first(),
                             fault->column, fault->message));
    }
    return read;
}

// The table's name, program and scale are repeated on the row of each band, so a table without
// bands leaves no trace in the output.
QByteArray NormCsv(const QList<NormTable>& tables) {
    QByteArray out;
    const auto line = [&out](const QList<QByteArray>& fields) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0)
                out += ',';
            out += CsvField(fields[i]);
        }
        out += "\r\n";
    };
    QList<QByteArray> header;
    for (const char* column : kNormColumns)
        header << column;
    line(header);
    const auto age = [](const std::optional<int>& a) {
        return a ? QByteArray::number(*a) : QByteArray();
    };
    for (const NormTable& t : tables) {
        for (const NormBand& b : t.bands)
            line({t.name.toUtf8(), QByteArray::number(t.program),
                  records::MeasureName(b.group.measure).toUtf8(),
                  records::SexName(b.group.sex).toUtf8(), age(b.group.ageFrom), age(b.group.ageTo),
                  records::ScaleName(t.scale).toUtf8(), QByteArray::number(b.score),
                  Number(b.rawFrom), Number(b.rawTo)});
    }
    return out;
}

}  // namespace tarvolin::report
