#pragma once

// set.ini: "[Section]" lines and "key=value" lines, sections and keys matched without regard to
// ASCII letter case. Every read and write goes to the file itself; nothing is cached, except in a
// snapshot taken for a batch of reads. A UTF-8 byte-order mark at the start is skipped and kept.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace sonorite {

// The reader's buffer holds 2048 bytes with its terminator, so longer values are cut.
inline constexpr size_t kProfileValueLimit = 2047;

// The value of `key` in the first section named `section` (spaces and tabs around it removed,
// then one pair of enclosing '"' or '\'' quotes, then cut to kProfileValueLimit bytes); nullopt
// when the section or the key is missing.
std::optional<std::string> FindProfileValue(std::string_view content, std::string_view section,
                                            std::string_view key);

// `content` with `key` set to `value`: an existing key line keeps its place, its key spelling and
// its line break; a missing key goes after the last non-blank line of its section; a missing
// section is appended. Every other line is kept byte for byte. Added lines use the file's line
// break (CR LF when it has none yet). Section, key and value must not hold line breaks, the key
// no '=', the section no ']' (std::invalid_argument).
std::string SetProfileValue(std::string_view content, std::string_view section,
                            std::string_view key, std::string_view value);

// Integer text of the settings: "0x"/"0X" and more digits is hexadecimal, otherwise a whole
// 32-bit integer text (leading spaces, signed decimal, or "$"/"0x"/"x" hexadecimal). Missing,
// empty or unreadable text gives the default.
int32_t ProfileTextToInt(std::string_view text, int32_t defaultValue);

// The settings file as it stood when it was read, once: its reads answer as the file's own reads
// would have then. Reading several keys from it costs one read of the file instead of one each,
// and the keys come from one version of the file.
class ProfileSnapshot {
public:
    // As ProfileFile's reads: a present key with an empty value reads as ""; a missing key,
    // section or file, or a file that could not be read, gives the default.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;

private:
    friend class ProfileFile;
    explicit ProfileSnapshot(std::optional<std::string> content) : content_(std::move(content)) {}
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;

    std::optional<std::string> content_; // nothing when the file could not be read
};

// A file of the given name in another letter case ("SET.INI") stands for it when no file has
// the exact name; it is then read and written under its own name.
class ProfileFile {
public:
    explicit ProfileFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& Path() const { return path_; }

    ProfileSnapshot Snapshot() const;

    // A present key with an empty value reads as ""; a missing key, section or file, or a file
    // that cannot be read, gives the default.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;

    // False when the file cannot be written; the file is then as it was. A file that exists but
    // cannot be read is never overwritten, since its other lines would be lost.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInteger(std::string_view section, std::string_view key, int32_t value);

private:
    std::filesystem::path path_;
};

} // namespace sonorite
