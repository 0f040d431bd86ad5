#pragma once

// Runs a check in a child process with a small tmpfs mounted in a mount namespace of its own,
// so that read-only and full file systems can be had even when the tests run as root (permission
// bits do not stop root). The mount disappears with the child.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace sonorite::test {

struct MountOptions {
    std::string tmpfsOptions = "size=64k";
    bool readOnly = false; // remounted read-only after `prepare` ran
};

struct ChildOutcome {
    bool available;      // false: no mount namespace or tmpfs here (the reason is in `message`)
    std::string message; // empty when the check passed
};

// `prepare` runs on the writable mount; `check` runs after the optional read-only remount and
// returns an empty text on success or what went wrong.
ChildOutcome
RunWithPrivateTmpfs(const std::filesystem::path& mountPoint, const MountOptions& options,
                    const std::function<void(const std::filesystem::path&)>& prepare,
                    const std::function<std::string(const std::filesystem::path&)>& check);

} // namespace sonorite::test
