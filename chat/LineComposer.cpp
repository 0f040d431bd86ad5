#include "chat/LineComposer.h"

#include "dice/DiceCommand.h"
#include "text/Cp932Codec.h"
#include "text/TextToIntOrZero.h"
#include "transport/MessageFrame.h"
#include "util/Utf8Text.h"

namespace sonorite {

namespace {

ComposedLine Refusal(std::u16string_view why) {
    ComposedLine refused;
    refused.refusal = why;
    return refused;
}

} // namespace

bool FitsTheWire(std::u16string_view field) {
    return EncodeCp932(field).size() <= MaxFieldBytes;
}

ComposedLine ComposeLine(std::u16string_view name, std::u16string_view line, bool diceCommands,
                         DiceFaces& faces, GameSystem system) {
    if (line.empty()) {
        return Refusal(u"入力がありません");
    }
    if (name.empty()) {
        return Refusal(u"名前が入力されていません");
    }
    // A name that reads as a number would travel as another kind of message.
    if (TextToIntOrZero(EncodeCp932(name)) != 0) {
        return Refusal(u"数字のみの名前は使用しないでください");
    }
    if (!FitsTheWire(line) || !FitsTheWire(name)) {
        return Refusal(kTooLongRefusal);
    }
    ComposedLine composed;
    if (diceCommands) {
        const DiceOutcome outcome = RollDiceCommand(EncodeUtf8(line), faces, system);
        if (outcome.isCommand) {
            if (!outcome.refusal.empty()) {
                return Refusal(DecodeUtf8(outcome.refusal));
            }
            std::u16string text = DecodeUtf8(outcome.text);
            if (!outcome.comment.empty()) {
                text += u' ' + DecodeUtf8(outcome.comment);
            }
            text += u"（" + std::u16string(name) + u"）";
            // Repeated rolls take several lines; Windows copies break lines with CR LF.
            std::u16string wire;
            for (const char16_t c : text) {
                wire += c == u'\n' ? std::u16string(u"\r\n") : std::u16string(1, c);
            }
            composed.text = std::move(wire);
            if (outcome.secret) {
                // The numbers only to this copy; the others see that a roll was made.
                composed.kind = ComposedLine::Kind::SecretDice;
                composed.notice = u"シークレットダイス（" + std::u16string(name) + u"）";
            } else {
                composed.kind = ComposedLine::Kind::Dice;
            }
            // The notice can be the longer of the two when the result is short.
            if (!FitsTheWire(composed.text) || !FitsTheWire(composed.notice)) {
                return Refusal(kTooLongRefusal);
            }
            return composed;
        }
    }
    composed.kind = ComposedLine::Kind::Chat;
    composed.text = line;
    return composed;
}

} // namespace sonorite
