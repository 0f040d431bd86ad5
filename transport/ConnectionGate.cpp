#include "transport/ConnectionGate.h"

namespace sonorite {

ConnectionGate::ConnectionGate(std::shared_ptr<GuestList> guests)
    : ConnectionGate(std::move(guests), FloodLimit::Settings{}) {}

ConnectionGate::ConnectionGate(std::shared_ptr<GuestList> guests, FloodLimit::Settings flood)
    : guests_(std::move(guests)), flood_(flood) {}

ConnectionGate::Verdict ConnectionGate::Decide(const IpAddress& peer,
                                               FloodLimit::Clock::time_point now) {
    if (!guests_->Admits(peer)) {
        return Verdict::Unregistered;
    }
    if (guests_->IsOwn(peer)) {
        return Verdict::Served;
    }
    return flood_.Admit(peer, now) ? Verdict::Served : Verdict::Flooding;
}

} // namespace sonorite
