#include "app/MainForm.h"

#include "ui_MainForm.h"

#include "app/AppError.h"
#include "chat/MessageLayout.h"
#include "app/MessageNetwork.h"
#include "dice/Dice.h"
#include "dice/DiceCommand.h"
#include "dice/DiceRollerFaces.h"
#include "journal/LogJournal.h"
#include "router/Ipv6Pinhole.h"
#include "router/PortMapping.h"
#include "text/Cp932Qt.h"
#include "text/EraDate.h"
#include "text/TextToIntOrZero.h"
#include "transport/MessageFrame.h"
#include "gui/DesignFont.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <ctime>
#include <exception>

namespace {

const QString kProductName = QStringLiteral("ソノリテ");

// Received texts may end lines with CR LF (Windows peers) or CR alone; the log keeps one
// paragraph break for each.
QString NormalizeLineBreaks(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

TMainForm::TMainForm(MainFormOptions options, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::MainForm>()), options_(std::move(options)) {
    ui->setupUi(this);
    ApplyDesignLook();
    ConnectCommands();

    // The window's message server listens while the window is built; it accepts only once
    // start-up has finished.
    network_ = new MessageNetwork({options_.Port, options_.BindAddress}, this);
    connect(network_, &MessageNetwork::messageReceived, this,
            [this](const QByteArray& sFrom, const QByteArray& sMsg) {
                NMMSGServMSG(sFrom.toStdString(), sMsg.toStdString());
            });
    connect(network_, &MessageNetwork::postOutcome, this, &TMainForm::OnPostOutcome);
    connect(network_, &MessageNetwork::sendFinished, this, &TMainForm::OnBatchDone);
    // Seeded from the clock at start-up; a start-up that fails before then still rolls.
    dice_ = std::make_unique<sonorite::DiceRoller>(0);
}

TMainForm::~TMainForm() {
    // Stop everything that could still call back into the window before any of it goes.
    network_->Shutdown();
    StopRouterMethod(true);
    for (std::thread& stopper : mappingStoppers_) {
        stopper.join();
    }
    if (busy_) {
        QApplication::restoreOverrideCursor();
    }
    FormDestroy();
}

void TMainForm::ApplyDesignLook() {
    setWindowTitle(kProductName);
    setFont(sonorite::DesignFont(13, false));
    const QFont labelFont = sonorite::DesignFont(13, true);
    for (QLabel* label : {ui->Label1, ui->Label3, ui->Label4, static_cast<QLabel*>(ui->Label5),
                          static_cast<QLabel*>(ui->Label6), static_cast<QLabel*>(ui->Label7),
                          static_cast<QLabel*>(ui->Label9)}) {
        label->setFont(labelFont);
    }
    for (QLabel* command : {ui->Label5, ui->Label6, ui->Label7, ui->Label9}) {
        command->setCursor(Qt::PointingHandCursor);
    }
    ui->EInput->installEventFilter(this);

    // Name the separators of the menus, as every item has a name.
    const char* fileSeparators[] = {"N17"};
    const char* settingsSeparators[] = {"N19", "N18", "N1", "N9"};
    int index = 0;
    for (QAction* action : ui->File1->actions()) {
        if (action->isSeparator() && index < 1)
            action->setObjectName(fileSeparators[index++]);
    }
    index = 0;
    for (QAction* action : ui->Font1->actions()) {
        if (action->isSeparator() && index < 4)
            action->setObjectName(settingsSeparators[index++]);
    }

    // The log: read-only rich text, selectable, selection kept visible without the focus.
    QTextEdit* log = ui->RichEdit1;
    log->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    log->document()->setDefaultFont(sonorite::DesignFont(13, false));
    log->setUndoRedoEnabled(false);
    QPalette logPalette = log->palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
        logPalette.setColor(QPalette::Inactive, role, logPalette.color(QPalette::Active, role));
    }
    log->setPalette(logPalette);
    log->addAction(ui->Copy1);

    statusText_ = new QLabel(kProductName, ui->StatusBar1);
    statusText_->setObjectName(QStringLiteral("StatusText"));
    // Peer names are shown as typed, and a long report is cut at the window's edge instead of
    // widening the window.
    statusText_->setTextFormat(Qt::PlainText);
    statusText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui->StatusBar1->addWidget(statusText_, 1);
    CreateReachIndicator();
    ui->StatusBar1->setFixedHeight(19);

    // Client area 585 x 445 below the menu bar.
    resize(585, 445 + ui->MainMenu1->sizeHint().height());
    ui->EInput->setFocus();

    insertionFormat_.setFontWeight(QFont::Normal);
    SetDesignColors();
}

void TMainForm::ConnectCommands() {
    auto bind = [this](auto* sender, auto signal, void (TMainForm::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { RunCommand([this, handler] { (this->*handler)(); }); });
    };
    bind(ui->Label5, &ClickableLabel::clicked, &TMainForm::Label5Click);
    bind(ui->Label6, &ClickableLabel::clicked, &TMainForm::Label6Click);
    bind(ui->Label7, &ClickableLabel::clicked, &TMainForm::Label7Click);
    bind(ui->Label9, &ClickableLabel::clicked, &TMainForm::Label9Click);
    bind(ui->N11, &QAction::triggered, &TMainForm::N11Click);
    bind(ui->N7, &QAction::triggered, &TMainForm::N7Click);
    bind(ui->N8, &QAction::triggered, &TMainForm::N8Click);
    bind(ui->N3, &QAction::triggered, &TMainForm::N2Click);
    bind(ui->N6, &QAction::triggered, &TMainForm::N6Click);
    bind(ui->Copy1, &QAction::triggered, &TMainForm::Copy1Click);
    bind(ui->IP1, &QAction::triggered, &TMainForm::IP1Click);
    bind(ui->About1, &QAction::triggered, &TMainForm::About1Click);
    bind(ui->N10, &QAction::triggered, &TMainForm::N10Click);
    bind(ui->N12, &QAction::triggered, &TMainForm::N12Click);
    bind(ui->N13, &QAction::triggered, &TMainForm::N13Click);
    bind(ui->N15, &QAction::triggered, &TMainForm::N15Click);
    bind(ui->N4, &QAction::triggered, &TMainForm::N4Click);
    bind(ui->N5, &QAction::triggered, &TMainForm::N5Click);
    bind(ui->N21, &QAction::triggered, &TMainForm::N21Click);
    bind(ui->N22, &QAction::triggered, &TMainForm::N22Click);
    bind(ui->Router1, &QAction::triggered, &TMainForm::Router1Click);
    bind(ui->Ipv61, &QAction::triggered, &TMainForm::Ipv61Click);
    bind(ui->DiceCommand1, &QAction::triggered, &TMainForm::DiceCommand1Click);
    connect(ui->RichEdit1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("PopupMenu1"));
        menu.addAction(ui->Copy1);
        menu.exec(ui->RichEdit1->mapToGlobal(at));
    });
}

