/*
 * Keeps a journal file on disk through a thread that creates the file, syncs it and repeats failed
 * steps. Append encodes a record into pending_ and normally writes it at once on the caller's
 * thread; the sync follows in Run. They share their state under mutex_, which Run releases while
 * it creates the file, during its regular syncs and for the failure callback. Running totals,
 * header included, track progress: durableBytes_ is at most writtenBytes_, which is at most
 * appendedBytes_. Close and CloseKeeping end the thread, removing or keeping the file.
 */
#include "journal/LogJournal.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonorite {
namespace {

using Clock = std::chrono::steady_clock;

// An existing file we may replace: none, an empty one, or a journal of ours.
bool MayReplace(const std::filesystem::path& file) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; fstat then rules out
    // anything but a regular file.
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

// Makes a rename or unlink in the folder last through a crash. Failures are ignored, since the
// change itself has already been made.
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

bool RemoveJournalFile(const std::filesystem::path& file) {
    if (!MayReplace(file)) {
        return false;
    }
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
        return false;
    }
    SyncDirectoryOf(file);
    return true;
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
    // Header and carried records count as appended, so the thread has work and creates the file
    // even before the first Append.
    appendedBytes_ = pending_.size();
    thread_ = std::thread([this] { Run(); });
}

LogJournal::~LogJournal() {
    CloseKeeping();
}

void LogJournal::Append(std::string_view sender, std::string_view text, int64_t shownAt) {
    std::unique_lock lock(mutex_);
    // Only at the start: until the file has been tried, a record could only wait in memory.
    durableChanged_.wait(lock, [this] { return creationTried_ || stopping_; });
    if (stopping_) {
        return;
    }
    // With everything synced the journal thread may be waiting for work without a deadline.
    const bool threadIdle = durableBytes_ == appendedBytes_;
    const size_t before = pending_.size();
    if (!AppendJournalRecord(pending_, shownAt, sender, text)) {
        return;
    }
    appendedBytes_ += pending_.size() - before;
    if (fd_ >= 0 && !writeFailed_) {
        WritePendingLocked(); // on failure the journal thread reports it and tries again
    }
    if (threadIdle) {
        wake_.notify_one();
    }
}

