// Resident size of a real window whose log holds 25,000, 50,000 and 100,000 chat lines of 40
// characters, against the same window idle. Runs in a process of its own so nothing else has
// touched the heap.

#include "bench/BenchReport.h"
#include "bench/BenchWindow.h"

#include <malloc.h>
#include <string>
#include <vector>

namespace {

// Totals, not increments, in ascending order: the loop fills the difference, which is 25,000, then
// 25,000, then 50,000 lines. main builds its counter names from the same list but spells out the
// three sizes again for the linearity test.
const std::vector<long> kSteps = {25000, 50000, 100000};

// Counts bytes handed out and not yet freed. Resident size also holds freed memory the allocator
// keeps, so the two can move apart. mallinfo2 has size_t fields, where the older mallinfo has int
// fields that overflow on large heaps.
double HeapInUse() {
    return static_cast<double>(mallinfo2().uordblks);
}

void LogMemory(benchmark::State& state) {
    for (auto _ : state) {
        // Built inside the loop so that the idle figures below are taken from this very window
        // before its first line; later values are compared with them.
        bench::BenchWindow window;
        state.counters["rss_idle"] = bench::ResidentBytes();
        state.counters["heap_idle"] = HeapInUse();
        long lines = 0;
        for (long step : kSteps) {
            bench::FillLog(window.Form(), step - lines);
            lines = step;
            state.counters["rss_" + std::to_string(step)] = bench::ResidentBytes();
            state.counters["heap_" + std::to_string(step)] = HeapInUse();
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    bench::BenchMain main(argc, argv);
    bench::App();
    // One iteration, because a second would start from a heap already used by the first window and
    // would overwrite the counters. What matters here is the counters, not the time.
    benchmark::RegisterBenchmark("log_memory", LogMemory)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    main.Run();

    const bench::Collector& results = main.collector;
    const auto value = [&](const std::string& counter) {
        return results.Counter("log_memory", counter);
    };
    const double idle = value("rss_idle");
    const double heapIdle = value("heap_idle");
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"0 (idle window)", bench::Bytes(idle), "—", "—", bench::Bytes(heapIdle), "—"});
    for (long step : kSteps) {
        const double rss = value("rss_" + std::to_string(step));
        const double heap = value("heap_" + std::to_string(step));
        // Growth is divided by the characters shown. At 25,000 lines of 40 characters that is
        // 1,000,000, so a growth of 50,000,000 bytes would read as 50.0 per character.
        const double characters = static_cast<double>(step) * bench::kChatLineCharacters;
        rows.push_back({std::to_string(step), bench::Bytes(rss), bench::Bytes(rss - idle),
                        bench::Fixed((rss - idle) / characters, 1), bench::Bytes(heap),
                        bench::Fixed((heap - heapIdle) / characters, 1)});
    }
    const double at25 = value("rss_25000") - idle;
    const double at50 = value("rss_50000") - idle;
    const double at100 = value("rss_100000") - idle;
    const double perChar = at100 / (100000.0 * bench::kChatLineCharacters);
    // Each doubling of the lines should double the growth, with 20 percent allowed either way:
    // growths of 50, 100 and 190 MB give 2.0 and 1.9 and pass. The order of the tests guards the
    // divisions: at25 is checked first, and a first ratio above 1.6 means at50 is positive too.
    const bool linear = at25 > 0 && at50 / at25 > 1.6 && at50 / at25 < 2.4 && at100 / at50 > 1.6 &&
                        at100 / at50 < 2.4;

    bench::Section section("Memory of the log");
    section.Paragraph(
        "Resident size (`/proc/self/statm`) of a real window (offscreen) after its log received "
        "chat lines of 40 characters through `ShowIncoming`, with layout and painting between "
        "them, against the idle window in the same process; \"heap\" is the allocator's bytes in "
        "use (`mallinfo2`). Bytes per character count the 40 shown characters of a line.");
    section.Table({"chat lines", "resident", "growth", "bytes per character", "heap in use",
                   "heap bytes per character"},
                  rows);
    section.Paragraph("Bytes per logged character at 100,000 lines: " + bench::Fixed(perChar, 1) +
                      ". Growth from 25,000 to 50,000 lines ×" +
                      bench::Fixed(at25 > 0 ? at50 / at25 : 0, 2) + ", from 50,000 to 100,000 ×" +
                      bench::Fixed(at50 > 0 ? at100 / at50 : 0, 2) + " (2.00 is linear) — " +
                      (linear ? "linear" : "**not linear**") + ".");
    section.Errors(results);
    main.Summarize("memory",
                   bench::Fixed(perChar, 1) + " bytes per logged character, " +
                       (linear ? "linear" : "not linear"),
                   "report; linear growth", linear);
    section.Write(main.reportPath);
    return 0;
}
