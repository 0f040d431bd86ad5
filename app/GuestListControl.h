#pragma once

// The window's side of the guest list: the switch "登録したアドレスからのみ受信" and the copy
// command in the settings menu, the permanent status-bar note, the set.ini key, and keeping
// the network's guest list up to date with the peer table and the switch.
//
// Until the player sets the switch it follows whether the program has opened the port to the
// internet (on while it has, off otherwise); once set, the player's choice holds and is kept in
// set.ini ([System] GuestList).

#include "app/CommandRunner.h"
#include "transport/GuestRegistration.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QStatusBar;
struct PeerTable;

namespace sonorite {

class ElidedLabel;
class GuestListStatusLabel;
struct RefusedConnections;
class MessageNetwork;

class GuestListControl : public QObject {
    Q_OBJECT
public:
    // The two menu items go into `settingsMenu` after `after`; the note into `bar`. The menu
    // commands run through `run`.
    GuestListControl(MessageNetwork* network, QMenu* settingsMenu, QAction* after, QStatusBar* bar,
                     CommandRunner run, QObject* parent);

    // The program opened the port to the internet (router mapping, IPv6 pinhole), or closed it.
    void SetPortOpenToInternet(bool open);
    // After every change of the peer table.
    void SetPeers(const PeerTable& peers);

    bool On() const;
    // The note in the status bar.
    ElidedLabel* Note() const;
    // How the peers' host names are looked up (the system's resolver unless a test gives
    // another); for the registrations from then on.
    void SetNameLookup(PeerNameLookup lookUp);
    // The listening server could not take `port`: the note says nothing is received.
    void SetNotListening(int port);

    void ReadSetting(const QString& settingsPath);
    // False when set.ini could not be written.
    bool WriteSetting(const QString& settingsPath) const;

    // Menu commands.
    void GuestList1Click();
    void CopyRefused1Click();

private:
    void Apply();
    // A connection was turned away.
    void OnRefused();
    // Looks the peers' host names up again, at most every 30 s: one of them may be the refused.
    void LookUpNamesAgainAfter(const RefusedConnections& refused);
    void ShowRefused(const RefusedConnections& refused);

    MessageNetwork* network_;
    CommandRunner run_;
    QAction* switch_ = nullptr;
    QAction* copy_ = nullptr;
    GuestListStatusLabel* note_ = nullptr;
    bool portOpen_ = false;
    std::optional<bool> chosen_; // the player's choice, once made
    QString lastUnregistered_;
    std::vector<std::string> peerAddresses_; // as registered, code page 932
    PeerNameLookup lookUp_ = LookUpPeerName;
    long unregisteredSeen_ = 0;
    QElapsedTimer namesLookedUp_; // since the last lookup the refusals caused
};

} // namespace sonorite
