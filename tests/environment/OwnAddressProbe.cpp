// Prints what the two address methods find on the host it runs on, one per line:
//   dialup=<address or empty>
//   lan=<address or failure text>

#include "environment/DialupAddress.h"
#include "environment/LanAddress.h"

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::u16string& text) {
    std::string bytes;
    for (const char16_t c : text) {
        if (c < 0x80) {
            bytes.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return bytes;
}

} // namespace

int main() {
    sonorite::SystemRemoteAccess remoteAccess;
    sonorite::SystemHostNameResolver resolver;
    std::printf("dialup=%s\n", Utf8(sonorite::GetDialupAddress(remoteAccess)).c_str());
    std::printf("lan=%s\n", Utf8(sonorite::GetLanAddress(resolver)).c_str());
    return 0;
}
