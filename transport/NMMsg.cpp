#include "transport/NMMsg.h"

#include "transport/MessageFrame.h"

#include <chrono>
#include <string_view>

TNMMsg::TNMMsg() {
    Port = 6711;
}

TNMMsg::~TNMMsg() {
    BeginDestroy();
}

namespace {

// The bytes a write puts on the wire: a write stops at the first zero byte, so the length field
// must announce only what comes before it, or the receiver would wait for bytes never sent.
std::string_view FieldBytes(std::string_view bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

} // namespace

std::string TNMMsg::PostText(const std::string& text) {
    const std::string_view from = FieldBytes(FromName);
    const std::string_view message = FieldBytes(text);
    // Four digits cannot announce more, and the receiver always reads exactly four.
    if (from.size() > sonorite::MaxFieldBytes || message.size() > sonorite::MaxFieldBytes) {
        throw ESockError("Message too long");
    }
    Connect();
    // A peer that accepted but never answers would otherwise hold the post for ever.
    if (TimeOut > 0) {
        SetExchangeDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeOut));
    }
    std::string acknowledgement;
    try {
        Write(sonorite::EncodeField(from));
        Write(sonorite::EncodeField(message));
        if (OnMessageSent) {
            OnMessageSent(this);
        }
        acknowledgement = Read(static_cast<int>(sonorite::Acknowledgement.size()));
    } catch (...) {
        SetExchangeDeadline(std::nullopt);
        try {
            Disconnect();
        } catch (const ESockError&) {
            // The first failure is the one the caller needs.
        }
        throw;
    }
    SetExchangeDeadline(std::nullopt);
    Disconnect();
    return acknowledgement;
}

void TNMMsg::Abort() {
    if (Connected()) {
        Cancel();
        Disconnect();
    }
}
