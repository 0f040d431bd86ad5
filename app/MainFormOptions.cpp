// The options the program runs with: the system's own services for the own address.

#include "app/MainFormOptions.h"

#include "address/DialupAddress.h"
#include "address/GlobalIpv6Address.h"
#include "address/LanAddress.h"
#include "router/FirewallGateway.h"
#include "router/PortMapping.h"
#include "text/Cp932Qt.h"

#include <memory>

sonorite::MainFormOptions sonorite::MainFormOptions::System() {
    MainFormOptions options;
    // The remote-access layer lives from start-up until the window closes.
    auto remoteAccess = std::make_shared<std::unique_ptr<sonorite::RemoteAccess>>();
    options.Address.LoadRemoteAccess = [remoteAccess] {
        *remoteAccess = std::make_unique<sonorite::SystemRemoteAccess>();
        return (*remoteAccess)->Loaded();
    };
    options.Address.FreeRemoteAccess = [remoteAccess] { remoteAccess->reset(); };
    options.Address.DialupAddress = [remoteAccess] {
        if (!*remoteAccess) {
            return QString();
        }
        return sonorite::FromUtf16(sonorite::GetDialupAddress(**remoteAccess));
    };
    options.Address.LanAddress = [] {
        sonorite::SystemHostNameResolver resolver;
        return sonorite::FromUtf16(sonorite::GetLanAddress(resolver));
    };
    options.Address.RouterGateway = [] { return sonorite::MakeSystemGatewayFinder(); };
    options.Address.Ipv6Address = [] {
        sonorite::SystemIpv6Interfaces interfaces;
        return QString::fromStdString(sonorite::GetGlobalIpv6Address(interfaces));
    };
    options.Address.Ipv6Firewall = [] { return sonorite::MakeSystemFirewallFinder(); };
    return options;
}
