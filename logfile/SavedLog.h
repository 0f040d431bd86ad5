#pragma once

// Saved logs: "mmddhhnn.TXT" or "mmddhhnn.RTF" in the folder the caller chooses (beside a
// portable program, or the user's own folder for an installed one), replaced as a whole;
// "mmddhhnn.html", which never replaces a file.

#include "util/FileReplace.h"

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace sonorite {

// Month, day, hour and minute of `local`, two digits each, then ".TXT" or ".RTF".
std::string SavedLogName(const std::tm& local, bool rtf);

// Month, day, hour and minute of `local`, two digits each, then ".html".
std::string SavedHtmlLogName(const std::tm& local);

// Writes the log so that a failure leaves any earlier file of that name as it was and no
// temporary file behind. CannotCreate → "ファイル %s を作成できません.",
// WriteFailed → "ストリームへの書き込みに失敗しました.".
FileWriteResult WriteSavedLog(const std::filesystem::path& path, std::string_view bytes);

// Throws the error a failed save shows ("ファイル … を作成できません", or the failed write);
// nothing when the file was written. `path` is UTF-8.
void RequireSavedLogWritten(FileWriteResult result, const std::string& path);

struct NewSavedLog {
    FileWriteResult result = FileWriteResult::CannotCreate;
    std::filesystem::path path; // the file written, or the one that could not be
};

// Writes a new file `name` in `folder`; when a file of that name exists, the name gets "-2",
// "-3", ... before its extension, since the earlier file may hold another session. A failed
// write leaves no file behind.
NewSavedLog WriteNewSavedLog(const std::filesystem::path& folder, const std::string& name,
                             std::string_view bytes);

} // namespace sonorite
