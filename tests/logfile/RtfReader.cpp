/*
 * Parses RTF in one pass into runs of equally formatted text, plus the font and colour tables.
 * Read walks the bytes and keeps a stack of group states; it sends backslashes to ControlWord,
 * which hands words to Apply and escaped characters to Text, where plain characters go too. Apply
 * changes the innermost state, and Text files each character by that state's destination. The
 * first thing out of place ends the read with a message and an offset. Colours are looked up when
 * they are selected, so the colour table has to come before the text that uses it.
 */
#include "tests/logfile/RtfReader.h"

#include <cctype>

namespace sonorite::test {
namespace {

enum class Destination { Document, FontTable, Font, ColorTable };

// Copied when a nested group opens and dropped when it closes, so a change made inside a group
// ends with it.
struct State {
    Destination destination = Destination::Document;
    std::optional<TColor> color;
    int halfPoints = 24; // the RTF default, 12 points
    bool bold = false;
};

// The flag `any` tells an empty entry, which means the automatic colour, from an explicit
// \red0\green0\blue0.
struct ColorEntry {
    int red = 0, green = 0, blue = 0;
    bool any = false;
};

class Reader {
public:
    explicit Reader(std::string_view rtf) : rtf_(rtf) {}

    std::optional<RtfDocument> Read(std::string& error) {
        // Tests the prefix without consuming it. The loop reads it again, so "{\rtf12" passes here
        // but Apply refuses the parameter 12.
        if (!rtf_.starts_with("{\\rtf1")) {
            return Fail(error, "no {\\rtf1 header");
        }
        while (pos_ < rtf_.size()) {
            const char c = rtf_[pos_];
            if (c == '{') {
                ++pos_;
                if (states_.empty()) {
                    if (ended_) {
                        return Fail(error, "text after the document");
                    }
                    states_.push_back(State{});
                } else {
                    states_.push_back(states_.back());
                }
            } else if (c == '}') {
                ++pos_;
                if (states_.empty()) {
                    return Fail(error, "unbalanced }");
                }
                // Components reach the table at ';', so without this check an unfinished last
                // entry would vanish unnoticed.
                if (states_.back().destination == Destination::ColorTable && entry_.any) {
                    return Fail(error, "colour table entry without ';'");
                }
                states_.pop_back();
                if (states_.empty()) {
                    ended_ = true;
                }
            } else if (c == '\\') {
                if (!ControlWord(error)) {
                    return std::nullopt;
                }
            } else if (c == '\r' || c == '\n') {
                // Raw line ends in the source are not text in RTF; paragraph breaks come from
                // \par.
                ++pos_;
            } else {
                ++pos_;
                if (states_.empty()) {
                    return Fail(error, "text outside the document");
                }
                if (static_cast<unsigned char>(c) >= 0x80) {
                    return Fail(error, "unescaped byte above 0x7F");
                }
                if (!Text(c, error)) {
                    return std::nullopt;
                }
            }
        }
        if (!ended_ || !states_.empty()) {
            return Fail(error, "document not closed");
        }
        return document_;
    }

private:
    // Builds the same message as Error, but returns what Read needs. The offset is the current
    // pos_, often just past the offending character.
    std::optional<RtfDocument> Fail(std::string& error, std::string message) {
        error = message + " at offset " + std::to_string(pos_);
        return std::nullopt;
    }
    bool Error(std::string& error, std::string message) {
        error = message + " at offset " + std::to_string(pos_);
        return false;
    }

