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

    // On the connection's service thread, before the acknowledgement is sent (which waits for
    // it). Sender is the per-connection object, not the server the handler was given to.
    std::function<void(TNMMSGServ* Sender, const std::string& sFrom, const std::string& sMsg)>
        OnMSG;

    // Reads one message, hands it to the listening server's OnMSG, acknowledges it and waits for
    // the client to close.
    void Serve() override;

protected:
    explicit TNMMSGServ(AdoptsSocket tag);
    std::unique_ptr<TNMGeneralServer> CreateConnectionObject() override;
};
