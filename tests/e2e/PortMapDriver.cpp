// A stand-in for the program on the LAN host of the router test: it listens on 6711 with the
// message server, maps the port on the home router and prints what happens, one line each:
//   STATUS <state number> <text>   every change of the mapping (text in UTF-8)
//   LAN <address>                  this machine's address on the router's side
//   EXTERNAL <address>             the router's outside address, once mapped
//   MSG <from> <text>              every message received
// It sends one line to its own LAN address once mapped (as the program's self-send does), and
// on SIGTERM or SIGINT removes the mapping and ends: with 0 only when the router confirmed the
// removal.
//
//   port_map_driver serve
//   port_map_driver post <host> <from> <text>    exit 0 when delivered, else 1 with the reason

#include "router/PortMapping.h"
#include "transport/NMMSGServ.h"
#include "transport/NMMsg.h"
#include "transport/SockError.h"
#include "util/Utf8Text.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <string>

namespace {

std::mutex outputLock;
std::atomic<bool> cleanEnd{false}; // the last status said the mapping is removed (or none made)

void Print(const std::string& line) {
    std::lock_guard<std::mutex> lock(outputLock);
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

std::string Utf8(const std::u16string& text) {
    return sonorite::EncodeUtf8(text);
}

bool Post(const std::string& host, const std::string& from, const std::string& text,
          std::string& failure) {
    TNMMsg client;
    try {
        client.Host = host;
        client.Port = sonorite::kMappedPort;
        client.TimeOut = 5000;
        client.FromName = from;
        client.PostText(text);
        return true;
    } catch (const std::exception& error) {
        failure = std::string(error.what()) + " " + ErrorText(client.LastError());
        return false;
    }
}

int Serve() {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr); // before any thread starts

    TNMMSGServ server;
    server.Port = sonorite::kMappedPort;
    server.OnMSG = [](TNMMSGServ*, const std::string& from, const std::string& text) {
        Print("MSG " + from + " " + text);
    };
    server.Loaded();
    server.StartAccepting();

    sonorite::PortMapping mapping(
        sonorite::MakeSystemGatewayFinder(), [](const sonorite::PortMappingStatus& status) {
            Print("STATUS " + std::to_string(static_cast<int>(status.state)) + " " +
                  Utf8(status.text));
            cleanEnd = status.state == sonorite::PortMappingState::Stopped &&
                       status.problem == sonorite::PortMappingProblem::None;
            if (status.state == sonorite::PortMappingState::Mapped) {
                Print("LAN " + status.lanAddress);
                Print("EXTERNAL " + status.externalAddress);
                std::string failure;
                // The listener must return quickly; a post to oneself on the LAN is.
                if (!Post(status.lanAddress, "self", "own line", failure)) {
                    Print("SELF-SEND FAILED " + failure);
                }
            }
        });
    mapping.Start();

    int signal = 0;
    sigwait(&ending, &signal);
    mapping.Stop();
    server.Shutdown();
    Print("ENDED");
    return cleanEnd ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "serve" && argc == 2) {
        return Serve();
    }
    if (mode == "post" && argc == 5) {
        std::string failure;
        if (Post(argv[2], argv[3], argv[4], failure)) {
            return 0;
        }
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    std::fprintf(stderr, "usage: port_map_driver serve | post <host> <from> <text>\n");
    return 2;
}
