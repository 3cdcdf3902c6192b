/*
 * Turns the link's line status into a state and a port name, and those into the Polish texts that
 * the window shows. A change reported by the link is queued as a call to Refresh, which reads
 * status and port from the link and emits changed() only when either differs from what is stored.
 * The texts are built from the stored pair alone, so they show the line as of the last Refresh.
 */
#include "session/LineState.h"

#include <QMetaObject>

namespace tarvolin::session {

LineState::LineState(QObject* parent) : QObject(parent) {
    // Started here so that MsSinceChange() has a valid start even before the first change.
    since_.start();
}

void LineState::Follow(link::TSeriall& link) {
    link_ = &link;
    // Any thread: only a note that something changed crosses over; what changed is read on
    // this object's thread.
    link.SetLineListener([this](link::LineStatus, const std::string&) {
        // Queued calls run in this object's event loop, so state_ and port_ need no lock.
        QMetaObject::invokeMethod(this, &LineState::Refresh, Qt::QueuedConnection);
    });
    // Read once after the listener is set: a change between the two steps is still reported, and
    // the state is right without waiting for one.
    Refresh();
}

void LineState::Refresh() {
    if (!link_)
        return;
    State state = State::NoPort;
    switch (link_->Line()) {
        case link::LineStatus::Open:
            state = State::Connected;
            break;
        case link::LineStatus::Lost:
            state = State::Lost;
            break;
        case link::LineStatus::Absent:
            state = State::Absent;
            break;
        case link::LineStatus::NoPort:
            break;
    }
    const QString port = QString::fromStdString(link_->LinePort());
    // The port counts too: going from one connected port to another is a change. Several queued
    // calls after a burst read the same state, so the later ones end here and leave the timer
    // running.
    if (state == state_ && port == port_)
        return;
    state_ = state;
    port_ = port;
    since_.restart();
    emit changed();
}

QString LineState::SignText() const {
    switch (state_) {
        case State::Connected:
            return {};
        case State::NoPort:
            return QStringLiteral("Nie wybrano portu – wybierz port w menu Port COM");
        case State::Lost:
            return QStringLiteral("%1: urządzenie odłączone – czekam na jego powrót").arg(port_);
        case State::Absent:
            return QStringLiteral("%1: brak urządzenia – czekam na jego podłączenie").arg(port_);
    }
    return {};
}

QString LineState::MenuText() const {
    switch (state_) {
        case State::Connected:
            return QStringLiteral("%1: połączono").arg(port_);
        case State::NoPort:
            return QStringLiteral("Nie wybrano portu");
        case State::Lost:
            return QStringLiteral("%1: odłączony, oczekiwanie na powrót").arg(port_);
        case State::Absent:
            return QStringLiteral("%1: brak urządzenia, oczekiwanie").arg(port_);
    }
    return {};
}

// With no port chosen even a reset is refused; Use matters only while a chosen port is lost or
// absent.
QString LineState::Refusal(Use use) const {
    switch (state_) {
        case State::Connected:
            return {};
        case State::NoPort:
            return QStringLiteral("Nie wybrano portu. Wybierz port w menu Port COM.");
        case State::Lost:
        case State::Absent:
            // NOWY ends what was going on; with the device away there is nothing to lose.
            if (use == Use::Reset)
                return {};
            return QStringLiteral(
                       "Urządzenie na porcie %1 jest odłączone. Poczekaj, aż wróci, albo wybierz "
                       "inny port w menu Port COM.")
                .arg(port_);
    }
    return {};
}

}  // namespace tarvolin::session
