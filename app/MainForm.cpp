#include "app/MainForm.h"

#include "ui_MainForm.h"

#include "app/GameSystemControls.h"
#include "app/GuestListControl.h"
#include "app/MessageNetwork.h"
#include "app/OwnAddress.h"
#include "chat/LineComposer.h"
#include "chat/MessageLayout.h"
#include "chat/SendBatch.h"
#include "dice/Dice.h"
#include "dice/DiceRollerFaces.h"
#include "gui/ElidedLabel.h"
#include "gui/LogView.h"
#include "gui/MessageBoxes.h"
#include "gui/PlainToolTip.h"
#include "gui/ReachIndicator.h"
#include "gui/StatusBarRoom.h"
#include "journal/LogJournal.h"
#include "logfile/LogMarks.h"
#include "text/Cp932Qt.h"
#include "text/EraDate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTimer>

#include <ctime>
#include <exception>
#include <system_error>

namespace {

// Today's date for the log's first line, formatted on a thread of its own when one can be had.
std::future<std::u16string> FormatStartDate() {
    auto format = [now = std::time(nullptr)] { return sonorite::FormatEraDate(now); };
    try {
        return std::async(std::launch::async, format);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, format);
    }
}

} // namespace

TMainForm::TMainForm(sonorite::MainFormOptions options, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::MainForm>()), options_(std::move(options)) {
    startDate_ = FormatStartDate();
    ui->setupUi(this);
    ApplyDesignLook();
    ConnectCommands();

    // The window's message server listens while the window is built; it accepts only once
    // start-up has finished.
    network_ = new sonorite::MessageNetwork(
        {options_.Port, options_.BindAddress, options_.OwnAddress}, this);
    // Each signal runs as a command: nothing a handler throws reaches the event loop.
    connect(network_, &sonorite::MessageNetwork::messageReceived, this,
            [this](const QByteArray& sFrom, const QByteArray& sMsg) {
                RunCommand([&] { NMMSGServMSG(sFrom.toStdString(), sMsg.toStdString()); });
            });
    connect(network_, &sonorite::MessageNetwork::postOutcome, this,
            [this](int index, bool delivered) {
                RunCommand([&] { OnPostOutcome(index, delivered); });
            });
    connect(network_, &sonorite::MessageNetwork::sendFinished, this,
            [this] { RunCommand([this] { OnBatchDone(); }); });
    guestList_ = new sonorite::GuestListControl(
        network_, ui->Font1, ui->DiceCommand1, ui->StatusBar1,
        [this](const std::function<void()>& command) { RunCommand(command); }, this);
    if (network_->ListeningPort() == 0) {
        SayNotListening();
    }
    if (options_.PeerNames) {
        guestList_->SetNameLookup(options_.PeerNames);
    }
    // The send's report keeps its room beside the permanent pieces, served in this order.
    new sonorite::StatusBarRoom(ui->StatusBar1, statusText_,
                                {reach_, guestList_->Note(), gameSystem_->NameLabel()});
    CreateOwnAddress();
    // Seeded from the clock at start-up; a start-up that fails before then still rolls.
    dice_ = std::make_unique<sonorite::DiceRoller>(0);
}

TMainForm::~TMainForm() {
    // Stop everything that could still call back into the window before any of it goes.
    network_->Shutdown();
    ownAddress_->Close();
    if (busy_) {
        QApplication::restoreOverrideCursor();
    }
}

int TMainForm::ListeningPort() const {
    return network_->ListeningPort();
}

QString TMainForm::StatusText() const {
    return statusText_->text();
}

void TMainForm::SetStatusText(const QString& text) {
    statusText_->setText(text);
    // A report longer than its room ends in "…"; the whole of it shows on hovering.
    statusText_->setToolTip(sonorite::PlainToolTip(text));
}

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown

void TMainForm::FormCreate() {
    if (formCreated_) {
        return;
    }
    formCreated_ = true;
    RunCommand([this] {
        ownAddress_->DetectAtStart();
        dice_->Seed(static_cast<uint32_t>(std::time(nullptr)));
        LogCaretToEnd();
        LogInsertAtCaret(sonorite::FromUtf16(startDate_.get()));
        LogAddLine(sonorite::ProductName());
        state_.AppDir =
            options_.AppDir.isEmpty() ? QCoreApplication::applicationDirPath() : options_.AppDir;
        if (!state_.AppDir.endsWith(QLatin1Char('/'))) {
            state_.AppDir += QLatin1Char('/');
        }
        DecideFileLocations();
        ownAddress_->RemoveLeftovers(state_.SettingsFolder);
        if (FileIsPresent(NameListPath())) {
            LoadNameList(false);
        }
        state_.SettingsPath = state_.SettingsFolder + QStringLiteral("set.ini");
        ReadSettings();
    });
    // A journal left by an unclean end is offered back before anything new arrives. A quit
    // during start-up's dialogs leaves the journal as it is, to be offered at the next start.
    if (!quitRequested_) {
        RunCommand([this] {
            OfferLeftJournal();
            if (!quitRequested_) {
                OpenJournal();
            }
        });
    }
    if (quitRequested_) {
        close();
        return;
    }
    // Only now may anything be received: the log and its hold exist.
    RunCommand([this] {
        if (!network_->StartAccepting() && network_->ListeningPort() != 0) {
            SayNotListening(); // another program took the port in the meantime
        }
    });
}

