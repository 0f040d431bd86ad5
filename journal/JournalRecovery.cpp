#include "journal/JournalRecovery.h"

#include "logfile/SavedLog.h"
#include "text/Cp932Codec.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace sonorite {
namespace {

std::string TextLogBytes(const std::vector<std::u16string>& lines) {
    std::u16string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            text += u"\r\n";
        }
        for (const char16_t c : lines[i]) {
            if (c == u'\n') {
                text += u"\r\n";
            } else {
                text.push_back(c);
            }
        }
    }
    return EncodeCp932(text);
}

std::string NumberedName(const std::string& name, int number) {
    if (number == 1) {
        return name;
    }
    const size_t dot = name.rfind('.');
    return name.substr(0, dot) + "-" + std::to_string(number) + name.substr(dot);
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
    std::tm local{};
    localtime_r(&when, &local);
    const std::string name = SavedLogName(local, false);
    const std::string bytes = TextLogBytes(lines);

    for (int number = 1; number <= 1000; ++number) {
        const std::filesystem::path path = folder / NumberedName(name, number);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return {FileWriteResult::CannotCreate, path};
        }
        const bool written = WriteAllToDescriptor(fd, bytes) && ::fsync(fd) == 0;
        if (::close(fd) != 0 || !written) {
            ::unlink(path.c_str());
            return {FileWriteResult::WriteFailed, path};
        }
        return {FileWriteResult::Written, path};
    }
    return {FileWriteResult::CannotCreate, folder / name};
}

} // namespace sonorite
