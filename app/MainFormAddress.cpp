// The own address of the main window: dial-up first at start-up, then the host name; the two
// menu items detect it again.

#include "app/MainForm.h"

#include "ui_MainForm.h"

#include "environment/DialupAddress.h"
#include "environment/LanAddress.h"
#include "text/Cp932Qt.h"

void TMainForm::DetectOwnAddressAtStart() {
    state_.RasLibrary = options_.LoadRemoteAccess && options_.LoadRemoteAccess();
    QString address;
    if (state_.RasLibrary && options_.DialupAddress) {
        address = options_.DialupAddress();
    }
    if (address.isEmpty()) {
        address = options_.LanAddress ? options_.LanAddress() : QString();
        ui->N8->setChecked(true);
        ui->N7->setChecked(false);
    } else {
        ui->N7->setChecked(true);
        ui->N8->setChecked(false);
    }
    ui->Edit1->setText(address);
}

void TMainForm::N7Click() {
    ui->N7->setChecked(true);
    ui->N8->setChecked(false);
    // No fall-back here: an empty result is shown as it is.
    ui->Edit1->setText(state_.RasLibrary && options_.DialupAddress ? options_.DialupAddress()
                                                                   : QString());
}

void TMainForm::N8Click() {
    ui->N7->setChecked(false);
    ui->N8->setChecked(true);
    ui->Edit1->setText(options_.LanAddress ? options_.LanAddress() : QString());
}