void TMainForm::SayNotListening() {
    // Another program holds the port: this copy can send but receives nothing, not even its own
    // lines. Said where it stays, and in the status text until the first send.
    guestList_->SetNotListening(options_.Port);
    SetStatusText(QStringLiteral("ポート%1で受信できません。他のプログラムが使っています。")
                      .arg(options_.Port));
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
    ownAddress_->Close();
}

bool TMainForm::FileIsPresent(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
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
    if (busy_ && !batchInFlight_) {
        LeaveBusyState();
    }
}

void TMainForm::ShowDefaultError(const QString& message) {
    sonorite::ShowDefaultErrorBox(this, message);
}

bool TMainForm::FitsTheWire(const QString& field) {
    // The wire describes a field in four digits; a longer one would arrive broken.
    if (sonorite::FitsTheWire(field.toStdU16String())) {
        return true;
    }
    ShowMessage(sonorite::FromUtf16(std::u16string(sonorite::kTooLongRefusal)));
    return false;
}

void TMainForm::ShowMessage(const QString& text) {
    sonorite::ShowMessageBox(this, text);
}

// ---------------------------------------------------------------------------------------------
// The log

void TMainForm::LogCaretToEnd() {
    log_->CaretToEnd();
}

void TMainForm::LogSetBold(bool on) {
    log_->SetBold(on);
}

void TMainForm::LogAddLine(const QString& line) {
    log_->AddLine(line);
}

void TMainForm::LogInsertAtCaret(const QString& text) {
    log_->InsertAtCaret(text);
}

void TMainForm::FormatWholeLog(std::optional<QColor> color, std::optional<int> pointSize) {
    log_->FormatWhole(color, pointSize);
}

int TMainForm::LogFontSize() const {
    return log_->FontSize();
}

void TMainForm::ShowIncoming(const std::string& sender, const std::string& text) {
    log_->Apply(sonorite::LayoutMessage(sender, text), sonorite::MarksOfMessage(sender));
}

void TMainForm::NMMSGServMSG(const std::string& sFrom, const std::string& sMsg) {
    // A queued rendering runs when a log hold is released, from the hold's destructor: nothing
    // may escape it.
    state_.Log.RunOrQueue([this, sFrom, sMsg] {
        try {
            ShowIncoming(sFrom, sMsg);
        } catch (...) {
            // A full log drops the rest of this message, silently.
        }
        try {
            if (sonorite::IsShownKind(sFrom) && !isActiveWindow()) {
                // Players are often in another window between turns.
                QApplication::alert(this);
                emit attentionRequested();
            }
            emit messageShown();
        } catch (...) {
            // Only an observer can fail here; the message is shown.
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Closing

TMainForm::CloseAnswer TMainForm::FormCloseQuery() {
    const sonorite::LogoutAnswer answer = sonorite::AskLogout(this);
    if (quitRequested_) {
        return CloseAnswer::Close; // the question was ended by a quit: no logout line
    }
    switch (answer) {
    case sonorite::LogoutAnswer::Yes: {
        const QString text = QStringLiteral("ログアウト>>") + ui->ComboBox1->currentText();
        EnterBusyState();
        setWindowTitle(QStringLiteral("ログアウト中…"));
        RunCommand([&] { SendKindToAll(sonorite::MessageKind::Logout, text); });
        // A send that could not start has left the busy state already; the close goes ahead
        // whatever the sends give.
        return batchInFlight_ ? CloseAnswer::LogoutThenClose : CloseAnswer::Close;
    }
    case sonorite::LogoutAnswer::Cancel:
        return CloseAnswer::Stay;
    case sonorite::LogoutAnswer::No:
        break;
    }
    return CloseAnswer::Close;
}

bool TMainForm::SessionEnd(bool interactionAllowed) {
    // With a dialog open the question would stand on top of it: closed without asking.
    if (!interactionAllowed || busy_ || QApplication::activeModalWidget() != nullptr ||
        QApplication::activePopupWidget() != nullptr) {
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
