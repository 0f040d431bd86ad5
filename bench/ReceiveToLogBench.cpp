// Receiving into the log: 20,000 messages from 4 senders posting at the same time into a real
// window, timed until the window has rendered the last one; then every message must be in the
// log exactly once and whole. The same with the window's journal off gives what the journal
// costs (the repetitions of the two run interleaved).

#include "bench/BenchReport.h"
#include "bench/BenchWindow.h"
#include "text/Cp932Codec.h"
#include "text/Cp932Qt.h"
#include "transport/NMMsg.h"

#include <QEventLoop>
#include <QHash>
#include <QTextDocument>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSenders = 4;
constexpr int kPerSender = 5000;
// The long operand makes the product long: 4 × 5,000 = 20,000. The receive loop ends when the
// window has shown exactly this many.
constexpr long kTotal = long{kSenders} * kPerSender;
constexpr int kRepetitions = 3;

// CheckLog recognises message lines by the leading [s, so another prefix here has to be changed
// there as well.
std::string SenderName(int sender) {
    return "s" + std::to_string(sender);
}

// Sender and index make every text unique, for example m2-17 for message 17 of sender 2; that is
// how a lost message is told from a repeated one. CheckLog calls this again to rebuild the
// expected lines, so the result must depend on the arguments alone.
std::string MessageText(int sender, int index) {
    return sonorite::ToCp932(
        QStringLiteral("m%1-%2 次は北の洞窟へ向かいます。松明を持っていきましょう")
            .arg(sender)
            .arg(index));
}

