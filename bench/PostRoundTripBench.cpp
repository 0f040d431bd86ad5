// One post over a fresh loopback connection: the program's client and message server against
// the same exchange made with bare POSIX calls (connect, two writes, read 16, close; the server
// reads by count). Both wait until the server side has the whole message.

#include "bench/BenchReport.h"
#include "tests/support/Loopback.h"
#include "transport/NMMSGServ.h"
#include "transport/NMMsg.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// With nine repetitions this makes 18,000 connections for each of the three benchmarks, every one
// opened and closed anew.
constexpr int kIterations = 2000;
constexpr int kRepetitions = 9;
// 6 + 6 bytes out, the 16-byte acknowledgement back.
const std::string kFromField = "0002ab";
// Four decimal digits give the length and the bytes follow, so 0002 announces the two bytes cd.
// ReadField relies on this form.
const std::string kTextField = "0002cd";
// Padded with spaces to 16 bytes, because the client reads exactly that many and would go on
// waiting for a shorter answer.
const std::string kAcknowledgement = "OK              ";

// Counts the messages the server side has taken in full.
class Deliveries {
public:
    // The lock is released before the notification so the woken thread does not run straight into
    // a held mutex. Waking one thread is enough, as the benchmark thread is the sole waiter.
    void Signal() {
        {
            std::lock_guard hold(mutex_);
            ++count_;
        }
        changed_.notify_one();
    }
    // Takes a running total, not a number of new messages: the third exchange waits for 3. A
    // signal that came before the wait is not lost, since the predicate looks at the count first.
    void WaitFor(long count) {
        std::unique_lock hold(mutex_);
        changed_.wait(hold, [&] { return count_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    long count_ = 0;
};

// A stream may deliver four bytes as one and then three, so it reads on until the count is used
// up. It returns false on an error or when the peer closes early, with the buffer partly filled; a
// count of 0 succeeds without reading.
bool ReadExactly(int fd, char* buffer, size_t count) {
    while (count > 0) {
        const ssize_t got = ::read(fd, buffer, count);
        if (got <= 0) {
            return false;
        }
        buffer += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}

// write may accept part of the data, so the loop continues from the first byte not yet taken.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) {
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

bool ReadField(int fd) {
    // The fifth byte stays zero and ends the string for atoi, since ReadExactly fills just the
    // first four.
    char digits[5] = {};
    if (!ReadExactly(fd, digits, 4)) {
        return false;
    }
    std::string field(static_cast<size_t>(std::atoi(digits)), '\0');
    // The content is read to empty the stream and then dropped. A length of 0000 counts as success
    // without another read.
    return field.empty() || ReadExactly(fd, field.data(), field.size());
}

// The caller owns the descriptor and has to close it.
int LoopbackSocket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        throw std::runtime_error("socket failed");
    }
    return fd;
}

// The least a server can do: read by count, answer, wait for the close; one connection at a time
// on its one thread, or (for reference) each connection on a thread of its own, as the program
// serves them.
class RawServer {
public:
    explicit RawServer(bool threadPerConnection)
        : threadPerConnection_(threadPerConnection), listener_(LoopbackSocket()) {
        // Port 0 lets the system choose a free port. getsockname then writes the chosen one back
        // into the same structure, in network byte order, hence ntohs below.
        sockaddr_in address = support::LoopbackAddress(0);
        socklen_t size = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, SOMAXCONN) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("raw server cannot listen");
        }
        port_ = ntohs(address.sin_port);
        // Started last, when the listener is listening and port_ is set, because Serve uses the
        // listener at once.
        thread_ = std::thread([this] { Serve(); });
    }
    ~RawServer() {
        // Ends the blocked accept.
        ::shutdown(listener_, SHUT_RDWR);
        // The join comes before the close, so the serving thread can no longer be using the
        // descriptor when its number is given back to the system.
        thread_.join();
        ::close(listener_);
    }
    int Port() const { return port_; }
    Deliveries delivered;

private:
    // Runs on thread_ until accept fails, which the destructor brings about. In the threaded mode
    // it keeps one earlier service thread at hand and joins it before leaving, so none outlives
    // the server.
    void Serve() {
        std::thread previous;
        for (;;) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) {
                break;
            }
            // On a single thread the next accept waits until Exchange has seen the client close.
            if (!threadPerConnection_) {
                Exchange(fd);
                continue;
            }
            std::thread service([this, fd] { Exchange(fd); });
            // Assigning to a std::thread that is still joinable ends the program, so the earlier
            // one is joined first. The new thread is already running by then, and the join does
            // not delay its exchange.
            if (previous.joinable()) {
                previous.join();
            }
            previous = std::move(service);
        }
        if (previous.joinable()) {
            previous.join();
        }
    }

    // Owns fd and closes it on every path. Delivery is signalled after the acknowledgement is
    // written; a broken message is not signalled, and the client sees the connection close.
    void Exchange(int fd) {
        if (ReadField(fd) && ReadField(fd) && WriteAll(fd, kAcknowledgement)) {
            delivered.Signal();
            char rest[64];
            // Waits for the client to close first: read returns 0 at that point, or a negative
            // value on an error.
            while (::read(fd, rest, sizeof rest) > 0) {
            }
        }
        ::close(fd);
    }

    bool threadPerConnection_;
    int listener_;
    int port_ = 0;
    std::thread thread_;
};

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void RawExchange(benchmark::State& state, bool threadPerConnection) {
    // A new server for each call, so its delivery count starts at 0 together with expected.
    RawServer server(threadPerConnection);
    const sockaddr_in address = support::LoopbackAddress(server.Port());
    std::vector<double> samples;
    long expected = 0;
    for (auto _ : state) {
        // The sample takes in creating the socket, connecting, the exchange, the client's close
        // and the wait for the server side.
        const auto start = Clock::now();
        const int fd = LoopbackSocket();
        char reply[16];
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            !WriteAll(fd, kFromField) || !WriteAll(fd, kTextField) ||
            !ReadExactly(fd, reply, sizeof reply)) {
            ::close(fd);
            state.SkipWithError(std::strerror(errno));
            break;
        }
        ::close(fd);
        server.delivered.WaitFor(++expected);
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        // Single samples are kept for the median; the benchmark library by itself would give the
        // mean over the iterations.
        samples.push_back(seconds);
    }
    state.counters["p50_us"] = bench::Median(samples) * 1e6;
}

