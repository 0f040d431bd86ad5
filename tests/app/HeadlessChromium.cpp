/*
 * Runs Chromium as a child process and exchanges JSON messages, each ended by a NUL, with it over
 * two pipes. Start forks the browser and sends a first command to prove that it answers. Evaluate
 * uses Call to open a tab, attach to it, poll until the page has loaded and then run the
 * expression. Call numbers each command and reads until the answer with that number comes, keeping
 * unparsed bytes in received_ for the next call, so calls must be made one at a time.
 */
#include "tests/app/HeadlessChromium.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testing_support {
namespace {

// Limits each command's answer and, separately, the page load, so one Evaluate can take longer
// than this in total.
constexpr int kCallTimeoutMs = 30000;

// Loops because a pipe may accept only part of the bytes, and tries again when a signal interrupts
// the write. With SIGPIPE ignored, a pipe whose reader is gone gives -1 here and so false.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

QString HeadlessChromium::Find() {
    const QString given = QString::fromLocal8Bit(qgetenv("SONORITE_CHROMIUM"));
    if (!given.isEmpty()) {
        // A path that is set but not executable gives an empty result without trying the PATH, so
        // a wrong setting does not silently run another browser.
        return QFileInfo(given).isExecutable() ? given : QString();
    }
    return QStandardPaths::findExecutable(QStringLiteral("chromium"));
}

std::unique_ptr<HeadlessChromium>
HeadlessChromium::Start(const QString& program, const QString& profileFolder, QString* failure) {
    // A dead browser must show as a failed write, not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    // Index 0 is the read end and 1 the write end. O_CLOEXEC keeps these original descriptors from
    // staying open in the executed browser.
    int commands[2];
    int answers[2];
    if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) {
        *failure = QStringLiteral("no pipes");
        return nullptr;
    }
    // Everything the child needs is made before the fork: the test has threads.
    std::vector<std::string> arguments = {
        program.toStdString(),
        "--headless",
        "--no-sandbox",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-dev-shm-usage",
        "--remote-debugging-pipe",
        "--user-data-dir=" + profileFolder.toStdString(),
        "about:blank",
    };
    // These pointers lead into the strings of arguments, so that vector must stay unchanged until
    // execv. The closing null pointer marks the end of the list for it.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const std::string errors =
        (profileFolder + QStringLiteral("/chromium-errors.txt")).toStdString();

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        *failure = QStringLiteral("fork failed");
        return nullptr;
    }
    if (pid == 0) {
        ::setpgid(0, 0);                    // its helpers go with it
        ::prctl(PR_SET_PDEATHSIG, SIGKILL); // and it goes with the test
        // The death signal is not sent for a parent that ended before prctl ran. A parent id that
        // differs from the one taken before the fork reveals that case.
        if (::getppid() != parent) {
            ::_exit(127);
        }
        // The protocol's pipes are the browser's descriptors 3 (commands) and 4 (answers).
        const int in = ::fcntl(commands[0], F_DUPFD, 10);
        const int out = ::fcntl(answers[1], F_DUPFD, 10);
        // Copies numbered 10 or higher come first because a pipe end may already be descriptor 3
        // or 4. If answers[1] were 3, copying the command end straight to 3 would destroy it. The
        // copies made by dup2 also lack the close-on-exec flag, so the browser keeps them.
        if (in < 0 || out < 0 || ::dup2(in, 3) != 3 || ::dup2(out, 4) != 4) {
            ::_exit(127);
        }
        const int null = ::open("/dev/null", O_RDWR);
        // Takes the browser's stderr, which Start quotes when the first command fails. If it
        // cannot be opened, stderr goes to /dev/null.
        const int log = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(log >= 0 ? log : null, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(commands[0]);
    ::close(answers[1]);
    // From here the object owns the process and both pipe ends, so the early return below also
    // ends the browser through the destructor.
    std::unique_ptr<HeadlessChromium> browser(new HeadlessChromium(pid, commands[1], answers[0]));
    // The first answer shows that it runs and speaks the protocol.
    if (!browser->Call(QStringLiteral("Browser.getVersion"), {}, {}, failure)) {
        QFile log(QString::fromStdString(errors));
        QString tail;
        if (log.open(QIODevice::ReadOnly)) {
            tail = QString::fromUtf8(log.readAll()).right(600);
        }
        *failure = QStringLiteral("Chromium does not answer (%1): %2").arg(*failure, tail);
        return nullptr;
    }
    return browser;
}

HeadlessChromium::HeadlessChromium(pid_t pid, int toBrowser, int fromBrowser)
    : pid_(pid), toBrowser_(toBrowser), fromBrowser_(fromBrowser) {}

HeadlessChromium::~HeadlessChromium() {
    // Asked to close first, so it can remove its profile's locks; killed if it does not go.
    WriteAll(toBrowser_, R"({"id":0,"method":"Browser.close"})" + std::string(1, '\0'));
    ::close(toBrowser_);
    ::close(fromBrowser_);
    // waitpid with WNOHANG returns 0 while the child runs, so a hanging browser costs at most
    // about five seconds before the kill. A negative pid addresses the whole group that the child
    // founded with setpgid.
    QDeadlineTimer deadline(5000);
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            ::kill(-pid_, SIGKILL);
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            break;
        }
        QThread::msleep(20);
    }
    ::kill(-pid_, SIGKILL); // helpers that outlived it
}

