#include "app/MessageNetwork.h"

#include "app/MessageSender.h"
#include "chat/MessageLayout.h"
#include "journal/LogJournal.h"
#include "transport/ConnectionGate.h"
#include "transport/NMMSGServ.h"
#include "transport/NMMsg.h"

namespace sonorite {

namespace {
constexpr int kClientTimeOut = 30000;
}

MessageNetwork::MessageNetwork(const NetworkOptions& options, QObject* parent) : QObject(parent) {
    guests_ = std::make_shared<GuestList>(options.OwnAddress);
    gate_ = std::make_unique<ConnectionGate>(guests_);
    // The server holds its port from now on; peers can connect only once StartAccepting is
    // called. Until then they are refused at once: a start-up kept waiting by a question must
    // not leave their posts unanswered until they time out, to be shown after all.
    NMMSGServ = std::make_unique<TNMMSGServ>();
    NMMSGServ->Port = options.Port;
    NMMSGServ->BindAddress = options.BindAddress;
    NMMSGServ->ReportLevel = 0;
    NMMSGServ->OnClientContact = [](TNMGeneralServer* sender) { NMMSGServClientContact(sender); };
    NMMSGServ->OnMSG = [this](TNMMSGServ*, const std::string& sFrom, const std::string& sMsg) {
        Arrived(sFrom, sMsg);
    };
    NMMSGServ->AdmitConnection = [this](const IpAddress& peer) { return AdmitConnection(peer); };
    NMMSGServ->Loaded();

    auto client = std::make_unique<TNMMsg>();
    client->Port = options.Port;
    client->TimeOut = kClientTimeOut;
    client->ReportLevel = 0;
    client->OnInvalidHost = [](bool& Handled) { NMMsgInvalidHost(Handled); };
    sender_ = std::make_unique<MessageSender>(std::move(client));
}

MessageNetwork::~MessageNetwork() {
    Shutdown();
}

bool MessageNetwork::StartAccepting() {
    NMMSGServ->StartAccepting();
    return NMMSGServ->Listening();
}

int MessageNetwork::ListeningPort() const {
    return NMMSGServ->LocalPort();
}

void MessageNetwork::SetJournal(std::shared_ptr<LogJournal> journal) {
    std::lock_guard lock(arrivalMutex_);
    journal_ = std::move(journal);
}

bool MessageNetwork::AdmitConnection(const IpAddress& peer) {
    const ConnectionGate::Verdict verdict = gate_->Decide(peer);
    if (verdict == ConnectionGate::Verdict::Served) {
        return true;
    }
    bool signal = false;
    {
        std::lock_guard lock(refusedMutex_);
        const QString address = QString::fromStdString(peer.ToString());
        if (verdict == ConnectionGate::Verdict::Unregistered) {
            ++refused_.Unregistered;
            refused_.LastUnregistered = address;
        } else {
            ++refused_.Flooding;
            refused_.LastFlooding = address;
        }
        signal = !refusedSignalPending_;
        refusedSignalPending_ = true;
    }
    if (signal) {
        // Queued to the window's thread; a flood does not fill its queue.
        emit refusedChanged();
    }
    return false;
}

RefusedConnections MessageNetwork::Refused() const {
    std::lock_guard lock(refusedMutex_);
    refusedSignalPending_ = false;
    return refused_;
}

void MessageNetwork::Arrived(const std::string& sFrom, const std::string& sMsg) {
    std::lock_guard lock(arrivalMutex_);
    if (journal_ && IsShownKind(sFrom)) {
        journal_->Append(sFrom, sMsg);
    }
    // Queued to the window's thread.
    emit messageReceived(QByteArray::fromStdString(sFrom), QByteArray::fromStdString(sMsg));
}

void MessageNetwork::Send(std::string fromName, std::vector<std::string> hosts,
                          std::vector<std::string> texts) {
    PostBatch batch;
    batch.FromName = std::move(fromName);
    batch.Hosts = std::move(hosts);
    batch.Texts = std::move(texts);
    // On the sending thread; each signal is queued to the window's thread, in order.
    batch.OnOutcome = [this](size_t index, bool delivered) {
        emit postOutcome(static_cast<int>(index), delivered);
    };
    batch.OnDone = [this] { emit sendFinished(); };
    sender_->Submit(std::move(batch));
}

void MessageNetwork::Shutdown() {
    NMMSGServ->Shutdown();
    sender_->Shutdown();
}

void MessageNetwork::NMMSGServClientContact(TNMGeneralServer* sender) {
    sender->ReportLevel = 2;
    sender->TimeOut = 90000;
}

void MessageNetwork::NMMsgInvalidHost(bool& Handled) {
    Handled = false;
}

} // namespace sonorite