void ProgramPost(benchmark::State& state) {
    // Declared before the server, and so destroyed after it, because the OnMSG handler holds a
    // reference to it.
    Deliveries delivered;
    TNMMSGServ server;
    server.Port = 0;
    server.BindAddress = "127.0.0.1";
    server.OnMSG = [&delivered](TNMMSGServ*, const std::string&, const std::string&) {
        delivered.Signal();
    };
    server.Loaded();
    server.StartAccepting();

    TNMMsg client;
    client.Host = "127.0.0.1";
    // With port 0 requested, the real number has to be asked for, and that is done after the
    // server has started accepting.
    client.Port = server.LocalPort();
    client.TimeOut = 5000;
    // This name and the text cd below carry the same two-byte contents as kFromField and
    // kTextField, which keeps the exchanges comparable.
    client.FromName = "ab";
    std::vector<double> samples;
    long expected = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        try {
            client.PostText("cd");
        } catch (const std::exception& error) {
            // Leaves the loop at once, since waiting for a delivery that may not come could block
            // for good.
            state.SkipWithError(error.what());
            break;
        }
        delivered.WaitFor(++expected);
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    state.counters["p50_us"] = bench::Median(samples) * 1e6;
}

// A template because main passes two lambdas and a plain function; the lambdas supply the extra
// argument of RawExchange.
template <class Function> void Register(const char* name, Function function) {
    benchmark::RegisterBenchmark(name, function)
        ->UseManualTime()
        ->Iterations(kIterations)
        ->Repetitions(kRepetitions)
        ->Unit(benchmark::kMicrosecond);
}

} // namespace

int main(int argc, char** argv) {
    bench::BenchMain main(argc, argv, true);
    Register("post_raw", [](benchmark::State& state) { RawExchange(state, false); });
    Register("post_raw_threaded", [](benchmark::State& state) { RawExchange(state, true); });
    Register("post_program", ProgramPost);
    main.Run();

    const bench::Collector& results = main.collector;
    const double raw = results.Counter("post_raw", "p50_us");
    const double threaded = results.Counter("post_raw_threaded", "p50_us");
    const double program = results.Counter("post_program", "p50_us");
    // Built from the medians within the repetitions, which a few slow exchanges hardly move; the
    // means appear in the table beside them. It is 0 without a raw figure, and the verdict then
    // fails because it asks for more than 0.
    const double ratio = raw > 0 ? program / raw : 0;
    bench::Section section("Post round trip on loopback");
    section.Paragraph(
        "One message (12 bytes out, 16 back) over a fresh connection, until the server side has "
        "it: `TNMMsg::PostText` to a `TNMMSGServ` until `OnMSG` has fired, against bare POSIX "
        "calls (connect, two writes, read 16, close) to a one-thread server that reads by count. "
        "The program serves each connection on a thread of its own; the same raw server doing "
        "that is shown for reference. The repetitions of the three run interleaved in a random "
        "order. " +
        std::to_string(kRepetitions) + " repetitions of " + std::to_string(kIterations) +
        " exchanges; the median exchange of each repetition, then the median over repetitions.");
    section.Table(
        {"exchange", "median exchange", "mean exchange", "ratio to raw"},
        {{"raw POSIX", bench::Duration(raw * 1e-6), bench::Duration(results.Seconds("post_raw")),
          bench::Ratio(1)},
         {"raw POSIX, a thread per connection (for reference)", bench::Duration(threaded * 1e-6),
          bench::Duration(results.Seconds("post_raw_threaded")),
          bench::Ratio(raw > 0 ? threaded / raw : 0)},
         {"program", bench::Duration(program * 1e-6),
          bench::Duration(results.Seconds("post_program")), bench::Ratio(ratio)}});
    section.Paragraph("Target: median ≤ 1.5× raw — " + bench::Ratio(ratio) + ", " +
                      bench::Verdict(ratio > 0 && ratio <= 1.5) + ".");
    section.Errors(results);
    main.Summarize("post round trip",
                   bench::Duration(program * 1e-6) + ", " + bench::Ratio(ratio) + " raw",
                   "≤ 1.5× raw", ratio > 0 && ratio <= 1.5);
    section.Write(main.reportPath);
    return 0;
}
