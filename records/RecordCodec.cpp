/*
 * Turns one examination into bytes and back through a QDataStream with a pinned version. The
 * writer puts a magic number and a format byte first, then the plain fields and the two moments,
 * then each optional part behind a bool telling whether it follows. The reader takes the same
 * fields in the same order and widths, since the bytes carry no field names, so a change on one
 * side needs the same change on the other and a new kFormat. Input with another header, too few
 * bytes or bytes left over gives nullopt.
 */
#include "records/RecordCodec.h"

#include <QDataStream>
#include <QIODevice>

namespace tarvolin::records {

namespace {

constexpr quint32 kMagic = 0x54565831;  // "TVX1"
constexpr quint8 kFormat = 1;
// Fixed, so bytes written by one build read the same in any other.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;

// Twelve bytes: eight for the milliseconds, four for the offset. The casts fix the widths that
// Read expects.
void Write(QDataStream& out, const Moment& m) {
    out << qint64(m.utcMs) << qint32(m.offsetMinutes);
}

// A failed read leaves the stream's status set, so false also reports a failure in any field read
// earlier.
bool Read(QDataStream& in, Moment& m) {
    qint64 ms = 0;
    qint32 offset = 0;
    in >> ms >> offset;
    m = {ms, offset};
    return in.status() == QDataStream::Ok;
}

}  // namespace

QByteArray EncodeExamination(const Examination& x) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << kMagic << kFormat << x.id << x.examineeId << x.station << x.examiner << x.port
        << qint32(x.program) << qint32(x.layout);
    Write(out, x.started);
    Write(out, x.finished);
    out << bool(x.summary);
    if (x.summary) {
        const protocol::SummaryResults& s = x.summary->values;
        for (std::uint8_t v :
             {s.Srednia, s.Min, s.Max, s.POP, s.BrakRN, s.BrakRP, s.Niewlp, s.NienalR, s.ReakPom})
            out << quint8(v);
        out << x.summary->frame;
    }
    out << bool(x.details);
    if (x.details) {
        const protocol::ResultDetails& r = x.details->results;
        // Both counts go before both lists, so the reader can check them before it loops. Ten
        // entries and ten reactions take 9 + 30 + 10 = 49 bytes ahead of the frame.
        out << quint8(r.Duration) << quint32(r.Entries.size()) << quint32(r.Reactions.size());
        for (const protocol::StimulusEntry& e : r.Entries)
            out << quint8(e.Seconds) << quint8(e.Hundredths) << quint8(e.Kinds);
        for (protocol::ReactionCode code : r.Reactions)
            out << quint8(code);
        out << x.details->frame;
    }
    out << quint32(x.attribution.toInt()) << bool(x.talliesDisagree);
    return bytes;
}

std::optional<Examination> DecodeExamination(const QByteArray& bytes) {
    QDataStream in(bytes);
    in.setVersion(kStreamVersion);
    quint32 magic = 0;
    quint8 format = 0;
    in >> magic >> format;
    if (in.status() != QDataStream::Ok || magic != kMagic || format != kFormat)
        return std::nullopt;
    Examination x;
    qint32 program = 0;
    qint32 layout = 0;
    in >> x.id >> x.examineeId >> x.station >> x.examiner >> x.port >> program >> layout;
    x.program = program;
    x.layout = layout;
    if (!Read(in, x.started) || !Read(in, x.finished))
        return std::nullopt;
    bool hasSummary = false;
    in >> hasSummary;
    if (hasSummary) {
        // The nine values arrive in the order of the writer's loop, which must also be the order
        // in which SummaryResults declares its members.
        quint8 v[9] = {};
        for (quint8& value : v)
            in >> value;
        ExaminationSummary s;
        s.values = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
        in >> s.frame;
        x.summary = std::move(s);
    }
    bool hasDetails = false;
    in >> hasDetails;
    if (hasDetails) {
        ExaminationDetails d;
        quint8 duration = 0;
        quint32 entries = 0;
        quint32 reactions = 0;
        in >> duration >> entries >> reactions;
        // No frame holds more than a few hundred; a larger count is not our bytes.
        if (in.status() != QDataStream::Ok || entries > 4096 || reactions > 4096)
            return std::nullopt;
        d.results.Duration = duration;
        for (quint32 i = 0; i < entries; ++i) {
            quint8 seconds = 0;
            quint8 hundredths = 0;
            quint8 kinds = 0;
            in >> seconds >> hundredths >> kinds;
            d.results.Entries.push_back({seconds, hundredths, kinds});
        }
        for (quint32 i = 0; i < reactions; ++i) {
            quint8 code = 0;
            in >> code;
            d.results.Reactions.push_back(code);
        }
        in >> d.frame;
        x.details = std::move(d);
    }
    quint32 attribution = 0;
    bool disagree = false;
    in >> attribution >> disagree;
    x.attribution = Attribution::fromInt(static_cast<int>(attribution));
    x.talliesDisagree = disagree;
    // Catches a failure in any read since the last check. Bytes that end inside the reactions, for
    // example, yield zeros until the count is reached, and the record is refused here. Leftover
    // bytes refuse it too.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return x;
}

}  // namespace tarvolin::records
