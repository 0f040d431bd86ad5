#pragma once

#include "gui/ElidedLabel.h"

#include <QString>

namespace sonorite {

// The permanent part of the status bar that tells whom this copy receives from and what it has
// turned away. A send never clears it. Long reports (an IPv6 address) end in "…" where the
// status bar has no more room for them rather than widening the window; the tool tip holds them
// whole.
class GuestListStatusLabel : public ElidedLabel {
    Q_OBJECT
public:
    explicit GuestListStatusLabel(QWidget* parent = nullptr);

    // Whether only the own and registered addresses are served.
    void SetGuestListOn(bool on);
    // Nothing is received at all: another program holds the port.
    void SetNotListening(int port);
    // Totals since the start and the last address of each kind ("" while none).
    void SetRefused(long unregistered, const QString& lastUnregistered, long flooding,
                    const QString& lastFlooding);

private:
    void Compose();

    bool on_ = false;
    int portTaken_ = 0; // the port that could not be listened on; 0 while listening
    long unregistered_ = 0;
    QString lastUnregistered_;
    long flooding_ = 0;
    QString lastFlooding_;
};

} // namespace sonorite
