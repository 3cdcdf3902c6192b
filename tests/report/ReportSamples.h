#pragma once
// Examinations to report on, made as the window files them: frames encoded as the device
// sends them, a summary that agrees with the details, an examinee and a reference group.

#include <QDateTime>

#include <algorithm>

#include "protocol/FrameBuilder.h"
#include "protocol/ResultTexts.h"
#include "records/Aggregates.h"
#include "report/ExaminationReport.h"
#include "tests/records/Samples.h"

namespace tarvolin::report::samples {

// n stimuli spread over the program (110 s up to 30 stimuli, 240 s beyond), of every kind,
// single and combined, with plausible times (0.25 to 0.64 s) and now and then each of the
// four outcomes.
inline protocol::ResultDetails Details(int n, int seed = 0) {
    protocol::ResultDetails r;
    r.Duration = n <= 30 ? 110 : 240;
    for (int i = 0; i < n; ++i) {
        const int at = (i + 1) * r.Duration * 100 / (n + 1);  // hundredths into the program
        const int k = (i * 7 + seed) % 23;
        std::uint8_t kinds = static_cast<std::uint8_t>(1u << ((i + seed) % 5));
        if (k == 4)
            kinds = 5;  // red and green together
        if (k == 9)
            kinds = 24;  // high and low together
        r.Entries.push_back(
            {static_cast<std::uint8_t>(at / 100), static_cast<std::uint8_t>(at % 100), kinds});
        std::uint8_t code = static_cast<std::uint8_t>(25 + (i * 29 + seed * 3) % 40);
        if (k == 2)
            code = protocol::kNoReaction;
        else if (k == 6)
            code = protocol::kWrongButton;
        else if (k == 11)
            code = protocol::kShouldNotReact;
        else if (k == 12 || k == 17)
            code = protocol::kNoReactionCorrect;
        r.Reactions.push_back(code);
    }
    return r;
}

inline records::Examinee Examinee() {
    records::Examinee e = records::samples::MakeExaminee(7, QStringLiteral("KR/2024/0117"),
                                                         QStringLiteral("Wiśniewska-Żak"),
                                                         QStringLiteral("Anna Łucja"));
    e.birthDate = QDate(1986, 9, 14);
    e.sex = records::Sex::Female;
    e.notes = QStringLiteral("Notatka, której raport nie drukuje.");
    return e;
}

// A summary as the device counts it from these details: mean, shortest and longest time,
// the outcome counts, and two reactions between stimuli.
inline protocol::SummaryResults SummaryOf(const protocol::ResultDetails& details) {
    protocol::SummaryResults s = records::samples::SummaryOf(details);
    int sum = 0;
    int count = 0;
    int shortest = 255;
    int longest = 0;
    for (protocol::ReactionCode code : details.Reactions) {
        if (!records::IsReactionTime(code))
            continue;
        sum += code;
        ++count;
        shortest = std::min<int>(shortest, code);
        longest = std::max<int>(longest, code);
    }
    s.Srednia = count ? static_cast<std::uint8_t>((sum + count / 2) / count) : protocol::kNoTime;
    s.Min = count ? static_cast<std::uint8_t>(shortest) : protocol::kNoTime;
    s.Max = count ? static_cast<std::uint8_t>(longest) : protocol::kNoTime;
    s.ReakPom = 2;
    return s;
}

// 5 March 2024, 10:15:30 to 10:17:30 in Warsaw (UTC+01:00).
inline records::Examination Examination(int stimuli = 30) {
    const protocol::ResultDetails details = Details(stimuli);
    records::Examination x;
    x.id = QStringLiteral("5b0e8f3c-2d7a-4c1e-9a6b-3f4d2e1c0b9a");
    x.examineeId = Examinee().id;
    x.station = QStringLiteral("Pracownia 2 - stanowisko A");
    x.examiner = QStringLiteral("mkowalczyk");
    x.port = QStringLiteral("COM1");
    x.program = 2;
    x.layout = 2;
    const qint64 start =
        QDateTime(QDate(2024, 3, 5), QTime(9, 15, 30), Qt::UTC).toMSecsSinceEpoch();
    x.started = {start, 60};
    x.finished = {start + 120'000, 60};
    x.summary = records::samples::SummarySection(SummaryOf(details));
    x.details = records::samples::DetailsSection(details);
    return x;
}

inline ReferenceGroup Reference() {
    ReferenceGroup g;
    g.program = 2;
    g.sex = records::Sex::Female;
    g.minAge = 32;
    g.maxAge = 42;
    g.size = 412;
    g.earliest = QDateTime(QDate(2021, 1, 12), QTime(8, 0), Qt::UTC);
    g.latest = QDateTime(QDate(2024, 3, 1), QTime(14, 0), Qt::UTC);
    g.medianTimeRank = 61.65;
    g.errorCountRank = 72.5;
    return g;
}

inline ReportData Data(int stimuli = 30) {
    ReportData d;
    d.examination = Examination(stimuli);
    d.examinee = Examinee();
    d.reference = Reference();
    d.reference->medianTime = records::MedianReactionTime(d.examination.details->results);
    d.reference->errorCount = records::ErrorCount(d.examination.details->results);
    d.made = records::Moment{
        QDateTime(QDate(2024, 3, 6), QTime(11, 2, 0), Qt::UTC).toMSecsSinceEpoch(), 60};
    return d;
}

}  // namespace tarvolin::report::samples
