#include "NMMsg.h"

#include "MessageFrame.h"

TNMMsg::TNMMsg() {
    Port = 6711;
}

TNMMsg::~TNMMsg() {
    BeginDestroy();
}

std::string TNMMsg::PostText(const std::string& text) {
    // Four digits cannot announce more, and the receiver always reads exactly four.
    if (FromName.size() > sonorite::MaxFieldBytes || text.size() > sonorite::MaxFieldBytes) {
        throw ESockError("Message too long");
    }
    Connect();
    std::string acknowledgement;
    try {
        Write(sonorite::EncodeField(FromName));
        Write(sonorite::EncodeField(text));
        if (OnMessageSent) {
            OnMessageSent(this);
        }
        acknowledgement = Read(static_cast<int>(sonorite::Acknowledgement.size()));
    } catch (...) {
        try {
            Disconnect();
        } catch (const ESockError&) {
            // The first failure is the one the caller needs.
        }
        throw;
    }
    Disconnect();
    return acknowledgement;
}

void TNMMsg::Abort() {
    if (Connected()) {
        Cancel();
        Disconnect();
    }
}
