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
    ownAddress_ = new sonorite::OwnAddress(options_.Address, this);
    ownAddress_->SetCommandRunner(
        [this](const std::function<void()>& command) { RunCommand(command); });
    if (options_.Ipv6Recheck.count() > 0) {
        ownAddress_->SetIpv6RecheckInterval(options_.Ipv6Recheck);
    }
    // Most of these come from a lookup's or the router's answer, straight from the event loop:
    // each runs as a command, so nothing it throws reaches the loop.
    using Method = sonorite::OwnAddress::Method;
    connect(ownAddress_, &sonorite::OwnAddress::methodChanged, this, [this](Method method) {
        RunCommand([this, method] {
            ui->N7->setChecked(method == Method::Dialup);
            ui->N8->setChecked(method == Method::Lan);
            ui->Router1->setChecked(method == Method::Router);
            ui->Ipv61->setChecked(method == Method::Ipv6);
        });
    });
    connect(ownAddress_, &sonorite::OwnAddress::addressChanged, this,
            [this](const QString& address) { RunCommand([&] { ui->Edit1->setText(address); }); });
    connect(ownAddress_, &sonorite::OwnAddress::settled, this, &TMainForm::ownAddressSettled);
    connect(ownAddress_, &sonorite::OwnAddress::openToInternetChanged, this,
            [this](bool open) { RunCommand([&] { guestList_->SetPortOpenToInternet(open); }); });
    connect(ownAddress_, &sonorite::OwnAddress::reachReported, this,
            [this](bool ipv6, const sonorite::PortMappingStatus& status) {
                RunCommand([&] {
                    SetStatusText(sonorite::FromUtf16(status.text));
                    ShowReach(ipv6, status);
                });
            });
    // The indicator stays the current method's.
    connect(ownAddress_, &sonorite::OwnAddress::removalReported, this,
            [this](bool, const sonorite::PortMappingStatus& status) {
                RunCommand([&] { SetStatusText(sonorite::FromUtf16(status.text)); });
            });
    connect(ownAddress_, &sonorite::OwnAddress::reachCleared, this,
            [this] { RunCommand([this] { reach_->Clear(); }); });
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
