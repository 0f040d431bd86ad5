// Start-up of the real program against a minimal Qt Widgets program, both in a private X server
// (Xvfb): from the process start until its window is mapped and, for the program, until port
// 6711 answers a message (which it does only once start-up has finished). The program runs
// from a scratch folder of its own so that its settings file goes there.

#include "bench/BenchReport.h"
#include "tests/support/Loopback.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRepetitions = 45;
constexpr int kPort = 6711;
constexpr auto kLaunchLimit = std::chrono::seconds(20);

std::string display;
xcb_connection_t* x = nullptr;
pid_t xServer = -1;
std::filesystem::path scratch;

pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnv,
            int stdoutFd = -1) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.rfind("DISPLAY=", 0) != 0 && text.rfind("QT_QPA_PLATFORM=", 0) != 0) {
            env.push_back(text);
        }
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (stdoutFd < 0) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? child : -1;
}

// A private X server for this run; its display number comes back through a pipe.
bool StartXServer() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return false;
    }
    xServer = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-nolisten", "tcp",
                     "-screen", "0", "1280x1024x24"},
                    {}, pipeFds[1]);
    close(pipeFds[1]);
    if (xServer < 0) {
        close(pipeFds[0]);
        return false;
    }
    std::string number;
    char c;
    pollfd watched{pipeFds[0], POLLIN, 0};
    while (poll(&watched, 1, 10000) > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(pipeFds[0]);
    if (number.empty()) {
        return false;
    }
    display = ":" + number;
    x = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(x) != 0) {
        return false;
    }
    // Every top-level window that gets mapped is reported to us.
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);
    return true;
}

void StopXServer() {
    if (x != nullptr) {
        xcb_disconnect(x);
    }
    if (xServer > 0) {
        kill(xServer, SIGTERM);
        waitpid(xServer, nullptr, 0);
    }
}

// True when nothing holds port 6711: the program's own bind (any address, address reuse) works.
bool PortIsFree() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = support::LoopbackAddress(kPort);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return free;
}

// Posts one message to 127.0.0.1:6711 as soon as it can be connected and reads the
// acknowledgement; the acknowledgement comes once the program accepts, after its start-up.
class ReadyProbe {
public:
    ReadyProbe() : thread_([this] { Run(); }) {}
    ~ReadyProbe() {
        stop_ = true;
        thread_.join();
    }
    std::optional<Clock::time_point> Answered() const {
        if (!answered_) {
            return std::nullopt;
        }
        return answeredAt_;
    }

private:
    void Run() {
        const sockaddr_in address = support::LoopbackAddress(kPort);
        while (!stop_) {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                close(fd);
                std::this_thread::sleep_for(std::chrono::microseconds(500));
                continue;
            }
            const timeval limit{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            const std::string message = "0005bench0005ready";
            char reply[16];
            size_t got = 0;
            if (write(fd, message.data(), message.size()) == static_cast<ssize_t>(message.size())) {
                while (got < sizeof reply && !stop_) {
                    const ssize_t part = read(fd, reply + got, sizeof reply - got);
                    if (part > 0) {
                        got += static_cast<size_t>(part);
                    } else if (part == 0 || errno != EAGAIN) {
                        break;
                    }
                }
            }
            close(fd);
            if (got == sizeof reply) {
                answeredAt_ = Clock::now();
                answered_ = true;
                return;
            }
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<bool> answered_{false};
    Clock::time_point answeredAt_{};
    std::thread thread_;
};

void DrainXEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
        std::free(event);
    }
}

// The time from the process start until it is ready; nothing when it is not within the limit.
// `error` says why.
std::optional<double> Launch(const std::string& program, bool listens, std::string& error) {
    if (listens) {
        for (int tries = 0; !PortIsFree(); ++tries) {
            if (tries == 100) {
                error = "port 6711 is taken by another program";
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    DrainXEvents();
    std::optional<ReadyProbe> probe;
    if (listens) {
        probe.emplace();
    }
    const auto start = Clock::now();
    const pid_t child = Spawn({program}, {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"});
    if (child < 0) {
        error = "cannot start " + program;
        return std::nullopt;
    }
    std::optional<Clock::time_point> mapped;
    const pollfd watched{xcb_get_file_descriptor(x), POLLIN, 0};
    while (Clock::now() - start < kLaunchLimit) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY && !mapped) {
                mapped = Clock::now();
            }
            std::free(event);
        }
        if (mapped && (!listens || probe->Answered())) {
            break;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            error = "the program ended at start (is another copy running on this machine?)";
            return std::nullopt;
        }
        pollfd ready = watched;
        poll(&ready, 1, 1);
    }
    const std::optional<Clock::time_point> answered =
        listens ? probe->Answered() : std::optional(start);
    probe.reset();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // The probe's message is in the journal that the kill left behind; the next start would
    // ask to restore it before accepting. A start after a crash is not what is measured.
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(program).parent_path() / "sonorite.journal",
                            ignored);
    if (!mapped || !answered) {
        error = !mapped ? "no window was mapped" : "port 6711 never answered";
        return std::nullopt;
    }
    return std::chrono::duration<double>(std::max(*mapped, *answered) - start).count();
}

void Startup(benchmark::State& state, std::string program, bool listens) {
    if (x == nullptr) {
        state.SkipWithError("no X server");
        return;
    }
    std::string error;
    // One start before timing, so that both programs start from a warm file cache.
    static bool warmed[2] = {false, false};
    if (!warmed[listens]) {
        warmed[listens] = true;
        Launch(program, listens, error);
    }
    for (auto _ : state) {
        const std::optional<double> seconds = Launch(program, listens, error);
        if (!seconds) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(*seconds);
    }
}

} // namespace

