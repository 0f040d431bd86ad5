#pragma once

// The crash-safe copy of the log: every message shown is appended to a journal file. Once the
// file exists, Append() writes the record through to it before returning, so a killed process
// loses nothing appended; a background thread creates the file, syncs it so that each record is
// on disk within a second (against a power cut), and retries after a failed write. A clean close
// removes the file; one that is left over means the last session ended uncleanly.
//
// Append() and WaitDurable() may be called from any thread; Append() costs one write to the
// file and never waits for a sync. Only the first appends wait: until the file has been created
// (or its creation has failed), so that even they are on file when Append() returns. The
// constructor and the closing calls belong to one owner thread.

#include "journal/JournalFormat.h"
#include "util/FileReplace.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sonorite {

inline constexpr std::string_view kJournalFileName = "sonorite.journal";

// The journal's place in the folder that holds the program's other files.
std::filesystem::path JournalPath(const std::filesystem::path& folder);

// Removes a journal whose messages have been dealt with, so that it is never offered again.
// True when none is left there; a file of that name that is not a journal is kept (false).
bool RemoveJournalFile(const std::filesystem::path& file);

class LogJournal {
public:
    // Runs on the journal thread, at most once per journal: the first time the file cannot be
    // created or written. Writing is tried again every retry interval; nothing appended is
    // dropped meanwhile (it waits in memory until the file takes it).
    using FailureCallback = std::function<void()>;

    struct Options {
        // Appends arriving together share one sync; a written record waits at most this long
        // for it.
        std::chrono::milliseconds syncInterval{100};
        std::chrono::milliseconds retryInterval{1000};
        DescriptorWriter write = WriteAllToDescriptor; // tests make it fail like a full disk
    };

    // Starts a new journal at `file`, holding `carried` first (the records of a previous session
    // that were restored into the log). The file is created beside as a temporary and renamed
    // over an earlier journal, so a crash at any moment leaves one whole journal. A file of
    // that name that is not a journal is never replaced: that counts as a failure.
    LogJournal(std::filesystem::path file, std::vector<JournalRecord> carried,
               FailureCallback onFailure, Options options);
    LogJournal(std::filesystem::path file, std::vector<JournalRecord> carried,
               FailureCallback onFailure);
    LogJournal(const LogJournal&) = delete;
    LogJournal& operator=(const LogJournal&) = delete;
    // Without Close(): as CloseKeeping().
    ~LogJournal();

    // `shownAt` in seconds since 1970, UTC. Ignored after closing.
    void Append(std::string_view sender, std::string_view text, int64_t shownAt);
    void Append(std::string_view sender, std::string_view text); // shown now

    // True once everything appended before the call is synced to disk; false after `bound`.
    bool WaitDurable(std::chrono::milliseconds bound);

    // The clean end: nothing more is written, the thread is joined and the file removed (also
    // the earlier journal this one was to replace, when its own file could not be created).
    // Waits only for a write already under way.
    void Close();
    // An end without the user's leave (a forced shutdown): what was appended is written and
    // synced, the thread joined, and the file kept to be offered at the next start.
    void CloseKeeping();

    const std::filesystem::path& Path() const { return file_; }

private:
    void Run();
    bool WritePendingLocked(); // `mutex_` held: one attempt to get `pending_` into the file
    int CreateFile(const std::string& bytes); // the new file's descriptor, or -1
    void Stop(bool remove);

    const std::filesystem::path file_;
    const FailureCallback onFailure_;
    const Options options_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable durableChanged_;
    int fd_ = -1;                // the file, once the journal thread has created it
    std::string pending_;        // appended, not yet in the file
    uint64_t appendedBytes_ = 0; // every byte ever handed over, the header included
    uint64_t writtenBytes_ = 0;  // of those, the ones in the file
    uint64_t durableBytes_ = 0;  // of those, the ones synced
    uint64_t fileSize_ = 0;      // the file's size after the last whole write
    bool mustTruncate_ = false;  // a failed write may have left part of a record behind
    bool writeFailed_ = false;   // the last write failed: only the journal thread tries again
    bool failureSeen_ = false;   // a creation, write or sync failed at least once
    bool creationTried_ = false; // appends wait for it, so that they go straight to the file
    bool stopping_ = false;
    bool removeOnStop_ = false;

    // Journal thread only.
    bool failureReported_ = false;

    std::thread thread_;
};

} // namespace sonorite
