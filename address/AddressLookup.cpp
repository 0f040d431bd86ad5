#include "address/AddressLookup.h"

#include <exception>
#include <thread>

namespace sonorite {

void AddressLookup::Start(std::function<QString()> lookup, QObject* receiver,
                          std::function<void(const QString&)> onFound) {
    auto* relay = new AddressLookup;
    // Connected before the thread starts, so the answer cannot come first. The connection ends
    // with the receiver.
    connect(relay, &AddressLookup::found, receiver, std::move(onFound), Qt::QueuedConnection);
    std::thread([relay, lookup = std::move(lookup)] {
        QString address;
        try {
            address = lookup();
        } catch (const std::exception&) {
            address.clear();
        }
        emit relay->found(address);
        relay->deleteLater();
    }).detach();
}

} // namespace sonorite
