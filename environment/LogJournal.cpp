#include "environment/LogJournal.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonorite {
namespace {

using Clock = std::chrono::steady_clock;

// An existing file we may replace: none, an empty one, or a journal of ours.
bool MayReplace(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT;
    }
    struct stat info {};
    bool mayReplace = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const std::string header = JournalHeader();
        std::string start(header.size(), '\0');
        const ssize_t count = ::read(fd, start.data(), start.size());
        mayReplace =
            count == 0 || (count == static_cast<ssize_t>(header.size()) && start == header);
    }
    ::close(fd);
    return mayReplace;
}

void SyncDirectoryOf(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::filesystem::path JournalPath(const std::filesystem::path& folder) {
    return folder / kJournalFileName;
}

LogJournal::LogJournal(std::filesystem::path file, std::vector<JournalRecord> carried,
                       FailureCallback onFailure)
    : LogJournal(std::move(file), std::move(carried), std::move(onFailure), Options{}) {}

LogJournal::LogJournal(std::filesystem::path file, std::vector<JournalRecord> carried,
                       FailureCallback onFailure, Options options)
    : file_(std::move(file)), onFailure_(std::move(onFailure)), options_(std::move(options)) {
    pending_ = JournalHeader();
    for (const JournalRecord& record : carried) {
        AppendJournalRecord(pending_, record.shownAt, record.sender, record.text);
    }
    appendedBytes_ = pending_.size();
    thread_ = std::thread([this] { Run(); });
}

LogJournal::~LogJournal() {
    CloseKeeping();
}

void LogJournal::Append(std::string_view sender, std::string_view text, int64_t shownAt) {
    std::lock_guard lock(mutex_);
    if (stopping_) {
        return;
    }
    const bool wasEmpty = pending_.empty();
    const size_t before = pending_.size();
    if (AppendJournalRecord(pending_, shownAt, sender, text)) {
        appendedBytes_ += pending_.size() - before;
        if (wasEmpty) {
            wake_.notify_one();
        }
    }
}

void LogJournal::Append(std::string_view sender, std::string_view text) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    Append(sender, text, std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

bool LogJournal::WaitDurable(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    const uint64_t target = appendedBytes_;
    return durableChanged_.wait_for(lock, bound, [&] { return durableBytes_ >= target; });
}

void LogJournal::Close() {
    Stop(true);
}

void LogJournal::CloseKeeping() {
    Stop(false);
}

void LogJournal::Stop(bool remove) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            stopping_ = true;
            removeOnStop_ = remove;
        }
        wake_.notify_one();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

void LogJournal::Run() {
    Clock::time_point nextAttempt = Clock::now();
    for (;;) {
        bool last = false;
        uint64_t taken = 0;
        {
            std::unique_lock lock(mutex_);
            const auto hasWork = [&] { return !pending_.empty() || !unwritten_.empty(); };
            const auto ready = [&] {
                return stopping_ || (hasWork() && Clock::now() >= nextAttempt);
            };
            while (!ready()) {
                if (!hasWork()) {
                    wake_.wait(lock);
                } else {
                    wake_.wait_until(lock, nextAttempt);
                }
            }
            if (stopping_ && removeOnStop_) {
                break;
            }
            unwritten_ += pending_;
            pending_.clear();
            taken = appendedBytes_;
            last = stopping_;
        }
        if (unwritten_.empty() || WriteOnce()) {
            std::lock_guard lock(mutex_);
            durableBytes_ = taken;
            durableChanged_.notify_all();
            nextAttempt = Clock::now() + options_.syncInterval;
        } else {
            if (!failureReported_) {
                failureReported_ = true;
                if (onFailure_) {
                    onFailure_();
                }
            }
            nextAttempt = Clock::now() + options_.retryInterval;
        }
        if (last) {
            break;
        }
    }
    if (fd_ >= 0) {
        if (mustTruncate_ && ::ftruncate(fd_, static_cast<off_t>(syncedFileSize_)) == 0) {
            ::fdatasync(fd_); // a last failed write leaves no torn record for the next start
        }
        ::close(fd_);
        fd_ = -1;
        std::lock_guard lock(mutex_);
        if (removeOnStop_) {
            ::unlink(file_.c_str());
            SyncDirectoryOf(file_);
        }
    }
}

bool LogJournal::WriteOnce() {
    if (fd_ < 0) {
        return CreateFile();
    }
    if (mustTruncate_) {
        // Drop what a failed attempt left, so that no torn record stands before the next ones.
        if (::ftruncate(fd_, static_cast<off_t>(syncedFileSize_)) != 0) {
            return false;
        }
        mustTruncate_ = false;
    }
    mustTruncate_ = true;
    if (!options_.write(fd_, unwritten_) || ::fdatasync(fd_) != 0) {
        return false;
    }
    mustTruncate_ = false;
    syncedFileSize_ += unwritten_.size();
    unwritten_.clear();
    return true;
}

bool LogJournal::CreateFile() {
    if (!MayReplace(file_)) {
        return false;
    }
    const std::filesystem::path temporary =
        file_.parent_path() /
        ("." + file_.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    if (!options_.write(fd, unwritten_) || ::fsync(fd) != 0 ||
        ::rename(temporary.c_str(), file_.c_str()) != 0) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    SyncDirectoryOf(file_);
    fd_ = fd;
    syncedFileSize_ = unwritten_.size();
    unwritten_.clear();
    return true;
}

} // namespace sonorite
