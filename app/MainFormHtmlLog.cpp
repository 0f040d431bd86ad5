// The HTML log and the speakers' own colours: what the window marks in its log for them, the
// two menu items, and saving the log as a page.

#include "app/MainForm.h"

#include "ui_MainForm.h"

#include "app/AppError.h"
#include "logfile/LogExport.h"
#include "logfile/LogMarks.h"
#include "logfile/SavedLog.h"
#include "settings/ColorQt.h"
#include "settings/SpeakerColor.h"
#include "text/TextToIntOrZero.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

const QString kPageProductName = QStringLiteral("ソノリテ");

} // namespace

void TMainForm::LogAddSpeakerLine(const QString& line, const std::string& sender) {
    // Only a chat line's speaker has a name; a dice line's mark keeps the log's colour.
    const bool named = TextToIntOrZero(sender) == 0;
    const qint64 key =
        named ? static_cast<qint64>(sonorite::SpeakerKey(sender)) : sonorite::kNoSpeakerKey;
    struct Restore {
        QTextCharFormat& format;
        QTextCharFormat saved;
        ~Restore() { format = saved; }
    } restore{insertionFormat_, insertionFormat_};
    insertionFormat_.setProperty(sonorite::kLogSpeakerProperty, key);
    if (named && state_.SpeakerColors) {
        insertionFormat_.setForeground(QtColor(sonorite::SpeakerColor(
            static_cast<uint32_t>(key), sonorite::FromQColor(QtColor(backColor_)))));
    }
    LogAddLine(line);
}

void TMainForm::ColorSpeakers() {
    QTextDocument* document = ui->RichEdit1->document();
    const sonorite::TColor background = sonorite::FromQColor(QtColor(backColor_));
    QTextCursor cursor(document);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            const QVariant key = format.property(sonorite::kLogSpeakerProperty);
            if (!key.isValid() || key.toLongLong() < 0) {
                continue;
            }
            if (state_.SpeakerColors) {
                format.setForeground(QtColor(
                    sonorite::SpeakerColor(static_cast<uint32_t>(key.toLongLong()), background)));
            } else if (insertionFormat_.hasProperty(QTextFormat::ForegroundBrush)) {
                // Off, a name is in the colour the rest of the log has.
                format.setForeground(insertionFormat_.foreground());
            } else {
                format.clearForeground();
            }
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
}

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
    ColorSpeakers();
}

QString TMainForm::SaveHtmlLog(const std::tm& local) {
    const QTextDocument& document = *ui->RichEdit1->document();
    sonorite::HtmlLook look;
    // The log's first line is the date of the session's start.
    look.title = document.firstBlock().text() + QStringLiteral(" - ") + kPageProductName;
    look.background = sonorite::FromQColor(QtColor(backColor_));
    look.textColor = sonorite::FromQColor(ui->RichEdit1->palette().color(QPalette::Text));
    look.pointSize = LogFontSize();
    const sonorite::NewSavedLog saved = sonorite::WriteNewSavedLog(
        std::filesystem::path(state_.SavedLogFolder.toStdString()),
        sonorite::SavedHtmlLogName(local), sonorite::LogAsHtml(document, look));
    const QString path = QString::fromStdString(saved.path.string());
    switch (saved.result) {
    case sonorite::FileWriteResult::Written:
        break;
    case sonorite::FileWriteResult::CannotCreate:
        throw sonorite::AppError(
            (QStringLiteral("ファイル ") + path + QStringLiteral(" を作成できません"))
                .toStdString());
    case sonorite::FileWriteResult::WriteFailed:
        throw sonorite::AppError("ストリームへの書き込みに失敗しました");
    }
    return path;
}
