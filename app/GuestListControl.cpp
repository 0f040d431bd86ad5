#include "app/GuestListControl.h"

#include "app/MessageNetwork.h"
#include "chat/PeerTable.h"
#include "gui/GuestListStatusLabel.h"
#include "settings/ProfileFile.h"
#include "text/Cp932Qt.h"
#include "transport/GuestList.h"
#include "transport/GuestRegistration.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QStatusBar>

#include <filesystem>

namespace sonorite {

namespace {

const char* const kSection = "System";
const char* const kKey = "GuestList";
// Refusals look the peers' host names up again at most this often.
constexpr qint64 kNamesLookedUpAgainAfterMs = 30000;

std::filesystem::path FilePath(const QString& path) {
    return std::filesystem::path(path.toStdString());
}

} // namespace

GuestListControl::GuestListControl(MessageNetwork* network, QMenu* settingsMenu, QAction* after,
                                   QStatusBar* bar, CommandRunner run, QObject* parent)
    : QObject(parent), network_(network), run_(std::move(run)) {
    switch_ = new QAction(QStringLiteral("登録したアドレスからのみ受信"), settingsMenu);
    switch_->setObjectName(QStringLiteral("GuestList1"));
    switch_->setCheckable(true);
    copy_ = new QAction(QStringLiteral("拒否したアドレスをコピー"), settingsMenu);
    copy_->setObjectName(QStringLiteral("CopyRefused1"));
    copy_->setEnabled(false);
    const QList<QAction*> items = settingsMenu->actions();
    const qsizetype at = items.indexOf(after);
    QAction* before = at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr;
    settingsMenu->insertAction(before, switch_);
    settingsMenu->insertAction(before, copy_);
    connect(switch_, &QAction::triggered, this, [this] { run_([this] { GuestList1Click(); }); });
    connect(copy_, &QAction::triggered, this, [this] { run_([this] { CopyRefused1Click(); }); });

    note_ = new GuestListStatusLabel(bar);
    bar->addPermanentWidget(note_);
    connect(network_, &MessageNetwork::refusedChanged, this,
            [this] { run_([this] { OnRefused(); }); });
    Apply();
}

ElidedLabel* GuestListControl::Note() const {
    return note_;
}

void GuestListControl::SetNameLookup(PeerNameLookup lookUp) {
    lookUp_ = std::move(lookUp);
}

bool GuestListControl::On() const {
    return chosen_.value_or(portOpen_);
}

void GuestListControl::SetPortOpenToInternet(bool open) {
    portOpen_ = open;
    Apply();
}

void GuestListControl::SetPeers(const PeerTable& peers) {
    std::vector<std::string> addresses;
    for (int i = 0; i < peers.PeerCount && i < PeerSlotCount; ++i) {
        addresses.push_back(sonorite::ToCp932(peers.PeerAddress[i]));
    }
    sonorite::RegisterPeerAddresses(network_->Guests(), addresses, lookUp_);
    peerAddresses_ = std::move(addresses);
}

void GuestListControl::SetNotListening(int port) {
    note_->SetNotListening(port);
}

void GuestListControl::GuestList1Click() {
    chosen_ = !On();
    Apply();
}

void GuestListControl::CopyRefused1Click() {
    if (!lastUnregistered_.isEmpty()) {
        QGuiApplication::clipboard()->setText(lastUnregistered_);
    }
}

void GuestListControl::ReadSetting(const QString& settingsPath) {
    const sonorite::ProfileFile settings(FilePath(settingsPath));
    if (!settings.ReadString(kSection, kKey, "").empty()) {
        chosen_ = settings.ReadInteger(kSection, kKey, 0) != 0;
    }
    Apply();
}

bool GuestListControl::WriteSetting(const QString& settingsPath) const {
    if (!chosen_) {
        return true; // the default still holds: nothing to keep
    }
    sonorite::ProfileFile settings(FilePath(settingsPath));
    return settings.WriteString(kSection, kKey, *chosen_ ? "1" : "0");
}

void GuestListControl::Apply() {
    const bool on = On();
    network_->Guests()->SetEnabled(on);
    switch_->setChecked(on);
    note_->SetGuestListOn(on);
}

void GuestListControl::OnRefused() {
    const RefusedConnections refused = network_->Refused();
    LookUpNamesAgainAfter(refused);
    ShowRefused(refused);
}

void GuestListControl::LookUpNamesAgainAfter(const RefusedConnections& refused) {
    if (refused.Unregistered > unregisteredSeen_ &&
        (!namesLookedUp_.isValid() || namesLookedUp_.elapsed() >= kNamesLookedUpAgainAfterMs)) {
        // A peer registered by host name may be the one turned away: its lookup may have failed
        // at registration, or its address changed since.
        if (sonorite::LookUpPeerNamesAgain(network_->Guests(), peerAddresses_, lookUp_)) {
            namesLookedUp_.start();
        }
    }
    unregisteredSeen_ = refused.Unregistered;
}

void GuestListControl::ShowRefused(const RefusedConnections& refused) {
    lastUnregistered_ = refused.LastUnregistered;
    copy_->setEnabled(!lastUnregistered_.isEmpty());
    note_->SetRefused(refused.Unregistered, refused.LastUnregistered, refused.Flooding,
                      refused.LastFlooding);
}

} // namespace sonorite
