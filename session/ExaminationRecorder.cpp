/*
 * Turns the device's answers into examination records and sees them saved. StartPressed opens a
 * context in current_, and ReplyAccepted matches a reply to it by the reader's tag or files the
 * reply as late or loose. Each record goes through Keep into queue_ and on to the store's thread;
 * Answered then removes it, sends it again, merges details into a waiting record or arms the retry
 * timer. A START given up stays in cancelled_, so a late summary can still take its id.
 */
#include "session/ExaminationRecorder.h"

#include <QSysInfo>

#include <type_traits>
#include <variant>

#include "records/StationSettings.h"
#include "records/StoreThread.h"

namespace tarvolin::session {
namespace {

using records::AttributionFlag;

QByteArray Bytes(const link::FrameBytes& frame) {
    return {reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size())};
}

// The first complete reply within `bytes`, starting at any offset: bytes queued from an
// earlier wait may begin with the tail of an older frame.
std::optional<std::pair<protocol::Reply, link::FrameBytes>> FirstReplyIn(
    const std::vector<std::uint8_t>& bytes) {
    // An offset is tried only while at least six bytes remain from it. Two 0xFF bytes merely
    // suggest a start: AcceptFrame decides, and when it finds no whole reply the search moves on
    // by one byte.
    for (std::size_t start = 0; start + 5 < bytes.size(); ++start) {
        if (bytes[start] != 0xFF || bytes[start + 1] != 0xFF)
            continue;
        protocol::Frame frame;
        // Reset first, because fewer bytes than the frame holds may be copied into it.
        protocol::ResetFrame(frame);
        const std::size_t n = std::min(bytes.size() - start, frame.size());
        std::copy_n(bytes.begin() + static_cast<long>(start), n, frame.begin());
        auto outcome = protocol::AcceptFrame(frame);
        if (auto* reply = std::get_if<protocol::Reply>(&outcome)) {
            // Cut to the reply's own length, so the frame kept with the record has neither
            // following bytes nor the unused end of the buffer.
            const std::size_t length = protocol::FrameLength(protocol::KindOf(*reply));
            return std::make_pair(
                *reply, link::FrameBytes(frame.begin(), frame.begin() + static_cast<long>(length)));
        }
    }
    return std::nullopt;
}

}  // namespace

StationInfo StationInfo::OfThisMachine() {
    return {QSysInfo::machineHostName(), records::LoginName()};
}

ExaminationRecorder::ExaminationRecorder(StationInfo station, QObject* parent)
    : QObject(parent), station_(std::move(station)) {
    retry_.setInterval(kRetryIntervalMs);
    // Fires once per arming; Answered arms it again when a later attempt fails too.
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &ExaminationRecorder::RetryNow);
}

ExaminationRecorder::~ExaminationRecorder() = default;

// Sets the pointer only. Records queued while there was no store leave with the next Flush.
void ExaminationRecorder::SetStore(records::StoreThread* store) {
    store_ = store;
}

// ---- The examiner's actions

void ExaminationRecorder::ParametersSent(int program, int layout) {
    sent_ = std::make_pair(program, layout);
    // Ends the link to the last examination: details asked for after this are filed alone.
    detailsContext_ = 0;
}

void ExaminationRecorder::StartPressed(int shownProgram, int shownLayout, const QString& examineeId,
                                       const QString& port) {
    // An unanswered START is kept, as its summary may still come. One already answered is not, or
    // a later summary would be saved under an id already used.
    if (current_ && !current_->summaryTaken)
        cancelled_ = current_;
    detailsContext_ = 0;
    Context c;
    // The serial ties readers to this START; 0 stands for no examination in tags and in
    // detailsContext_. The record's id is made now too, so a summary that comes after a cancel can
    // still be stored under it.
    c.serial = ++nextContext_;
    c.id = records::NewRecordId();
    c.examineeId = examineeId;
    c.started = records::Moment::now();
    if (sent_) {
        c.program = sent_->first;
        c.layout = sent_->second;
    } else {
        c.program = shownProgram;
        c.layout = shownLayout;
        // Program and layout are then only what the window showed, and the record says so.
        c.attribution = AttributionFlag::ProgramNotSent;
    }
    c.port = port;
    lastPort_ = port;
    current_ = c;
    // ReplyAccepted measures from here whether a summary came too soon to be this START's.
    startSent_.start();
}

