// The table-top commands of the main window: dice, narration, limited messages and the peer
// registration.

#include "ui_MainForm.h"

#include "app/MainForm.h"
#include "chat/CommandTexts.h"
#include "chat/SendBatch.h"
#include "dice/Dice.h"
#include "gui/DialogResults.h"
#include "gui/NarrationDialog.h"
#include "gui/TForm1.h"
#include "gui/TForm2.h"
#include "text/Cp932Qt.h"
#include "transport/MessageFrame.h"

#include <QDialog>

void TMainForm::Label5Click() {
    RollAndSend(sonorite::RollOneDieText);
}

void TMainForm::Label6Click() {
    RollAndSend(sonorite::RollTwoDiceText);
}

void TMainForm::RollAndSend(QString (*roll)(sonorite::DiceRoller&, const QString&)) {
    const QString name = ui->ComboBox1->currentText();
    if (name.isEmpty()) {
        ShowMessage(QStringLiteral("名前が入力されていません"));
        return;
    }
    const QString text = roll(*dice_, name);
    if (!FitsTheWire(text)) {
        return;
    }
    EnterBusyState();
    SendKindToAll(sonorite::MessageKind::Dice, text);
}

void TMainForm::Label7Click() {
    const std::optional<QString> typed = sonorite::AskNarration(this);
    if (!typed) {
        return;
    }
    EnterBusyState();
    SendKindToAll(sonorite::MessageKind::Narration, sonorite::NarrationText(*typed));
}

void TMainForm::Label9Click() {
    if (ui->ComboBox1->currentText().isEmpty()) {
        ShowMessage(QStringLiteral("名前が選択されていません"));
        return;
    }
    TForm2 dialog(this);
    dialog.SetColors(QtColor(backColor_), QtColor(textColor_));
    dialog.LoadPeers(state_.Peers);
    // Kept across a refusal below, so the typed line is not lost.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted) {
            return;
        }
        const QString text =
            sonorite::LimitedMessageText(dialog.Line(), ui->ComboBox1->currentText());
        if (FitsTheWire(text)) {
            break;
        }
    }
    EnterBusyState();
    const QString line = dialog.Line();
    sonorite::SendBatch batch(sonorite::SenderField(sonorite::MessageKind::Limited));
    batch.AddSelf(SelfSendAddress(),
                  sonorite::LimitedMessageText(line, ui->ComboBox1->currentText()));
    for (int slot = 0; slot < state_.Peers.PeerCount && slot < PeerSlotCount; ++slot) {
        if (dialog.IsChecked(slot)) {
            SendToPeer(batch, line, slot);
        }
    }
    SubmitBatch(std::move(batch)); // leaves the busy state when every chosen peer has been tried
}

void TMainForm::SendToPeer(sonorite::SendBatch& batch, const QString& line, int slot) {
    batch.AddPeer(state_.Peers, slot,
                  sonorite::LimitedMessageText(line, ui->ComboBox1->currentText()));
}

void TMainForm::N11Click() {
    TForm1 dialog(this);
    dialog.SetColors(QtColor(backColor_), QtColor(textColor_), QtColor(commandColor_));
    dialog.LoadPeers(state_.Peers);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const PeerTable taken = dialog.TakenPeers();
    // Slots beyond the new count keep their old texts; nothing reads them.
    for (int i = 0; i < taken.PeerCount; ++i) {
        state_.Peers.PeerName[i] = taken.PeerName[i];
        state_.Peers.PeerAddress[i] = taken.PeerAddress[i];
    }
    state_.Peers.PeerCount = taken.PeerCount;
    ui->Label9->setEnabled(true);
}
