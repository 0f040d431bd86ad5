#pragma once

#include "dice/DiceScanner.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sonorite {

enum class CompareOp { GreaterEqual, LessEqual, Greater, Less, Equal, NotEqual };

// Reads >=, <=, <>, !=, ==, >, < or = at the scanner.
std::optional<CompareOp> ReadCompareOp(DiceScanner& scanner);
// The form results show: "==" reads "=", "!=" reads "<>".
std::string_view CompareOpText(CompareOp op);
// ">=4": the comparison and its target as results show them.
std::string CompareText(CompareOp op, std::int64_t target);
bool Compare(std::int64_t value, CompareOp op, std::int64_t target);

} // namespace sonorite
