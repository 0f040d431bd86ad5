#include "dice/DiceExpression.h"

#include "dice/DiceResultText.h"

#include <algorithm>
#include <cstdlib>

namespace sonorite {

namespace {

// Far more than any player writes; the bounds keep the recursive reading, computing and writing
// of an expression off the stack's end.
constexpr int MaxNesting = 100;
constexpr int MaxTerms = 500;

using Node = ExpressionNode;
using NodePtr = std::unique_ptr<ExpressionNode>;

NodePtr MakeNode(Node::Kind kind) {
    auto node = std::make_unique<Node>();
    node->kind = kind;
    return node;
}

NodePtr MakeBinary(Node::Kind kind, NodePtr left, NodePtr right) {
    auto node = MakeNode(kind);
    node->left = std::move(left);
    node->right = std::move(right);
    return node;
}

[[noreturn]] void RefuseTooLarge() {
    throw DiceRefusal("数が大きすぎます");
}

class ExpressionReader {
public:
    ExpressionReader(DiceScanner& scanner, bool allowDice, std::int64_t defaultSides)
        : scanner_(scanner), allowDice_(allowDice), defaultSides_(defaultSides) {}

    NodePtr Sum() {
        NodePtr left = Product();
        while (left) {
            Node::Kind kind;
            if (scanner_.Accept('+')) {
                kind = Node::Kind::Add;
            } else if (scanner_.Accept('-')) {
                kind = Node::Kind::Subtract;
            } else {
                break;
            }
            NodePtr right = Product();
            if (!right) {
                return nullptr;
            }
            // "a--b" is written and computed as "a+b", "a+-b" as "a-b".
            if (right->kind == Node::Kind::Negate) {
                kind = kind == Node::Kind::Add ? Node::Kind::Subtract : Node::Kind::Add;
                right = std::move(right->left);
            }
            left = MakeBinary(kind, std::move(left), std::move(right));
        }
        return left;
    }

private:
    NodePtr Product() {
        NodePtr left = Unary();
        while (left) {
            if (scanner_.Accept('*')) {
                NodePtr right = Unary();
                if (!right) {
                    return nullptr;
                }
                left = MakeBinary(Node::Kind::Multiply, std::move(left), std::move(right));
            } else if (scanner_.Accept('/')) {
                NodePtr right = Unary();
                if (!right) {
                    return nullptr;
                }
                left = MakeBinary(Node::Kind::Divide, std::move(left), std::move(right));
                left->rounding = ReadRounding();
            } else {
                break;
            }
        }
        return left;
    }

    DivisionRounding ReadRounding() {
        if (scanner_.Accept('U') || scanner_.Accept('C')) {
            return DivisionRounding::Ceil;
        }
        if (scanner_.Accept('R')) {
            return DivisionRounding::Round;
        }
        if (scanner_.Accept('F')) {
            return DivisionRounding::FloorShown;
        }
        return DivisionRounding::Floor;
    }

    NodePtr Unary() {
        if (!scanner_.Accept('-')) {
            return Primary();
        }
        Nest nest(*this);
        NodePtr child = Unary();
        if (!child) {
            return nullptr;
        }
        auto node = MakeNode(Node::Kind::Negate);
        node->left = std::move(child);
        return node;
    }

    NodePtr Primary() {
        if (++terms_ > MaxTerms) {
            throw DiceRefusal("式が長すぎます");
        }
        if (auto number = scanner_.Number()) {
            if (allowDice_ && scanner_.Peek() == 'D') {
                return Dice(*number);
            }
            auto node = MakeNode(Node::Kind::Number);
            node->number = *number;
            return node;
        }
        if (scanner_.Accept('(')) {
            Nest nest(*this);
            NodePtr inner = Sum();
            if (!inner || !scanner_.Accept(')')) {
                return nullptr;
            }
            if (allowDice_ && scanner_.Peek() == 'D') {
                if (ContainsDice(*inner)) {
                    return nullptr;
                }
                return Dice(*Evaluate(*inner, ZeroDivision::KeepDividend));
            }
            auto node = MakeNode(Node::Kind::Paren);
            node->left = std::move(inner);
            return node;
        }
        if (allowDice_ && scanner_.Peek() == 'D') {
            return Dice(1);
        }
        return nullptr;
    }

    NodePtr Dice(std::int64_t count) {
        scanner_.Accept('D');
        std::int64_t sides = defaultSides_;
        if (scanner_.PeekDigit() || scanner_.Peek() == '(') {
            const auto read = ReadCountOrSides(scanner_);
            if (!read) {
                return nullptr;
            }
            sides = *read;
        }
        auto node = MakeNode(Node::Kind::Dice);
        node->count = count;
        node->sides = sides;
        if (!ReadSelection(*node) || count < 1 || sides < 1) {
            return nullptr;
        }
        DiceDraws::CheckDice(count, sides);
        return node;
    }

