#include "router/NatPmpGateway.h"
#include "router/PortMapping.h"
#include "router/UpnpGateway.h"
#include "util/StopFlag.h"

namespace sonorite {
namespace {

class SystemGatewayFinder : public GatewayFinder {
public:
    std::unique_ptr<RouterGateway> Find(const StopFlag& stop) override {
        using std::chrono::milliseconds;
        if (auto gateway = FindUpnpGateway(milliseconds(2000)); gateway || stop.Raised()) {
            return stop.Raised() ? nullptr : std::move(gateway);
        }
        return FindNatPmpGateway(stop, milliseconds(3000));
    }
};

} // namespace

std::unique_ptr<GatewayFinder> MakeSystemGatewayFinder() {
    return std::make_unique<SystemGatewayFinder>();
}

} // namespace sonorite
