#pragma once

#include "app/AppState.h"
#include "app/MainFormOptions.h"
#include "journal/JournalFormat.h"
#include "settings/Color.h"
#include "transport/MessageFrame.h"

#include <QMainWindow>

#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ui {
class MainForm;
}
namespace sonorite {
class ElidedLabel;
class GameSystemControls;
class MessageNetwork;
class DiceRoller;
class GuestListControl;
struct InputMethodSession;
class LogJournal;
class LogView;
class OwnAddress;
class ReachIndicator;
class SendBatch;
struct PortMappingStatus;
} // namespace sonorite

// The main window: the input panel, the message log, the status bar, and the network side
// (MessageNetwork: the listening server and the sending thread). Every member runs on the GUI
// thread; the network reaches the window only through MessageNetwork's queued signals.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(sonorite::MainFormOptions options = sonorite::MainFormOptions::System(),
                       QWidget* parent = nullptr);
    ~TMainForm() override;

    // Start-up after construction; nothing is received before it has run.
    void FormCreate();
    // Says once in the status bar when the session's input method cannot reach the program.
    void ReportInputMethod(const sonorite::InputMethodSession& session);

    AppState& State() { return state_; }
    QString StatusText() const;
    bool IsBusy() const { return busy_; }
    // The port the listening server took (the configured one unless a test asked for 0).
    int ListeningPort() const;

    // The log. Only these change it (and FormatWholeLog); the log view does the work.
    void LogCaretToEnd();
    void LogSetBold(bool on);
    void LogAddLine(const QString& line);
    void LogInsertAtCaret(const QString& text);
    // Gives all of the log the colour and/or size, then ends any selection at the end.
    void FormatWholeLog(std::optional<QColor> color, std::optional<int> pointSize);

    // Renders one received message in the layout of its kind; needs the log hold to be free.
    void ShowIncoming(const std::string& sender, const std::string& text);

    // Sending. Callers enter the busy state first; the send leaves it when every destination
    // has been tried.
    void SendToAll(const QString& sender, const QString& text);
    // Adds one chosen peer to a limited message's batch.
    void SendToPeer(sonorite::SendBatch& batch, const QString& line, int slot);
    void EnterBusyState();
    void LeaveBusyState();

    // Command handlers, named after the control that runs them (see "Names in the code" in the
    // README); the comment gives the text the player sees.
    void EInputKeyPress(QChar key); // Enter in "メッセージ入力欄"
    void Label5Click();             // "○サイコロ（１Ｄ６）"
    void Label6Click();             // "○サイコロ（２Ｄ６）"
    void Label7Click();             // "○語り"
    void Label9Click();             // "○限定メッセージ"
    void N11Click();                // "ＩＰアドレスの登録"
    void N7Click();      // 環境設定 → ＩＰ取得の方法 → "ダイアルアップ"
    void N8Click();      // 環境設定 → ＩＰ取得の方法 → "ＬＡＮ"
    void Router1Click(); // 環境設定 → ＩＰ取得の方法 → "ルーター（UPnP）"
    void Ipv61Click();   // 環境設定 → ＩＰ取得の方法 → "ＩＰｖ６"
    void N2Click();      // ファイル → "ログ保存" (menu item N3)
    void N6Click();      // ファイル → "名前読み込み"
    void Copy1Click();   // the log's pop-up menu → "コピー"
    void IP1Click();     // "IP確認ページを開く"
    void About1Click();  // "バージョン情報"
    void N10Click();     // 環境設定 → 色の選択 → "背景色"
    void N12Click();     // 環境設定 → 色の選択 → "文字色"
    void N13Click();     // 環境設定 → 色の選択 → "コマンド文字色"
    void N15Click();     // 環境設定 → 色の選択 → "デフォルトに戻す"
    void N4Click();      // 環境設定 → フォントサイズ → "フォントを大きく"
    void N5Click();      // 環境設定 → フォントサイズ → "デフォルトサイズ"
    void N21Click();     // 環境設定 → ログ保存形式 → "テキスト"
    void N22Click();     // 環境設定 → ログ保存形式 → "リッチテキスト"
    void DiceCommand1Click();   // 環境設定 → "ダイスコマンド"
    void HtmlLog1Click();       // 環境設定 → ログ保存形式 → "HTML"
    void SpeakerColors1Click(); // 環境設定 → "発言者ごとに色分け"

    // True while a lookup of the own address runs; the field fills in when it ends.
    bool OwnAddressPending() const;

    // The three appearance colours, as 32-bit colour values (system colours included).
    sonorite::TColor BackColor() const { return backColor_; }
    sonorite::TColor TextColor() const { return textColor_; }
    sonorite::TColor CommandColor() const { return commandColor_; }
    void SetBackColor(sonorite::TColor color);
    void SetTextColor(sonorite::TColor color);
    void SetCommandColor(sonorite::TColor color);
    // A colour value as the widgets paint it.
    static QColor QtColor(sonorite::TColor color);
    // The size of the log's current insertion style, in whole points.
    int LogFontSize() const;

    // Closes in order without the logout question: settings written, threads joined (a quit
    // signal, or a session end that allows no questions). During a send, after it. Open dialogs
    // and pop-up menus are ended as by their cancel first.
    void CloseWithoutQuestion();
    // True once the window has closed in order (also when a quit came during start-up).
    bool IsClosed() const { return formClosed_; }
    // A desktop session end. With interaction allowed it asks the logout question; false when
    // the user cancelled, which cancels the session end.
    bool SessionEnd(bool interactionAllowed);

    // Runs a command; an error that escapes it is shown in the default error box.
    void RunCommand(const std::function<void()>& command);

    // Whether a file (or a link, even a broken one) is at the path.
    static bool FileIsPresent(const QString& path);

