#include "chat/CommandTexts.h"

namespace sonorite {
namespace {

QString Bracketed(const QString& name) {
    return QStringLiteral("（") + name + QStringLiteral("）");
}

} // namespace

QString OneDieText(int face, const QString& name) {
    return QString::number(face) + Bracketed(name);
}

QString TwoDiceText(int first, int second, const QString& name) {
    return QString::number(first) + QStringLiteral("と") + QString::number(second) +
           QStringLiteral("、合計") + QString::number(first + second) + Bracketed(name);
}

QString RollOneDieText(DiceRoller& dice, const QString& name) {
    return OneDieText(dice.RollDie(), name);
}

QString RollTwoDiceText(DiceRoller& dice, const QString& name) {
    const TwoDice roll = RollTwoDice(dice);
    return TwoDiceText(roll.first, roll.second, name);
}

QString NarrationText(const QString& typed) {
    return QStringLiteral("　") + typed;
}

QString LimitedMessageText(const QString& line, const QString& name) {
    return line + Bracketed(name);
}

} // namespace sonorite