    // Expects pos_ on the backslash and, on success, leaves it after the whole word or escape.
    bool ControlWord(std::string& error) {
        ++pos_; // the backslash
        if (pos_ >= rtf_.size()) {
            return Error(error, "backslash at the end");
        }
        const char next = rtf_[pos_];
        if (next == '\\' || next == '{' || next == '}') {
            ++pos_;
            return Text(next, error);
        }
        if (next == '\'') {
            // pos_ is on the apostrophe, so the two digits lie at pos_ + 1 and pos_ + 2. For \'5c
            // the byte is 0x5C, a backslash that goes to Text as data and is not read as syntax.
            if (pos_ + 2 >= rtf_.size() ||
                !std::isxdigit(static_cast<unsigned char>(rtf_[pos_ + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(rtf_[pos_ + 2]))) {
                return Error(error, "bad \\' escape");
            }
            const char byte =
                static_cast<char>(std::stoi(std::string(rtf_.substr(pos_ + 1, 2)), nullptr, 16));
            pos_ += 3;
            return Text(byte, error);
        }
        if (!std::isalpha(static_cast<unsigned char>(next))) {
            return Error(error, std::string("unknown control symbol \\") + next);
        }
        const size_t nameStart = pos_;
        while (pos_ < rtf_.size() && std::isalpha(static_cast<unsigned char>(rtf_[pos_]))) {
            ++pos_;
        }
        const std::string name(rtf_.substr(nameStart, pos_ - nameStart));
        // Stays empty when no number follows, which keeps \b apart from \b0.
        std::optional<int> parameter;
        const size_t numberStart = pos_;
        if (pos_ < rtf_.size() && rtf_[pos_] == '-') {
            ++pos_;
        }
        while (pos_ < rtf_.size() && std::isdigit(static_cast<unsigned char>(rtf_[pos_]))) {
            ++pos_;
        }
        if (pos_ > numberStart) {
            parameter = std::stoi(std::string(rtf_.substr(numberStart, pos_ - numberStart)));
        }
        // At most one space is dropped: in "\b  x" the second space is text.
        if (pos_ < rtf_.size() && rtf_[pos_] == ' ') {
            ++pos_; // the delimiter belongs to the control word
        }
        return Apply(name, parameter, error);
    }

    // Stack depth stands for the position: 1 is the body, 2 a group directly inside it. Words with
    // their own rules of place come first; those that get past the check further down are body
    // formatting and need depth 1. Some states are changed before the place is checked, which does
    // not matter because a failure ends the read.
    bool Apply(const std::string& name, std::optional<int> parameter, std::string& error) {
        if (states_.empty()) {
            return Error(error, "control word outside the document");
        }
        State& state = states_.back();
        const auto need = [&](bool ok) { return ok ? true : Error(error, "misplaced \\" + name); };
        if (name == "rtf") {
            return need(parameter == 1 && states_.size() == 1);
        }
        if (name == "ansi" || name == "deff" || name == "pard" || name == "plain") {
            if (name == "plain") {
                state.color.reset();
                state.halfPoints = 24;
                state.bold = false;
            }
            return need(states_.size() == 1);
        }
        if (name == "ansicpg") {
            document_.codePage = parameter.value_or(0);
            return need(states_.size() == 1);
        }
        if (name == "fonttbl") {
            state.destination = Destination::FontTable;
            return need(states_.size() == 2);
        }
        if (name == "f") {
            // In the font table \f0 opens the font entry, in the body it selects that font; no
            // number other than 0 is accepted.
            if (state.destination == Destination::FontTable) {
                state.destination = Destination::Font;
                return need(parameter == 0);
            }
            return need(parameter == 0 && state.destination == Destination::Document);
        }
        if (name == "fnil") {
            return need(state.destination == Destination::Font);
        }
        if (name == "fcharset") {
            document_.fontCharset = parameter.value_or(-1);
            return need(state.destination == Destination::Font);
        }
        if (name == "colortbl") {
            state.destination = Destination::ColorTable;
            return need(states_.size() == 2);
        }
        if (name == "red" || name == "green" || name == "blue") {
            if (state.destination != Destination::ColorTable || !parameter || *parameter < 0 ||
                *parameter > 255) {
                return Error(error, "bad colour component");
            }
            (name == "red"     ? entry_.red
             : name == "green" ? entry_.green
                               : entry_.blue) = *parameter;
            entry_.any = true;
            return true;
        }
        if (state.destination != Destination::Document || states_.size() != 1) {
            return Error(error, "formatting outside the body: \\" + name);
        }
        if (name == "cf") {
            const int index = parameter.value_or(0);
            // With the table ";\red255\green0\blue0;" index 1 gives red, index 0 the automatic
            // colour, and index 2 fails.
            if (index < 0 || static_cast<size_t>(index) >= document_.colorTable.size()) {
                return Error(error, "colour index out of the table");
            }
            state.color = document_.colorTable[static_cast<size_t>(index)];
            return true;
        }
        if (name == "fs") {
            if (!parameter || *parameter <= 0) {
                return Error(error, "bad font size");
            }
            state.halfPoints = *parameter;
            return true;
        }
        if (name == "b") {
            state.bold = parameter.value_or(1) != 0;
            return true;
        }
        if (name == "par") {
            return Text('\n', error);
        }
        return Error(error, "unknown control word \\" + name);
    }

    bool Text(char c, std::string& error) {
        State& state = states_.back();
        switch (state.destination) {
        case Destination::Font:
            if (c == ';') {
                fontDone_ = true;
            } else if (!fontDone_) {
                document_.fontName.push_back(c);
            }
            return true;
        case Destination::ColorTable:
            if (c == ';') {
                // Red sits in the low byte, so 252, 221, 221 gives 0x00DDDDFC. A ';' with no
                // component before it adds nullopt.
                document_.colorTable.push_back(
                    entry_.any ? std::optional<TColor>(entry_.red | (entry_.green << 8) |
                                                       (entry_.blue << 16))
                               : std::nullopt);
                entry_ = {};
                return true;
            }
            if (c == ' ') {
                return true;
            }
            return Error(error, "text in the colour table");
        case Destination::FontTable:
            return Error(error, "text in the font table");
        case Destination::Document:
            break;
        }
        // An unescaped brace in a message text would open a group, and the characters in it are
        // refused here.
        if (states_.size() != 1) {
            return Error(error, "text inside a nested group");
        }
        // Half-points are halved as integers, so \fs20 and \fs21 both give 10. The text can stay
        // empty because SameFormat ignores it.
        ReadRun format{{}, state.color, state.halfPoints / 2, state.bold};
        if (document_.runs.empty() || !document_.runs.back().SameFormat(format)) {
            document_.runs.push_back(format);
        }
        document_.runs.back().text.push_back(c);
        return true;
    }

    // Not owned: the caller's text must outlive the reader.
    std::string_view rtf_;
    size_t pos_ = 0;
    // The innermost group is last; the stack is empty before the first '{' and after the document
    // closes.
    std::vector<State> states_;
    bool ended_ = false;
    bool fontDone_ = false;
    ColorEntry entry_;
    RtfDocument document_;
};

} // namespace

std::optional<RtfDocument> ReadRtf(std::string_view rtf, std::string& error) {
    // Each call uses a fresh reader, so no position or table carries over from an earlier one.
    return Reader(rtf).Read(error);
}

} // namespace sonorite::test
