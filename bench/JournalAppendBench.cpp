// The log journal on its own: what one append (a write to the file) costs the thread that
// receives the message, and how many messages a second reach the disk when a flood keeps the
// journal thread syncing.

#include "bench/BenchReport.h"
#include "journal/LogJournal.h"
#include "tests/support/TempDir.h"

#include <string>

namespace {

const std::string kSender = "\x91\xBE\x98\x59"; // a name
const std::string kText(60, '\x82');            // 30 kana
constexpr int kBatch = 10000;

// The cost on the caller's thread only.
void Append(benchmark::State& state) {
    const sonorite::test::TempDir folder;
    {
        sonorite::LogJournal journal(sonorite::JournalPath(folder.path()), {}, nullptr);
        for (auto _ : state) {
            journal.Append(kSender, kText, 1704208050);
        }
        journal.Close();
    }
    state.SetItemsProcessed(state.iterations());
}

// Batches of appends, each waited for until synced: messages on disk per second.
void AppendDurable(benchmark::State& state) {
    const sonorite::test::TempDir folder;
    {
        sonorite::LogJournal journal(sonorite::JournalPath(folder.path()), {}, nullptr);
        for (auto _ : state) {
            for (int i = 0; i < kBatch; ++i) {
                journal.Append(kSender, kText, 1704208050);
            }
            if (!journal.WaitDurable(std::chrono::seconds(10))) {
                state.SkipWithError("records not synced within 10 s");
                break;
            }
        }
        journal.Close();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

} // namespace

int main(int argc, char** argv) {
    bench::BenchMain main(argc, argv);
    benchmark::RegisterBenchmark("journal_append", &Append)
        ->Repetitions(5)
        ->MinTime(0.2)
        ->UseRealTime();
    benchmark::RegisterBenchmark("journal_append_durable", &AppendDurable)
        ->Repetitions(5)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(0.5);
    main.Run();

    const bench::Collector& results = main.collector;
    const double appendRate = results.Counter("journal_append", "items_per_second");
    const double durableRate = results.Counter("journal_append_durable", "items_per_second");
    bench::Section section("Log journal");
    section.Paragraph("One chat message (" + std::to_string(kSender.size() + kText.size()) +
                      " bytes) per append into a journal in the temporary folder; median of 5 "
                      "repetitions. \"on disk\" waits after every " +
                      std::to_string(kBatch) +
                      " appends until the journal thread has synced them. Target: the "
                      "journal keeps up with 2,000 messages a second.");
    section.Table({"measure", "messages/s"},
                  {{"append (caller's cost)", bench::Fixed(appendRate, 0)},
                   {"appended and on disk", bench::Fixed(durableRate, 0)}});
    section.Errors(results);
    main.Summarize("log journal", bench::Fixed(durableRate, 0) + " messages/s on disk",
                   "≥ 2,000 messages/s", durableRate >= 2000);
    section.Write(main.reportPath);
    return 0;
}
