// A send to five registered peers that all refuse (closed ports on 127.0.0.2 to 127.0.0.6), as
// the window does it: from entering the busy state and SendToAll until sendFinished. The same
// send with no peers (only the window's own copy) shows the fixed part.

#include "bench/BenchReport.h"
#include "bench/BenchWindow.h"

#include <QLabel>

#include <chrono>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSends = 10;
constexpr int kRepetitions = 5;

std::unique_ptr<bench::BenchWindow> window;

void RegisterPeers(int count) {
    PeerTable& peers = window->Form().State().Peers;
    peers = PeerTable{};
    for (int slot = 0; slot < count; ++slot) {
        // Nothing listens there: the window's server is bound to 127.0.0.1 only.
        peers.PeerAddress[slot] = QStringLiteral("127.0.0.%1").arg(slot + 2);
        peers.PeerName[slot] = QStringLiteral("P%1").arg(slot + 1);
    }
    peers.PeerCount = count;
}

void Send(benchmark::State& state) {
    const int peers = static_cast<int>(state.range(0));
    RegisterPeers(peers);
    TMainForm& form = window->Form();
    for (auto _ : state) {
        bool finished = false;
        Clock::time_point done{};
        const auto connection = QObject::connect(&form, &TMainForm::sendFinished, [&] {
            done = Clock::now();
            finished = true;
        });
        const long shownBefore = window->shown;
        const auto start = Clock::now();
        form.EnterBusyState();
        form.SendToAll(QStringLiteral("taro"), QStringLiteral("hello"));
        const bool ended = bench::RunEventsUntil([&] { return finished; }, 20000);
        QObject::disconnect(connection);
        // The own copy is rendered before the next send starts.
        bench::RunEventsUntil([&] { return window->shown > shownBefore; }, 5000);
        if (!ended) {
            state.SkipWithError("the send did not finish within 20 s");
            break;
        }
        const QString status = form.StatusText();
        if (status.count(QStringLiteral("○エラー（")) != peers) {
            state.SkipWithError(("status bar: " + status.toStdString()).c_str());
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(done - start).count());
    }
}

} // namespace

int main(int argc, char** argv) {
    bench::BenchMain main(argc, argv);
    bench::App();
    window = std::make_unique<bench::BenchWindow>();
    for (int peers : {0, 5}) {
        benchmark::RegisterBenchmark("send_refusing_peers", Send)
            ->Arg(peers)
            ->UseManualTime()
            ->Iterations(kSends)
            ->Repetitions(kRepetitions)
            ->Unit(benchmark::kMillisecond);
    }
    main.Run();

    const bench::Collector& results = main.collector;
    const double none = results.Seconds("send_refusing_peers/0");
    const double five = results.Seconds("send_refusing_peers/5");
    bench::Section section("Sending to five refusing peers");
    section.Paragraph(
        "A real window (offscreen) with five registered peers on 127.0.0.2 to 127.0.0.6, where "
        "nothing listens; timed from `EnterBusyState` and `SendToAll` until `sendFinished`, the "
        "status bar then showing five errors. The window's own copy (127.0.0.1) is delivered as "
        "always. " +
        std::to_string(kRepetitions) + " repetitions of " + std::to_string(kSends) +
        " sends; medians.");
    section.Table({"peers", "whole send", "per refusing peer"},
                  {{"none (own copy only)", bench::Duration(none), "—"},
                   {"5 refusing", bench::Duration(five),
                    bench::Duration(five > none ? (five - none) / 5 : 0)}});
    section.Paragraph("Target: the whole send ≤ 50 ms — " + bench::Duration(five) + ", " +
                      bench::Verdict(five > 0 && five <= 0.05) + ".");
    section.Errors(results);
    main.Summarize("send to five refusing peers", bench::Duration(five), "≤ 50 ms",
                   five > 0 && five <= 0.05);
    section.Write(main.reportPath);
    window.reset();
    return 0;
}
