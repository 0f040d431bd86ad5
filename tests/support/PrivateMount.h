#pragma once

// Runs a check in a child process with a small tmpfs mounted in a mount namespace of its own,
// so that read-only and full file systems can be had even when the tests run as root (permission
// bits do not stop root unless it gives up that power). The mount disappears with the child,
// which is ended if it runs for more than a minute.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace sonorite::test {

struct MountOptions {
    std::string tmpfsOptions = "size=64k";
    bool readOnly = false; // remounted read-only after `prepare` ran
    // `check` runs without root's power to pass permission bits, so an unreadable file is
    // unreadable to it as to any user.
    bool keepPermissionBits = false;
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