void ExaminationRecorder::StaleInputDropped(const std::vector<std::uint8_t>& bytes,
                                            int shownProgram, int shownLayout) {
    startSent_.start();  // START's request goes out next
    const auto found = FirstReplyIn(bytes);
    if (!found)
        return;
    // Only summaries and details make a record. A summary found here uses up cancelled_, so
    // ReplyAccepted will not then take a quick summary for the cancelled examination's.
    std::visit(
        [&](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, protocol::SummaryResults>)
                LateSummary(r, found->second, AttributionFlag::ArrivedAfterCancel, shownProgram,
                            shownLayout);
            else if constexpr (std::is_same_v<T, protocol::ResultDetails>)
                LooseDetails(r, found->second, AttributionFlag::ArrivedAfterCancel, shownProgram,
                             shownLayout);
        },
        found->first);
}

// Moves the open examination aside rather than dropping it, since the device may answer all the
// same. Once the summary is taken this does nothing, so details can still join.
void ExaminationRecorder::WaitCancelled() {
    if (current_ && !current_->summaryTaken) {
        cancelled_ = current_;
        current_.reset();
    }
}

void ExaminationRecorder::NewExamination() {
    WaitCancelled();
    // WaitCancelled leaves this link in place, and details of the old examination must not join
    // after a new one is begun.
    detailsContext_ = 0;
}

// The tag holds a copy of the serial. A tag made for START 7 no longer matches once START 8 has
// replaced current_, and its reply is then treated as late.
ReaderTag ExaminationRecorder::TagFor(ReaderPurpose purpose) const {
    switch (purpose) {
        case ReaderPurpose::Start:
            return {purpose, current_ ? current_->serial : 0};
        case ReaderPurpose::ResultDetails:
            return {purpose, detailsContext_};
        case ReaderPurpose::Other:
            break;
    }
    return {};
}

// ---- What the device answered

void ExaminationRecorder::ReplyAccepted(const ReaderTag& tag, const protocol::Reply& reply,
                                        const link::FrameBytes& frame, int shownProgram,
                                        int shownLayout) {
    if (const auto* s = std::get_if<protocol::SummaryResults>(&reply)) {
        // A second summary for the same START fails the last test and is handled as late, so it
        // cannot overwrite the first.
        const bool ours = tag.purpose == ReaderPurpose::Start && current_ &&
                          current_->serial == tag.context && !current_->summaryTaken;
        // With no cancelled examination to give it to, a quick summary is accepted however early
        // it comes.
        if (ours && cancelled_ && startSent_.isValid() &&
            startSent_.elapsed() < kSoonestSummaryMs) {
            // Too soon to end this START's examination: the cancelled one's, come just after
            // START dropped what the line held. Filed as that, doubtful; this START waits on.
            Filed(LateSummary(*s, frame,
                              records::Attribution(AttributionFlag::ArrivedAfterCancel) |
                                  AttributionFlag::Doubtful,
                              shownProgram, shownLayout));
            return;
        }
        if (!ours) {
            // Taken by a reader that was not waiting for it: the answer to a cancelled START.
            Filed(LateSummary(*s, frame, AttributionFlag::ArrivedAfterCancel, shownProgram,
                              shownLayout));
            return;
        }
        // From here on StartPressed and WaitCancelled no longer treat this START as unanswered.
        current_->summaryTaken = true;
        records::Examination x;
        x.id = current_->id;
        x.examineeId = current_->examineeId;
        x.station = station_.station;
        x.examiner = station_.examiner;
        x.port = current_->port;
        x.program = current_->program;
        x.layout = current_->layout;
        x.started = current_->started;
        x.finished = records::Moment::now();
        x.summary = records::ExaminationSummary{*s, Bytes(frame)};
        x.attribution = current_->attribution;
        // Lets a details reader tagged from now on join this examination; the copy in
        // current_->record gives its reply a whole record to join.
        detailsContext_ = current_->serial;
        current_->record = x;
        // Keep takes a copy, so it has to come before Filed, which is given x by move.
        Keep(x, false);
        Filed(std::move(x));
    } else if (const auto* d = std::get_if<protocol::ResultDetails>(&reply)) {
        // The tag, detailsContext_ and current_ must all name one examination. A START, a new
        // examination or newly sent parameters in between clear detailsContext_, and the details
        // are then filed alone.
        const bool joins = tag.purpose == ReaderPurpose::ResultDetails && tag.context != 0 &&
                           tag.context == detailsContext_ && current_ &&
                           current_->serial == detailsContext_;
        if (!joins) {
            Filed(LooseDetails(*d, frame, {}, shownProgram, shownLayout));
            return;
        }
        // All of the examination as known here: what the outbox keeps while the server
        // cannot be read, and what stands alone should its stored record be gone.
        records::Examination x;
        if (current_->record) {
            x = *current_->record;
        } else {
            x.id = current_->id;
            x.station = station_.station;
            x.examiner = station_.examiner;
            x.port = current_->port;
            x.program = current_->program;
            x.layout = current_->layout;
            x.started = current_->started;
            x.finished = records::Moment::now();
            x.attribution = current_->attribution;
        }
        x.details = records::ExaminationDetails{*d, Bytes(frame)};
        Keep(x, true);
        // The record last announced is this examination: it gains the details, keeps its other
        // fields and is announced again.
        if (filed_ && filed_->id == x.id) {
            filed_->details = std::move(x.details);
            emit filed(*filed_);
        } else {
            Filed(std::move(x));
        }
    }
    // Program and layout details describe the device, not an examination.
}

