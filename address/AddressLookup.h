#pragma once

// A lookup of the own address that may block (the host name's resolver) run on a thread of its
// own. The answer is delivered on the receiver's thread; a receiver that is gone by then gets
// nothing, and a lookup that never ends holds only its own thread.

#include <QObject>
#include <QString>

#include <functional>

namespace sonorite {

class AddressLookup : public QObject {
    Q_OBJECT
public:
    // `onFound` runs on `receiver`'s thread with the lookup's answer (empty when it failed).
    static void Start(std::function<QString()> lookup, QObject* receiver,
                      std::function<void(const QString&)> onFound);

signals:
    void found(const QString& address);

private:
    AddressLookup() = default;
};

} // namespace sonorite
