/*
 * Runs lookups through AddressLookup::Start with a live Qt event loop and checks what reaches the
 * callback. The table test waits for an answer and looks at its text and its thread, with
 * exceptions expected to arrive as an empty string. The last test holds its lookup back with a
 * promise, so that the receiver is gone before there is an answer to deliver.
 */
#include "address/AddressLookup.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>

namespace sonorite {
namespace {

// Runs the receiver's event loop until `done` or five seconds have passed.
void RunEventsUntil(const std::function<bool()>& done) {
    // The limit turns an answer that is not delivered into a failed assertion instead of a test
    // that hangs.
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
}

struct LookupCase {
    const char* name;
    std::function<QString()> lookup;
    QString expected;
};

class AddressLookupAnswers : public ::testing::TestWithParam<LookupCase> {};

TEST_P(AddressLookupAnswers, OnTheReceiversThreadEmptyWhenTheLookupFails) {
    int argc = 1;
    char name[] = "address_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QObject receiver;
    // An optional tells "no answer yet" from the empty string that a failed lookup delivers.
    std::optional<QString> answer;
    bool onReceiversThread = false;
    AddressLookup::Start(GetParam().lookup, &receiver, [&](const QString& address) {
        onReceiversThread = QThread::currentThread() == receiver.thread();
        answer = address;
    });
    RunEventsUntil([&] { return answer.has_value(); });
    // Stops the test here after a timeout, before the empty optional is dereferenced below.
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, GetParam().expected);
    EXPECT_TRUE(onReceiversThread);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressLookupAnswers,
    ::testing::Values(
        LookupCase{"Found", [] { return QStringLiteral("192.0.2.7"); },
                   QStringLiteral("192.0.2.7")},
        LookupCase{"StandardException",
                   []() -> QString { throw std::runtime_error("resolver failed"); }, QString()},
        // Anything a lookup throws ends as a failed lookup, never as the end of the program.
        LookupCase{"OtherException", []() -> QString { throw 42; }, QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AddressLookup, AReceiverGoneBeforeTheAnswerGetsNothing) {
    int argc = 1;
    char name[] = "address_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    std::promise<void> release;
    // A shared_future can be copied along with the lambda that captures it; a plain future would
    // make the lambda move-only.
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> answered;
    std::future<void> answeredDone = answered.get_future();
    bool called = false;
    auto receiver = std::make_unique<QObject>();
    AddressLookup::Start(
        [released, &answered] {
            // Start has to return while this waits: on the test's own thread the wait would block
            // the release further down.
            released.wait();
            answered.set_value();
            return QStringLiteral("192.0.2.7");
        },
        receiver.get(), [&](const QString&) { called = true; });
    // The receiver must go before the release, or the answer could be on its way while it still
    // exists.
    receiver.reset();
    release.set_value();
    answeredDone.wait();
    // The relay emits and deletes itself after the lookup returns; give its events time to run.
    QDeadlineTimer deadline(300);
    // Runs the full 300 ms, because a callback that does not come gives no signal to wait for.
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_FALSE(called);
}

} // namespace
} // namespace sonorite