// Makes and queues the record of a summary that ends no waiting START. When there is a cancelled
// examination, the record takes its id, start, port and attribution but not its examinee, and
// cancelled_ is cleared so that a further summary cannot take the same id.
records::Examination ExaminationRecorder::LateSummary(const protocol::SummaryResults& values,
                                                      const link::FrameBytes& frame,
                                                      records::Attribution extra, int shownProgram,
                                                      int shownLayout) {
    records::Examination x;
    if (cancelled_) {
        x = Unattached(cancelled_->program, cancelled_->layout);
        x.id = cancelled_->id;
        x.started = cancelled_->started;
        x.port = cancelled_->port;
        x.attribution = cancelled_->attribution | extra;
        cancelled_.reset();
    } else {
        // No START is waiting for it: nothing says which examination it ends.
        x = Unattached(shownProgram, shownLayout);
        x.attribution |= extra | AttributionFlag::Doubtful;
    }
    x.summary = records::ExaminationSummary{values, Bytes(frame)};
    Keep(x, false);
    return x;
}

records::Examination ExaminationRecorder::LooseDetails(const protocol::ResultDetails& details,
                                                       const link::FrameBytes& frame,
                                                       records::Attribution extra, int shownProgram,
                                                       int shownLayout) {
    records::Examination x = Unattached(shownProgram, shownLayout);
    x.details = records::ExaminationDetails{details, Bytes(frame)};
    x.attribution |= extra | AttributionFlag::DetailsWithoutSummary;
    // Queued without joinDetails: under its new id there is no stored record to read first, so it
    // is saved as it stands.
    Keep(x, false);
    return x;
}

// The record is kept before it is announced, so that details arriving later can be added to it.
void ExaminationRecorder::Filed(records::Examination record) {
    filed_ = std::move(record);
    emit filed(*filed_);
}

// A record of this station that belongs to no one, finished now.
records::Examination ExaminationRecorder::Unattached(int shownProgram, int shownLayout) const {
    records::Examination x;
    x.id = records::NewRecordId();
    x.station = station_.station;
    x.examiner = station_.examiner;
    x.port = lastPort_;
    if (sent_) {
        x.program = sent_->first;
        x.layout = sent_->second;
    } else {
        x.program = shownProgram;
        x.layout = shownLayout;
        x.attribution = AttributionFlag::ProgramNotSent;
    }
    x.finished = records::Moment::now();
    // No START time is known here, so the record begins when it ends; LateSummary puts in the
    // cancelled START's time where there is one.
    x.started = x.finished;
    return x;
}

// ---- Saving

void ExaminationRecorder::Keep(records::Examination record, bool joinDetails) {
    // The entry stays queued until the store confirms it, so a failed save loses nothing here. It
    // is known by its own serial, not the record's id, because a summary and its details can wait
    // under one id.
    Pending item;
    item.serial = ++nextSerial_;
    item.record = std::move(record);
    item.joinDetails = joinDetails;
    queue_.append(std::move(item));
    emit unsavedChanged(Unsaved());
    // Takes along earlier records whose save failed, without waiting for the timer.
    Flush();
}

void ExaminationRecorder::RetryNow() {
    if (beforeRetry_)
        beforeRetry_();
    Flush();
}

void ExaminationRecorder::DiscardUnsaved() {
    // Saves already under way still answer. Answered then finds no item and only lowers inFlight_,
    // which is why that count is left alone here.
    queue_.clear();
    retry_.stop();
    emit unsavedChanged(0);
}

void ExaminationRecorder::Flush() {
    if (!store_)
        return;
    for (Pending& item : queue_) {
        // Passing over items in flight keeps one entry from having two saves under way.
        if (!item.inFlight)
            Send(item);
    }
}