int TMainForm::ListeningPort() const {
    return network_->ListeningPort();
}

QString TMainForm::StatusText() const {
    return statusText_->text();
}

void TMainForm::SetStatusText(const QString& text) {
    statusText_->setText(text);
    // A report longer than the window is cut at its edge; the whole of it shows on hovering,
    // peer names as typed (a tool tip would otherwise take "<b>" in a name for markup).
    statusText_->setToolTip(text.isEmpty() ? QString()
                                           : QStringLiteral("<p>") + text.toHtmlEscaped() +
                                                 QStringLiteral("</p>"));
}

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown

void TMainForm::FormCreate() {
    if (formCreated_) {
        return;
    }
    formCreated_ = true;
    RunCommand([this] {
        DetectOwnAddressAtStart();
        dice_->Seed(static_cast<uint32_t>(std::time(nullptr)));
        LogCaretToEnd();
        LogInsertAtCaret(sonorite::FromUtf16(sonorite::FormatEraDate(std::time(nullptr))));
        LogAddLine(kProductName);
        state_.AppDir =
            options_.AppDir.isEmpty() ? QCoreApplication::applicationDirPath() : options_.AppDir;
        if (!state_.AppDir.endsWith(QLatin1Char('/'))) {
            state_.AppDir += QLatin1Char('/');
        }
        DecideFileLocations();
        RemoveRouterLeftovers();
        if (FileIsPresent(NameListPath())) {
            LoadNameList(false);
        }
        state_.SettingsPath = state_.SettingsFolder + QStringLiteral("set.ini");
        ReadSettings();
    });
    // A journal left by an unclean end is offered back before anything new arrives.
    RunCommand([this] {
        OfferLeftJournal();
        OpenJournal();
    });
    // Only now may anything be received: the log and its hold exist.
    RunCommand([this] { network_->StartAccepting(); });
}

