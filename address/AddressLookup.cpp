#include "address/AddressLookup.h"

#include <memory>
#include <thread>

namespace sonorite {

void AddressLookup::Start(std::function<QString()> lookup, QObject* receiver,
                          std::function<void(const QString&)> onFound) {
    // Owned here until the thread takes it, so a thread that cannot be made leaves nothing behind.
    std::unique_ptr<AddressLookup> owned(new AddressLookup);
    AddressLookup* relay = owned.get();
    // Connected before the thread starts, so the answer cannot come first. The connection ends
    // with the receiver.
    connect(relay, &AddressLookup::found, receiver, std::move(onFound), Qt::QueuedConnection);
    std::thread([relay, lookup = std::move(lookup)] {
        QString address;
        try {
            address = lookup();
        } catch (...) {
            address.clear();
        }
        emit relay->found(address);
        relay->deleteLater();
    }).detach();
    owned.release();
}

} // namespace sonorite
