#include "transport/NMMSGServ.h"

#include "transport/MessageFrame.h"

TNMMSGServ::TNMMSGServ() {
    Port = 6711;
}

TNMMSGServ::~TNMMSGServ() {
    BeginDestroy();
    // Services call OnMSG of this object, so they end before its members go.
    Shutdown();
}

TNMMSGServ::TNMMSGServ(AdoptsSocket tag) : TNMGeneralServer(tag) {
    Port = 6711;
}

std::unique_ptr<TNMGeneralServer> TNMMSGServ::CreateConnectionObject() {
    return std::unique_ptr<TNMGeneralServer>(new TNMMSGServ(AdoptsSocket{}));
}

void TNMMSGServ::Serve() {
    const sonorite::ReceivedMessage message =
        sonorite::ReadMessage([this](int count) { return Read(count); });
    // Handed on before it is acknowledged: when its sender hears "OK" the message is wherever
    // the handler put it (the window journals it), so a kill of this process cannot lose an
    // acknowledged message, and a message acknowledged before the next one was sent is handed on
    // before that one. A handler that fails leaves the message unacknowledged.
    auto* listener = dynamic_cast<TNMMSGServ*>(Listener());
    if (listener != nullptr && listener->OnMSG) {
        listener->OnMSG(this, message.From, message.Text);
    }
    Write(std::string(sonorite::Acknowledgement));
    WaitForClose();
}
