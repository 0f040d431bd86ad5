// The file commands of the main window and the small commands around them: saving the log,
// the name list, copying, the IP check page and the version box.

#include "MainForm.h"

#include "ui_MainForm.h"

#include "AppError.h"
#include "ColorQt.h"
#include "Cp932Qt.h"
#include "NameList.h"
#include "RtfWriter.h"
#include "SavedLog.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <ctime>

namespace {

// The log as plain text: code page 932, lines separated by CR LF.
std::string LogAsText(const QTextDocument& document) {
    QString text = document.toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return sonorite::ToCp932(text);
}

// The log as RTF: every run of equal colour, size and weight.
std::string LogAsRtf(const QTextDocument& document, int fallbackPointSize) {
    std::vector<sonorite::RtfRun> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin() && !runs.empty()) {
            runs.back().text += '\n';
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QColor color = format.foreground().color();
            const int size = format.hasProperty(QTextFormat::FontPointSize)
                                 ? static_cast<int>(format.fontPointSize())
                                 : fallbackPointSize;
            runs.push_back({sonorite::ToCp932(fragment.text()), sonorite::FromQColor(color), size,
                            format.fontWeight() >= QFont::Bold});
        }
    }
    return sonorite::WriteRtf(runs);
}

} // namespace

void TMainForm::N2Click() {
    LogMutexHold hold(state_.Log); // until the confirmation is closed
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const bool rtf = state_.UseRichTextLog;
    const QString path = state_.AppDir + QString::fromStdString(sonorite::SavedLogName(local, rtf));
    const QTextDocument& document = *ui->RichEdit1->document();
    const std::string bytes = rtf ? LogAsRtf(document, LogFontSize()) : LogAsText(document);
    switch (sonorite::WriteSavedLog(std::filesystem::path(path.toStdString()), bytes)) {
    case sonorite::FileWriteResult::Written:
        break;
    case sonorite::FileWriteResult::CannotCreate:
        throw sonorite::AppError(
            (QStringLiteral("ファイル ") + path + QStringLiteral(" を作成できません"))
                .toStdString());
    case sonorite::FileWriteResult::WriteFailed:
        throw sonorite::AppError("ストリームへの書き込みに失敗しました");
    }
    ShowMessage(QStringLiteral("ログを保存しました"));
}

void TMainForm::LoadNameList(bool reportToUser) {
    const QString path = state_.AppDir + QStringLiteral("name.txt");
    const sonorite::NameListFile file =
        sonorite::ReadNameListFile(std::filesystem::path(path.toStdString()));
    if (file.status != sonorite::NameListStatus::Loaded) {
        throw sonorite::AppError(
            (QStringLiteral("ファイル ") + path + QStringLiteral(" は開けません")).toStdString());
    }
    // The name the user has typed stays in the edit part.
    const QString typed = ui->ComboBox1->currentText();
    ui->ComboBox1->clear();
    for (const std::string& name : file.names) {
        ui->ComboBox1->addItem(sonorite::FromCp932(name));
    }
    ui->ComboBox1->setEditText(typed);
    if (reportToUser) {
        ShowMessage(QStringLiteral("名前ファイルを読み込みました"));
    }
}

void TMainForm::N6Click() {
    ui->EInput->setEnabled(false);
    ui->ComboBox1->setEnabled(false);
    struct EnableAgain {
        Ui::MainForm* ui;
        ~EnableAgain() {
            ui->EInput->setEnabled(true);
            ui->ComboBox1->setEnabled(true);
        }
    } enableAgain{ui.get()};
    if (FileIsPresent(state_.AppDir + QStringLiteral("name.txt"))) {
        LoadNameList(true);
    } else {
        ShowMessage(QStringLiteral("名前ファイルがありません"));
    }
}

void TMainForm::Copy1Click() {
    LogMutexHold hold(state_.Log);
    ui->RichEdit1->copy(); // rich text and plain text
}

void TMainForm::IP1Click() {
    // Handed to the desktop's handler for the address, never to a shell.
    if (!state_.IpCheckUrl.isEmpty()) {
        QDesktopServices::openUrl(QUrl::fromUserInput(state_.IpCheckUrl));
    }
}

void TMainForm::About1Click() {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("バージョン情報"),
                    QStringLiteral("ソノリテ Ver.1.10\n\nTRPG のための小さなチャット"),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("AboutBox"));
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}
