/*
 * Scores one examination, and the earlier ones of its examinee, against the norm table in use for
 * its program. NormStandingOf() first fetches the table, then settles the sex and birth date, and
 * only then scores, since ScoresOf() needs them. Without a table the values and earlier
 * examinations are still returned, with default scores.
 */
#include "records/NormStanding.h"

namespace tarvolin::records {
namespace {

MeasureScores ScoresOf(const std::optional<NormScorer>& scorer, const NormValues& values, Sex sex,
                       const QDate& birthDate, const QDate& day) {
    MeasureScores scores{};
    if (!scorer)
        return scores;
    // scores[i] belongs to kNormMeasures[i], so readers of the result must use the same order.
    for (std::size_t i = 0; i < scores.size(); ++i)
        scores[i] = scorer->score(kNormMeasures[i], values, sex, birthDate, day);
    return scores;
}

}  // namespace

Result<NormStanding> NormStandingOf(ExaminationStore& store, const Examination& examination) {
    NormStanding standing;
    Result<std::optional<NormTable>> table = store.normTableInUse(examination.program);
    if (!table)
        return table.error();
    // The table made ready once for this examination and every earlier one.
    std::optional<NormScorer> scorer;
    if (table.value())
        scorer.emplace(*table.value());
    Sex sex = Sex::Unknown;
    QDate birthDate;
    if (!examination.examineeId.isEmpty()) {
        Result<Examinee> examinee = store.examineeById(examination.examineeId);
        if (!examinee)
            return examinee.error();
        sex = examinee.value().sex;
        birthDate = examinee.value().birthDate;
        // An examination the database has not taken (yet) has no past there.
        Result<QList<EarlierExamination>> earlier = store.earlierExaminations(examination.id);
        if (!earlier && earlier.error().kind != StoreError::Kind::NotFound)
            return earlier.error();
        // NotFound passes the test above and is read here as an empty list. Each earlier
        // examination is scored for its own day, so by the examinee's age then.
        for (const EarlierExamination& e : earlier ? earlier.value() : QList<EarlierExamination>{})
            standing.earlier << EarlierStanding{e,
                                                ScoresOf(scorer, e.values, sex, birthDate, e.day)};
    }
    // Kept after its examinee's erasure: scored by the sex and age it kept.
    if (examination.examineeId.isEmpty() && examination.kept) {
        sex = examination.kept->sex;
        // The scorer takes a birth date, not an age, so one is derived from the kept age and the
        // finishing day.
        if (examination.kept->age)
            birthDate = BirthDateForAge(*examination.kept->age, examination.finished.localDate());
    }
    if (examination.details)
        standing.values = NormValuesOf(examination.details->results);
    const std::optional<NormTable>& t = table.value();
    standing.scores =
        ScoresOf(scorer, standing.values, sex, birthDate, examination.finished.localDate());
    if (t)
        standing.table = NormTableInfo{
            t->name, t->program, t->scale, static_cast<int>(t->bands.size()), true, t->origin};
    return standing;
}

}  // namespace tarvolin::records
