#pragma once

#include "transport/GeneralServer.h"

#include <functional>
#include <memory>
#include <string>

// The message server: each connection delivers one message to OnMSG.
class TNMMSGServ : public TNMGeneralServer {
public:
    TNMMSGServ();
    ~TNMMSGServ() override;

    // On the connection's service thread, after the acknowledgement was sent. Sender is the
    // per-connection object, not the server the handler was given to.
    std::function<void(TNMMSGServ* Sender, const std::string& sFrom, const std::string& sMsg)>
        OnMSG;

    // Reads one message, acknowledges it, hands it to the listening server's OnMSG and waits for
    // the client to close.
    void Serve() override;

protected:
    explicit TNMMSGServ(AdoptsSocket tag);
    std::unique_ptr<TNMGeneralServer> CreateConnectionObject() override;
};
