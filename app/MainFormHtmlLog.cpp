// The HTML log and the speakers' own colours: the two menu items and saving the log as a page.

#include "ui_MainForm.h"

#include "app/MainForm.h"
#include "gui/LogView.h"
#include "gui/MessageBoxes.h"
#include "logfile/LogExport.h"
#include "logfile/SavedLog.h"
#include "settings/ColorQt.h"

#include <QTextBlock>
#include <QTextDocument>

void TMainForm::HtmlLog1Click() {
    ui->N21->setChecked(false);
    ui->N22->setChecked(false);
    ui->HtmlLog1->setChecked(true);
    state_.UseHtmlLog = true;
}

void TMainForm::SpeakerColors1Click() {
    LogMutexHold hold(state_.Log);
    state_.SpeakerColors = !state_.SpeakerColors;
    ui->SpeakerColors1->setChecked(state_.SpeakerColors);
    ApplySpeakerColors();
}

void TMainForm::ApplySpeakerColors() {
    if (!log_) {
        return;
    }
    log_->SetSpeakerColors(state_.SpeakerColors ? std::optional<sonorite::TColor>(
                                                      sonorite::FromQColor(QtColor(backColor_)))
                                                : std::nullopt);
}

QString TMainForm::SaveHtmlLog(const std::tm& local) {
    const QTextDocument& document = *ui->RichEdit1->document();
    sonorite::HtmlLook look;
    // The log's first line is the date of the session's start.
    look.title = document.firstBlock().text() + QStringLiteral(" - ") + sonorite::ProductName();
    look.background = sonorite::FromQColor(QtColor(backColor_));
    look.textColor = sonorite::FromQColor(ui->RichEdit1->palette().color(QPalette::Text));
    look.pointSize = LogFontSize();
    const sonorite::NewSavedLog saved = sonorite::WriteNewSavedLog(
        std::filesystem::path(state_.SavedLogFolder.toStdString()),
        sonorite::SavedHtmlLogName(local), sonorite::LogAsHtml(document, look));
    const QString path = QString::fromStdString(saved.path.string());
    sonorite::RequireSavedLogWritten(saved.result, path.toStdString());
    return path;
}
