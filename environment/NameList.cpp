#include "environment/NameList.h"

#include "environment/FileReplace.h"

#include <optional>

namespace sonorite {

std::vector<std::string> ParseNameList(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));
    std::vector<std::string> names;
    size_t begin = 0;
    while (begin < bytes.size()) {
        const size_t end = bytes.find_first_of("\r\n", begin);
        if (end == std::string_view::npos) {
            names.emplace_back(bytes.substr(begin));
            break;
        }
        names.emplace_back(bytes.substr(begin, end - begin));
        begin = end + 1;
        if (bytes[end] == '\r' && begin < bytes.size() && bytes[begin] == '\n') {
            ++begin;
        }
    }
    return names;
}

NameListFile ReadNameListFile(const std::filesystem::path& path) {
    bool missing = false;
    const std::optional<std::string> content = ReadWholeFile(path, &missing);
    if (!content) {
        return {missing ? NameListStatus::Missing : NameListStatus::CannotOpen, {}};
    }
    return {NameListStatus::Loaded, ParseNameList(*content)};
}

} // namespace sonorite
