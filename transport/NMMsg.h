#pragma once

#include "transport/Powersock.h"

#include <functional>
#include <string>

// The message client: one post is one connection carrying one message.
class TNMMsg : public TPowersock {
public:
    TNMMsg();
    ~TNMMsg() override;

    std::string FromName; // sender field of the next post
    // After both fields were written, before the acknowledgement is read.
    std::function<void(TNMMsg* Sender)> OnMessageSent;

    // Connects to Host:Port, sends FromName and `text` (code page 932 bytes), reads the 16-byte
    // acknowledgement and closes. Returns the acknowledgement; every failure is ESockError (or
    // EAbortError when cancelled). A field longer than 9999 bytes is refused before connecting.
    // A field ends at its first zero byte. With a TimeOut, the exchange after the connect must
    // also end within it ("10060:Connection timed out"); without one it waits for the peer.
    std::string PostText(const std::string& text);

    void Abort() override;
};
