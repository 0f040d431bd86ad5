/*
 * Reads the journal an earlier session left and writes rendered lines into a new text log.
 * ReadJournal sorts the outcome into absent, unreadable, foreign or journal and returns the intact
 * records; turning them into lines for WriteRecoveredTextLog is up to the caller.
 */
#include "journal/JournalRecovery.h"

#include "logfile/SavedLog.h"
#include "text/Cp932Codec.h"

#include <ctime>

namespace sonorite {
namespace {

std::string TextLogBytes(const std::vector<std::u16string>& lines) {
    std::u16string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            text += u"\r\n";
        }
        for (const char16_t c : lines[i]) {
            // A line may itself hold line feeds; each becomes CR LF, like the breaks between
            // lines.
            if (c == u'\n') {
                text += u"\r\n";
            } else {
                text.push_back(c);
            }
        }
    }
    return EncodeCp932(text);
}

} // namespace

LeftoverJournal ReadJournal(const std::filesystem::path& file) {
    bool missing = false;
    const std::optional<std::string> bytes = ReadWholeFile(file, &missing);
    if (!bytes) {
        return {missing ? JournalReadStatus::Absent : JournalReadStatus::Unreadable, {}, false};
    }
    ParsedJournal parsed = ParseJournal(*bytes);
    if (!parsed.isJournal) {
        return {JournalReadStatus::NotAJournal, {}, false};
    }
    return {JournalReadStatus::Journal, std::move(parsed.records), parsed.tailDropped};
}

RecoveredTextLog WriteRecoveredTextLog(const std::filesystem::path& folder,
                                       const std::vector<std::u16string>& lines,
                                       int64_t lastShownAt) {
    const auto when = static_cast<std::time_t>(lastShownAt);
    // localtime_r fills this struct instead of the static one that localtime shares between
    // threads.
    std::tm local{};
    localtime_r(&when, &local);
    const std::string name = SavedLogName(local, false);
    const NewSavedLog saved = WriteNewSavedLog(folder, name, TextLogBytes(lines));
    return {saved.result, saved.path};
}

} // namespace sonorite
