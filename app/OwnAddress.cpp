#include "app/OwnAddress.h"

#include "address/AddressLookup.h"
#include "router/FirewallGateway.h"
#include "router/Ipv6Pinhole.h"
#include "router/PinholeTexts.h"
#include "router/PortMapping.h"
#include "router/PortMappingTexts.h"
#include "router/RouterLeftovers.h"
#include "router/RouterRecord.h"
#include "util/HostPort.h"

#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace sonorite {

namespace {

// How long a router method waits for the leftovers of an earlier run to go before it asks.
constexpr std::chrono::seconds kLeftoversWait{20};
constexpr std::chrono::seconds kIpv6Recheck{30};

} // namespace

OwnAddress::OwnAddress(Sources sources, QObject* parent)
    : QObject(parent), sources_(std::move(sources)), ipv6Recheck_(new QTimer(this)) {
    ipv6Recheck_->setInterval(kIpv6Recheck);
    connect(ipv6Recheck_, &QTimer::timeout, this,
            [this] { Run([this] { RecheckIpv6Address(); }); });
}

OwnAddress::~OwnAddress() {
    // The window that listens may be half gone by now.
    blockSignals(true);
    Close();
    for (Stopper& stopper : stoppers_) {
        stopper.thread.join();
    }
}

void OwnAddress::SetAddress(const QString& address) {
    address_ = address;
    emit addressChanged(address_);
}

void OwnAddress::SetMethod(Method method) {
    method_ = method;
    ipv6MovedHadAddress_.reset();
    if (method_ != Method::Ipv6) {
        ipv6Recheck_->stop();
    }
    emit methodChanged(method_);
}

void OwnAddress::SetIpv6RecheckInterval(std::chrono::milliseconds interval) {
    ipv6Recheck_->setInterval(interval);
}

void OwnAddress::SetCommandRunner(CommandRunner run) {
    run_ = std::move(run);
}

void OwnAddress::Run(const std::function<void()>& step) {
    if (run_) {
        return run_(step);
    }
    try {
        step();
    } catch (...) {
        // Only a thread that cannot be made throws here; the next step starts afresh.
    }
}

void OwnAddress::DetectAtStart() {
    remoteAccessLoaded_ = sources_.LoadRemoteAccess && sources_.LoadRemoteAccess();
    QString address;
    if (remoteAccessLoaded_ && sources_.DialupAddress) {
        address = sources_.DialupAddress();
    }
    if (address.isEmpty()) {
        SetMethod(Method::Lan);
        LookUpLanAddress();
    } else {
        SetMethod(Method::Dialup);
        SetAddress(address);
    }
}

void OwnAddress::RemoveLeftovers(const QString& settingsFolder) {
    if (leftovers_) {
        return;
    }
    settingsFolder_ = settingsFolder;
    leftovers_ = std::make_shared<RouterLeftovers>(RouterOpenings(), sources_.RouterGateway,
                                                   sources_.Ipv6Firewall);
    leftovers_->Start();
}

std::shared_ptr<RouterRecord> OwnAddress::RouterOpenings() {
    if (!record_) {
        record_ = std::make_shared<RouterRecord>(
            settingsFolder_.isEmpty()
                ? std::filesystem::path()
                : std::filesystem::path(
                      (settingsFolder_ + QStringLiteral("router-open.txt")).toStdString()));
    }
    return record_;
}

void OwnAddress::LookUpLanAddress() {
    const int generation = ++lookupGeneration_;
    // Until the answer comes the address is empty: a send then fails its self-send, as with no
    // address at all.
    SetAddress(QString());
    if (!sources_.LanAddress || closed_) {
        return;
    }
    pending_ = true;
    AddressLookup::Start(sources_.LanAddress, this, [this, generation](const QString& address) {
        if (generation != lookupGeneration_) {
            return; // another method was chosen meanwhile
        }
        pending_ = false;
        SetAddress(address);
        emit settled();
    });
}

void OwnAddress::UseDialup() {
    StopRouterMethods(false);
    ++lookupGeneration_;
    pending_ = false;
    SetMethod(Method::Dialup);
    // No fall-back here: an empty result is shown as it is.
    SetAddress(remoteAccessLoaded_ && sources_.DialupAddress ? sources_.DialupAddress()
                                                             : QString());
}

