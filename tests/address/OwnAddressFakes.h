/*
 * Lets address tests run against scripted connection lists, network interfaces and host names in
 * place of the machine's own. The two fakes return what their constructor was given, the same on
 * each call, while the resolver is a mock whose answers and expected calls each test sets itself.
 */
#pragma once

// Stand-ins for the system's connection list and name service.

#include "address/DialupAddress.h"
#include "address/LanAddress.h"
#include "address/NetworkInterfaces.h"

#include <gmock/gmock.h>

namespace sonorite::test {

class FakeRemoteAccess : public RemoteAccess {
public:
    // The two arguments are stored independently, so a test can combine loaded == false with a
    // list, and nullopt stays distinct from an empty list.
    FakeRemoteAccess(bool loaded, std::optional<std::vector<Ipv4Address>> connections)
        : loaded_(loaded), connections_(std::move(connections)) {}
    bool Loaded() const override { return loaded_; }
    std::optional<std::vector<Ipv4Address>> ActiveConnections() override { return connections_; }

private:
    bool loaded_;
    std::optional<std::vector<Ipv4Address>> connections_;
};

class MockHostNameResolver : public HostNameResolver {
public:
    MOCK_METHOD(std::optional<std::string>, HostName, (), (override));
    MOCK_METHOD(HostLookup, Resolve, (const std::string& name), (override));
};

class FakeNetworkInterfaces : public NetworkInterfaces {
public:
    FakeNetworkInterfaces(std::vector<InterfaceAddress> addresses,
                          std::optional<std::string> defaultRoute)
        : addresses_(std::move(addresses)), defaultRoute_(std::move(defaultRoute)) {}
    std::vector<InterfaceAddress> Ipv4Addresses() override { return addresses_; }
    std::optional<std::string> DefaultRouteInterface() override { return defaultRoute_; }

private:
    std::vector<InterfaceAddress> addresses_;
    std::optional<std::string> defaultRoute_;
};

} // namespace sonorite::test
