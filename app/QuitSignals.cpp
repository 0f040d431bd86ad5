/*
 * Turns SIGTERM, SIGINT and SIGHUP into a Qt signal emitted from the event loop. The handler only
 * writes the signal's number to one end of a socket pair; a notifier on the other end calls
 * ReadPending, which emits quitRequested for each byte. The descriptors are file-wide because a
 * handler is given no object, so one instance at a time may exist.
 */
#include "app/QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace sonorite {

namespace {

int pipeEnds[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnSignal(int number) {
    // write() may change errno under the code that was interrupted.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full buffer means a close is already on its way; the byte may be dropped.
    (void)!::write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) != 0) {
        return; // the signals keep their default action: ending the process
    }
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::ReadPending);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals) {
        ::sigaction(number, &action, nullptr);
    }
}

QuitSignals::~QuitSignals() {
    if (notifier_ == nullptr) {
        return;
    }
    // Default actions return before the descriptors close, so no later signal writes to a closed
    // one.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number : kSignals) {
        ::sigaction(number, &action, nullptr);
    }
    delete notifier_;
    notifier_ = nullptr;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void QuitSignals::ReadPending() {
    unsigned char byte = 0;
    // The socket is non-blocking: once drained, read() gives -1 and the loop ends.
    while (::read(pipeEnds[0], &byte, 1) == 1) {
        emit quitRequested(byte);
    }
}

} // namespace sonorite
