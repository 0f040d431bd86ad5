// The IPv6 method of the own address, the reach indicator in the status bar, and the removal of
// what an earlier run left open on the router.

#include "ui_MainForm.h"

#include "address/AddressLookup.h"
#include "app/GuestListControl.h"
#include "app/MainForm.h"
#include "gui/ReachIndicator.h"
#include "router/FirewallGateway.h"
#include "router/Ipv6Pinhole.h"
#include "router/PortMapping.h"
#include "router/RouterLeftovers.h"
#include "router/RouterRecord.h"
#include "text/Cp932Qt.h"

#include <QStatusBar>

namespace {

// How long a router method waits for the leftovers of an earlier run to go before it asks.
constexpr std::chrono::seconds kLeftoversWait{20};

} // namespace

void TMainForm::CreateReachIndicator() {
    reach_ = new sonorite::ReachIndicator(ui->StatusBar1);
    // Permanent: neither a send's status nor a menu hint covers it.
    ui->StatusBar1->addPermanentWidget(reach_);
}

std::shared_ptr<sonorite::RouterRecord> TMainForm::RouterOpenings() {
    if (!routerRecord_) {
        const QString folder = state_.SettingsFolder;
        routerRecord_ = std::make_shared<sonorite::RouterRecord>(
            folder.isEmpty() ? std::filesystem::path()
                             : std::filesystem::path(
                                   (folder + QStringLiteral("router-open.txt")).toStdString()));
    }
    return routerRecord_;
}

void TMainForm::RemoveRouterLeftovers() {
    if (leftovers_) {
        return;
    }
    leftovers_ = std::make_shared<sonorite::RouterLeftovers>(
        RouterOpenings(), options_.RouterGateway, options_.Ipv6Firewall);
    leftovers_->Start();
}

void TMainForm::Ipv61Click() {
    ui->N7->setChecked(false);
    ui->N8->setChecked(false);
    ui->Router1->setChecked(false);
    ui->Ipv61->setChecked(true);
    StartIpv6Method();
}

void TMainForm::StartIpv6Method() {
    StopRouterMethod(false);
    guestList_->SetPortOpenToInternet(true); // the router lets strangers in from now on
    const int generation = mappingGeneration_;
    const int lookup = ++addressGeneration_;
    ui->Edit1->clear();
    if (!options_.Ipv6Address) {
        return;
    }
    addressPending_ = true;
    // Read from the kernel off the GUI thread, as every own-address lookup is.
    sonorite::AddressLookup::Start(options_.Ipv6Address, this,
                                   [this, generation, lookup](const QString& address) {
                                       if (lookup != addressGeneration_) {
                                           return; // another method was chosen meanwhile
                                       }
                                       OnIpv6Address(generation, address);
                                   });
}

void TMainForm::OnIpv6Address(int generation, const QString& address) {
    addressPending_ = false;
    ui->Edit1->setText(address);
    emit ownAddressSettled();
    if (generation != mappingGeneration_ || !options_.Ipv6Firewall) {
        return;
    }
    sonorite::PortMappingOptions options;
    options.record = RouterOpenings();
    pinhole_ = std::make_unique<sonorite::Ipv6Pinhole>(
        sonorite::AfterLeftovers(leftovers_, options_.Ipv6Firewall(), kLeftoversWait),
        address.toStdString(),
        [this, generation](const sonorite::PortMappingStatus& status) {
            // On the pinhole's thread; the window hears of it on its own.
            QMetaObject::invokeMethod(
                this, [this, generation, status] { OnPinholeStatus(generation, status); },
                Qt::QueuedConnection);
        },
        options, options.record);
    pinhole_->Start();
}

void TMainForm::OnPinholeStatus(int generation, const sonorite::PortMappingStatus& status) {
    if (generation != mappingGeneration_) {
        return;
    }
    SetStatusText(sonorite::FromUtf16(status.text));
    ShowReach(QStringLiteral("ＩＰｖ６"), status);
}

void TMainForm::ShowReach(const QString& method, const sonorite::PortMappingStatus& status) {
    using State = sonorite::PortMappingState;
    using Look = sonorite::ReachIndicator::Look;
    const bool ipv6 = method == QStringLiteral("ＩＰｖ６");
    QString words;
    Look look = Look::Working;
    switch (status.state) {
    case State::Discovering:
        words = QStringLiteral("ルーターを探しています");
        break;
    case State::Mapping:
        words = QStringLiteral("ルーターに依頼中");
        break;
    case State::Mapped:
        look = Look::Good;
        words = ipv6 ? QStringLiteral("外から届きます")
                : status.externalPort == 6711
                    ? QStringLiteral("転送中")
                    : QStringLiteral("転送中（ポート%1）").arg(status.externalPort);
        break;
    case State::Trouble:
        look = Look::Trouble;
        words = QStringLiteral("更新できません");
        break;
    case State::Removing:
        words = QStringLiteral("解除中");
        break;
    case State::Stopped:
        look = Look::Off;
        break;
    case State::Failed:
        look = Look::Failed;
        words = QStringLiteral("外からは届きません");
        break;
    }
    reach_->Show(method, words, look, sonorite::FromUtf16(status.text));
}
