#pragma once

// The own address: how it is found (dial-up, the host name's LAN address, the home router's
// outside address, the stable global IPv6 address), what it is now, and what the router keeps
// open for it. Lives on the GUI thread and knows no widget: lookups and router talk run on
// threads of their own and report back here; the window shows what the signals tell.

#include "app/CommandRunner.h"
#include "app/OwnAddressSources.h"
#include "router/PortMappingStatus.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QTimer;

namespace sonorite {

class Ipv6Pinhole;
class PortMapping;
class RouterLeftovers;
class RouterRecord;

class OwnAddress : public QObject {
    Q_OBJECT
public:
    enum class Method { Dialup, Lan, Router, Ipv6 };

    using Sources = OwnAddressSources;

    explicit OwnAddress(Sources sources, QObject* parent = nullptr);
    // Closes without a signal, then waits for the removals still running.
    ~OwnAddress() override;

    // Start-up: the dial-up connection's address, or else the host name's.
    void DetectAtStart();
    // What an earlier run left open on the router goes first (the methods wait for it); the
    // record of what is open is kept in `settingsFolder` (nothing is recorded when empty).
    // Only the first call does anything.
    void RemoveLeftovers(const QString& settingsFolder);

    // The four methods. Each ends what the one before kept open on the router.
    void UseDialup();
    void UseLan();
    void UseRouter();
    void UseIpv6();

    // The orderly end: what is open on the router is removed (bounded), the remote-access layer
    // is freed. Nothing is looked up after it.
    void Close();

    Method CurrentMethod() const { return method_; }
    QString Address() const { return address_; }
    // True while a lookup runs; the address is set when it ends.
    bool Pending() const { return pending_; }
    // Where the self-send goes: the own address, or this machine's LAN address when the own
    // address is the router's outside address (the router may not loop back).
    QString SelfSendAddress() const;

    // Runs the steps that come from the event loop (a timer, a lookup's answer), so that nothing
    // they throw reaches it; without one such a step's failure is dropped.
    void SetCommandRunner(CommandRunner run);

    // How often the IPv6 method reads the address again (30 s unless changed): a home line's
    // prefix may change while the program runs (the router restarted, the provider renumbered),
    // and a machine that has just started may get its address only after the method is chosen.
    void SetIpv6RecheckInterval(std::chrono::milliseconds interval);

signals:
    void methodChanged(sonorite::OwnAddress::Method method);
    void addressChanged(const QString& address);
    // A lookup or the router has filled in the address.
    void settled();
    // Whether strangers on the internet can reach the port now: on with the router and IPv6
    // methods, and after them until the router has removed what they opened (for good when it
    // would not).
    void openToInternetChanged(bool open);
    // What the router (`ipv6`: the IPv6 firewall) did, for the status bar and the indicator.
    void reachReported(bool ipv6, const sonorite::PortMappingStatus& status);
    // How the removal of what a method left behind on the router ended, for the status bar (the
    // indicator is the current method's). Not after the close.
    void removalReported(bool ipv6, const sonorite::PortMappingStatus& status);
    // No router method any more: nothing to show.
    void reachCleared();
    // The IPv6 method's address changed while in use (`from` empty: there was none); the
    // firewall is opened for the new one. Peers reach this copy only at the new address.
    void ipv6AddressMoved(const QString& from, const QString& to);

private:
    void SetAddress(const QString& address);
    void SetMethod(Method method);
    // Looks up the host name's address off the GUI thread; the address is empty until then.
    void LookUpLanAddress();
    // Ends the router and IPv6 methods; what they opened is removed on a thread of its own
    // unless `wait`. `goneAddress`: what was opened lets in that address, which this machine no
    // longer has (see Retiring::goneAddress).
    void StopRouterMethods(bool wait, const std::string& goneAddress = {});
    // Stops `method` now when `wait`, else retires it (see Retire); `afterStop` runs after its
    // Stop(), off the GUI thread.
    template <typename Opener>
    void EndMethod(std::unique_ptr<Opener>& method, bool wait, int generation, bool ipv6,
                   const std::string& goneAddress, std::function<void()> afterStop);
    // Runs a retired method's Stop() (which may wait on the router) on a thread of its own.
    void StopInBackground(std::function<void()> stop);
    // Stops the method of `generation` in the background and follows its removal.
    void Retire(int generation, bool ipv6, const std::string& goneAddress,
                std::function<void()> stop);
    void OnRouterStatus(int generation, const PortMappingStatus& status);
    void OnIpv6Address(int generation, const QString& address);
    // Reads the IPv6 method's address again, off the GUI thread; a new one replaces the old.
    void RecheckIpv6Address();
    void OnIpv6Recheck(int lookup, const QString& address);
    void OnPinholeStatus(int generation, const PortMappingStatus& status);
    void OnRetiredStatus(int generation, bool ipv6, const PortMappingStatus& status);
    // The retired method's Stop() has returned: nothing more comes from it.
    void OnRetired(int generation, bool ipv6);
    // A left method's opening may still be on the router.
    bool LeftOpen() const;
    std::shared_ptr<RouterRecord> RouterOpenings();

    Sources sources_;
    Method method_ = Method::Lan;
    QString address_;
    bool pending_ = false;
    bool remoteAccessLoaded_ = false;
    bool closed_ = false;
    int lookupGeneration_ = 0; // a newer lookup or method makes older answers stale
    int routerGeneration_ = 0; // the same for the router's and the firewall's reports
    QString settingsFolder_;
    std::unique_ptr<PortMapping> mapping_;
    std::unique_ptr<Ipv6Pinhole> pinhole_;
    QString routerLanAddress_;
    QString routerExternalAddress_;
    std::shared_ptr<RouterRecord> record_;
    std::shared_ptr<RouterLeftovers> leftovers_;
    // A left method whose opening is on its way off the router.
    struct Retiring {
        int generation = 0;
        bool ipv6 = false;
        // Set when it lets in an address this machine no longer has: its end is not told, a
        // removal that fails (the router cannot even be asked from an address that is gone)
        // leaves nothing open to this machine, and its record is forgotten.
        std::string goneAddress;
        enum class Removal {
            NotAsked, // nothing was held, or the method has not got that far yet
            Asked,    // the router was asked to remove the opening; no answer yet
            Removed,
            Refused, // the router answered, and the opening stays
        };
        Removal removal = Removal::NotAsked;
        // Its last report (Stopped) came: a method that had failed ends without one.
        bool endReported = false;
    };
    std::vector<Retiring> retiring_;
    std::vector<Retiring>::iterator FindRetiring(int generation, bool ipv6);
    // A removal the router refused or left unanswered: the port stays open until the lease ends.
    // A later mapping of the same port that the router removes ends the mapping's too; a
    // pinhole has a name of its own, so it counts for the rest of the session.
    bool mappingLeftOpen_ = false;
    bool pinholeLeftOpen_ = false;
    struct Stopper {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // Joined once done (at the next retirement) or when the object goes.
    std::vector<Stopper> stoppers_;
    QTimer* ipv6Recheck_ = nullptr; // runs while the IPv6 method is chosen
    bool ipv6Rechecking_ = false;
    // After a change of address until the firewall has settled for the new one: whether there
    // was an address before.
    std::optional<bool> ipv6MovedHadAddress_;
    CommandRunner run_;
    void Run(const std::function<void()>& step);
};

} // namespace sonorite
