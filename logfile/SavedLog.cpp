#include "logfile/SavedLog.h"

#include "util/AppError.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace sonorite {

namespace {

std::string MinuteName(const std::tm& local, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "%02d%02d%02d%02d%s", local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, extension);
    return name;
}

std::string NumberedName(const std::string& name, int number) {
    if (number == 1) {
        return name;
    }
    const size_t dot = name.rfind('.');
    return name.substr(0, dot) + "-" + std::to_string(number) + name.substr(dot);
}

} // namespace

std::string SavedLogName(const std::tm& local, bool rtf) {
    return MinuteName(local, rtf ? ".RTF" : ".TXT");
}

std::string SavedHtmlLogName(const std::tm& local) {
    return MinuteName(local, ".html");
}

FileWriteResult WriteSavedLog(const std::filesystem::path& path, std::string_view bytes) {
    return WriteFileReplacing(path, bytes);
}

NewSavedLog WriteNewSavedLog(const std::filesystem::path& folder, const std::string& name,
                             std::string_view bytes) {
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

void RequireSavedLogWritten(FileWriteResult result, const std::string& path) {
    switch (result) {
    case FileWriteResult::Written:
        return;
    case FileWriteResult::CannotCreate:
        throw AppError("ファイル " + path + " を作成できません");
    case FileWriteResult::WriteFailed:
        throw AppError("ストリームへの書き込みに失敗しました");
    }
}

} // namespace sonorite
