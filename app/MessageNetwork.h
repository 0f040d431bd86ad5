#pragma once

// The window's network side: its listening server (accept thread and service threads) and its
// sending thread with the one message client. Everything they report reaches the window as
// signals of this object, delivered on the GUI thread by queued connections; nothing here
// touches a widget.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TNMGeneralServer;
class TNMMSGServ;

namespace sonorite {

class MessageSender;
class ConnectionGate;
class GuestList;
class IpAddress;
class LogJournal;

struct NetworkOptions {
    int Port = 6711;
    std::string BindAddress = "::"; // every address, IPv4 and IPv6
    // Whether an address is this machine's; empty: loopback and the interfaces' addresses.
    std::function<bool(const IpAddress&)> OwnAddress;
};

// Connections turned away since the start: not on the guest list, or over the flood limit.
struct RefusedConnections {
    long Unregistered = 0;
    QString LastUnregistered;
    long Flooding = 0;
    QString LastFlooding;
};

class MessageNetwork : public QObject {
    Q_OBJECT
public:
    explicit MessageNetwork(const NetworkOptions& options, QObject* parent = nullptr);
    ~MessageNetwork() override;

    // Nothing can connect before this (the port is only held): the window calls it when its
    // start-up has finished. False when the port cannot be listened on.
    bool StartAccepting();
    // The port the listening server took (the configured one unless a test asked for 0).
    int ListeningPort() const;

    // Posts the message to each host in order, one text per host (code page 932 bytes). One
    // postOutcome per host, in order, then sendFinished.
    void Send(std::string fromName, std::vector<std::string> hosts, std::vector<std::string> texts);

    // From now on every message of a shown kind is appended to `journal` on the thread that
    // received it, before the window hears of it, in the order the window is told; the
    // window's own backlog cannot delay it. Set before StartAccepting (it waits for a message
    // being handed on); a closed journal ignores what is appended later.
    void SetJournal(std::shared_ptr<LogJournal> journal);

    // Whose connections are served (the window keeps it up to date; any thread may).
    std::shared_ptr<GuestList> Guests() const { return guests_; }
    RefusedConnections Refused() const;

    // Cancels the running services and the send under way and joins every thread; no signal
    // is emitted afterwards.
    void Shutdown();

signals:
    // A message arrived (both fields as received, code page 932 bytes).
    void messageReceived(const QByteArray& sender, const QByteArray& text);
    void postOutcome(int index, bool delivered);
    void sendFinished();
    // More connections were turned away (see Refused()); one signal for a burst of them.
    void refusedChanged();

private:
    // Runs on the accept thread for each accepted connection.
    static void NMMSGServClientContact(TNMGeneralServer* sender);
    // Runs on the sending thread when a host name does not resolve.
    static void NMMsgInvalidHost(bool& Handled);

    // Runs on the accept thread for each connection within its address's limit.
    bool AdmitConnection(const IpAddress& peer);

    // Runs on a service thread for each message.
    void Arrived(const std::string& sFrom, const std::string& sMsg);

    std::mutex arrivalMutex_; // journal order = the order the window is told
    std::shared_ptr<LogJournal> journal_;
    std::shared_ptr<GuestList> guests_;
    std::unique_ptr<ConnectionGate> gate_;
    mutable std::mutex refusedMutex_;
    RefusedConnections refused_;
    mutable bool refusedSignalPending_ = false; // guarded by refusedMutex_
    std::unique_ptr<TNMMSGServ> NMMSGServ;
    std::unique_ptr<MessageSender> sender_;
};

} // namespace sonorite
