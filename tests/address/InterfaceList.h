/*
 * Chains hand-made ifaddrs entries in the order they are added, for code that walks such a list.
 * Socket addresses and entries lie in deques because growth at the end leaves existing elements in
 * place, so the pointers between them stay valid.
 */
#pragma once

// An interface list built by hand, as getifaddrs would return it.

#include <arpa/inet.h>
#include <deque>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace sonorite::test {

// The chain belongs to this object, which must outlive uses of head(); a copy would point into the
// original's storage.
class InterfaceList {
public:
    void AddIpv4(const char* name, unsigned flags, const char* address) {
        sockaddr_in& in = ipv4_.emplace_back();
        in.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &in.sin_addr);
        Add(name, flags, reinterpret_cast<sockaddr*>(&in));
    }
    void AddIpv6(const char* name, unsigned flags) {
        sockaddr_in6& in6 = ipv6_.emplace_back();
        in6.sin6_family = AF_INET6;
        Add(name, flags, reinterpret_cast<sockaddr*>(&in6));
    }
    void AddWithoutAddress(const char* name, unsigned flags) { Add(name, flags, nullptr); }
    const ifaddrs* head() const { return entries_.empty() ? nullptr : &entries_.front(); }

private:
    void Add(const char* name, unsigned flags, sockaddr* address) {
        // Value-initialised, so ifa_next is null and the newest entry ends the chain.
        ifaddrs& entry = entries_.emplace_back();
        // Keeps the pointer, not the text: the name must live as long as the list.
        entry.ifa_name = const_cast<char*>(name);
        entry.ifa_flags = flags;
        entry.ifa_addr = address;
        if (entries_.size() > 1) {
            entries_[entries_.size() - 2].ifa_next = &entry;
        }
    }
    std::deque<ifaddrs> entries_;
    std::deque<sockaddr_in> ipv4_;
    std::deque<sockaddr_in6> ipv6_;
};

} // namespace sonorite::test
