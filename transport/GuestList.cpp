#include "transport/GuestList.h"

#include <algorithm>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace sonorite {

namespace {

std::vector<IpAddress> InterfaceAddresses() {
    std::vector<IpAddress> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return addresses;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr) {
            continue;
        }
        const socklen_t size =
            entry->ifa_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        if (const auto address = IpAddress::FromSocketAddress(entry->ifa_addr, size)) {
            addresses.push_back(*address);
        }
    }
    freeifaddrs(list);
    return addresses;
}

} // namespace

bool MachineAddresses::Contains(const IpAddress& address) {
    if (address.IsLoopback()) {
        return true;
    }
    std::lock_guard hold(lock_);
    const auto now = std::chrono::steady_clock::now();
    if (now - readAt_ >= std::chrono::seconds(1) || readAt_ == decltype(readAt_){}) {
        addresses_ = InterfaceAddresses();
        readAt_ = now;
    }
    return std::find(addresses_.begin(), addresses_.end(), address) != addresses_.end();
}

GuestList::GuestList(OwnAddressTest isOwn) : isOwn_(std::move(isOwn)) {
    if (!isOwn_) {
        isOwn_ = [machine = std::make_shared<MachineAddresses>()](const IpAddress& address) {
            return machine->Contains(address);
        };
    }
}

void GuestList::SetEnabled(bool on) {
    std::lock_guard hold(lock_);
    enabled_ = on;
}

bool GuestList::Enabled() const {
    std::lock_guard hold(lock_);
    return enabled_;
}

std::uint64_t GuestList::BeginRegistration() {
    std::lock_guard hold(lock_);
    return ++registration_;
}

void GuestList::SetRegistered(std::uint64_t registration, std::vector<IpAddress> addresses) {
    for (IpAddress& address : addresses) {
        address = address.Network();
    }
    std::lock_guard hold(lock_);
    if (registration != registration_) {
        return;
    }
    registeredNetworks_ = std::move(addresses);
    nameNetworks_.clear();
}

std::uint64_t GuestList::CurrentRegistration() const {
    std::lock_guard hold(lock_);
    return registration_;
}

void GuestList::SetNameAddresses(std::uint64_t registration, const std::string& name,
                                 const std::vector<IpAddress>& addresses) {
    if (addresses.empty()) {
        return;
    }
    std::vector<IpAddress> networks;
    for (const IpAddress& address : addresses) {
        networks.push_back(address.Network());
    }
    std::lock_guard hold(lock_);
    if (registration == registration_) {
        nameNetworks_[name] = std::move(networks);
    }
}

bool GuestList::IsOwn(const IpAddress& address) const {
    return isOwn_(address);
}

bool GuestList::IsRegistered(const IpAddress& address) const {
    const IpAddress network = address.Network();
    const auto holds = [&network](const std::vector<IpAddress>& networks) {
        return std::find(networks.begin(), networks.end(), network) != networks.end();
    };
    std::lock_guard hold(lock_);
    return holds(registeredNetworks_) ||
           std::any_of(nameNetworks_.begin(), nameNetworks_.end(),
                       [&holds](const auto& answer) { return holds(answer.second); });
}

bool GuestList::Admits(const IpAddress& peer) const {
    return !Enabled() || IsRegistered(peer) || IsOwn(peer);
}

} // namespace sonorite