// Blocks the senders until every one of them is ready, so they start together.
class StartGate {
public:
    // Wakes all waiting senders, not just one. The flag stays set, so a sender that reaches Wait
    // later passes straight through.
    void Open() {
        {
            std::lock_guard hold(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    void Wait() {
        // The predicate covers both a gate opened before the wait and a wake-up without cause.
        std::unique_lock hold(mutex_);
        opened_.wait(hold, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Every message in the log once and whole: each expected line is counted, nothing else
// may look like a message line.
std::string CheckLog(const QString& log) {
    // Maps each expected line, such as [s2] m2-17 and the rest of the text, to how often it was
    // seen. The text goes to CP932 and back, so it is compared in the form a received message has
    // after decoding.
    QHash<QString, int> expected;
    for (int sender = 0; sender < kSenders; ++sender) {
        for (int index = 0; index < kPerSender; ++index) {
            expected.insert(QLatin1Char('[') + QString::fromStdString(SenderName(sender)) +
                                QStringLiteral("] ") +
                                sonorite::FromCp932(MessageText(sender, index)),
                            0);
        }
    }
    long stray = 0;
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        const auto found = expected.find(line);
        if (found != expected.end()) {
            ++found.value();
        } else if (line.startsWith(QStringLiteral("[s"))) {
            ++stray;
        }
    }
    long missing = 0;
    long repeated = 0;
    for (int count : expected) {
        // The comparison adds 1 or 0. A message seen three times still counts once as repeated, as
        // this tells how many messages are affected, not how many extra lines there are.
        missing += count == 0;
        repeated += count > 1;
    }
    // An empty string means the log is in order; the caller tests for just that.
    if (missing == 0 && repeated == 0 && stray == 0) {
        return {};
    }
    return "missing " + std::to_string(missing) + ", repeated " + std::to_string(repeated) +
           ", broken " + std::to_string(stray);
}

void ReceiveToLog(benchmark::State& state, bool journal) {
    for (auto _ : state) {
        bench::BenchWindow window(journal);
        // All texts are encoded before the clock starts, so the conversion is not part of the
        // measured time.
        std::vector<std::vector<std::string>> texts(kSenders);
        for (int sender = 0; sender < kSenders; ++sender) {
            for (int index = 0; index < kPerSender; ++index) {
                texts[sender].push_back(MessageText(sender, index));
            }
        }

        StartGate gate;
        std::atomic<long> failures{0};
        std::mutex firstFailureMutex;
        std::string firstFailure;
        std::vector<std::thread> senders;
        for (int sender = 0; sender < kSenders; ++sender) {
            // The sender number is captured by value because the loop variable moves on while the
            // thread runs. The rest is captured by reference and outlives the threads, which are
            // joined below.
            senders.emplace_back([&, sender] {
                TNMMsg client;
                client.Host = "127.0.0.1";
                client.Port = window.Port();
                client.TimeOut = 10000;
                client.FromName = SenderName(sender);
                gate.Wait();
                for (const std::string& text : texts[sender]) {
                    try {
                        client.PostText(text);
                    } catch (const std::exception& error) {
                        // Raising the atomic counter yields 1 for exactly one thread, so just that
                        // one stores its text. A failed post does not stop the sender; it goes on
                        // with the next message.
                        if (++failures == 1) {
                            std::lock_guard hold(firstFailureMutex);
                            firstFailure = error.what();
                        }
                    }
                }
            });
        }

        QEventLoop loop;
        Clock::time_point last{};
        // Passing the loop as context drops the connection when the loop is destroyed, so the
        // handler cannot touch these locals afterwards.
        QObject::connect(&window.Form(), &TMainForm::messageShown, &loop, [&] {
            if (window.shown == kTotal) {
                last = Clock::now();
                loop.quit();
            }
        });
        // Gives up after two minutes. Without it, one lost message would leave the count below
        // kTotal and the loop running for good.
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        // Taken before the gate opens, so no message can be on its way before the clock runs.
        const auto start = Clock::now();
        gate.Open();
        // The window shows messages on this thread, so its event loop has to run while the senders
        // post; joining them first would keep the window from showing anything.
        loop.exec();
        // After the joins no sender can write any more, and firstFailure is read below without its
        // mutex.
        for (std::thread& sender : senders) {
            sender.join();
        }
        bench::Settle();

        // last still has its initial value if the timeout ended the loop before the final message
        // was shown.
        if (last == Clock::time_point{}) {
            state.SkipWithError(("only " + std::to_string(window.shown) + " of " +
                                 std::to_string(kTotal) + " shown, " +
                                 std::to_string(failures.load()) + " posts failed (" +
                                 firstFailure + ")")
                                    .c_str());
            break;
        }
        const std::string problem = CheckLog(window.Log()->document()->toPlainText());
        // Failures are checked apart from the log, because a post can fail for its sender, for
        // instance while waiting for the answer, although the message was shown.
        if (!problem.empty() || failures > 0) {
            state.SkipWithError(
                (problem + " posts failed: " + std::to_string(failures.load()) + " " + firstFailure)
                    .c_str());
            break;
        }
        // Ends at the last message shown, which leaves the joins and the check of the log outside
        // the time.
        const double seconds = std::chrono::duration<double>(last - start).count();
        state.SetIterationTime(seconds);
        state.counters["msgs_per_s"] = static_cast<double>(kTotal) / seconds;
    }
}

} // namespace

int main(int argc, char** argv) {
    bench::BenchMain main(argc, argv, true);
    bench::App();
    for (const bool journal : {true, false}) {
        benchmark::RegisterBenchmark(
            journal ? "receive_to_log" : "receive_to_log_no_journal",
            [journal](benchmark::State& state) { ReceiveToLog(state, journal); })
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(kRepetitions)
            ->Unit(benchmark::kMillisecond);
    }
    main.Run();

    const bench::Collector& results = main.collector;
    const double rate = results.Counter("receive_to_log", "msgs_per_s");
    const double without = results.Counter("receive_to_log_no_journal", "msgs_per_s");
    // The share of the throughput the journal takes.
    const double cost = without > 0 ? 1.0 - rate / without : 1.0;
    // ReceiveToLog reports a wrong log as a benchmark error, so an empty error list together with
    // both results present stands for every message shown once and whole. The table prints this
    // one value in both columns.
    const bool whole = results.Find("receive_to_log") != nullptr &&
                       results.Find("receive_to_log_no_journal") != nullptr &&
                       results.Errors().empty();
    bench::Section section("Receiving into the log");
    section.Paragraph(
        "20,000 chat messages, 4 sender threads each posting 5,000 with its own `TNMMsg` at the "
        "same time, into a real `TMainForm` (offscreen) on loopback; timed from the start until "
        "`messageShown` has fired 20,000 times. Afterwards every message must be in the log "
        "exactly once and whole (checked line by line). With the journal on, as in the program, "
        "every message is written to the journal before it is acknowledged; the same run with "
        "the journal off gives its cost. Median of " +
        std::to_string(kRepetitions) +
        " runs of each, interleaved in a random order, each with a fresh window.");
    section.Table(
        {"figure", "journal on", "journal off"},
        {{"20,000 messages", bench::Duration(results.Seconds("receive_to_log")),
          bench::Duration(results.Seconds("receive_to_log_no_journal"))},
         {"messages per second", bench::Fixed(rate, 0), bench::Fixed(without, 0)},
         {"each shown once and whole", whole ? "yes" : "**no**", whole ? "yes" : "**no**"}});
    // The rate limit applies to the run with the journal on, and a fast run still fails if either
    // benchmark reported an error.
    const bool met = rate >= 2000 && cost <= 0.10 && whole;
    section.Paragraph("Targets: ≥ 2,000 msgs/s with the journal on — " + bench::Fixed(rate, 0) +
                      " msgs/s; the journal costs ≤ 10 % of the throughput — " +
                      bench::Fixed(cost * 100, 1) + " %; " + bench::Verdict(met) + ".");
    section.Errors(results);
    main.Summarize("receive to log (journal on)",
                   bench::Fixed(rate, 0) + " msgs/s; journal costs " + bench::Fixed(cost * 100, 1) +
                       " % (off: " + bench::Fixed(without, 0) + " msgs/s)",
                   "≥ 2,000 msgs/s, each once and whole; journal ≤ 10 %", met);
    section.Write(main.reportPath);
    return 0;
}
