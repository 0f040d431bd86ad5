// The own-address field, the four menu items that choose how it is found, and the reach
// indicator in the status bar; the work itself is OwnAddress's.

#include "ui_MainForm.h"

#include "app/GuestListControl.h"
#include "app/MainForm.h"
#include "app/OwnAddress.h"
#include "gui/ReachIndicator.h"
#include "text/Cp932Qt.h"

#include <QStatusBar>

void TMainForm::CreateOwnAddress() {
    // By name: three of the sources have the same type, and a swap would still compile.
    ownAddress_ = new sonorite::OwnAddress({.LoadRemoteAccess = options_.LoadRemoteAccess,
                                            .FreeRemoteAccess = options_.FreeRemoteAccess,
                                            .DialupAddress = options_.DialupAddress,
                                            .LanAddress = options_.LanAddress,
                                            .RouterGateway = options_.RouterGateway,
                                            .Ipv6Address = options_.Ipv6Address,
                                            .Ipv6Firewall = options_.Ipv6Firewall},
                                           this);
    using Method = sonorite::OwnAddress::Method;
    connect(ownAddress_, &sonorite::OwnAddress::methodChanged, this, [this](Method method) {
        ui->N7->setChecked(method == Method::Dialup);
        ui->N8->setChecked(method == Method::Lan);
        ui->Router1->setChecked(method == Method::Router);
        ui->Ipv61->setChecked(method == Method::Ipv6);
    });
    connect(ownAddress_, &sonorite::OwnAddress::addressChanged, ui->Edit1, &QLineEdit::setText);
    connect(ownAddress_, &sonorite::OwnAddress::settled, this, &TMainForm::ownAddressSettled);
    connect(ownAddress_, &sonorite::OwnAddress::openToInternetChanged, guestList_,
            &sonorite::GuestListControl::SetPortOpenToInternet);
    connect(ownAddress_, &sonorite::OwnAddress::reachReported, this,
            [this](bool ipv6, const sonorite::PortMappingStatus& status) {
                SetStatusText(sonorite::FromUtf16(status.text));
                ShowReach(ipv6, status);
            });
    connect(ownAddress_, &sonorite::OwnAddress::reachCleared, reach_,
            &sonorite::ReachIndicator::Clear);
}

bool TMainForm::OwnAddressPending() const {
    return ownAddress_->Pending();
}

QString TMainForm::SelfSendAddress() const {
    return ownAddress_->SelfSendAddress();
}

void TMainForm::N7Click() {
    ownAddress_->UseDialup();
}

void TMainForm::N8Click() {
    ownAddress_->UseLan();
}

void TMainForm::Router1Click() {
    ownAddress_->UseRouter();
}

void TMainForm::Ipv61Click() {
    ownAddress_->UseIpv6();
}

void TMainForm::CreateReachIndicator() {
    reach_ = new sonorite::ReachIndicator(ui->StatusBar1);
    // Permanent: neither a send's status nor a menu hint covers it.
    ui->StatusBar1->addPermanentWidget(reach_);
}

void TMainForm::ShowReach(bool ipv6, const sonorite::PortMappingStatus& status) {
    using State = sonorite::PortMappingState;
    using Look = sonorite::ReachIndicator::Look;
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
    reach_->Show(ipv6 ? QStringLiteral("ＩＰｖ６") : QStringLiteral("ルーター"), words, look,
                 sonorite::FromUtf16(status.text));
}
