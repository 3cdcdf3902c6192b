/*
 * Holds the one examination on display and looks up its reference group and norms through the
 * store, answering by signals. Replacing the examination clears both texts and outdates lookups
 * still on their way: each lookup takes a number from a counter, and an answer counts only while
 * its number is the latest. Once norms have been asked for, relevant store changes repeat that
 * lookup until another examination is shown. Reports are made from a record passed in, not from
 * the one on display.
 */
#include "session/ShownExamination.h"

#include "records/StoreThread.h"
#include "report/ReportGathering.h"
#include "session/StoreSession.h"

namespace tarvolin::session {

// `who` takes only the first line of the examinee's text, while `description` carries all of it.
ArchivalMarker ArchivalMarker::of(const records::Examination& x, const QString& examineeText) {
    ArchivalMarker m;
    m.when = x.finished.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    m.who = examineeText.isEmpty() ? QStringLiteral("bez badanego")
                                   : examineeText.section(QLatin1Char('\n'), 0, 0);
    m.description = QStringLiteral("Pokazane badanie z archiwum: %1, %2").arg(m.when, examineeText);
    return m;
}

QString WhoseResult(const std::optional<records::Examination>& shown, const QString& examineeText,
                    const QString& chosenId) {
    // Two empty ids are equal as well: an unassigned result with no examinee chosen needs no
    // notice.
    if (!shown || shown->examineeId == chosenId)
        return {};
    if (shown->examineeId.isEmpty())
        return QStringLiteral("WYNIK\nBEZ BADANEGO");
    // The record has an examinee, but a different one from the chosen; without a text for them the
    // notice just says it is someone else's.
    return QStringLiteral("WYNIK BADANEGO\n%1")
        .arg(examineeText.isEmpty() ? QStringLiteral("(innego)") : examineeText);
}

ShownExamination::ShownExamination(StoreSession& stores, QObject* parent)
    : QObject(parent), stores_(stores) {
    connect(&stores_, &StoreSession::changed, this, &ShownExamination::storeChanged);
}

bool ShownExamination::reportable() const {
    return shown_ && (shown_->summary || shown_->details);
}

QString ShownExamination::storeClosedNote() {
    return QStringLiteral(
        "Baza danych badań nie jest otwarta, więc grupy odniesienia nie "
        "wyszukano.");
}

// Leaves marker_ alone: after an archival examination the marker stays on until clearArchival(),
// which then keeps this current record because archival_ is false.
void ShownExamination::showCurrent(const records::Examination& x) {
    show(x, false);
}

// marker_ says that the archival marker is on, archival_ that the record held came from the
// archive. The marker is set before show() so that it is already on when show() emits its signals,
// and archivalChanged follows only if it was off.
void ShownExamination::showArchival(const records::Examination& x) {
    const bool was = marker_;
    marker_ = true;
    show(x, true);
    if (!was)
        emit archivalChanged(true);
}

void ShownExamination::clearArchival() {
    const bool was = marker_;
    marker_ = false;
    // Only an archival record is dropped; a current one shown meanwhile stays.
    if (archival_)
        forget();
    if (was)
        emit archivalChanged(false);
}

void ShownExamination::forget() {
    show(std::nullopt, false);
}

void ShownExamination::show(std::optional<records::Examination> x, bool archival) {
    shown_ = std::move(x);
    // Read after the move, so showing nothing is never archival.
    archival_ = archival && shown_;
    // An answer on its way belongs to the examination shown before.
    ++referenceAsked_;
    ++normsAsked_;
    // Store changes start no lookup for the new examination until lookUpNorms() is called for it.
    normsWanted_ = false;
    emit referenceChanged({}, {});
    emit normsChanged({});
    emit changed();
}

// Starts no lookup: the new narrowing applies from the next lookUpReference() or makeReport().
void ShownExamination::setNarrowing(const report::ReferenceNarrowing& narrowing) {
    narrowing_ = narrowing;
}

void ShownExamination::lookUpReference() {
    // Raised before the checks, so even a call that ends early outdates an answer still on its
    // way.
    const quint64 asked = ++referenceAsked_;
    if (!shown_) {
        emit referenceChanged(QStringLiteral("Nie pokazano żadnego badania."), {});
        return;
    }
    if (!shown_->details) {
        emit referenceChanged(QStringLiteral("Badanie nie ma szczegółowych wyników, więc nie ma "
                                             "czego porównać."),
                              {});
        return;
    }
    if (!stores_.store() || !stores_.isOpen()) {
        emit referenceChanged(storeClosedNote(), {});
        return;
    }
    emit referenceChanged(QStringLiteral("Wyszukiwanie…"), {});
    // The record and the narrowing are copied into the work, which runs on the store's thread
    // while this object may already show something else.
    stores_.store()->call<report::ReportData>(
        this,
        [x = *shown_, narrowing = narrowing_](records::ExaminationStore& s) {
            return report::GatherReportData(s, x, narrowing);
        },
        [this, asked](const records::Result<report::ReportData>& r) {
            // If lookup 5 is on its way and another examination is shown, the counter becomes 6
            // and answer 5 is dropped instead of appearing beside the wrong record.
            if (asked != referenceAsked_)
                return;
            // One of three texts: the store's error, the group found with its description, or the
            // note saying why there is no group.
            if (!r)
                emit referenceChanged(r.error().message, {});
            else if (const auto& group = r.value().reference)
                emit referenceChanged(report::ReferenceGroupText(*group),
                                      report::ReferenceGroupDescription(*group));
            else
                emit referenceChanged(r.value().referenceNote, {});
        });
}

// Unlike the reference lookup, this one does not require details: a record with only a summary is
// looked up too.
void ShownExamination::lookUpNorms() {
    const quint64 asked = ++normsAsked_;
    if (!shown_) {
        emit normsChanged({QStringLiteral("Nie pokazano żadnego badania."), {}, {}});
        return;
    }
    if (!stores_.store() || !stores_.isOpen()) {
        emit normsChanged({QStringLiteral("Baza danych badań nie jest otwarta, więc norm i "
                                          "wcześniejszych badań nie wyszukano."),
                           {},
                           {}});
        return;
    }
    // Kept up to date from now on; what is shown stays until the answer replaces it.
    if (!normsWanted_)
        emit normsChanged({QStringLiteral("Wyszukiwanie…"), {}, {}});
    // Set only past the checks above, so a first request refused for a closed store does not start
    // the automatic updates.
    normsWanted_ = true;
    stores_.store()->call<report::NormView>(
        this, [x = *shown_](records::ExaminationStore& s) { return report::GatherNormView(s, x); },
        [this, asked](const records::Result<report::NormView>& r) {
            if (asked != normsAsked_)
                return;
            emit normsChanged(r ? r.value() : report::NormView{r.error().message, {}, {}});
        });
}

void ShownExamination::storeChanged(const records::StoreChange& change) {
    if (!normsWanted_ || !shown_)
        return;
    using Kind = records::StoreChange::Kind;
    // The table in use, the record (its details come), the examinee (a birth date given, an
    // examination of theirs filed) or whose examinations are whose (assignments and deletions,
    // rare and by hand) may change the scores or the past.
    const bool concerns =
        change.kind == Kind::NormTablesChanged || change.kind == Kind::ExaminationAssigned ||
        change.kind == Kind::ExaminationDeleted || change.kind == Kind::ExamineeSaved ||
        change.examinationId == shown_->id ||
        (!change.examineeId.isEmpty() && change.examineeId == shown_->examineeId);
    // The test for an empty examinee id above matters: without it, a change that names no examinee
    // would match any unassigned record.
    if (concerns)
        lookUpNorms();
}

// With an open store `use` is called later, when the answer comes; otherwise it is called before
// this function returns, so callers must cope with both. No counter is checked here: a report
// asked for is delivered even if another examination is shown meanwhile.
void ShownExamination::makeReport(const records::Examination& x,
                                  const std::optional<records::Examinee>& chosen,
                                  std::function<void(const report::ReportData&)> use) {
    if (stores_.store() && stores_.isOpen()) {
        stores_.store()->call<report::ReportData>(
            this,
            [x, narrowing = narrowing_](records::ExaminationStore& s) {
                return report::GatherReportData(s, x, narrowing);
            },
            [this, use](const records::Result<report::ReportData>& r) {
                if (!r) {
                    emit reportFailed(r.error().message);
                    return;
                }
                use(r.value());
            });
        return;
    }
    // What the window holds: the record as filed, the examinee chosen for it.
    report::ReportData data;
    data.examination = x;
    // The chosen examinee is attached only if the record is filed under the same id, so a report
    // never carries another person's data.
    if (chosen && !x.examineeId.isEmpty() && chosen->id == x.examineeId)
        data.examinee = chosen;
    // Without details there would be no reference group to look for, so the note about the closed
    // store is left out.
    if (x.details)
        data.referenceNote = storeClosedNote();
    data.made = records::Moment::now();
    use(data);
}

}  // namespace tarvolin::session
