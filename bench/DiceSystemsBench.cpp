// Reading and rolling a typed line under each game system, with the window's generator: a line
// must never wait on the dice. Target: the median under 50 µs for every system's command.

#include "bench/BenchReport.h"
#include "dice/Dice.h"
#include "dice/DiceCommand.h"
#include "dice/DiceRollerFaces.h"
#include "dice/GameSystem.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr double kTargetSeconds = 50e-6;

struct Line {
    sonorite::GameSystem system;
    const char* text;
};

// For each system a command that rolls much of what the system has: criticals, rerolls, tables.
const std::vector<Line>& Lines() {
    static const std::vector<Line> lines = {
        {sonorite::GameSystem::DiceBot, "x3 4D6KH3+2>=10 能力値"},
        {sonorite::GameSystem::Cthulhu, "CBRB(70,30) 目星と図書館"},
        {sonorite::GameSystem::Cthulhu, "CCB(98)<=(12*5)-20 目星"},
        {sonorite::GameSystem::Cthulhu7th, "CC(2)<=50H 目星"},
        {sonorite::GameSystem::Cthulhu7th, "FAR(72,82,97,2) 連射"},
        {sonorite::GameSystem::SwordWorld2_0, "K40+24@8$12r10gf 攻撃"},
        {sonorite::GameSystem::SwordWorld2_5, "K40+24sf4@8$+1r10#1ad2h+(1+1) 攻撃"},
        {sonorite::GameSystem::SwordWorld2_5, "2D6@10+15>=30 超越判定"},
        {sonorite::GameSystem::DoubleCross, "10DX+5@7>=20 白兵"},
        {sonorite::GameSystem::Emoklore, "3DA3+5 知覚"},
    };
    return lines;
}

std::string Name(const Line& line) {
    return std::string(sonorite::GameSystemInfoOf(line.system).id) + ": " + line.text;
}

void RollLine(benchmark::State& state, const Line* line) {
    sonorite::DiceRoller roller(12345);
    sonorite::DiceRollerFaces faces(roller);
    for (auto _ : state) {
        sonorite::DiceOutcome outcome = sonorite::RollDiceCommand(line->text, faces, line->system);
        if (!outcome.isCommand || !outcome.refusal.empty()) {
            state.SkipWithError("the line was not rolled");
            break;
        }
        benchmark::DoNotOptimize(outcome.text.data());
    }
}

} // namespace

int main(int argc, char** argv) {
    bench::BenchMain main(argc, argv);
    for (const Line& line : Lines()) {
        const Line* rolled = &line;
        benchmark::RegisterBenchmark(Name(line).c_str(),
                                     [rolled](benchmark::State& state) { RollLine(state, rolled); })
            ->Repetitions(7)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.1);
    }
    main.Run();

    const bench::Collector& results = main.collector;
    std::vector<std::vector<std::string>> rows;
    bool allMet = true;
    double slowest = 0;
    for (const Line& line : Lines()) {
        const double seconds = results.Seconds(Name(line));
        const bool met = seconds > 0 && seconds < kTargetSeconds;
        allMet = allMet && met;
        slowest = std::max(slowest, seconds);
        rows.push_back({std::string(sonorite::GameSystemInfoOf(line.system).name),
                        "`" + std::string(line.text) + "`", bench::Duration(seconds),
                        bench::Verdict(met)});
    }
    bench::Section section("Dice commands of each game system");
    section.Paragraph("A typed line read and rolled with the window's generator (comment "
                      "included), median of 7 repetitions. Target: under 50 µs for every line.");
    section.Table({"game system", "line", "median", "verdict"}, rows);
    section.Errors(results);
    main.Summarize("dice command of any game system", "slowest " + bench::Duration(slowest),
                   "under 50 µs", allMet);
    section.Write(main.reportPath);
    return 0;
}
