// sonorite-dice [--system NAME] [--rands SIDES:VALUE,...] [--] EXPRESSION
// sonorite-dice --list-systems
// Prints the result text of a dice command: exit 0; not a command: nothing, exit 1; a refused
// command, recorded faces that run out or belong to another die, an unknown system or wrong
// usage: exit 2.
#include "dice/Dice.h"
#include "dice/DiceCommand.h"
#include "dice/DiceRollerFaces.h"
#include "dice/GameSystem.h"
#include "dice/RecordedDiceFaces.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr int NotACommand = 1;
constexpr int Failed = 2;

int Usage() {
    std::cerr << "usage: sonorite-dice [--system NAME] [--rands SIDES:VALUE,...] [--] EXPRESSION\n"
                 "       sonorite-dice --list-systems\n";
    return Failed;
}

int ListSystems() {
    for (const sonorite::GameSystemInfo& info : sonorite::GameSystems()) {
        std::cout << info.id << "\t" << info.name << "\n";
    }
    return 0;
}

int Report(const sonorite::DiceOutcome& outcome) {
    if (!outcome.isCommand) {
        return NotACommand;
    }
    if (!outcome.refusal.empty()) {
        std::cerr << "sonorite-dice: " << outcome.refusal << "\n";
        return Failed;
    }
    std::cout << outcome.text << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::optional<std::string_view> rands;
    sonorite::GameSystem system = sonorite::GameSystem::DiceBot;
    int next = 1;
    if (argc == 2 && std::string_view(argv[1]) == "--list-systems") {
        return ListSystems();
    }
    while (next < argc) {
        const std::string_view option = argv[next];
        if (option == "--") {
            ++next;
            break;
        }
        if (option != "--rands" && option != "--system") {
            break;
        }
        if (next + 1 >= argc) {
            return Usage();
        }
        const std::string_view value = argv[next + 1];
        if (option == "--rands") {
            rands = value;
        } else {
            const auto chosen = sonorite::GameSystemFromId(value);
            if (!chosen) {
                std::cerr << "sonorite-dice: unknown game system \"" << value
                          << "\" (sonorite-dice --list-systems lists them)\n";
                return Failed;
            }
            system = *chosen;
        }
        next += 2;
    }
    if (next + 1 != argc) {
        return Usage();
    }
    const std::string_view expression = argv[next];

    if (!rands) {
        sonorite::DiceRoller roller(sonorite::ClockSeed());
        sonorite::DiceRollerFaces faces(roller);
        return Report(sonorite::RollDiceCommand(expression, faces, system));
    }
    const auto recorded = sonorite::ParseRecordedFaces(*rands);
    if (!recorded) {
        std::cerr << "sonorite-dice: --rands expects SIDES:VALUE,... such as 6:3,6:5\n";
        return Failed;
    }
    sonorite::RecordedDiceFaces faces(*recorded);
    const sonorite::DiceOutcome outcome = sonorite::RollDiceCommand(expression, faces, system);
    if (!faces.Error().empty()) {
        std::cerr << "sonorite-dice: " << faces.Error() << "\n";
        return Failed;
    }
    return Report(outcome);
}