signals:
    // Fired after each received message has been rendered (or dropped); for observers.
    void messageShown();
    // Fired when a send has tried every destination.
    void sendFinished();
    // Fired when a shown message asked for the user's attention (the window was not active).
    void attentionRequested();
    // Fired when a lookup of the own address has filled in the field.
    void ownAddressSettled();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class CloseAnswer { Close, Stay, LogoutThenClose };
    CloseAnswer FormCloseQuery();
    void FormClose();
    // The port is another program's: in the guest-list note and the status text.
    void SayNotListening();
    // A message that arrived: shown when the log hold is free.
    void NMMSGServMSG(const std::string& sFrom, const std::string& sMsg);

    // The own address and the reach indicator (MainFormAddress.cpp).
    void CreateOwnAddress();
    void CreateReachIndicator();
    // What the router (`ipv6`: the IPv6 firewall) reported, in the indicator.
    void ShowReach(bool ipv6, const sonorite::PortMappingStatus& status);
    // Where the self-send goes (see OwnAddress::SelfSendAddress).
    QString SelfSendAddress() const;
    void OfferLeftJournal();
    // Ends open pop-up menus and dialogs as their cancel does; true when there was one.
    bool EndModalDialogs();
    void OpenJournal();
    void ReadSettings();
    void WriteSettings();
    void LoadNameList(bool reportToUser);
    void DecideFileLocations();
    // name.txt in the settings folder, in whatever letter case it was saved.
    QString NameListPath() const;

    // The speakers' colours in the log as the switch and the background have them.
    void ApplySpeakerColors();
    // Saves the log as a new HTML file and gives its path.
    QString SaveHtmlLog(const std::tm& local);

    void ShowMessage(const QString& text);
    void SetStatusText(const QString& text);
    // The dice commands: the roll composes the text from the generator and the name.
    void RollAndSend(QString (*roll)(sonorite::DiceRoller&, const QString&));
    // Whether a field's code page 932 bytes fit the wire's four-digit length; if not, says so.
    bool FitsTheWire(const QString& field);
    void ShowDefaultError(const QString& message);

    // Hands the batch to the sending thread; the busy state ends when it is done.
    void SubmitBatch(sonorite::SendBatch batch);
    // A send to everybody with a kind's sender field.
    void SendKindToAll(sonorite::MessageKind kind, const QString& text);
    void OnPostOutcome(int index, bool delivered);
    void OnBatchDone();

    void ConnectCommands();
    void ApplyDesignLook();
    void SetDesignColors();

    std::unique_ptr<Ui::MainForm> ui;
    sonorite::ElidedLabel* statusText_ = nullptr;
    sonorite::GameSystemControls* gameSystem_ = nullptr; // a child of the window
    sonorite::MainFormOptions options_;
    AppState state_;
    std::unique_ptr<sonorite::LogView> log_;
    std::unique_ptr<sonorite::DiceRoller> dice_;
    // The log's first line, the date in the Japanese era: formatted on a thread of its own while
    // the window is built (the calendar's data takes a while to load).
    std::future<std::u16string> startDate_;
    sonorite::TColor backColor_ = 0;
    sonorite::TColor textColor_ = 0;
    sonorite::TColor commandColor_ = 0;

    sonorite::MessageNetwork* network_ = nullptr;         // a child of the window
    sonorite::GuestListControl* guestList_ = nullptr;     // a child of the window
    std::shared_ptr<sonorite::LogJournal> journal_;       // shared with the receiving threads
    std::vector<sonorite::JournalRecord> carriedRecords_; // restored, journaled again first
    // The text log the journal's messages were saved to at start: the only copy of them, which
    // a save in the same minute must not replace.
    QString recoveredLog_;

    sonorite::OwnAddress* ownAddress_ = nullptr; // a child of the window
    sonorite::ReachIndicator* reach_ = nullptr;  // a child of the status bar

    std::unique_ptr<sonorite::SendBatch> inFlight_; // the batch the sending thread works on
    bool busy_ = false;
    bool batchInFlight_ = false; // handed to the sending thread, not yet done
    bool closeRequestedDuringSend_ = false;
    bool closeAfterLogout_ = false;
    bool closeWithoutQuestion_ = false;
    bool quitRequested_ = false; // commands whose dialog a quit ended return at once
    bool formCreated_ = false;
    bool formClosed_ = false;
};
