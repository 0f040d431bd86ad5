// Messages posted one after another's acknowledgement are shown in that order: a message is
// handed to the window before its sender hears "OK". Rounds of ordered posts from one or several
// senders, while other senders flood the window and a thread keeps a core busy.

#include "tests/app/WindowTestSupport.h"
#include "transport/NMMsg.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace testing_support;

namespace {

struct OrderCase {
    const char* name;
    int orderedSenders; // take turns: each posts only after the previous post's acknowledgement
    int floodSenders;   // post all the while, in no order
};

class ArrivalOrder : public ::testing::TestWithParam<OrderCase> {};

constexpr int kRounds = 300;

TEST_P(ArrivalOrder, FollowsTheAcknowledgements) {
    WindowFixture window;
    const int port = window.Port();
    std::atomic<bool> stop{false};
    std::atomic<long> floodSent{0};
    std::vector<std::thread> load;
    for (int f = 0; f < GetParam().floodSenders; ++f) {
        load.emplace_back([&, f] {
            TNMMsg client;
            client.Host = "127.0.0.1";
            client.Port = port;
            client.TimeOut = 5000;
            client.FromName = "flood" + std::to_string(f);
            while (!stop) {
                try {
                    client.PostText("noise");
                    ++floodSent;
                } catch (const std::exception&) {
                }
            }
        });
    }
    load.emplace_back([&] {
        volatile unsigned long spin = 0;
        while (!stop) {
            spin = spin + 1;
        }
    });

    // The ordered posts run on one thread that hands the turn from client to client, so each
    // post starts only once the one before it was acknowledged.
    std::atomic<int> failures{0};
    std::thread ordered([&] {
        std::vector<std::unique_ptr<TNMMsg>> clients;
        for (int s = 0; s < GetParam().orderedSenders; ++s) {
            clients.push_back(std::make_unique<TNMMsg>());
            clients.back()->Host = "127.0.0.1";
            clients.back()->Port = port;
            clients.back()->TimeOut = 5000;
            clients.back()->FromName = "s" + std::to_string(s);
        }
        for (int round = 0; round < kRounds; ++round) {
            try {
                clients[static_cast<size_t>(round) % clients.size()]->PostText(
                    "turn " + std::to_string(round));
            } catch (const std::exception&) {
                ++failures;
            }
        }
    });
    // Each rendered message is the log's last line when the window says it was shown.
    const QRegularExpression turn(QStringLiteral("^\\[s\\d+\\] turn (\\d+)$"));
    std::vector<int> turns;
    QObject::connect(&window.Form(), &TMainForm::messageShown, &window.Form(), [&] {
        const QRegularExpressionMatch match =
            turn.match(window.Log()->document()->lastBlock().text());
        if (match.hasMatch()) {
            turns.push_back(match.captured(1).toInt());
        }
    });
    // Posting needs nothing of the window's thread: the window catches up afterwards.
    ordered.join();
    stop = true;
    for (std::thread& thread : load) {
        thread.join();
    }
    EXPECT_TRUE(WaitUntil([&] { return turns.size() >= kRounds; }, 60000));
    EXPECT_EQ(failures, 0);
    ASSERT_EQ(turns.size(), static_cast<size_t>(kRounds));
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(turns[static_cast<size_t>(round)], round) << "shown out of order";
    }
    if (GetParam().floodSenders > 0) {
        EXPECT_GT(floodSent, 0); // the load was there
    }
}

INSTANTIATE_TEST_SUITE_P(Senders, ArrivalOrder,
                         ::testing::Values(OrderCase{"OneSender", 1, 0},
                                           OrderCase{"OneSenderUnderAFlood", 1, 2},
                                           OrderCase{"TwoSendersTakingTurns", 2, 2},
                                           OrderCase{"FourSendersTakingTurns", 4, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