int main(int argc, char** argv) {
    bench::BenchMain main(argc, argv, true);
    const bool haveX = StartXServer();
    scratch =
        std::filesystem::temp_directory_path() / ("sonorite-startup-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    std::filesystem::copy_file(SONORITE_PROGRAM, scratch / "sonorite",
                               std::filesystem::copy_options::overwrite_existing);
    // The same program with the IPv6 method chosen: its window must not wait for the router.
    const std::filesystem::path ipv6 = scratch / "ipv6";
    std::filesystem::create_directories(ipv6);
    std::filesystem::copy_file(SONORITE_PROGRAM, ipv6 / "sonorite",
                               std::filesystem::copy_options::overwrite_existing);
    {
        const int settings = ::open((ipv6 / "set.ini").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const char text[] = "[System]\r\nIPv6=1\r\n";
        if (settings >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(settings, text, sizeof text - 1);
            ::close(settings);
        }
    }
    if (!haveX) {
        StopXServer();
        x = nullptr;
    }
    benchmark::RegisterBenchmark("startup_minimal", Startup, MINIMAL_WINDOW_PROGRAM, false)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(kRepetitions)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("startup_window_alone", Startup, WINDOW_ALONE_PROGRAM, false)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(kRepetitions)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("startup_program", Startup, (scratch / "sonorite").string(), true)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(kRepetitions)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("startup_program_ipv6", Startup, (ipv6 / "sonorite").string(),
                                 true)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(kRepetitions)
        ->Unit(benchmark::kMillisecond);
    main.Run();
    StopXServer();
    std::filesystem::remove_all(scratch);

    const bench::Collector& results = main.collector;
    const double minimal = results.Seconds("startup_minimal");
    const double program = results.Seconds("startup_program");
    const double ratio = minimal > 0 ? program / minimal : 0;
    const double programIpv6 = results.Seconds("startup_program_ipv6");
    const double ratioIpv6 = minimal > 0 ? programIpv6 / minimal : 0;
    const double windowAlone = results.Seconds("startup_window_alone");
    const double ratioAlone = windowAlone > 0 ? program / windowAlone : 0;
    bench::Section section("Start-up");
    section.Paragraph(
        "From the process start until its window is mapped in a private X server (Xvfb, no "
        "window manager), and for the program also until 127.0.0.1:6711 acknowledges a message "
        "(the program accepts only once its start-up has finished). The program runs from a "
        "scratch folder; the baseline is `bench/MinimalWindow.cpp`, a `QMainWindow` holding a "
        "`QTextEdit`; the second baseline, `bench/WindowWithoutStartup.cpp`, shows the program's "
        "window as its constructor builds it, with the texts of its first screen, without the "
        "program's start-up, so the program against it is what its start-up adds; the program "
        "also with the IPv6 "
        "method chosen in its `set.ini` (its "
        "window must not wait for the router). One untimed start of each first; the starts "
        "run interleaved "
        "in a random order; " +
        std::to_string(kRepetitions) + " starts each; medians.");
    section.Table(
        {"program", "median start", "ratio"},
        {{"minimal Qt Widgets window", bench::Duration(minimal), bench::Ratio(1)},
         {"its window without the start-up", bench::Duration(windowAlone),
          bench::Ratio(minimal > 0 ? windowAlone / minimal : 0)},
         {"sonorite", bench::Duration(program), bench::Ratio(ratio)},
         {"sonorite, IPv6 method chosen", bench::Duration(programIpv6), bench::Ratio(ratioIpv6)}});
    section.Paragraph("Target: ≤ 1.2× the minimal window — " + bench::Ratio(ratio) + ", " +
                      bench::Verdict(ratio > 0 && ratio <= 1.2) +
                      ". Against its window without the start-up: " + bench::Ratio(ratioAlone) +
                      ".");
    section.Errors(results);
    main.Summarize("start-up",
                   bench::Duration(program) + ", " + bench::Ratio(ratio) + " the minimal window, " +
                       bench::Ratio(ratioAlone) + " its window alone",
                   "≤ 1.2×", ratio > 0 && ratio <= 1.2);
    section.Write(main.reportPath);
    return 0;
}
