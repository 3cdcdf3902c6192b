#pragma once
// The store's statements and row readers, all made from the tables' catalogue
// (Catalogue.h): what a save writes and what every read takes back, column by column.

#include <QString>
#include <QVariantList>

#include "records/Catalogue.h"
#include "records/Queries.h"
#include "records/Statement.h"
#include "records/Types.h"

namespace tarvolin::records {

// ---- examinees

RowValues<ExamineeColumn> ExamineeValues(const Examinee& examinee);
// Inserts or updates by id; the later change wins (binds every column by name).
const QString& UpsertExamineeSql();

struct ExamineeRead {
    SelectList list;
    Picked<ExamineeColumn> e;
};
const ExamineeRead& ExamineeColumns();  // every column but the keys, over examinee (no alias)
Examinee ReadExaminee(const Statement& q, const Picked<ExamineeColumn>& e);
// A sex as the examinee table keeps it (its enum's number); anything else is not known.
Sex SexOf(int value);

// ---- examinations

RowValues<ExaminationColumn> ExaminationValues(const Examination& examination);
// Inserts a new examination, giving back its seq; gives back no row when one of that id is
// stored already (binds every column but seq by name).
struct InsertExamination {
    QString sql;
    int seq = -1;  // where RETURNING puts it
};
const InsertExamination& InsertExaminationSql();
inline constexpr std::initializer_list<ExaminationColumn> kNotWritten = {ExaminationColumn::Seq};

struct ExaminationRead {
    SelectList list;
    Picked<ExaminationColumn> x;
};
const ExaminationRead& ExaminationColumns();  // every column, over examination x
// What ExaminationColumns selects, stimuli aside.
Examination ReadExamination(const Statement& q, const Picked<ExaminationColumn>& x);

// ---- stimuli

inline constexpr int kStimuliPerInsert = 25;
// An insert of `rows` stimuli (1..kStimuliPerInsert) in one statement, leaving any already
// stored as they are; StimulusPlaceholder names its values.
const QString& InsertStimuliSql(int rows);
const QString& StimulusPlaceholder(int row, StimulusColumn column);

// One examination's stimuli in frame order, by seq (bound first).
struct StimuliRead {
    SelectList list;
    Picked<StimulusColumn> s;
    QString sql;
};
const StimuliRead& StimuliOfOne();
// Appends the statement's current stimulus to `details`.
void ReadStimulus(const Statement& q, const Picked<StimulusColumn>& s,
                  protocol::ResultDetails& details);

// A stimulus in one value, for reading millions of them: seconds, hundredths, kinds and
// reaction, a byte each from the lowest up.
QString PackedStimulusSql(const char* alias);
void AppendPacked(qint64 packed, protocol::ResultDetails& details);

// ---- history

struct Where {
    QString sql;  // "" or " WHERE ..." over examination x
    QVariantList values;
};
Where WhereOf(const HistoryFilter& filter);
QString OrderOf(const HistoryFilter& filter);  // " ORDER BY ..." over examination x
inline constexpr const char* kHistoryFrom =
    " FROM examination x LEFT JOIN examinee e ON e.id = x.examinee_id";

struct HistoryRead {
    SelectList list;
    Picked<ExaminationColumn> x;
    Picked<ExamineeColumn> e;
};
const HistoryRead& HistoryColumns();
HistoryRow ReadHistoryRow(const Statement& q, const Picked<ExaminationColumn>& x,
                          const Picked<ExamineeColumn>& e);

// The history's columns and what a table of examinations needs beside them.
struct FullRead : HistoryRead {
    int member = -1;  // 1 when the examination is in its reference group
};
const FullRead& FullColumns();

// The members of a reference group: examinations with no flag (the partial indexes' rule).
inline constexpr const char* kUnflagged = "x.tallies_disagree = 0 AND x.attribution = 0";

// Trials: what a table of stimuli needs of their examination.
const HistoryRead& TrialColumns();

// The examinations' stimuli in the order of `filter`, examination by examination, for
// examinations from just after (`after`) the key (finished_ms, seq) given first up to and
// with the one given next: " SELECT x.seq, packed FROM ... WHERE ... ORDER BY ...", values
// bound: the filter's, then (after ? 2 : 0) + 2 for the keys.
struct StimuliPass {
    QString sql;
    int seq = 0;
    int packed = 0;
};
StimuliPass StimuliPassOf(const HistoryFilter& filter, bool after);
// " AND/WHERE (x.finished_ms, x.seq) </> (?, ?)": past the key, in the filter's order.
QString AfterKey(const HistoryFilter& filter, const Where& where, bool upTo = false);

}  // namespace tarvolin::records
