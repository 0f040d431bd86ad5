#include "util/FileNameCase.h"

#include "util/AsciiText.h"

#include <optional>
#include <string>
#include <sys/stat.h>

namespace sonorite {

std::filesystem::path ResolveFileNameIgnoringCase(const std::filesystem::path& folder,
                                                  std::string_view name) {
    const std::filesystem::path exact = folder / name;
    struct stat info {};
    if (::lstat(exact.c_str(), &info) == 0) {
        return exact;
    }
    std::optional<std::string> chosen;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string candidate = entries->path().filename().string();
        if (!EqualsIgnoringAsciiCase(candidate, name)) {
            continue;
        }
        std::error_code typeError;
        if (!entries->is_regular_file(typeError)) {
            continue; // a folder that happens to have the name is no settings file
        }
        if (!chosen || candidate < *chosen) {
            chosen = candidate;
        }
    }
    return chosen ? folder / *chosen : exact;
}

std::filesystem::path ResolvePathIgnoringCase(const std::filesystem::path& path) {
    return ResolveFileNameIgnoringCase(path.parent_path(), path.filename().string());
}

} // namespace sonorite
