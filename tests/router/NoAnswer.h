#pragma once

// The reply of a router that does not answer, as the gateways give it: for the stand-in routers
// and for the tests that script one.

#include "router/RouterGateway.h"

#include <string>

namespace sonorite::test {

template <typename Reply = GatewayReply>
Reply NoAnswer(std::string reason = "-3 Miniupnpc HTTP error") {
    Reply reply;
    reply.kind = GatewayReply::Kind::NoAnswer;
    reply.reason = std::move(reason);
    return reply;
}

} // namespace sonorite::test
