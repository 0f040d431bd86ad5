#pragma once

// Files copied from Windows keep whatever letter case they had there ("SET.INI", "Name.txt"),
// and Windows never minded. Our own file names are found in any case of A to Z.

#include <filesystem>
#include <string_view>

namespace sonorite {

// `folder / name` when an entry of exactly that name exists or when no entry matches in any
// letter case; otherwise the regular file whose name differs only in the case of A to Z, the
// byte-wise smallest such name when there are several, so the choice never depends on the
// order the directory lists them in.
std::filesystem::path ResolveFileNameIgnoringCase(const std::filesystem::path& folder,
                                                  std::string_view name);

// The same for a full path: its last element is looked up in its parent folder.
std::filesystem::path ResolvePathIgnoringCase(const std::filesystem::path& path);

} // namespace sonorite