    // False: a selection whose count cannot be read.
    bool ReadSelection(Node& node) {
        if (scanner_.Accept("MAX")) {
            node.selection = DiceSelection::KeepHighest;
            node.selectionCount = 1;
            return true;
        }
        if (scanner_.Accept("MIN")) {
            node.selection = DiceSelection::KeepLowest;
            node.selectionCount = 1;
            return true;
        }
        if (scanner_.Accept("KH")) {
            node.selection = DiceSelection::KeepHighest;
        } else if (scanner_.Accept("KL")) {
            node.selection = DiceSelection::KeepLowest;
        } else if (scanner_.Accept("DH")) {
            node.selection = DiceSelection::DropHighest;
        } else if (scanner_.Accept("DL")) {
            node.selection = DiceSelection::DropLowest;
        } else {
            return true;
        }
        node.selectionCount = 1;
        if (scanner_.PeekDigit() || scanner_.Peek() == '(') {
            const auto count = ReadCountOrSides(scanner_);
            if (!count) {
                return false;
            }
            node.selectionCount = *count;
        }
        return true;
    }

    class Nest {
    public:
        explicit Nest(ExpressionReader& reader) : reader_(reader) {
            if (++reader_.depth_ > MaxNesting) {
                throw DiceRefusal("式の入れ子が深すぎます");
            }
        }
        ~Nest() { --reader_.depth_; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;

    private:
        ExpressionReader& reader_;
    };

