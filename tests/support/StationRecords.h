#pragma once
// The examinations a test station saves: number n of the station named `station`, made the
// same way wherever it is asked for, so the process that checks a server can make again
// exactly what every station sent.

#include <QString>

#include "records/Types.h"
#include "tests/records/Samples.h"

namespace tarvolin::test {

inline records::Examination StationExamination(const QString& station, int n, int stimuli) {
    records::Examination x = records::samples::MakeExamination(n, true, stimuli);
    x.id = records::samples::IdFor(qPrintable(QStringLiteral("station-") + station), n);
    x.station = station;
    x.examiner = QStringLiteral("badający ") + station;
    qint64 shift = 0;  // stations finish their examinations at different moments
    for (QChar c : station)
        shift = (shift * 31 + c.unicode()) % 997;
    x.started = {1'700'000'000'000 + qint64(n) * 1000 + shift, 60};
    x.finished = {x.started.utcMs + 90'000, 60};
    return x;
}

}  // namespace tarvolin::test
