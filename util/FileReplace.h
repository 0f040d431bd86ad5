#pragma once

// Whole-file reads and writes for the files this program keeps beside itself. A write goes to a
// temporary file in the same directory, is synced and then renamed over the target, so a
// failure never leaves a truncated or half-written file where a good one was.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sonorite {

enum class FileWriteResult {
    Written,
    CannotCreate, // the file cannot be created or replaced (read-only place, not a directory, ...)
    WriteFailed,  // the bytes could not be written (disk full, I/O error)
};

// The content of a regular file; nullopt when it cannot be opened or read. `missing` tells the
// caller whether the file simply does not exist.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path,
                                         bool* missing = nullptr);

// Writes every byte to the descriptor, retrying short writes; false on the first failure.
bool WriteAllToDescriptor(int fd, std::string_view bytes);

// Replaces `target` by `bytes`, keeping an existing file's permission bits. A symbolic link is
// followed, so the file it points to is replaced and the link stays.
FileWriteResult WriteFileReplacing(const std::filesystem::path& target, std::string_view bytes);

// The same, with the step that writes into the temporary file replaced (tests use it to make
// the write fail the way a full disk does).
using DescriptorWriter = std::function<bool(int fd, std::string_view bytes)>;
FileWriteResult WriteFileReplacing(const std::filesystem::path& target, std::string_view bytes,
                                   const DescriptorWriter& write);

} // namespace sonorite
