#pragma once
// The device line as the examiner sees it: connected, disconnected and waited for, a chosen
// port that is not there yet, or no port at all. The link tells of every change from its own
// threads; this object reads the link's state afresh on the UI thread each time, so a change
// told late never overwrites a newer one. TForm1 shows the sign and the menu's state, and asks
// Refusal before an action that needs the device.

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include "link/Seriall_Unit.h"

namespace tarvolin::session {

class LineState : public QObject {
    Q_OBJECT
public:
    enum class State { NoPort, Connected, Lost, Absent };
    // What an action does with the device: a request it waits for an answer to, or a reset
    // that also works while the device is away (NOWY cancels whatever was going on).
    enum class Use { Request, Reset };

    explicit LineState(QObject* parent = nullptr);

    // Becomes the link's listener; call before the link looks for ports. The link must stop
    // telling (TSeriall::Shutdown) before this object goes.
    void Follow(link::TSeriall& link);
    // Reads the link's state now (UI thread).
    void Refresh();

    State Current() const { return state_; }
    QString Port() const { return port_; }
    // One line for the sign beside the port menu; empty while connected.
    QString SignText() const;
    // The same state for the port menu's item of Port().
    QString MenuText() const;
    // The box an action shows instead of running, or empty when it may run.
    QString Refusal(Use use) const;
    // Time since the line last changed (for measurements).
    qint64 MsSinceChange() const { return since_.elapsed(); }

signals:
    void changed();

private:
    link::TSeriall* link_ = nullptr;
    State state_ = State::NoPort;
    QString port_;
    QElapsedTimer since_;
};

}  // namespace tarvolin::session