void OwnAddress::UseLan() {
    StopRouterMethods(false);
    SetMethod(Method::Lan);
    LookUpLanAddress();
}

void OwnAddress::UseRouter() {
    const bool outsideAddress = method_ == Method::Router || method_ == Method::Ipv6;
    SetMethod(Method::Router);
    StopRouterMethods(false);
    emit openToInternetChanged(true); // asked of the router from now on
    if (outsideAddress) {
        // The address shown is the old method's and reaches this copy no longer: the LAN
        // address stands in until the router has mapped, as after the LAN method.
        LookUpLanAddress();
    }
    if (!sources_.RouterGateway || closed_) {
        return;
    }
    const int generation = ++routerGeneration_;
    PortMappingOptions options;
    options.record = RouterOpenings();
    options.hasGlobalIpv6 = [lookup = sources_.Ipv6Address] {
        return lookup && !lookup().isEmpty();
    };
    mapping_ = std::make_unique<PortMapping>(
        AfterLeftovers(leftovers_, sources_.RouterGateway(), kLeftoversWait),
        [this, generation](const PortMappingStatus& status) {
            // On the mapping's thread; the answer is taken on this object's.
            QMetaObject::invokeMethod(
                this,
                [this, generation, status] { Run([&] { OnRouterStatus(generation, status); }); },
                Qt::QueuedConnection);
        },
        options);
    mapping_->Start();
}

void OwnAddress::OnRouterStatus(int generation, const PortMappingStatus& status) {
    if (generation != routerGeneration_) {
        return OnRetiredStatus(generation, false, status);
    }
    emit reachReported(false, status);
    if (!status.lanAddress.empty()) {
        routerLanAddress_ = QString::fromStdString(status.lanAddress);
    }
    if (status.state == PortMappingState::Mapped) {
        // Another outside port than 6711 is part of the address peers register.
        routerExternalAddress_ = QString::fromStdString(JoinHostPort(
            status.externalAddress, status.externalPort == 6711
                                        ? std::nullopt
                                        : std::optional<std::uint16_t>(status.externalPort)));
        ++lookupGeneration_; // a LAN lookup still under way no longer matters
        pending_ = false;
        SetAddress(routerExternalAddress_);
        emit settled();
    } else if (status.state == PortMappingState::Failed && address_.isEmpty() && !pending_) {
        // Peers on the LAN can still reach this copy.
        LookUpLanAddress();
    }
}

void OwnAddress::UseIpv6() {
    SetMethod(Method::Ipv6);
    StopRouterMethods(false);
    emit openToInternetChanged(true); // the router lets strangers in from now on
    const int generation = routerGeneration_;
    const int lookup = ++lookupGeneration_;
    SetAddress(QString());
    if (!sources_.Ipv6Address || closed_) {
        return;
    }
    pending_ = true;
    ipv6Recheck_->start();
    // Read from the kernel off the GUI thread, as every own-address lookup is.
    AddressLookup::Start(sources_.Ipv6Address, this,
                         [this, generation, lookup](const QString& address) {
                             if (lookup != lookupGeneration_) {
                                 return; // another method was chosen meanwhile
                             }
                             Run([&] { OnIpv6Address(generation, address); });
                         });
}

void OwnAddress::OnIpv6Address(int generation, const QString& address) {
    pending_ = false;
    SetAddress(address);
    emit settled();
    if (generation != routerGeneration_ || !sources_.Ipv6Firewall) {
        return;
    }
    PortMappingOptions options;
    options.record = RouterOpenings();
    pinhole_ = std::make_unique<Ipv6Pinhole>(
        AfterLeftovers(leftovers_, sources_.Ipv6Firewall(), kLeftoversWait), address.toStdString(),
        [this, generation](const PortMappingStatus& status) {
            // On the pinhole's thread; the answer is taken on this object's.
            QMetaObject::invokeMethod(
                this,
                [this, generation, status] { Run([&] { OnPinholeStatus(generation, status); }); },
                Qt::QueuedConnection);
        },
        options);
    pinhole_->Start();
}

void OwnAddress::RecheckIpv6Address() {
    if (method_ != Method::Ipv6 || closed_ || pending_ || ipv6Rechecking_) {
        return;
    }
    AddressLookup::Start(sources_.Ipv6Address, this,
                         [this, lookup = lookupGeneration_](const QString& address) {
                             ipv6Rechecking_ = false;
                             Run([&] { OnIpv6Recheck(lookup, address); });
                         });
    ipv6Rechecking_ = true; // only once the lookup runs: otherwise the next tick tries again
}