    DiceScanner& scanner_;
    bool allowDice_;
    std::int64_t defaultSides_;
    int depth_ = 0;
    int terms_ = 0;
};

using Operation = bool (*)(std::int64_t, std::int64_t, std::int64_t*);

std::int64_t Checked(Operation operation, std::int64_t left, std::int64_t right) {
    std::int64_t result = 0;
    if (operation(left, right, &result)) {
        RefuseTooLarge();
    }
    return result;
}

bool AddOverflows(std::int64_t a, std::int64_t b, std::int64_t* sum) {
    return __builtin_add_overflow(a, b, sum);
}
bool SubtractOverflows(std::int64_t a, std::int64_t b, std::int64_t* difference) {
    return __builtin_sub_overflow(a, b, difference);
}
bool MultiplyOverflows(std::int64_t a, std::int64_t b, std::int64_t* product) {
    return __builtin_mul_overflow(a, b, product);
}

// The faces a selection keeps, in ascending order.
std::vector<std::int64_t> KeptFaces(const Node& dice) {
    std::vector<std::int64_t> sorted = dice.faces;
    std::sort(sorted.begin(), sorted.end());
    const auto size = static_cast<std::int64_t>(sorted.size());
    const std::int64_t n = std::clamp<std::int64_t>(dice.selectionCount, 0, size);
    switch (dice.selection) {
    case DiceSelection::All:
        return sorted;
    case DiceSelection::KeepHighest:
        return {sorted.end() - n, sorted.end()};
    case DiceSelection::KeepLowest:
        return {sorted.begin(), sorted.begin() + n};
    case DiceSelection::DropHighest:
        return {sorted.begin(), sorted.end() - n};
    case DiceSelection::DropLowest:
        return {sorted.begin() + n, sorted.end()};
    }
    return sorted;
}

std::int64_t DiceSum(const Node& dice) {
    std::int64_t sum = 0;
    for (const std::int64_t face : KeptFaces(dice)) {
        sum += face; // at most 200 faces of at most 10000
    }
    return sum;
}

std::string SelectionText(const Node& dice) {
    switch (dice.selection) {
    case DiceSelection::All:
        return "";
    case DiceSelection::KeepHighest:
        return "KH" + std::to_string(dice.selectionCount);
    case DiceSelection::KeepLowest:
        return "KL" + std::to_string(dice.selectionCount);
    case DiceSelection::DropHighest:
        return "DH" + std::to_string(dice.selectionCount);
    case DiceSelection::DropLowest:
        return "DL" + std::to_string(dice.selectionCount);
    }
    return "";
}

std::string_view RoundingText(DivisionRounding rounding) {
    switch (rounding) {
    case DivisionRounding::Floor:
        return "";
    case DivisionRounding::FloorShown:
        return "F";
    case DivisionRounding::Ceil:
        return "U";
    case DivisionRounding::Round:
        return "R";
    }
    return "";
}

std::string Text(const Node& node, bool interim) {
    switch (node.kind) {
    case Node::Kind::Number:
        return std::to_string(node.number);
    case Node::Kind::Dice: {
        if (!interim) {
            return std::to_string(node.count) + "D" + std::to_string(node.sides) +
                   SelectionText(node);
        }
        std::vector<std::int64_t> shown = node.faces;
        if (node.selection != DiceSelection::All) {
            std::sort(shown.begin(), shown.end());
        }
        return std::to_string(DiceSum(node)) + "[" + JoinFaces(shown) + "]";
    }
    case Node::Kind::Paren:
        return "(" + Text(*node.left, interim) + ")";
    case Node::Kind::Negate:
        return "-" + Text(*node.left, interim);
    case Node::Kind::Add:
        return Text(*node.left, interim) + "+" + Text(*node.right, interim);
    case Node::Kind::Subtract:
        return Text(*node.left, interim) + "-" + Text(*node.right, interim);
    case Node::Kind::Multiply:
        return Text(*node.left, interim) + "*" + Text(*node.right, interim);
    case Node::Kind::Divide:
        return Text(*node.left, interim) + "/" + Text(*node.right, interim) +
               std::string(RoundingText(node.rounding));
    }
    return "";
}

} // namespace

std::unique_ptr<ExpressionNode> ReadExpression(DiceScanner& scanner, bool allowDice,
                                               std::int64_t defaultSides) {
    ExpressionReader reader(scanner, allowDice, defaultSides);
    return reader.Sum();
}

std::optional<std::int64_t> ReadConstant(DiceScanner& scanner) {
    const auto node = ReadExpression(scanner, false);
    if (!node) {
        return std::nullopt;
    }
    return Evaluate(*node, ZeroDivision::KeepDividend);
}

std::optional<std::int64_t> ReadCountOrSides(DiceScanner& scanner) {
    if (auto number = scanner.Number()) {
        return number;
    }
    if (!scanner.Accept('(')) {
        return std::nullopt;
    }
    const auto value = ReadConstant(scanner);
    if (!value || !scanner.Accept(')')) {
        return std::nullopt;
    }
    return value;
}

bool ContainsDice(const ExpressionNode& node) {
    if (node.kind == Node::Kind::Dice) {
        return true;
    }
    return (node.left && ContainsDice(*node.left)) || (node.right && ContainsDice(*node.right));
}

void RollExpressionDice(ExpressionNode& node, DiceDraws& draws) {
    if (node.kind == Node::Kind::Dice) {
        node.faces.clear();
        for (std::int64_t i = 0; i < node.count; ++i) {
            if (node.sides == 66) {
                // D66: the first die gives the tens, the second the units.
                const int tens = draws.Roll(6);
                node.faces.push_back(tens * 10 + draws.Roll(6));
            } else {
                node.faces.push_back(draws.Roll(static_cast<int>(node.sides)));
            }
        }
        return;
    }
    if (node.left) {
        RollExpressionDice(*node.left, draws);
    }
    if (node.right) {
        RollExpressionDice(*node.right, draws);
    }
}

std::int64_t Divide(std::int64_t dividend, std::int64_t divisor, DivisionRounding rounding) {
    if (dividend == INT64_MIN && divisor == -1) {
        RefuseTooLarge();
    }
    std::int64_t quotient = dividend / divisor;
    const std::int64_t remainder = dividend % divisor;
    if (remainder == 0) {
        return quotient;
    }
    const bool negative = (dividend < 0) != (divisor < 0);
    switch (rounding) {
    case DivisionRounding::Floor:
    case DivisionRounding::FloorShown:
        return negative ? quotient - 1 : quotient;
    case DivisionRounding::Ceil:
        return negative ? quotient : quotient + 1;
    case DivisionRounding::Round: {
        const std::uint64_t rest = remainder < 0 ? 0 - static_cast<std::uint64_t>(remainder)
                                                 : static_cast<std::uint64_t>(remainder);
        const std::uint64_t whole = divisor < 0 ? 0 - static_cast<std::uint64_t>(divisor)
                                                : static_cast<std::uint64_t>(divisor);
        if (rest >= whole - rest) {
            return negative ? quotient - 1 : quotient + 1;
        }
        return quotient;
    }
    }
    return quotient;
}

std::optional<std::int64_t> Evaluate(const ExpressionNode& node, ZeroDivision zeroDivision) {
    switch (node.kind) {
    case Node::Kind::Number:
        return node.number;
    case Node::Kind::Dice:
        return DiceSum(node);
    case Node::Kind::Paren:
        return Evaluate(*node.left, zeroDivision);
    case Node::Kind::Negate: {
        const auto value = Evaluate(*node.left, zeroDivision);
        if (!value) {
            return std::nullopt;
        }
        return Checked(SubtractOverflows, 0, *value);
    }
    default:
        break;
    }
    const auto left = Evaluate(*node.left, zeroDivision);
    const auto right = Evaluate(*node.right, zeroDivision);
    if (!left || !right) {
        return std::nullopt;
    }
    switch (node.kind) {
    case Node::Kind::Add:
        return Checked(AddOverflows, *left, *right);
    case Node::Kind::Subtract:
        return Checked(SubtractOverflows, *left, *right);
    case Node::Kind::Multiply:
        return Checked(MultiplyOverflows, *left, *right);
    case Node::Kind::Divide:
        if (*right == 0) {
            if (zeroDivision == ZeroDivision::NoValue) {
                return std::nullopt;
            }
            return left;
        }
        return Divide(*left, *right, node.rounding);
    default:
        return std::nullopt;
    }
}

std::string ExpressionText(const ExpressionNode& node) {
    return Text(node, false);
}

std::string InterimText(const ExpressionNode& node) {
    return Text(node, true);
}

} // namespace sonorite
