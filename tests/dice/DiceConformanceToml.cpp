#include "tests/dice/DiceConformanceToml.h"

#include <cctype>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace {

struct TomlValue {
    enum class Kind { String, Integer, Boolean, Array, Table } kind = Kind::String;
    std::string text;
    long long integer = 0;
    bool boolean = false;
    std::vector<TomlValue> items;
    std::map<std::string, TomlValue> table;
};

class TomlReader {
public:
    explicit TomlReader(const std::string& text) : text_(text) {}

    std::vector<DiceConformanceCase> Cases() {
        std::vector<DiceConformanceCase> cases;
        for (SkipBlank(true); position_ < text_.size(); SkipBlank(true)) {
            if (Accept("[[")) {
                const std::size_t end = text_.find("]]", position_);
                if (end == std::string::npos ||
                    Trim(text_.substr(position_, end - position_)) != "test") {
                    Fail("only [[test]] tables are expected");
                }
                position_ = end + 2;
                cases.emplace_back();
                cases.back().index = static_cast<int>(cases.size());
                continue;
            }
            if (cases.empty()) {
                Fail("a key outside [[test]]");
            }
            const std::string key = Key();
            SkipBlank(false);
            Expect('=');
            SkipBlank(false);
            Assign(cases.back(), key, Value());
        }
        return cases;
    }

private:
    static std::string Trim(const std::string& s) {
        const auto first = s.find_first_not_of(" \t");
        const auto last = s.find_last_not_of(" \t");
        return first == std::string::npos ? "" : s.substr(first, last - first + 1);
    }

    [[noreturn]] void Fail(const std::string& what) const {
        int line = 1;
        for (std::size_t i = 0; i < position_ && i < text_.size(); ++i) {
            line += text_[i] == '\n' ? 1 : 0;
        }
        throw std::runtime_error("line " + std::to_string(line) + ": " + what);
    }

    bool Accept(std::string_view word) {
        if (text_.compare(position_, word.size(), word) != 0) {
            return false;
        }
        position_ += word.size();
        return true;
    }

    void Expect(char c) {
        if (position_ >= text_.size() || text_[position_] != c) {
            Fail(std::string("expected '") + c + "'");
        }
        ++position_;
    }

    // Spaces and comments; line ends too when `lines`.
    void SkipBlank(bool lines) {
        while (position_ < text_.size()) {
            const char c = text_[position_];
            if (c == ' ' || c == '\t' || c == '\r' || (lines && c == '\n')) {
                ++position_;
            } else if (c == '#') {
                while (position_ < text_.size() && text_[position_] != '\n') {
                    ++position_;
                }
            } else {
                break;
            }
        }
    }

    std::string Key() {
        const std::size_t start = position_;
        while (position_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[position_])) ||
                text_[position_] == '_')) {
            ++position_;
        }
        if (start == position_) {
            Fail("expected a key");
        }
        return text_.substr(start, position_ - start);
    }

    TomlValue Value() {
        TomlValue value;
        if (Accept("\"\"\"")) {
            value.text = MultiLineString();
        } else if (Accept("\"")) {
            value.text = BasicString();
        } else if (Accept("true")) {
            value.kind = TomlValue::Kind::Boolean;
            value.boolean = true;
        } else if (Accept("false")) {
            value.kind = TomlValue::Kind::Boolean;
        } else if (Accept("[")) {
            value.kind = TomlValue::Kind::Array;
            for (SkipBlank(true); !Accept("]"); SkipBlank(true)) {
                value.items.push_back(Value());
                SkipBlank(true);
                if (!Accept(",")) {
                    SkipBlank(true);
                    Expect(']');
                    break;
                }
            }
        } else if (Accept("{")) {
            value.kind = TomlValue::Kind::Table;
            for (SkipBlank(false); !Accept("}"); SkipBlank(false)) {
                const std::string key = Key();
                SkipBlank(false);
                Expect('=');
                SkipBlank(false);
                value.table[key] = Value();
                SkipBlank(false);
                if (!Accept(",")) {
                    SkipBlank(false);
                    Expect('}');
                    break;
                }
            }
        } else {
            value.kind = TomlValue::Kind::Integer;
            const std::size_t start = position_;
            if (position_ < text_.size() && (text_[position_] == '-' || text_[position_] == '+')) {
                ++position_;
            }
            while (position_ < text_.size() &&
                   std::isdigit(static_cast<unsigned char>(text_[position_]))) {
                ++position_;
            }
            if (position_ == start) {
                Fail("unexpected value");
            }
            value.integer = std::stoll(text_.substr(start, position_ - start));
        }
        return value;
    }

    char Escape() {
        if (position_ >= text_.size()) {
            Fail("unfinished escape");
        }
        switch (text_[position_++]) {
        case 'n':
            return '\n';
        case 't':
            return '\t';
        case '"':
            return '"';
        case '\\':
            return '\\';
        default:
            Fail("unsupported escape");
        }
    }

    std::string BasicString() {
        std::string s;
        while (true) {
            if (position_ >= text_.size() || text_[position_] == '\n') {
                Fail("unfinished string");
            }
            const char c = text_[position_++];
            if (c == '"') {
                return s;
            }
            s += c == '\\' ? Escape() : c;
        }
    }

    std::string MultiLineString() {
        // A line end right after the opening quotes is not part of the text.
        if (!Accept("\r\n")) {
            Accept("\n");
        }
        std::string s;
        while (!Accept("\"\"\"")) {
            if (position_ >= text_.size()) {
                Fail("unfinished multi-line string");
            }
            const char c = text_[position_++];
            if (c != '\r') {
                s += c == '\\' ? Escape() : c;
            }
        }
        return s;
    }

    void Assign(DiceConformanceCase& testCase, const std::string& key, const TomlValue& value) {
        const auto flag = [&] {
            if (value.kind != TomlValue::Kind::Boolean) {
                Fail(key + " is not a boolean");
            }
            return value.boolean;
        };
        if (key == "input") {
            testCase.input = value.text;
        } else if (key == "output") {
            testCase.output = value.text;
        } else if (key == "secret") {
            testCase.secret = flag();
        } else if (key == "success") {
            testCase.success = flag();
        } else if (key == "failure") {
            testCase.failure = flag();
        } else if (key == "critical") {
            testCase.critical = flag();
        } else if (key == "fumble") {
            testCase.fumble = flag();
        } else if (key == "game_system") {
            testCase.gameSystem = value.text;
        } else if (key == "rands") {
            for (const TomlValue& item : value.items) {
                const auto sides = item.table.find("sides");
                const auto face = item.table.find("value");
                if (sides == item.table.end() || face == item.table.end()) {
                    Fail("a rand without sides or value");
                }
                testCase.rands.push_back({static_cast<int>(sides->second.integer),
                                          static_cast<int>(face->second.integer)});
            }
        }
    }

    const std::string& text_;
    std::size_t position_ = 0;
};

} // namespace

std::vector<DiceConformanceCase> ReadDiceConformanceToml(const std::string& text) {
    return TomlReader(text).Cases();
}
