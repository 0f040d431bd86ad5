#include "util/FileReplace.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonorite {
namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    // Closing can report a failed delayed write, so its result matters for writers.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

std::filesystem::path ResolveLink(const std::filesystem::path& target) {
    std::error_code error;
    if (std::filesystem::is_symlink(target, error)) {
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
        if (!error) {
            return resolved;
        }
    }
    return target;
}

std::filesystem::path TemporaryName(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    std::string name = "." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                       std::to_string(counter++) + ".tmp";
    return target.parent_path() / name;
}

// Opens a fresh temporary file beside the target; -1 when the directory does not let us.
int CreateTemporary(const std::filesystem::path& target, std::filesystem::path& created) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = TemporaryName(target);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            created = candidate;
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

void SyncDirectory(const std::filesystem::path& directory) {
    const int fd =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // the rename is already done; a failure here loses nothing we could report
        ::close(fd);
    }
}

} // namespace

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, bool* missing) {
    if (missing) {
        *missing = false;
    }
    // Non-blocking so that a FIFO of that name cannot hang the window.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        if (missing && (errno == ENOENT || errno == ENOTDIR)) {
            *missing = true;
        }
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count == 0) {
            return content;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        content.append(buffer, static_cast<size_t>(count));
    }
}

bool WriteAllToDescriptor(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(count));
    }
    return true;
}

FileWriteResult WriteFileReplacing(const std::filesystem::path& target, std::string_view bytes) {
    return WriteFileReplacing(target, bytes, WriteAllToDescriptor);
}

FileWriteResult WriteFileReplacing(const std::filesystem::path& requested, std::string_view bytes,
                                   const DescriptorWriter& write) {
    const std::filesystem::path target = ResolveLink(requested);

    // An existing file must be one we could write in place; renaming over a file we may not
    // write, or over a directory, would not be the replacement the caller asked for.
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists) {
        if (!S_ISREG(existing.st_mode)) {
            return FileWriteResult::CannotCreate;
        }
        const int probe = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0) {
            return FileWriteResult::CannotCreate;
        }
        ::close(probe);
    }

    std::filesystem::path temporary;
    Descriptor file(CreateTemporary(target, temporary));
    if (file.get() < 0) {
        return FileWriteResult::CannotCreate;
    }
    if (exists) {
        ::fchmod(file.get(), existing.st_mode & 07777);
    }

    const auto fail = [&](FileWriteResult result) {
        ::unlink(temporary.c_str());
        return result;
    };
    if (!write(file.get(), bytes) || ::fsync(file.get()) != 0) {
        return fail(FileWriteResult::WriteFailed);
    }
    if (!file.Close()) {
        return fail(FileWriteResult::WriteFailed);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        return fail(FileWriteResult::CannotCreate);
    }
    SyncDirectory(target.parent_path());
    return FileWriteResult::Written;
}

} // namespace sonorite