void TMainForm::FormClose() {
    if (formClosed_) {
        return;
    }
    formClosed_ = true;
    if (!state_.SettingsPath.isEmpty()) {
        RunCommand([this] { WriteSettings(); });
    }
    // An orderly end: the log needs no rescue, and the router forgets this copy.
    if (journal_) {
        // Messages still arriving are no longer journaled (the network keeps the closed
        // journal alive until its threads are joined).
        journal_->Close();
        journal_.reset();
    }
    StopRouterMethod(true);
    if (state_.RasLibrary && options_.FreeRemoteAccess) {
        options_.FreeRemoteAccess();
    }
    state_.RasLibrary = false;
}

void TMainForm::FormDestroy() {
    // The log hold goes with AppState; the services that rendered into the log were joined.
}

bool TMainForm::FileIsPresent(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    const QString pattern = info.fileName();
    if (!pattern.contains(QLatin1Char('*')) && !pattern.contains(QLatin1Char('?'))) {
        return info.exists() || info.isSymLink();
    }
    const QDir dir = info.dir();
    return !dir.entryList({pattern}, QDir::AllEntries | QDir::Hidden | QDir::System |
                                         QDir::NoDotAndDotDot | QDir::CaseSensitive)
                .isEmpty();
}

// ---------------------------------------------------------------------------------------------
// Errors and messages

