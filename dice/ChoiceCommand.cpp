#include "dice/DiceCommands.h"
#include "dice/DiceLineText.h"
#include "dice/DiceResultText.h"
#include "dice/DiceScanner.h"

#include <vector>

namespace sonorite {

namespace {

constexpr std::size_t MaxChoiceItems = 100;

// A count of picks: digits read without limit; anything beyond the items is simply "too many".
std::size_t SaturatedNumber(std::string_view digits) {
    std::size_t value = 0;
    for (const char c : digits) {
        value =
            value > MaxChoiceItems * 1000 ? value : value * 10 + static_cast<std::size_t>(c - '0');
    }
    return value;
}

// The number a run of digits stands for; one beyond 64 bits is refused.
std::int64_t RangeEnd(std::string_view digits) {
    return DiceScanner(digits).Number().value_or(0);
}

bool IsDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsDiceSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsDiceSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string> Split(std::string_view text, bool atCommas) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool separator =
            i == text.size() || (atCommas ? text[i] == ',' : IsDiceSpace(text[i]));
        if (separator) {
            const std::string_view item = Trimmed(text.substr(start, i - start));
            if (!item.empty()) {
                items.emplace_back(item);
            }
            start = i + 1;
        }
    }
    return items;
}

enum class RangeKind { NotARange, Reversed, TooMany, Expanded };

// "A-F", "c-g" and "3-10" stand for every item between.
RangeKind ExpandRange(std::vector<std::string>& items) {
    const std::string& item = items.front();
    const std::size_t dash = item.find('-');
    if (dash == std::string::npos) {
        return RangeKind::NotARange;
    }
    const std::string_view first = std::string_view(item).substr(0, dash);
    const std::string_view last = std::string_view(item).substr(dash + 1);
    std::vector<std::string> expanded;
    if (first.size() == 1 && last.size() == 1 &&
        ((first[0] >= 'A' && first[0] <= 'Z' && last[0] >= 'A' && last[0] <= 'Z') ||
         (first[0] >= 'a' && first[0] <= 'z' && last[0] >= 'a' && last[0] <= 'z'))) {
        if (first[0] > last[0]) {
            return RangeKind::Reversed;
        }
        for (char c = first[0]; c <= last[0]; ++c) {
            expanded.emplace_back(1, c);
        }
    } else if (IsDigits(first) && IsDigits(last)) {
        const std::int64_t from = RangeEnd(first);
        const std::int64_t to = RangeEnd(last);
        if (from > to) {
            return RangeKind::Reversed;
        }
        if (to - from >= static_cast<std::int64_t>(MaxChoiceItems)) {
            return RangeKind::TooMany;
        }
        for (std::int64_t n = from; n <= to; ++n) {
            expanded.push_back(std::to_string(n));
        }
    } else {
        return RangeKind::NotARange;
    }
    items = std::move(expanded);
    return RangeKind::Expanded;
}

} // namespace

std::optional<CommandResult> TryChoice(std::string_view line, std::size_t& commentStart,
                                       DiceDraws& draws) {
    commentStart = std::string_view::npos;
    if (AsciiUpper(line.substr(0, 6)) != "CHOICE") {
        return std::nullopt;
    }
    std::size_t position = 6;
    while (position < line.size() && line[position] >= '0' && line[position] <= '9') {
        ++position;
    }
    const std::string_view countDigits = line.substr(6, position - 6);
    if (position >= line.size()) {
        return std::nullopt;
    }
    const char open = line[position];
    std::vector<std::string> items;
    std::string opening;
    std::string closing;
    if (open == '[' || open == '(') {
        const char close = open == '[' ? ']' : ')';
        // The closing bracket is the one that ends the command; brackets inside items stay.
        std::size_t end = position + 1;
        while (end < line.size() &&
               !(line[end] == close && (end + 1 == line.size() || IsDiceSpace(line[end + 1])))) {
            ++end;
        }
        if (end >= line.size()) {
            return std::nullopt;
        }
        items = Split(line.substr(position + 1, end - position - 1), true);
        opening = std::string(1, open);
        closing = std::string(1, close);
        std::size_t rest = end + 1;
        while (rest < line.size() && IsDiceSpace(line[rest])) {
            ++rest;
        }
        if (rest < line.size()) {
            commentStart = rest;
        }
    } else if (IsDiceSpace(open)) {
        items = Split(line.substr(position), false);
        opening = " ";
    } else {
        return std::nullopt;
    }
    if (items.empty()) {
        return std::nullopt;
    }

    CommandResult result;
    if (items.size() == 1) {
        switch (ExpandRange(items)) {
        case RangeKind::Reversed:
            return std::nullopt;
        case RangeKind::TooMany:
            result.text = "項目数は100以下としてください";
            return result;
        default:
            break;
        }
    }
    if (items.size() > MaxChoiceItems) {
        result.text = "項目数は100以下としてください";
        return result;
    }
    const std::size_t picks = countDigits.empty() ? 1 : SaturatedNumber(countDigits);
    if (picks < 1 || picks > items.size()) {
        return std::nullopt;
    }

    const std::string shownItems = JoinTexts(items, opening == " " ? " " : ",");
    std::vector<std::string> chosen;
    for (std::size_t i = 0; i < picks; ++i) {
        const int face = draws.Roll(static_cast<int>(items.size()));
        const auto index = static_cast<std::ptrdiff_t>(face - 1);
        chosen.push_back(items[static_cast<std::size_t>(index)]);
        items.erase(items.begin() + index);
    }
    result.text = "(choice" + std::string(countDigits) + opening + shownItems + closing + ") ＞ " +
                  JoinTexts(chosen, ", ");
    return result;
}

} // namespace sonorite