void ExaminationRecorder::Send(Pending& item) {
    item.inFlight = true;
    // Marks the version that goes out. If edits is 0 now and 1 when the answer comes, Answered
    // knows the stored version is behind and sends again.
    item.editsSent = item.edits;
    ++inFlight_;
    // The answer looks its item up by serial, as a reference into queue_ may not outlast a
    // removal.
    const quint64 serial = item.serial;
    auto answer = [this, serial](const records::Result<void>& r) {
        Answered(serial, r.ok(), r.error());
    };
    if (item.joinDetails) {
        store_->call<void>(
            this,
            [whole = item.record](records::ExaminationStore& s) {
                // Read afresh here, so whatever changed since (an assignment) stays.
                records::Result<records::Examination> fresh = s.examination(whole.id);
                if (!fresh) {
                    // A server away: the whole record goes to the station's outbox now rather
                    // than wait in memory. Its summary is on the server already, filed as the
                    // server now says (assigned, reassigned or detached meanwhile); a copy
                    // without an examinee leaves that filing as it is when it is sent.
                    if (fresh.error().kind == records::StoreError::Kind::Unavailable &&
                        whole.summary) {
                        records::Examination copy = whole;
                        copy.examineeId.clear();
                        return records::Result<void>(s.saveExamination(copy));
                    }
                    // Answered gives NotFound a treatment of its own; other errors lead to a
                    // retry.
                    return records::Result<void>(fresh.error());
                }
                records::Examination x = std::move(fresh).value();
                x.details = whole.details;
                return records::Result<void>(s.saveExamination(x));
            },
            answer);
    } else {
        store_->call<void>(
            this,
            [x = item.record](records::ExaminationStore& s) {
                return records::Result<void>(s.saveExamination(x));
            },
            answer);
    }
}

// Null when the entry has been removed or discarded. The pointer holds only until queue_ next
// changes.
ExaminationRecorder::Pending* ExaminationRecorder::Find(quint64 serial) {
    for (Pending& item : queue_) {
        if (item.serial == serial)
            return &item;
    }
    return nullptr;
}

void ExaminationRecorder::Answered(quint64 serial, bool ok, const records::StoreError& error) {
    // Lowered even when the item is gone. A Send below raises it again, so idle() at the end is
    // not emitted while a resend is under way.
    --inFlight_;
    Pending* item = Find(serial);
    if (item) {
        item->inFlight = false;
        if (ok && item->edits != item->editsSent) {
            // Changed while that save was on its way: this version is not stored yet.
            Send(*item);
        } else if (ok) {
            // Copied first, because the removal destroys the item it is read from.
            const QString id = item->record.id;
            queue_.removeIf([serial](const Pending& p) { return p.serial == serial; });
            emit saved(id);
            emit unsavedChanged(Unsaved());
        } else if (item->joinDetails && error.kind == records::StoreError::Kind::NotFound) {
            // The record the details belong to is not in the store: still waiting here to be
            // saved, or removed meanwhile.
            const QString id = item->record.id;
            Pending* owner = nullptr;
            for (Pending& p : queue_) {
                if (!p.joinDetails && p.record.id == id)
                    owner = &p;
            }
            if (owner) {
                // One save can now store both. Raising edits covers an owner already in flight:
                // its answer sees the difference and sends the merged record.
                owner->record.details = item->record.details;
                ++owner->edits;
                const quint64 ownerSerial = owner->serial;
                queue_.removeIf([serial](const Pending& p) { return p.serial == serial; });
                emit unsavedChanged(Unsaved());
                // Looked up again, since the removal may have moved the entries and a slot of
                // unsavedChanged may have altered the queue. An owner in flight is left to its own
                // answer.
                Pending* merged = Find(ownerSerial);
                if (merged && !merged->inFlight)
                    Send(*merged);
            } else {
                // Its summary's record was deleted meanwhile: the details stand alone.
                records::Examination& x = item->record;
                // A new id keeps the deleted record from coming back under its old one. What
                // belonged to that record, its summary and examinee, goes too.
                x.id = records::NewRecordId();
                x.summary.reset();
                x.examineeId.clear();
                x.started = x.finished;
                x.attribution |= AttributionFlag::DetailsWithoutSummary;
                // Otherwise Send would look for a stored record again and end in NotFound once
                // more.
                item->joinDetails = false;
                Send(*item);
            }
        } else {
            // An entry reports its failure once, not at every retry.
            if (!item->reported) {
                item->reported = true;
                emit saveFailed(error.message);
            }
            // A running timer is not restarted, or failures coming one after another would keep
            // putting the retry off.
            if (!retry_.isActive())
                retry_.start();
        }
    }
    if (inFlight_ == 0)
        emit idle();
}

}  // namespace tarvolin::session
