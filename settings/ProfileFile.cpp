#include "settings/ProfileFile.h"

#include "util/AsciiText.h"
#include "util/FileNameCase.h"
#include "util/FileReplace.h"
#include "util/IntegerText.h"
#include "util/Utf8Text.h"

#include <stdexcept>
#include <vector>

namespace sonorite {
namespace {

struct Line {
    size_t begin;          // offset of the line in the content
    std::string_view text; // without its line break
    std::string_view brk;  // "\r\n", "\n", or for a last line without LF "\r" or ""
};

std::vector<Line> SplitLines(std::string_view content) {
    std::vector<Line> lines;
    // A byte-order mark that an editor put first belongs to no line; writes keep it in place.
    size_t begin = content.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
    while (begin < content.size()) {
        const size_t lf = content.find('\n', begin);
        if (lf == std::string_view::npos) {
            // A CR that ends the file ends its last line: it would turn into half of a CR LF
            // the moment a line is appended after it.
            std::string_view text = content.substr(begin);
            std::string_view brk;
            if (text.back() == '\r') {
                text.remove_suffix(1);
                brk = content.substr(content.size() - 1);
            }
            lines.push_back({begin, text, brk});
            break;
        }
        size_t end = lf;
        if (end > begin && content[end - 1] == '\r') {
            --end;
        }
        lines.push_back(
            {begin, content.substr(begin, end - begin), content.substr(end, lf + 1 - end)});
        begin = lf + 1;
    }
    return lines;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The name of a section line, or nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') {
        return std::nullopt;
    }
    line.remove_prefix(1);
    return Trim(line.substr(0, line.find(']')));
}

struct KeyLine {
    std::string_view key;
    size_t valueOffset; // offset of the value within the line
};

std::optional<KeyLine> ParseKeyLine(std::string_view line) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    return KeyLine{Trim(line.substr(0, equals)), equals + 1};
}

struct Location {
    std::optional<size_t> section; // index of the section line
    std::optional<size_t> key;     // index of the key line
    size_t lastFilled = 0;         // last non-blank line of the section
};

Location Locate(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
    Location found;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::optional<std::string_view> name = SectionName(lines[i].text);
        if (!found.section) {
            if (name && EqualsIgnoringAsciiCase(*name, section)) {
                found.section = i;
                found.lastFilled = i;
            }
            continue;
        }
        if (name) {
            break;
        }
        if (!Trim(lines[i].text).empty()) {
            found.lastFilled = i;
        }
        const std::optional<KeyLine> keyLine = ParseKeyLine(lines[i].text);
        if (keyLine && EqualsIgnoringAsciiCase(keyLine->key, key)) {
            found.key = i;
            break;
        }
    }
    return found;
}

std::string_view LineBreakOf(const std::vector<Line>& lines) {
    for (const Line& line : lines) {
        if (line.brk.ends_with('\n')) {
            return line.brk;
        }
    }
    return "\r\n";
}

// What completes the line break of a last line before a line is appended after it.
std::string_view BreakCompleting(const Line& last, std::string_view brk) {
    if (last.brk.empty()) {
        return brk;
    }
    return last.brk == "\r" ? "\n" : "";
}

void RequireSingleLine(std::string_view text, std::string_view forbidden) {
    if (text.find_first_of(forbidden) != std::string_view::npos) {
        throw std::invalid_argument("profile entry holds a character that would change the file");
    }
}

} // namespace

std::optional<std::string> FindProfileValue(std::string_view content, std::string_view section,
                                            std::string_view key) {
    const std::vector<Line> lines = SplitLines(content);
    const Location found = Locate(lines, section, key);
    if (!found.key) {
        return std::nullopt;
    }
    const std::string_view line = lines[*found.key].text;
    std::string_view value = Trim(line.substr(ParseKeyLine(line)->valueOffset));
    // A value may stand in quotes, as hand-written files often have it: one pair is removed.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value.substr(0, kProfileValueLimit));
}

std::string SetProfileValue(std::string_view content, std::string_view section,
                            std::string_view key, std::string_view value) {
    RequireSingleLine(section, std::string_view("\r\n]\0", 4));
    RequireSingleLine(key, std::string_view("\r\n=\0", 4));
    RequireSingleLine(value, std::string_view("\r\n\0", 3));

    const std::vector<Line> lines = SplitLines(content);
    const std::string_view brk = LineBreakOf(lines);
    const Location found = Locate(lines, section, key);
    std::string result;
    result.reserve(content.size() + section.size() + key.size() + value.size() + 8);

    if (found.key) {
        const Line& line = lines[*found.key];
        const size_t valueStart = line.begin + ParseKeyLine(line.text)->valueOffset;
        result.append(content.substr(0, valueStart));
        result.append(value);
        result.append(content.substr(line.begin + line.text.size()));
        return result;
    }

    const auto appendEntry = [&] {
        result.append(key);
        result.push_back('=');
        result.append(value);
        result.append(brk);
    };
    if (found.section) {
        const Line& last = lines[found.lastFilled];
        const size_t end = last.begin + last.text.size() + last.brk.size();
        result.append(content.substr(0, end));
        result.append(BreakCompleting(last, brk));
        appendEntry();
        result.append(content.substr(end));
        return result;
    }

    result.append(content);
    if (!lines.empty()) {
        result.append(BreakCompleting(lines.back(), brk));
    }
    result.push_back('[');
    result.append(section);
    result.push_back(']');
    result.append(brk);
    appendEntry();
    return result;
}

int32_t ProfileTextToInt(std::string_view text, int32_t defaultValue) {
    // The settings' own "0x" rule is already one of the integer text's hexadecimal prefixes.
    return ParseInt32Text(text).value_or(defaultValue);
}

std::optional<std::string> ProfileSnapshot::Find(std::string_view section,
                                                 std::string_view key) const {
    return content_ ? FindProfileValue(*content_, section, key) : std::nullopt;
}

std::string ProfileSnapshot::ReadString(std::string_view section, std::string_view key,
                                        std::string_view defaultValue) const {
    return Find(section, key).value_or(std::string(defaultValue));
}

int32_t ProfileSnapshot::ReadInteger(std::string_view section, std::string_view key,
                                     int32_t defaultValue) const {
    const std::optional<std::string> value = Find(section, key);
    return value ? ProfileTextToInt(*value, defaultValue) : defaultValue;
}

ProfileSnapshot ProfileFile::Snapshot() const {
    return ProfileSnapshot(ReadWholeFile(ResolvePathIgnoringCase(path_)));
}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    return Snapshot().ReadString(section, key, defaultValue);
}

int32_t ProfileFile::ReadInteger(std::string_view section, std::string_view key,
                                 int32_t defaultValue) const {
    return Snapshot().ReadInteger(section, key, defaultValue);
}

bool ProfileFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
    // A file copied from Windows as "SET.INI" is the one to update, not one to put a second
    // file beside.
    const std::filesystem::path actual = ResolvePathIgnoringCase(path_);
    bool missing = false;
    std::optional<std::string> content = ReadWholeFile(actual, &missing);
    if (!content) {
        if (!missing) {
            return false;
        }
        content.emplace();
    }
    return WriteFileReplacing(actual, SetProfileValue(*content, section, key, value)) ==
           FileWriteResult::Written;
}

bool ProfileFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    return WriteString(section, key, std::to_string(value));
}

} // namespace sonorite