std::optional<QJsonObject> HeadlessChromium::Call(const QString& method, const QJsonObject& params,
                                                  const QString& session, QString* failure) {
    // A fresh number for each command keeps a late answer to a timed-out call from being taken for
    // this one.
    const int id = nextId_++;
    QJsonObject command{{QStringLiteral("id"), id}, {QStringLiteral("method"), method}};
    if (!params.isEmpty()) {
        command.insert(QStringLiteral("params"), params);
    }
    if (!session.isEmpty()) {
        command.insert(QStringLiteral("sessionId"), session);
    }
    if (!WriteAll(toBrowser_,
                  QJsonDocument(command).toJson(QJsonDocument::Compact).toStdString() + '\0')) {
        *failure = method + QStringLiteral(": the browser is gone");
        return std::nullopt;
    }
    QDeadlineTimer deadline(kCallTimeoutMs);
    while (true) {
        // Messages end with a NUL; events and other answers are passed over.
        for (size_t end; (end = received_.find('\0')) != std::string::npos;) {
            // received_ may hold several messages or part of one. Only the text before a NUL is
            // parsed; an unfinished rest waits for the next read.
            const QJsonObject message =
                QJsonDocument::fromJson(QByteArray::fromStdString(received_.substr(0, end)))
                    .object();
            received_.erase(0, end + 1);
            // Events carry no id, so toInt gives -1, which no command uses.
            if (message.value(QStringLiteral("id")).toInt(-1) != id) {
                continue;
            }
            if (message.contains(QStringLiteral("error"))) {
                *failure = method + QStringLiteral(": ") +
                           QString::fromUtf8(
                               QJsonDocument(message.value(QStringLiteral("error")).toObject())
                                   .toJson(QJsonDocument::Compact));
                return std::nullopt;
            }
            return message.value(QStringLiteral("result")).toObject();
        }
        pollfd ready{fromBrowser_, POLLIN, 0};
        const int left = static_cast<int>(deadline.remainingTime());
        if (deadline.hasExpired() || ::poll(&ready, 1, left) == 0) {
            *failure = method + QStringLiteral(": no answer in time");
            return std::nullopt;
        }
        char buffer[65536];
        const ssize_t n = ::read(fromBrowser_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // When the browser ends, poll reports the pipe as ready and read returns 0, so a crash
        // shows here at once and not after the time limit.
        if (n <= 0) {
            *failure = method + QStringLiteral(": the browser closed the pipe");
            return std::nullopt;
        }
        received_.append(buffer, static_cast<size_t>(n));
    }
}

std::optional<QJsonValue> HeadlessChromium::Evaluate(const QString& url, const QString& expression,
                                                     QString* failure) {
    const auto target =
        Call(QStringLiteral("Target.createTarget"), {{QStringLiteral("url"), url}}, {}, failure);
    if (!target) {
        return std::nullopt;
    }
    // With flatten, the tab's messages travel on the same pipe marked with a sessionId, which is
    // the form Call writes.
    const auto attached = Call(QStringLiteral("Target.attachToTarget"),
                               {{QStringLiteral("targetId"), target->value("targetId")},
                                {QStringLiteral("flatten"), true}},
                               {}, failure);
    if (!attached) {
        return std::nullopt;
    }
    const QString session = attached->value(QStringLiteral("sessionId")).toString();
    // returnByValue asks for the value itself and not a handle to an object in the page. A script
    // that throws still gets a normal answer, so exceptionDetails is checked apart from Call's
    // errors.
    const auto evaluate = [&](const QString& text) -> std::optional<QJsonValue> {
        const auto result =
            Call(QStringLiteral("Runtime.evaluate"),
                 {{QStringLiteral("expression"), text}, {QStringLiteral("returnByValue"), true}},
                 session, failure);
        if (!result) {
            return std::nullopt;
        }
        if (result->contains(QStringLiteral("exceptionDetails"))) {
            *failure = QString::fromUtf8(
                QJsonDocument(result->value(QStringLiteral("exceptionDetails")).toObject())
                    .toJson(QJsonDocument::Compact));
            return std::nullopt;
        }
        return result->value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
    };
    QDeadlineTimer loaded(kCallTimeoutMs);
    while (true) {
        const auto state = evaluate(QStringLiteral("document.readyState + ' ' + location.href"));
        if (!state) {
            return std::nullopt;
        }
        // A new tab can report its initial blank page as complete, so the location must match too.
        // The match is exact: a URL with a host but no trailing slash reads back with one and
        // would wait until the time limit.
        if (state->toString() == QStringLiteral("complete ") + url) {
            break;
        }
        if (loaded.hasExpired()) {
            *failure = QStringLiteral("the page did not load: ") + state->toString();
            return std::nullopt;
        }
        QThread::msleep(50);
    }
    return evaluate(expression);
}

} // namespace testing_support
