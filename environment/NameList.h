#pragma once

// name.txt: the ready-made user names, one a line, in code page 932. Read only.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sonorite {

// One item per line, in order, empty lines included. Lines end at CR LF, LF or CR; a break at
// the very end adds no empty item; a NUL byte ends the list. Names are kept as they are.
std::vector<std::string> ParseNameList(std::string_view bytes);

enum class NameListStatus {
    Loaded,
    Missing,    // no file of that name: "名前ファイルがありません"
    CannotOpen, // present but not readable as a file: "ファイル %s は開けません."
};

struct NameListFile {
    NameListStatus status;
    std::vector<std::string> names; // filled only when loaded
};

NameListFile ReadNameListFile(const std::filesystem::path& path);

} // namespace sonorite