void LogJournal::Append(std::string_view sender, std::string_view text) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    Append(sender, text, std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

// Waits for what was appended up to this call; later appends do not move the target. False means
// only that the time ran out, not that the bytes are lost.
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
        // The first call decides about removal, so the destructor's CloseKeeping after a Close
        // does not turn it into keeping.
        if (!stopping_) {
            stopping_ = true;
            removeOnStop_ = remove;
        }
        wake_.notify_one();
        durableChanged_.notify_all();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

void LogJournal::Run() {
    Clock::time_point nextAttempt = Clock::now();
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto hasWork = [&] { return durableBytes_ < appendedBytes_; };
        // Sleeps without a deadline when all is synced, else until nextAttempt, so records written
        // within one sync interval share a sync. Stopping ends the wait at once.
        while (!stopping_ && !(hasWork() && Clock::now() >= nextAttempt)) {
            if (!hasWork()) {
                wake_.wait(lock);
            } else {
                wake_.wait_until(lock, nextAttempt);
            }
        }
        if (stopping_ && removeOnStop_) {
            break;
        }
        // Read before the lock is released: a stop that arrives during this round gets one more,
        // so records appended meanwhile are still tried. The last round is not repeated if it
        // fails.
        const bool last = stopping_;

        if (fd_ < 0) {
            // Appends made while the file is being created wait in `pending_` behind these.
            const std::string bytes = pending_;
            lock.unlock();
            const int fd = CreateFile(bytes);
            lock.lock();
            creationTried_ = true;
            if (fd >= 0) {
                fd_ = fd;
                fileSize_ = bytes.size();
                writtenBytes_ += bytes.size();
                durableBytes_ = writtenBytes_; // the creation synced them
                // Records appended while the lock was released stay: 100 bytes copied and 28 added
                // meanwhile leave those 28 for the write below.
                pending_.erase(0, bytes.size());
                durableChanged_.notify_all();
            } else {
                failureSeen_ = true;
                durableChanged_.notify_all();
            }
        }
        if (fd_ >= 0 && !pending_.empty()) {
            WritePendingLocked();
        }
        if (fd_ >= 0 && durableBytes_ < writtenBytes_) {
            // Append may write more while the sync runs, and only earlier bytes are sure to be
            // covered: with a target of 500 and writtenBytes_ at 528 afterwards, 28 bytes wait for
            // the next sync.
            const uint64_t target = writtenBytes_;
            const int fd = fd_; // closed only by this thread
            lock.unlock();
            const bool synced = ::fdatasync(fd) == 0;
            lock.lock();
            if (synced) {
                durableBytes_ = std::max(durableBytes_, target);
                durableChanged_.notify_all();
            } else {
                failureSeen_ = true;
            }
        }
        if (failureSeen_ && !failureReported_) {
            // Reported once per journal. The callback runs on this thread and must not close the
            // journal, as the thread would then join itself.
            failureReported_ = true;
            if (onFailure_) {
                lock.unlock();
                onFailure_();
                lock.lock();
            }
        }
        const bool retry = fd_ < 0 || writeFailed_;
        nextAttempt = Clock::now() + (retry ? options_.retryInterval : options_.syncInterval);
        if (last) {
            break;
        }
    }
    if (fd_ >= 0) {
        if (mustTruncate_ && ::ftruncate(fd_, static_cast<off_t>(fileSize_)) == 0) {
            ::fdatasync(fd_); // a last failed write leaves no torn record for the next start
        }
        ::close(fd_);
        fd_ = -1;
        if (removeOnStop_) {
            ::unlink(file_.c_str());
            SyncDirectoryOf(file_);
        }
    } else if (removeOnStop_) {
        // Never created: the journal there is the one this one replaces, whose messages its
        // owner has dealt with (saved, or carried into this one); it must not be offered again.
        RemoveJournalFile(file_);
    }
}

bool LogJournal::WritePendingLocked() {
    if (mustTruncate_) {
        // Drop what a failed write left, so that no torn record stands before the next ones.
        if (::ftruncate(fd_, static_cast<off_t>(fileSize_)) != 0) {
            writeFailed_ = failureSeen_ = true;
            return false;
        }
        mustTruncate_ = false;
    }
    // Set before the write, as a failure may leave part of a record: with fileSize_ at 100 and 30
    // bytes written, the next attempt first cuts the file back from 130 to 100. pending_ is
    // cleared only on success, so nothing is lost to the retry.
    mustTruncate_ = true;
    if (!options_.write(fd_, pending_)) {
        writeFailed_ = failureSeen_ = true;
        return false;
    }
    mustTruncate_ = writeFailed_ = false;
    fileSize_ += pending_.size();
    writtenBytes_ += pending_.size();
    pending_.clear();
    return true;
}

int LogJournal::CreateFile(const std::string& bytes) {
    if (!MayReplace(file_)) {
        return -1;
    }
    // In the same folder, so that the rename stays within one file system and replaces the old
    // file in one step.
    const std::filesystem::path temporary =
        file_.parent_path() /
        ("." + file_.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
    // With O_APPEND, writes after an ftruncate go to the new end; the old offset would leave a gap
    // of zeros.
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    // Syncing before the rename means the journal's name leads to the old file or to a complete
    // new one, even after a crash. The descriptor stays valid through the rename and serves later
    // appends.
    if (!options_.write(fd, bytes) || ::fsync(fd) != 0 ||
        ::rename(temporary.c_str(), file_.c_str()) != 0) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return -1;
    }
    SyncDirectoryOf(file_);
    return fd;
}

} // namespace sonorite