void OwnAddress::OnIpv6Recheck(int lookup, const QString& address) {
    // An address that is gone without a new one keeps the old: nothing better can be shown.
    if (lookup != lookupGeneration_ || method_ != Method::Ipv6 || closed_ || address.isEmpty() ||
        address == address_) {
        return;
    }
    const QString from = address_;
    // The pinhole lets in the old address, which is no longer this machine's: it goes without a
    // report of its own, and one opens for the new address.
    StopRouterMethods(false, from.toStdString());
    emit openToInternetChanged(true);
    ipv6MovedHadAddress_ = !from.isEmpty();
    emit ipv6AddressMoved(from, address);
    OnIpv6Address(routerGeneration_, address);
}

void OwnAddress::OnPinholeStatus(int generation, const PortMappingStatus& status) {
    if (generation != routerGeneration_) {
        return OnRetiredStatus(generation, true, status);
    }
    if (!ipv6MovedHadAddress_) {
        emit reachReported(true, status);
        return;
    }
    // After a change of address the status bar keeps saying so: while the firewall is asked,
    // instead of its progress; then in front of its outcome.
    PortMappingStatus told = status;
    if (status.state == PortMappingState::Discovering ||
        status.state == PortMappingState::Mapping) {
        told.text = pinhole_texts::AddressMoved(*ipv6MovedHadAddress_, address_.toStdString());
    } else {
        told.text = pinhole_texts::AfterAddressMoved(*ipv6MovedHadAddress_, status.text);
        ipv6MovedHadAddress_.reset();
    }
    emit reachReported(true, told);
}

std::vector<OwnAddress::Retiring>::iterator OwnAddress::FindRetiring(int generation, bool ipv6) {
    return std::find_if(retiring_.begin(), retiring_.end(), [&](const Retiring& r) {
        return r.generation == generation && r.ipv6 == ipv6;
    });
}

void OwnAddress::OnRetiredStatus(int generation, bool ipv6, const PortMappingStatus& status) {
    const auto retiring = FindRetiring(generation, ipv6);
    // Only its end is told: the status bar belongs to the next method, and nothing is shown
    // after the close.
    if (retiring == retiring_.end() || closed_) {
        return;
    }
    using Removal = Retiring::Removal;
    if (status.state == PortMappingState::Removing) {
        retiring->removal = Removal::Asked;
    } else if (status.state == PortMappingState::Stopped) {
        retiring->endReported = true;
        if (retiring->removal == Removal::Asked) {
            retiring->removal = status.problem == PortMappingProblem::RemovalFailed
                                    ? Removal::Refused
                                    : Removal::Removed;
        }
        if (retiring->goneAddress.empty()) {
            emit removalReported(ipv6, status);
        }
    }
}

void OwnAddress::OnRetired(int generation, bool ipv6) {
    const auto retiring = FindRetiring(generation, ipv6);
    if (retiring == retiring_.end()) {
        return;
    }
    using Removal = Retiring::Removal;
    // Asked and not done: refused, or not answered within the stop's bound.
    const bool addressGone = !retiring->goneAddress.empty();
    const bool unanswered = retiring->removal == Removal::Asked;
    const bool leftOpen = (unanswered || retiring->removal == Removal::Refused) && !addressGone;
    if (unanswered && !addressGone && !closed_) {
        PortMappingStatus report;
        report.state = PortMappingState::Stopped;
        report.problem = PortMappingProblem::RemovalFailed;
        report.text =
            ipv6 ? pinhole_texts::CloseUnanswered() : port_mapping_texts::RemovalUnanswered();
        emit removalReported(ipv6, report);
    } else if (!retiring->endReported && !addressGone && !closed_) {
        // A method that had failed opened nothing and ends without a word of its own; its
        // failure is not left standing as the last word about the method now in use.
        PortMappingStatus report;
        report.state = PortMappingState::Stopped;
        report.text = ipv6 ? pinhole_texts::NothingOpened() : port_mapping_texts::NothingMapped();
        emit removalReported(ipv6, report);
    }
    const bool mappingRemoved = !ipv6 && retiring->removal == Removal::Removed;
    retiring_.erase(retiring);
    if (leftOpen) {
        (ipv6 ? pinholeLeftOpen_ : mappingLeftOpen_) = true;
    } else if (mappingRemoved) {
        mappingLeftOpen_ = false;
    }
    // A removal that ends while a newer router or IPv6 method runs leaves the port open to that
    // method.
    if (!closed_ && method_ != Method::Router && method_ != Method::Ipv6 && !LeftOpen()) {
        emit openToInternetChanged(false);
    }
}

