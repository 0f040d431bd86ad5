#pragma once

// From a line typed into the chat field to what is sent: checks of the name and the line, then
// a chat line, a dice command rolled here, or a secret roll. No widgets, no Qt.

#include "dice/DiceFaces.h"
#include "dice/GameSystem.h"

#include <string>
#include <string_view>

namespace sonorite {

struct ComposedLine {
    enum class Kind {
        Refused,    // nothing is sent; `refusal` says why, the typed line stays
        Chat,       // `text` to everybody, the name as sender
        Dice,       // `text` (result, comment and name) to everybody as a dice message
        SecretDice, // `text` to the own copy only, `notice` to every peer, as dice messages
    };
    Kind kind = Kind::Refused;
    std::u16string refusal;
    std::u16string text;
    std::u16string notice;
};

// The refusal when a field's code page 932 bytes do not fit the wire's four-digit length.
inline constexpr std::u16string_view kTooLongRefusal = u"メッセージが長すぎます（9999バイトまで）";

// Whether the field's code page 932 bytes fit the wire's four-digit length.
bool FitsTheWire(std::u16string_view field);

// `diceCommands`: the switch that lets a line beginning with a dice command be rolled, under
// `system`'s rules.
ComposedLine ComposeLine(std::u16string_view name, std::u16string_view line, bool diceCommands,
                         DiceFaces& faces, GameSystem system = GameSystem::DiceBot);

} // namespace sonorite
