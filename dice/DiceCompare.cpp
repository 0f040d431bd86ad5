#include "dice/DiceCompare.h"

namespace sonorite {

std::optional<CompareOp> ReadCompareOp(DiceScanner& scanner) {
    // Two-character forms first, so that ">=" is not read as ">".
    if (scanner.Accept(">=")) {
        return CompareOp::GreaterEqual;
    }
    if (scanner.Accept("<=")) {
        return CompareOp::LessEqual;
    }
    if (scanner.Accept("<>") || scanner.Accept("!=")) {
        return CompareOp::NotEqual;
    }
    if (scanner.Accept("==") || scanner.Accept('=')) {
        return CompareOp::Equal;
    }
    if (scanner.Accept('>')) {
        return CompareOp::Greater;
    }
    if (scanner.Accept('<')) {
        return CompareOp::Less;
    }
    return std::nullopt;
}

std::string_view CompareOpText(CompareOp op) {
    switch (op) {
    case CompareOp::GreaterEqual:
        return ">=";
    case CompareOp::LessEqual:
        return "<=";
    case CompareOp::Greater:
        return ">";
    case CompareOp::Less:
        return "<";
    case CompareOp::Equal:
        return "=";
    case CompareOp::NotEqual:
        return "<>";
    }
    return "";
}

std::string CompareText(CompareOp op, std::int64_t target) {
    return std::string(CompareOpText(op)) + std::to_string(target);
}

bool Compare(std::int64_t value, CompareOp op, std::int64_t target) {
    switch (op) {
    case CompareOp::GreaterEqual:
        return value >= target;
    case CompareOp::LessEqual:
        return value <= target;
    case CompareOp::Greater:
        return value > target;
    case CompareOp::Less:
        return value < target;
    case CompareOp::Equal:
        return value == target;
    case CompareOp::NotEqual:
        return value != target;
    }
    return false;
}

} // namespace sonorite