void TMainForm::RunCommand(const std::function<void()>& command) {
    try {
        command();
        return;
    } catch (const std::exception& error) {
        ShowDefaultError(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowDefaultError(QStringLiteral("Unknown error"));
    }
    // A command that failed between entering the busy state and handing its sends over would
    // otherwise leave the window busy for good: nothing else would end it.
    batch_.clear();
    if (busy_ && !batchInFlight_) {
        LeaveBusyState();
    }
}

void TMainForm::ShowDefaultError(const QString& message) {
    QMessageBox box(QMessageBox::Critical, kProductName, message + QLatin1Char('.'),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("DefaultErrorBox"));
    box.setTextFormat(Qt::PlainText); // error texts may hold paths and texts from files
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

bool TMainForm::FitsTheWire(const QString& field) {
    // The wire describes a field in four digits; a longer one would arrive broken.
    if (sonorite::ToCp932(field).size() <= sonorite::MaxFieldBytes) {
        return true;
    }
    ShowMessage(QStringLiteral("メッセージが長すぎます（9999バイトまで）"));
    return false;
}

void TMainForm::ShowMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, kProductName, text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

// ---------------------------------------------------------------------------------------------
// The log

void TMainForm::LogCaretToEnd() {
    QTextCursor cursor = ui->RichEdit1->textCursor();
    cursor.movePosition(QTextCursor::End);
    ui->RichEdit1->setTextCursor(cursor);
}

void TMainForm::LogSetBold(bool on) {
    insertionFormat_.setFontWeight(on ? QFont::Bold : QFont::Normal);
}

void TMainForm::LogAddLine(const QString& line) {
    QTextDocument* document = ui->RichEdit1->document();
    const QString text = NormalizeLineBreaks(line);
    // characterCount() includes the document's closing paragraph mark.
    if (document->characterCount() - 1 + text.size() + 1 > options_.LogLengthLimit) {
        throw sonorite::AppError("RichEdit での行の挿入エラー");
    }
    QTextCursor cursor = ui->RichEdit1->textCursor();
    cursor.movePosition(QTextCursor::End);
    const QTextBlock last = document->lastBlock();
    if (last.length() <= 1) {
        cursor.insertText(text + QLatin1Char('\n'), insertionFormat_);
    } else {
        cursor.insertText(QLatin1Char('\n') + text, insertionFormat_);
    }
    ui->RichEdit1->setTextCursor(cursor);
}

void TMainForm::LogInsertAtCaret(const QString& text) {
    QTextCursor cursor = ui->RichEdit1->textCursor();
    const qsizetype room = options_.LogLengthLimit -
                           (ui->RichEdit1->document()->characterCount() - 1) +
                           (cursor.selectionEnd() - cursor.selectionStart());
    cursor.insertText(NormalizeLineBreaks(text).left(std::max<qsizetype>(room, 0)),
                      insertionFormat_);
    ui->RichEdit1->setTextCursor(cursor);
}

void TMainForm::FormatWholeLog(std::optional<QColor> color, std::optional<int> pointSize) {
    QTextCharFormat format;
    if (color) {
        format.setForeground(*color);
        insertionFormat_.setForeground(*color);
    }
    if (pointSize) {
        format.setFontPointSize(*pointSize);
        insertionFormat_.setFontPointSize(*pointSize);
    }
    QTextCursor cursor(ui->RichEdit1->document());
    cursor.select(QTextCursor::Document);
    cursor.mergeCharFormat(format);
    // Text added later takes insertionFormat_, which now carries the same colour and size.
    LogCaretToEnd();
}

void TMainForm::ShowIncoming(const std::string& sender, const std::string& text) {
    insertionFormat_.setFontWeight(QFont::Normal);
    for (const sonorite::LogOperation& operation : sonorite::LayoutMessage(sender, text)) {
        switch (operation.kind) {
        case sonorite::LogOperation::Kind::CaretToEnd:
            LogCaretToEnd();
            break;
        case sonorite::LogOperation::Kind::SetBold:
            LogSetBold(operation.bold);
            break;
        case sonorite::LogOperation::Kind::AddLine:
            LogAddLine(operation.text);
            break;
        case sonorite::LogOperation::Kind::InsertAtCaret:
            LogInsertAtCaret(operation.text);
            break;
        }
    }
}

void TMainForm::NMMSGServMSG(const std::string& sFrom, const std::string& sMsg) {
    state_.Log.RunOrQueue([this, sFrom, sMsg] {
        try {
            ShowIncoming(sFrom, sMsg);
        } catch (...) {
            // A full log drops the rest of this message, silently.
        }
        insertionFormat_.setFontWeight(QFont::Normal);
        if (sonorite::IsShownKind(sFrom) && !isActiveWindow()) {
            // Players are often in another window between turns.
            QApplication::alert(this);
            emit attentionRequested();
        }
        emit messageShown();
    });
}

// ---------------------------------------------------------------------------------------------
// Sending

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->EInput && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            QChar typed(13);
            RunCommand([this, &typed] { EInputKeyPress(typed); });
            return true; // Enter never reaches the field itself
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::EInputKeyPress(QChar& key) {
    if (key != QChar(13)) {
        return;
    }
    const QString message = ui->EInput->text();
    const QString name = ui->ComboBox1->currentText();
    if (message.isEmpty()) {
        key = QChar();
        ShowMessage(QStringLiteral("入力がありません"));
        return;
    }
    if (name.isEmpty()) {
        key = QChar();
        ShowMessage(QStringLiteral("名前が入力されていません"));
        return;
    }
    if (TextToIntOrZero(sonorite::ToCp932(name)) != 0) {
        key = QChar();
        ShowMessage(QStringLiteral("数字のみの名前は使用しないでください"));
        return;
    }
    if (!FitsTheWire(message) || !FitsTheWire(name)) {
        key = QChar();
        return;
    }
    key = QChar();
    if (SendDiceCommand(name, message)) {
        return;
    }
    ui->EInput->clear();
    EnterBusyState();
    SendToAll(name, message);
}

bool TMainForm::SendDiceCommand(const QString& name, const QString& line) {
    if (!state_.DiceCommands) {
        return false;
    }
    sonorite::DiceRollerFaces faces(*dice_);
    const sonorite::DiceOutcome outcome = sonorite::RollDiceCommand(line.toStdString(), faces);
    if (!outcome.isCommand) {
        return false;
    }
    if (!outcome.refusal.empty()) {
        ShowMessage(QString::fromStdString(outcome.refusal)); // the typed line stays
        return true;
    }
    QString text = QString::fromStdString(outcome.text);
    if (!outcome.comment.empty()) {
        text += QLatin1Char(' ') + QString::fromStdString(outcome.comment);
    }
    text += QStringLiteral("（") + name + QStringLiteral("）");
    // Repeated rolls take several lines; Windows copies break lines with CR LF.
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (!FitsTheWire(text)) {
        return true;
    }
    ui->EInput->clear();
    EnterBusyState();
    if (!outcome.secret) {
        SendToAll(QStringLiteral("1"), text);
        return true;
    }
    // A secret roll: the numbers only to this copy, the others see that a roll was made.
    const std::string notice =
        sonorite::ToCp932(QStringLiteral("シークレットダイス（") + name + QStringLiteral("）"));
    BeginBatch(QStringLiteral("1"));
    AddDestination({sonorite::ToCp932(SelfSendAddress()), sonorite::ToCp932(text), true, {}});
    const PeerTable& peers = state_.Peers;
    for (int i = 0; i < peers.PeerCount && i < PeerSlotCount; ++i) {
        AddDestination({sonorite::ToCp932(peers.PeerAddress[i]), notice, false, peers.PeerName[i]});
    }
    SubmitBatch();
    return true;
}

void TMainForm::EnterBusyState() {
    for (QWidget* widget : std::initializer_list<QWidget*>{ui->EInput, ui->ComboBox1, ui->Label5,
                                                           ui->Label6, ui->Label7, ui->Label9}) {
        widget->setEnabled(false);
    }
    if (!busy_) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
    }
    ui->N11->setEnabled(false);
    ui->File1->menuAction()->setEnabled(false);
    ui->Font1->menuAction()->setEnabled(false);
    SetStatusText(QString());
    busy_ = true;
}

void TMainForm::LeaveBusyState() {
    for (QWidget* widget : std::initializer_list<QWidget*>{ui->EInput, ui->ComboBox1, ui->Label5,
                                                           ui->Label6, ui->Label7, ui->Label9}) {
        widget->setEnabled(true);
    }
    if (busy_) {
        QApplication::restoreOverrideCursor();
    }
    ui->N11->setEnabled(true);
    ui->File1->menuAction()->setEnabled(true);
    ui->Font1->menuAction()->setEnabled(true);
    ui->EInput->setFocus();
    busy_ = false;
}

void TMainForm::BeginBatch(const QString& sender) {
    batchFromName_ = sonorite::ToCp932(sender);
    batch_.clear();
}

void TMainForm::AddDestination(PendingDestination destination) {
    batch_.push_back(std::move(destination));
}

void TMainForm::SendToAll(const QString& sender, const QString& text) {
    // Captured now, on the GUI thread: the own address, the peers and the text.
    const std::string bytes = sonorite::ToCp932(text);
    BeginBatch(sender);
    AddDestination({sonorite::ToCp932(SelfSendAddress()), bytes, true, QString()});
    const PeerTable& peers = state_.Peers;
    for (int i = 0; i < peers.PeerCount && i < 5; ++i) {
        AddDestination({sonorite::ToCp932(peers.PeerAddress[i]), bytes, false, peers.PeerName[i]});
    }
    SubmitBatch();
}

void TMainForm::SubmitBatch() {
    inFlight_ = std::move(batch_);
    batch_.clear();
    std::vector<std::string> hosts;
    std::vector<std::string> texts;
    for (const PendingDestination& destination : inFlight_) {
        hosts.push_back(destination.Host);
        texts.push_back(destination.Text);
    }
    network_->Send(batchFromName_, std::move(hosts), std::move(texts));
    batchInFlight_ = true;
}

void TMainForm::OnPostOutcome(int index, bool delivered) {
    if (index < 0 || static_cast<size_t>(index) >= inFlight_.size()) {
        return;
    }
    const PendingDestination& destination = inFlight_[static_cast<size_t>(index)];
    if (destination.IsSelf) {
        if (!delivered) {
            SetStatusText(QStringLiteral("○自分への送信エラー"));
        }
        return;
    }
    const QString piece = delivered ? QStringLiteral("○送信（") : QStringLiteral("○エラー（");
    SetStatusText(statusText_->text() + piece + destination.PeerName + QStringLiteral("）"));
}

void TMainForm::OnBatchDone() {
    batchInFlight_ = false;
    inFlight_.clear();
    LeaveBusyState();
    emit sendFinished();
    if (closeRequestedDuringSend_ || closeAfterLogout_) {
        closeRequestedDuringSend_ = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

// ---------------------------------------------------------------------------------------------
// Closing

TMainForm::CloseAnswer TMainForm::FormCloseQuery() {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("ログアウトメッセージの確認"),
                    QStringLiteral("ログアウトメッセージを送ってから終了しますか？"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("LogoutQuestion"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("キャンセル"));
    switch (box.exec()) {
    case QMessageBox::Yes: {
        const QString text = QStringLiteral("ログアウト>>") + ui->ComboBox1->currentText();
        EnterBusyState();
        setWindowTitle(QStringLiteral("ログアウト中…"));
        RunCommand([&] { SendToAll(QStringLiteral("4"), text); });
        // A send that could not start has left the busy state already; the close goes ahead
        // whatever the sends give.
        return batchInFlight_ ? CloseAnswer::LogoutThenClose : CloseAnswer::Close;
    }
    case QMessageBox::Cancel:
        return CloseAnswer::Stay;
    default:
        return CloseAnswer::Close;
    }
}

void TMainForm::CloseWithoutQuestion() {
    closeWithoutQuestion_ = true;
    close();
}

bool TMainForm::SessionEnd(bool interactionAllowed) {
    if (!interactionAllowed || busy_) {
        CloseWithoutQuestion();
        return true;
    }
    switch (FormCloseQuery()) {
    case CloseAnswer::Stay:
        return false;
    case CloseAnswer::LogoutThenClose:
        closeAfterLogout_ = true; // closes when the logout line has been sent
        return true;
    case CloseAnswer::Close:
        CloseWithoutQuestion();
        return true;
    }
    return true;
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (busy_) {
        // The window is never taken down under a running send; the request is answered when
        // the send is over.
        if (!closeAfterLogout_) {
            closeRequestedDuringSend_ = true;
        }
        event->ignore();
        return;
    }
    if (!closeAfterLogout_ && !closeWithoutQuestion_) {
        switch (FormCloseQuery()) {
        case CloseAnswer::Stay:
            event->ignore();
            return;
        case CloseAnswer::LogoutThenClose:
            closeAfterLogout_ = true;
            event->ignore();
            return;
        case CloseAnswer::Close:
            break;
        }
    }
    FormClose();
    event->accept();
}
