#pragma once
// Records to save in the tests, made the way the window makes them: frames encoded as the
// device sends them, summaries whose counts match their details, ids made from a number so
// a second process can make the same record again.

#include <QByteArray>
#include <QUuid>

#include "protocol/FrameBuilder.h"
#include "protocol/ResultTexts.h"
#include "records/Aggregates.h"
#include "records/Types.h"

namespace tarvolin::records::samples {

inline QByteArray Bytes(const protocol::WireBytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

inline QString IdFor(const char* kind, int n) {
    static const QUuid space = QUuid::fromString(u"8a3c0d2e-5b41-4c7e-9f10-2d6b7e1a4c55");
    return QUuid::createUuidV5(space, QStringLiteral("%1-%2").arg(QLatin1String(kind)).arg(n))
        .toString(QUuid::WithoutBraces);
}

// n stimuli with every kind of reaction code now and then, times otherwise.
inline protocol::ResultDetails Details(int n, int seed = 0) {
    protocol::ResultDetails r;
    r.Duration = static_cast<std::uint8_t>(40 + seed % 200);
    for (int i = 0; i < n; ++i) {
        r.Entries.push_back({static_cast<std::uint8_t>(i * 2 / 3),
                             static_cast<std::uint8_t>((i * 37 + seed) % 100),
                             static_cast<std::uint8_t>(1u << ((i + seed) % 5))});
        const int k = (i * 7 + seed) % 23;
        r.Reactions.push_back(k < 4 ? static_cast<std::uint8_t>(240 + k)
                                    : static_cast<std::uint8_t>(20 + (i * 13 + seed) % 90));
    }
    return r;
}

// A summary whose counts agree with `details`.
inline protocol::SummaryResults SummaryOf(const protocol::ResultDetails& details) {
    const Tallies t = TalliesOf(details);
    return {35,
            21,
            80,
            static_cast<std::uint8_t>(t.correct),
            static_cast<std::uint8_t>(t.noReaction),
            static_cast<std::uint8_t>(t.noReactionCorrect),
            static_cast<std::uint8_t>(t.wrongButton),
            static_cast<std::uint8_t>(t.shouldNotReact),
            3};
}

inline ExaminationSummary SummarySection(const protocol::SummaryResults& values) {
    return {values, Bytes(protocol::EncodeReply(values))};
}

inline ExaminationDetails DetailsSection(const protocol::ResultDetails& results) {
    return {results, Bytes(protocol::EncodeReply(results))};
}

// Examination number n of a station; with its details or with its summary alone.
inline Examination MakeExamination(int n, bool withDetails, int stimuli = 40) {
    const protocol::ResultDetails results = Details(stimuli, n);
    Examination x;
    x.id = IdFor("examination", n);
    x.station = QStringLiteral("Stanowisko 1");
    x.examiner = QStringLiteral("lab");
    x.port = QStringLiteral("COM1");
    x.program = 1 + n % 9;
    x.layout = 1 + (n / 9) % 9;
    x.started = {1'700'000'000'000 + qint64(n) * 600'000, 60};
    x.finished = {x.started.utcMs + 120'000, 60};
    x.summary = SummarySection(SummaryOf(results));
    if (withDetails)
        x.details = DetailsSection(results);
    return x;
}

inline Examinee MakeExaminee(int n, const QString& code,
                             const QString& surname = QStringLiteral("Nowak"),
                             const QString& given = QStringLiteral("Jan")) {
    Examinee e;
    e.id = IdFor("examinee", n);
    e.code = code;
    e.surname = surname;
    e.givenNames = given;
    e.changed = {1'700'000'000'000, 60};
    e.changedStation = QStringLiteral("Stanowisko 1");
    return e;
}

}  // namespace tarvolin::records::samples
