// The appearance of the main window: set.ini at start-up and at close, and the colour and
// font-size commands.

#include "ui_MainForm.h"

#include "app/GameSystemControls.h"
#include "app/GuestListControl.h"
#include "app/MainForm.h"
#include "app/OwnAddress.h"
#include "gui/FontColor.h"
#include "settings/AppearanceSettings.h"
#include "settings/Color.h"
#include "settings/ColorQt.h"
#include "settings/ProfileFile.h"
#include "text/Cp932Qt.h"
#include "util/AppError.h"

#include <QColorDialog>
#include <QTextCursor>

#include <limits>

namespace {

using sonorite::TColor;

constexpr TColor kDesignBackColor = 14540284; // 0x00DDDDFC, a light pink
constexpr int kDefaultLogSize = sonorite::kDefaultLogFontSize;
// A long-standing page that shows the address the world sees.
using sonorite::kDefaultIpCheckUrl;

std::filesystem::path FilePath(const QString& path) {
    return std::filesystem::path(path.toStdString());
}

// Asks for a colour with the standard dialog; nothing when cancelled.
std::optional<TColor> ChooseColor(QWidget* parent, TColor preset) {
    QColorDialog dialog(TMainForm::QtColor(preset), parent);
    dialog.setObjectName(QStringLiteral("ColorDialog1"));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return sonorite::FromQColor(dialog.selectedColor());
}

} // namespace

QColor TMainForm::QtColor(TColor color) {
    return sonorite::ToQColor(color);
}

void TMainForm::SetDesignColors() {
    SetBackColor(kDesignBackColor);
    SetTextColor(sonorite::clWindowText);
    SetCommandColor(sonorite::clPurple);
}

void TMainForm::SetBackColor(TColor color) {
    backColor_ = color;
    const QColor painted = QtColor(color);
    // The panel, its labels and the log follow the window's colour; the edit fields, the name
    // box, the menu and the status bar keep their own.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, painted);
    ui->centralwidget->setPalette(palette);
    ui->centralwidget->setAutoFillBackground(true);
    ui->Panel1->setPalette(palette);
    ui->Panel1->setAutoFillBackground(true);
    QPalette logPalette = ui->RichEdit1->palette();
    logPalette.setColor(QPalette::Base, painted);
    ui->RichEdit1->setPalette(logPalette);
    for (QWidget* own : std::initializer_list<QWidget*>{ui->EInput, ui->Edit1, ui->ComboBox1}) {
        own->setPalette(QApplication::palette(own));
    }
    // Light names on a dark background, dark ones on a light background.
    ApplySpeakerColors();
}

void TMainForm::SetTextColor(TColor color) {
    textColor_ = color;
    for (QLabel* label : {ui->Label1, ui->Label3, ui->Label4}) {
        sonorite::SetFontColor(label, QPalette::WindowText, QtColor(color));
    }
}

void TMainForm::SetCommandColor(TColor color) {
    commandColor_ = color;
    for (QLabel* label : {static_cast<QLabel*>(ui->Label7), static_cast<QLabel*>(ui->Label5),
                          static_cast<QLabel*>(ui->Label6), static_cast<QLabel*>(ui->Label9)}) {
        // Greyed while disabled, during a send.
        sonorite::SetFontColor(label, QPalette::WindowText, QtColor(color));
    }
}

