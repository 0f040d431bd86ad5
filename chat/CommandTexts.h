#pragma once

// The message texts of the table-top commands. Numbers are ASCII decimal; "（" and "）" are the
// full-width parentheses.

#include "dice/Dice.h"

#include <QString>

namespace sonorite {

// One die: 4（太郎）
QString OneDieText(int face, const QString& name);

// Two dice with their sum: 3と5、合計8（太郎）
QString TwoDiceText(int first, int second, const QString& name);

// Rolls with the given generator and composes the text (two dice: two successive draws).
QString RollOneDieText(DiceRoller& dice, const QString& name);
QString RollTwoDiceText(DiceRoller& dice, const QString& name);

// Narration: the typed text behind a full-width space, so an empty entry is the space alone.
QString NarrationText(const QString& typed);

// A limited message: the line followed by the sender's name in brackets, 今夜は満月（太郎）.
QString LimitedMessageText(const QString& line, const QString& name);

} // namespace sonorite
