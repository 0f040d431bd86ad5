#include "dice/GameSystemCommands.h"

#include "dice/DiceExpression.h"

namespace sonorite {

std::optional<CommandResult> TrySystemCommand(GameSystem system, std::string_view command,
                                              DiceDraws& draws) {
    switch (system) {
    case GameSystem::DiceBot:
        return std::nullopt;
    case GameSystem::Cthulhu:
        return TryCthulhuCommand(command, draws);
    case GameSystem::Cthulhu7th:
        return TryCthulhu7thCommand(command, draws);
    case GameSystem::SwordWorld2_0:
        return TrySwordWorldCommand(command, draws, false);
    case GameSystem::SwordWorld2_5:
        return TrySwordWorldCommand(command, draws, true);
    case GameSystem::DoubleCross:
        return TryDoubleCrossCommand(command, draws);
    case GameSystem::Emoklore:
        return TryEmokloreCommand(command, draws);
    }
    return std::nullopt;
}

std::optional<std::int64_t> ReadSignedConstant(DiceScanner& scanner) {
    const std::size_t start = scanner.Position();
    scanner.Accept('+');
    if (scanner.Peek() == '+') {
        scanner.Reset(start);
        return std::nullopt;
    }
    auto value = ReadConstant(scanner);
    if (!value || !WithinGameNumbers(*value)) {
        scanner.Reset(start);
        return std::nullopt;
    }
    return value;
}

bool WithinGameNumbers(std::int64_t value) {
    constexpr std::int64_t Largest = 1000000000;
    return value <= Largest && value >= -Largest;
}

std::optional<std::int64_t> ReadSignedModifier(DiceScanner& scanner) {
    if (scanner.Peek() != '+' && scanner.Peek() != '-') {
        return std::int64_t{0};
    }
    return ReadSignedConstant(scanner);
}

std::optional<SignedPair> ReadSignedPair(DiceScanner& scanner) {
    const std::size_t start = scanner.Position();
    if (scanner.Accept('(')) {
        const auto first = ReadSignedConstant(scanner);
        if (first && scanner.Accept(',')) {
            const auto second = ReadSignedConstant(scanner);
            if (second && scanner.Accept(')')) {
                return SignedPair{*first, *second};
            }
        }
    }
    scanner.Reset(start);
    return std::nullopt;
}

} // namespace sonorite
