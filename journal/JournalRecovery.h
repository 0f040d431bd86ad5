#pragma once

// What a journal left by an unclean end holds, and its messages saved as a text log.

#include "journal/JournalFormat.h"
#include "util/FileReplace.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sonorite {

enum class JournalReadStatus {
    Absent,      // no journal: the last session ended cleanly (or never journaled)
    Journal,     // a journal; `records` holds its intact records, possibly none
    NotAJournal, // a file of that name without our header (also an empty one)
    Unreadable,  // present but not readable as a file
};

struct LeftoverJournal {
    JournalReadStatus status = JournalReadStatus::Absent;
    std::vector<JournalRecord> records;
    bool tailDropped = false; // an incomplete or damaged end was left out
};

LeftoverJournal ReadJournal(const std::filesystem::path& file);

struct RecoveredTextLog {
    FileWriteResult result = FileWriteResult::CannotCreate;
    std::filesystem::path path; // the file written, or the one that could not be
};

// Writes the rendered lines as a text log, as the log's text save does: code page 932, lines
// joined by CR LF, no byte-order mark. The name is the saved-log name of `lastShownAt` (local
// time). An existing log of that name is never replaced: the recovered one then gets "-2",
// "-3", ... before the extension, since the earlier file may hold a different session.
RecoveredTextLog WriteRecoveredTextLog(const std::filesystem::path& folder,
                                       const std::vector<std::u16string>& lines,
                                       int64_t lastShownAt);

} // namespace sonorite
