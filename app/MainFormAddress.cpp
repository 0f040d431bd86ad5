// The own address of the main window: dial-up first at start-up, then the host name; the menu
// items detect it again, or map the port on the home router and take its outside address.

#include "ui_MainForm.h"

#include "address/AddressLookup.h"
#include "app/GuestListControl.h"
#include "app/MainForm.h"
#include "gui/ReachIndicator.h"
#include "router/Ipv6Pinhole.h"
#include "router/PortMapping.h"
#include "router/RouterLeftovers.h"
#include "text/Cp932Qt.h"
#include "util/HostPort.h"

void TMainForm::DetectOwnAddressAtStart() {
    state_.RasLibrary = options_.LoadRemoteAccess && options_.LoadRemoteAccess();
    QString address;
    if (state_.RasLibrary && options_.DialupAddress) {
        address = options_.DialupAddress();
    }
    if (address.isEmpty()) {
        ui->N8->setChecked(true);
        ui->N7->setChecked(false);
        LookUpLanAddress();
    } else {
        ui->N7->setChecked(true);
        ui->N8->setChecked(false);
        ui->Edit1->setText(address);
    }
}

void TMainForm::LookUpLanAddress() {
    const int generation = ++addressGeneration_;
    // Until the answer comes the field is empty: a send then fails its self-send, as with no
    // address at all.
    ui->Edit1->clear();
    if (!options_.LanAddress) {
        return;
    }
    addressPending_ = true;
    sonorite::AddressLookup::Start(options_.LanAddress, this,
                                   [this, generation](const QString& address) {
                                       if (generation != addressGeneration_) {
                                           return; // another method was chosen meanwhile
                                       }
                                       addressPending_ = false;
                                       ui->Edit1->setText(address);
                                       emit ownAddressSettled();
                                   });
}

void TMainForm::N7Click() {
    StopRouterMethod(false);
    ++addressGeneration_;
    addressPending_ = false;
    ui->N7->setChecked(true);
    ui->N8->setChecked(false);
    ui->Router1->setChecked(false);
    ui->Ipv61->setChecked(false);
    // No fall-back here: an empty result is shown as it is.
    ui->Edit1->setText(state_.RasLibrary && options_.DialupAddress ? options_.DialupAddress()
                                                                   : QString());
}

void TMainForm::N8Click() {
    StopRouterMethod(false);
    ui->N7->setChecked(false);
    ui->N8->setChecked(true);
    ui->Router1->setChecked(false);
    ui->Ipv61->setChecked(false);
    LookUpLanAddress();
}

void TMainForm::Router1Click() {
    ui->N7->setChecked(false);
    ui->N8->setChecked(false);
    ui->Router1->setChecked(true);
    ui->Ipv61->setChecked(false);
    StartRouterMethod();
}

void TMainForm::StartRouterMethod() {
    StopRouterMethod(false);
    state_.UseRouter = true;
    guestList_->SetPortOpenToInternet(true); // asked of the router from now on
    if (!options_.RouterGateway) {
        return;
    }
    const int generation = ++mappingGeneration_;
    sonorite::PortMappingOptions options;
    options.record = RouterOpenings();
    options.hasGlobalIpv6 = [lookup = options_.Ipv6Address] {
        return lookup && !lookup().isEmpty();
    };
    mapping_ = std::make_unique<sonorite::PortMapping>(
        sonorite::AfterLeftovers(leftovers_, options_.RouterGateway(), std::chrono::seconds(20)),
        [this, generation](const sonorite::PortMappingStatus& status) {
            // On the mapping's thread; the window hears of it on its own.
            QMetaObject::invokeMethod(
                this, [this, generation, status] { OnRouterStatus(generation, status); },
                Qt::QueuedConnection);
        },
        options);
    mapping_->Start();
}

void TMainForm::StopRouterMethod(bool wait) {
    state_.UseRouter = false;
    guestList_->SetPortOpenToInternet(false);
    routerLanAddress_.clear();
    routerExternalAddress_.clear();
    ++mappingGeneration_;
    if (reach_) {
        reach_->Clear();
    }
    if (pinhole_) {
        if (wait) {
            pinhole_->Stop();
            pinhole_.reset();
        } else {
            std::shared_ptr<sonorite::Ipv6Pinhole> retiring = std::move(pinhole_);
            mappingStoppers_.emplace_back([retiring] { retiring->Stop(); });
        }
    }
    if (wait && leftovers_) {
        leftovers_->Stop();
    }
    if (!mapping_) {
        return;
    }
    if (wait) {
        mapping_->Stop();
        mapping_.reset();
        return;
    }
    // Removing the mapping talks to the router: never on the GUI thread outside the close.
    std::shared_ptr<sonorite::PortMapping> retiring = std::move(mapping_);
    mappingStoppers_.emplace_back([retiring] { retiring->Stop(); });
}

void TMainForm::OnRouterStatus(int generation, const sonorite::PortMappingStatus& status) {
    if (generation != mappingGeneration_) {
        return;
    }
    SetStatusText(sonorite::FromUtf16(status.text));
    ShowReach(QStringLiteral("ルーター"), status);
    if (!status.lanAddress.empty()) {
        routerLanAddress_ = QString::fromStdString(status.lanAddress);
    }
    if (status.state == sonorite::PortMappingState::Mapped) {
        // Another outside port than 6711 is part of the address peers register.
        routerExternalAddress_ = QString::fromStdString(sonorite::JoinHostPort(
            status.externalAddress, status.externalPort == 6711
                                        ? std::nullopt
                                        : std::optional<std::uint16_t>(status.externalPort)));
        ++addressGeneration_; // a LAN lookup still under way no longer matters
        addressPending_ = false;
        ui->Edit1->setText(routerExternalAddress_);
        emit ownAddressSettled();
    } else if (status.state == sonorite::PortMappingState::Failed && ui->Edit1->text().isEmpty() &&
               !addressPending_) {
        // Peers on the LAN can still reach this copy.
        LookUpLanAddress();
    }
}

QString TMainForm::SelfSendAddress() const {
    const QString own = ui->Edit1->text();
    if (state_.UseRouter && !routerLanAddress_.isEmpty() && own == routerExternalAddress_) {
        return routerLanAddress_;
    }
    return own;
}
