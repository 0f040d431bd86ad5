#include "transport/HostResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace sonorite {
namespace {

class SystemResolver final : public HostResolver {
public:
    void Lookup(const std::string& name, Completion done) override {
        if (name.empty()) {
            // The system would answer with the local host; an empty name is no destination.
            done(std::nullopt);
            return;
        }
        std::thread([name, done = std::move(done)] { done(LookUpNow(name)); }).detach();
    }

private:
    static std::optional<std::uint32_t> LookUpNow(const std::string& name) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
            return std::nullopt;
        }
        const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        const std::uint32_t result = address->sin_addr.s_addr;
        freeaddrinfo(found);
        return result;
    }
};

} // namespace

std::shared_ptr<HostResolver> SystemHostResolver() {
    static const std::shared_ptr<HostResolver> resolver = std::make_shared<SystemResolver>();
    return resolver;
}

std::optional<std::uint32_t> ParseDottedAddress(const std::string& text) {
    in_addr address{};
    if (inet_aton(text.c_str(), &address) == 0 || address.s_addr == INADDR_NONE) {
        return std::nullopt;
    }
    return address.s_addr;
}

} // namespace sonorite
