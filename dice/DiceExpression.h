#pragma once

#include "dice/DiceLimits.h"
#include "dice/DiceScanner.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonorite {

// How a division rounds: no suffix and F round down, U and C up, R to the nearest (halves away
// from zero).
enum class DivisionRounding { Floor, FloorShown, Ceil, Round };

enum class DiceSelection { All, KeepHighest, KeepLowest, DropHighest, DropLowest };

// One node of an arithmetic expression that may hold dice (xDy).
struct ExpressionNode {
    enum class Kind { Number, Dice, Paren, Negate, Add, Subtract, Multiply, Divide };
    Kind kind = Kind::Number;
    std::int64_t number = 0;
    std::int64_t count = 0;
    std::int64_t sides = 0;
    DiceSelection selection = DiceSelection::All;
    std::int64_t selectionCount = 0;
    std::vector<std::int64_t> faces;
    DivisionRounding rounding = DivisionRounding::Floor;
    std::unique_ptr<ExpressionNode> left;
    std::unique_ptr<ExpressionNode> right;
};

// What a division by zero gives: the dividend (as dice sums do) or no value (as the calculator
// reports).
enum class ZeroDivision { KeepDividend, NoValue };

// Reads the longest expression at the scanner; nullptr when there is none. Dice are read only
// when `allowDice`. Refuses (DiceRefusal) dice beyond the limits and too deep nesting.
// `defaultSides`: the sides of a die written without them ("2D").
std::unique_ptr<ExpressionNode> ReadExpression(DiceScanner& scanner, bool allowDice,
                                               std::int64_t defaultSides = 6);
// A dice-free expression, evaluated; no value when there is none.
std::optional<std::int64_t> ReadConstant(DiceScanner& scanner);
// A dice count or side count: digits or a parenthesised dice-free expression.
std::optional<std::int64_t> ReadCountOrSides(DiceScanner& scanner);

bool ContainsDice(const ExpressionNode& node);
// Rolls every die of the expression, left to right.
void RollExpressionDice(ExpressionNode& node, DiceDraws& draws);
// The value; no value only for a division by zero under ZeroDivision::NoValue. Refuses
// (DiceRefusal) results beyond 64 bits.
std::optional<std::int64_t> Evaluate(const ExpressionNode& node, ZeroDivision zeroDivision);
std::int64_t Divide(std::int64_t dividend, std::int64_t divisor, DivisionRounding rounding);
// "2D6+1" as the result texts write the expression.
std::string ExpressionText(const ExpressionNode& node);
// "8[5,3]+1": the expression with each die replaced by its sum and faces.
std::string InterimText(const ExpressionNode& node);

} // namespace sonorite
