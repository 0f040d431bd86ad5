// Received bytes go through the server's reading of a message twice: from memory, and over a
// real socket through the per-connection service. Both must agree on whether the bytes are a
// message, and a message read must encode back to the bytes it came from (up to the form of the
// length fields).

#include "transport/MessageFrame.h"
#include "transport/NMMSGServ.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class End : public std::runtime_error {
public:
    End() : std::runtime_error("end of data") {}
};

struct FromMemory {
    bool read = false;
    sonorite::ReceivedMessage message;
};

FromMemory ReadFromMemory(const std::string& bytes) {
    std::size_t position = 0;
    const sonorite::ByteReader reader = [&](int count) {
        const auto n = static_cast<std::size_t>(count);
        if (bytes.size() - position < n) {
            throw End();
        }
        std::string taken = bytes.substr(position, n);
        position += n;
        return taken;
    };
    FromMemory result;
    try {
        result.message = sonorite::ReadMessage(reader);
        result.read = true;
    } catch (const sonorite::EConvertError&) {
    } catch (const End&) {
    }
    return result;
}

// A per-connection object serving one end of a socket pair.
class Service : public TNMMSGServ {
public:
    explicit Service(int socket) { AdoptSocket(socket, sonorite::IpAddress(), 0); }
};

// Whether the service acknowledged the bytes written to it (the writer then closes).
bool AcknowledgedOverSocket(const std::string& bytes) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        std::abort();
    }
    if (write(ends[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::abort();
    }
    shutdown(ends[1], SHUT_WR);
    {
        Service service(ends[0]);
        try {
            service.Serve();
        } catch (const std::exception&) {
        }
    }
    char answer[32];
    const ssize_t got = read(ends[1], answer, sizeof answer);
    close(ends[1]);
    return got == 16 && std::string(answer, 16) == sonorite::Acknowledgement;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A socket pair holds this much without a reader.
    if (size > 65536) {
        return 0;
    }
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const FromMemory fromMemory = ReadFromMemory(bytes);
    if (fromMemory.read) {
        const sonorite::ReceivedMessage& message = fromMemory.message;
        if (message.From.size() > sonorite::MaxFieldBytes ||
            message.Text.size() > sonorite::MaxFieldBytes) {
            std::abort();
        }
        const FromMemory again =
            ReadFromMemory(sonorite::EncodeMessage(message.From, message.Text));
        if (!again.read || again.message.From != message.From ||
            again.message.Text != message.Text) {
            std::abort();
        }
    }
    if (AcknowledgedOverSocket(bytes) != fromMemory.read) {
        std::abort();
    }
    return 0;
}
