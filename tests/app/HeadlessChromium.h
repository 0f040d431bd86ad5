#pragma once

// Chromium without a window, driven over the DevTools protocol on a pipe (nothing listens on a
// port): opens a page and evaluates an expression in it, so a test can read what the browser
// rendered and computed. The page itself needs no script.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace testing_support {

class HeadlessChromium {
public:
    // The browser to start: SONORITE_CHROMIUM, else "chromium" on the PATH; empty when none.
    static QString Find();

    // Starts it with the empty profile folder given; null with the reason when it cannot run.
    static std::unique_ptr<HeadlessChromium> Start(const QString& program,
                                                   const QString& profileFolder, QString* failure);
    ~HeadlessChromium();
    HeadlessChromium(const HeadlessChromium&) = delete;
    HeadlessChromium& operator=(const HeadlessChromium&) = delete;

    // Opens the page in a new tab, waits until it has loaded and gives the value of the
    // expression there; nullopt with the reason on failure or after the time limit.
    std::optional<QJsonValue> Evaluate(const QString& url, const QString& expression,
                                       QString* failure);

private:
    HeadlessChromium(pid_t pid, int toBrowser, int fromBrowser);
    // The answer to one command (its "result"), or nullopt with the reason.
    std::optional<QJsonObject> Call(const QString& method, const QJsonObject& params,
                                    const QString& session, QString* failure);

    pid_t pid_;
    int toBrowser_;
    int fromBrowser_;
    std::string received_;
    int nextId_ = 1;
};

} // namespace testing_support
