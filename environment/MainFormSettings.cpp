// The appearance of the main window: set.ini at start-up and at close, and the colour and
// font-size commands.

#include "MainForm.h"

#include "ui_MainForm.h"

#include "AppError.h"
#include "Color.h"
#include "ColorQt.h"
#include "Cp932Qt.h"
#include "FontColor.h"
#include "ProfileFile.h"

#include <QColorDialog>
#include <QTextCursor>

#include <limits>

namespace {

using sonorite::TColor;

constexpr TColor kDesignBackColor = 14540284; // 0x00DDDDFC, a light pink
constexpr int kDefaultLogSize = 10;
// The page that shows the address the world sees; only its path is fixed.
const char* const kDefaultIpCheckUrl = "http://www.sonorite.example/cgi-bin/ip/ip.cgi";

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
        // Greyed while disabled: during a send, and "○限定メッセージ" before any peer is set.
        sonorite::SetFontColor(label, QPalette::WindowText, QtColor(color));
    }
}

int TMainForm::LogFontSize() const {
    if (insertionFormat_.hasProperty(QTextFormat::FontPointSize)) {
        return static_cast<int>(insertionFormat_.fontPointSize());
    }
    const QFont base = ui->RichEdit1->document()->defaultFont();
    if (base.pointSizeF() > 0) {
        return static_cast<int>(base.pointSizeF());
    }
    return base.pixelSize() * 72 / 96; // the design font is given in pixels
}

void TMainForm::ReadSettings() {
    const sonorite::ProfileFile settings(FilePath(state_.SettingsPath));
    const auto readColor = [&settings](const char* key, const char* defaultText) {
        const std::string text = settings.ReadString("Color", key, defaultText);
        const std::optional<TColor> color = sonorite::StringToColor(text);
        if (!color) {
            throw sonorite::AppError((QLatin1Char('\'') + sonorite::FromCp932(text) +
                                      QStringLiteral("' は整数ではありません"))
                                         .toStdString());
        }
        return *color;
    };
    SetBackColor(readColor("Back", "0x00DDDDFC"));
    const TColor text = readColor("Moji", "clBlack");
    SetTextColor(text);
    const int size = settings.ReadInteger("Font", "Size", kDefaultLogSize);
    FormatWholeLog(QtColor(text), size);
    SetCommandColor(readColor("Com", "clPurple"));
    state_.UseRichTextLog = settings.ReadInteger("Text", "UseRT", 0) != 0;
    ui->N22->setChecked(state_.UseRichTextLog);
    ui->N21->setChecked(!state_.UseRichTextLog);
    state_.IpCheckUrl =
        sonorite::FromCp932(settings.ReadString("System", "IPURL", kDefaultIpCheckUrl));
}

void TMainForm::WriteSettings() {
    sonorite::ProfileFile settings(FilePath(state_.SettingsPath));
    const auto write = [this, &settings](const char* section, const char* key,
                                         const std::string& value) {
        if (!settings.WriteString(section, key, value)) {
            throw sonorite::AppError(
                (state_.SettingsPath + QStringLiteral(" に書き込めません")).toStdString());
        }
    };
    write("Font", "Size", std::to_string(LogFontSize()));
    write("Color", "Back", sonorite::ColorToString(backColor_));
    write("Color", "Moji", sonorite::ColorToString(textColor_));
    write("Color", "Com", sonorite::ColorToString(commandColor_));
    write("Text", "UseRT", state_.UseRichTextLog ? "1" : "0");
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
    state_.UseRichTextLog = false;
}

void TMainForm::N22Click() {
    ui->N22->setChecked(true);
    ui->N21->setChecked(false);
    state_.UseRichTextLog = true;
}