void TMainForm::ReadSettings() {
    guestList_->ReadSetting(state_.SettingsPath);
    const sonorite::ProfileFile settings(FilePath(state_.SettingsPath));
    const sonorite::AppearanceSettings read =
        sonorite::ReadAppearanceSettings(settings, kDefaultIpCheckUrl);
    // What was read before a faulty colour applies; the fault then stops the start-up step.
    if (read.BackColor) {
        SetBackColor(*read.BackColor);
    }
    if (read.TextColor) {
        SetTextColor(*read.TextColor);
        FormatWholeLog(QtColor(*read.TextColor), read.LogFontSize);
    }
    if (read.CommandColor) {
        SetCommandColor(*read.CommandColor);
    }
    if (read.FaultyColorText) {
        throw sonorite::AppError((QLatin1Char('\'') + sonorite::FromCp932(*read.FaultyColorText) +
                                  QStringLiteral("' は整数ではありません"))
                                     .toStdString());
    }
    state_.UseRichTextLog = read.UseRichTextLog.value_or(false);
    ui->N22->setChecked(state_.UseRichTextLog);
    ui->N21->setChecked(!state_.UseRichTextLog);
    state_.IpCheckUrl = sonorite::FromCp932(read.IpCheckUrl.value_or(kDefaultIpCheckUrl));
    state_.DiceCommands = read.DiceCommands.value_or(true);
    ui->DiceCommand1->setChecked(state_.DiceCommands);
    gameSystem_->ApplySetting(read.GameSystemId);
    if (read.UseHtmlLog.value_or(false)) {
        HtmlLog1Click();
    }
    if (read.SpeakerColors.value_or(false) != state_.SpeakerColors) {
        SpeakerColors1Click();
    }
    if (read.UseIpv6.value_or(false)) {
        Ipv61Click();
    } else if (read.UseRouter.value_or(false)) {
        Router1Click();
    }
}

void TMainForm::WriteSettings() {
    sonorite::ProfileFile settings(FilePath(state_.SettingsPath));
    if (!sonorite::WriteAppearanceSettings(
            settings, {backColor_, textColor_, commandColor_, LogFontSize(), state_.UseRichTextLog,
                       state_.DiceCommands,
                       ownAddress_->CurrentMethod() == sonorite::OwnAddress::Method::Router,
                       gameSystem_->CurrentId(), state_.UseHtmlLog, state_.SpeakerColors,
                       ownAddress_->CurrentMethod() == sonorite::OwnAddress::Method::Ipv6}) ||
        !guestList_->WriteSetting(state_.SettingsPath)) {
        throw sonorite::AppError(
            (state_.SettingsPath + QStringLiteral(" に書き込めません")).toStdString());
    }
}

void TMainForm::N10Click() {
    if (const auto color = ChooseColor(this, backColor_)) {
        SetBackColor(*color);
    }
}

void TMainForm::N12Click() {
    LogMutexHold hold(state_.Log); // messages that arrive meanwhile are shown after the dialog
    // The log's own base colour is never changed, so the dialog always opens on it.
    if (const auto color = ChooseColor(this, sonorite::clWindowText)) {
        SetTextColor(*color);
        FormatWholeLog(QtColor(*color), std::nullopt);
    }
}

void TMainForm::N13Click() {
    if (const auto color = ChooseColor(this, commandColor_)) {
        SetCommandColor(*color);
    }
}

void TMainForm::N15Click() {
    SetBackColor(kDesignBackColor);
    SetTextColor(sonorite::clBlack);
    {
        LogMutexHold hold(state_.Log);
        FormatWholeLog(QtColor(sonorite::clBlack), std::nullopt);
    }
    SetCommandColor(sonorite::clPurple);
}

void TMainForm::N4Click() {
    LogMutexHold hold(state_.Log);
    const int size = LogFontSize();
    FormatWholeLog(std::nullopt, size < std::numeric_limits<int>::max() ? size + 1 : size);
}

void TMainForm::N5Click() {
    LogMutexHold hold(state_.Log);
    FormatWholeLog(std::nullopt, kDefaultLogSize);
}

void TMainForm::N21Click() {
    ui->N22->setChecked(false);
    ui->N21->setChecked(true);
    ui->HtmlLog1->setChecked(false);
    state_.UseRichTextLog = false;
    state_.UseHtmlLog = false;
}

void TMainForm::DiceCommand1Click() {
    state_.DiceCommands = !state_.DiceCommands;
    ui->DiceCommand1->setChecked(state_.DiceCommands);
}

void TMainForm::N22Click() {
    ui->N22->setChecked(true);
    ui->N21->setChecked(false);
    ui->HtmlLog1->setChecked(false);
    state_.UseRichTextLog = true;
    state_.UseHtmlLog = false;
}
