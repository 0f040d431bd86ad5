// Any chat line reaches the dice-command reader under any game system: it must end, stay within
// its limits and answer with either a result or a refusal, whatever the bytes. The first byte
// chooses the system, the rest is the line.
#include "dice/DiceCommand.h"
#include "dice/DiceLimits.h"
#include "dice/GameSystem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Faces drawn from the input's own bytes, counted so the draw limit can be checked.
class CountingFaces : public sonorite::DiceFaces {
public:
    int Roll(int sides) override {
        ++draws;
        if (sides < 1) {
            std::abort();
        }
        return static_cast<int>(draws % static_cast<unsigned>(sides)) + 1;
    }
    unsigned draws = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto& systems = sonorite::GameSystems();
    const sonorite::GameSystem system = systems[data[0] % systems.size()].system;
    const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
    CountingFaces faces;
    const sonorite::DiceOutcome outcome = sonorite::RollDiceCommand(line, faces, system);
    if (faces.draws > static_cast<unsigned>(sonorite::MaxDrawsPerCommand) + 1) {
        std::abort();
    }
    if (!outcome.isCommand && (!outcome.text.empty() || !outcome.refusal.empty())) {
        std::abort();
    }
    if (!outcome.refusal.empty() && !outcome.text.empty()) {
        std::abort();
    }
    return 0;
}
