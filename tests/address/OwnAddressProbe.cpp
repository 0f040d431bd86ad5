// Prints what the two address methods find on the host it runs on, one per line:
//   dialup=<address or empty>
//   lan=<address or failure text>
//   ipv6=<the IPv6 method's address or empty>

#include "address/DialupAddress.h"
#include "address/GlobalIpv6Address.h"
#include "address/LanAddress.h"
#include "util/Utf8Text.h"

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::u16string& text) {
    return sonorite::EncodeUtf8(text);
}

} // namespace

int main() {
    sonorite::SystemRemoteAccess remoteAccess;
    sonorite::SystemHostNameResolver resolver;
    std::printf("dialup=%s\n", Utf8(sonorite::GetDialupAddress(remoteAccess)).c_str());
    std::printf("lan=%s\n", Utf8(sonorite::GetLanAddress(resolver)).c_str());
    sonorite::SystemIpv6Interfaces ipv6;
    std::printf("ipv6=%s\n", sonorite::GetGlobalIpv6Address(ipv6).c_str());
    return 0;
}