bool OwnAddress::LeftOpen() const {
    return !retiring_.empty() || mappingLeftOpen_ || pinholeLeftOpen_;
}

void OwnAddress::StopRouterMethods(bool wait, const std::string& goneAddress) {
    routerLanAddress_.clear();
    routerExternalAddress_.clear();
    const int retired = routerGeneration_++;
    emit reachCleared();
    std::function<void()> forget;
    if (!goneAddress.empty() && record_) {
        // The router ends it with its lease; a later start need not ask for it.
        forget = [record = record_, goneAddress] {
            for (const RouterOpening& opening : record->Current()) {
                if (opening.kind == RouterOpening::Kind::Pinhole &&
                    opening.address == goneAddress) {
                    record->Remove(opening);
                }
            }
        };
    }
    if (wait) {
        // All three at once: the close waits one bound, not one after the other.
        if (pinhole_) {
            pinhole_->RaiseStop();
        }
        if (mapping_) {
            mapping_->RaiseStop();
        }
        if (leftovers_) {
            leftovers_->RaiseStop();
        }
    }
    EndMethod(pinhole_, wait, retired, true, goneAddress, std::move(forget));
    if (wait && leftovers_) {
        leftovers_->Stop();
    }
    EndMethod(mapping_, wait, retired, false, goneAddress, nullptr);
    // Otherwise the port is closed once the router has removed what was opened.
    if (wait || !LeftOpen()) {
        emit openToInternetChanged(false);
    }
}

template <typename Opener>
void OwnAddress::EndMethod(std::unique_ptr<Opener>& method, bool wait, int generation, bool ipv6,
                           const std::string& goneAddress, std::function<void()> afterStop) {
    if (!method) {
        return;
    }
    if (wait) {
        method->Stop();
        method.reset();
        return;
    }
    // Removing what it opened talks to the router: never on the GUI thread outside the close.
    Retire(generation, ipv6, goneAddress,
           [retiring = std::shared_ptr<Opener>(std::move(method)), after = std::move(afterStop)] {
               retiring->Stop();
               if (after) {
                   after();
               }
           });
}

void OwnAddress::Retire(int generation, bool ipv6, const std::string& goneAddress,
                        std::function<void()> stop) {
    retiring_.push_back({generation, ipv6, goneAddress});
    StopInBackground([this, generation, ipv6, stop = std::move(stop)] {
        stop();
        // Queued after the method's last report: its Stop() returns only once none follows.
        QMetaObject::invokeMethod(
            this, [this, generation, ipv6] { Run([&] { OnRetired(generation, ipv6); }); },
            Qt::QueuedConnection);
    });
}

void OwnAddress::StopInBackground(std::function<void()> stop) {
    // A finished thread keeps its stack until joined: switching methods back and forth all
    // session long must not pile them up.
    std::erase_if(stoppers_, [](Stopper& stopper) {
        if (!stopper.done->load()) {
            return false;
        }
        stopper.thread.join();
        return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    stoppers_.push_back({std::thread([stop = std::move(stop), done]() mutable {
                             stop();
                             stop = nullptr; // the retired method goes here, not in the join
                             done->store(true);
                         }),
                         done});
}

void OwnAddress::Close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    ++lookupGeneration_; // an answer still on its way changes nothing now
    pending_ = false;
    ipv6Recheck_->stop();
    StopRouterMethods(true);
    if (remoteAccessLoaded_ && sources_.FreeRemoteAccess) {
        sources_.FreeRemoteAccess();
    }
    remoteAccessLoaded_ = false;
}

QString OwnAddress::SelfSendAddress() const {
    if (method_ == Method::Router && !routerLanAddress_.isEmpty() &&
        address_ == routerExternalAddress_) {
        return routerLanAddress_;
    }
    return address_;
}

} // namespace sonorite
