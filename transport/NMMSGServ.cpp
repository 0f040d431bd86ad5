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
    Write(std::string(sonorite::Acknowledgement));
    auto* listener = dynamic_cast<TNMMSGServ*>(Listener());
    if (listener != nullptr && listener->OnMSG) {
        listener->OnMSG(this, message.From, message.Text);
    }
    WaitForClose();
}
