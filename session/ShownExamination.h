#pragma once
// The examination the result views show: the record the last filed reply belongs to, or one
// opened from the history (archival, marked as such until the next device reply, NOWY or
// START); none after PRZEŚLIJ PARAMETRY, START and NOWY, and none for an archival one once its
// marker goes. Also its reference group, looked up on the store's thread as the examiner
// narrows it (an answer for an examination or narrowing no longer shown is dropped), its norm
// scores and its examinee's earlier examinations (looked up the same way, and again when the
// store changes what they are read from), and the data a report of it is made from. No widget here:
// the window fills its views and draws what this says.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "records/Types.h"
#include "report/ExaminationReport.h"
#include "report/NormTexts.h"
#include "report/ReferenceGroup.h"

namespace tarvolin::session {

class StoreSession;

// What the archival marker says of a stored examination.
struct ArchivalMarker {
    QString when;         // finished, "yyyy-MM-dd HH:mm"
    QString who;          // the examinee's first line, or "bez badanego"
    QString description;  // the whole, for a screen reader
    static ArchivalMarker of(const records::Examination& x, const QString& examineeText);
};

// What the window says of whose the shown result is when that is not the examinee chosen for
// the next START (empty `chosenId`: no one), so the result is never read as the next person's.
// Empty when nothing needs saying. `examineeText` names the result's examinee ("" when none).
QString WhoseResult(const std::optional<records::Examination>& shown, const QString& examineeText,
                    const QString& chosenId);

class ShownExamination : public QObject {
    Q_OBJECT
public:
    // `stores` outlives this object; its store is asked only while it is open.
    explicit ShownExamination(StoreSession& stores, QObject* parent = nullptr);

    const std::optional<records::Examination>& examination() const { return shown_; }
    // A summary or results details to report on.
    bool reportable() const;
    // The archival marker is up.
    bool isArchival() const { return marker_; }

    // The record a reply was filed under, as it is now.
    void showCurrent(const records::Examination& x);
    // A stored examination; the marker goes up.
    void showArchival(const records::Examination& x);
    // The marker goes; so does an archival examination still shown.
    void clearArchival();
    void forget();

    // ---- The reference group
    const report::ReferenceNarrowing& narrowing() const { return narrowing_; }
    void setNarrowing(const report::ReferenceNarrowing& narrowing);
    // Looks the group up now (the statistics panel is in front); answers referenceChanged.
    void lookUpReference();

    // ---- The norm scores and the examinee's earlier examinations
    // Looks them up now (the statistics panel is in front); answers normsChanged, and again
    // whenever the store changes the examination, its examinee or the norm tables, until
    // another examination is shown.
    void lookUpNorms();

    // ---- Reports
    // The report data of `x`, read on the store's thread when the database is open, otherwise
    // made from the record as filed, with `chosen` as its examinee when it is that record's.
    // `use` runs on this object's thread; reportFailed when the store could not answer.
    void makeReport(const records::Examination& x, const std::optional<records::Examinee>& chosen,
                    std::function<void(const report::ReportData&)> use);

    static QString storeClosedNote();

signals:
    void changed();  // another examination (or none) is shown; the reference box is emptied
    void archivalChanged(bool marked);
    void referenceChanged(const QString& text, const QString& toolTip);
    void normsChanged(const tarvolin::report::NormView& view);
    void reportFailed(const QString& message);

private:
    void show(std::optional<records::Examination> x, bool archival);
    void storeChanged(const records::StoreChange& change);

    StoreSession& stores_;
    std::optional<records::Examination> shown_;
    bool archival_ = false;  // shown_ came from the history
    bool marker_ = false;
    report::ReferenceNarrowing narrowing_;
    quint64 referenceAsked_ = 0;  // the last look-up; older answers are stale
    quint64 normsAsked_ = 0;      // the same for the norms
    bool normsWanted_ = false;    // looked up for the examination shown: kept up to date
};

}  // namespace tarvolin::session
