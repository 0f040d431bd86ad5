#include "logfile/SavedLog.h"

#include <cstdio>

namespace sonorite {

std::string SavedLogName(const std::tm& local, bool rtf) {
    char name[32];
    std::snprintf(name, sizeof name, "%02d%02d%02d%02d%s", local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, rtf ? ".RTF" : ".TXT");
    return name;
}

FileWriteResult WriteSavedLog(const std::filesystem::path& path, std::string_view bytes) {
    return WriteFileReplacing(path, bytes);
}

} // namespace sonorite
