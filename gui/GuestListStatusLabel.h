#pragma once

#include <QLabel>
#include <QString>

namespace sonorite {

// The permanent part of the status bar that tells whom this copy receives from and what it has
// turned away. A send never clears it.
class GuestListStatusLabel : public QLabel {
    Q_OBJECT
public:
    explicit GuestListStatusLabel(QWidget* parent = nullptr);

    // Whether only the own and registered addresses are served.
    void SetGuestListOn(bool on);
    // Totals since the start and the last address of each kind ("" while none).
    void SetRefused(long unregistered, const QString& lastUnregistered, long flooding,
                    const QString& lastFlooding);

private:
    void Compose();

    bool on_ = false;
    long unregistered_ = 0;
    QString lastUnregistered_;
    long flooding_ = 0;
    QString lastFlooding_;
};

} // namespace sonorite
