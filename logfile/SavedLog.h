#pragma once

// Saved logs: "mmddhhnn.TXT" or "mmddhhnn.RTF" in the program directory, replaced as a whole.

#include "util/FileReplace.h"

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace sonorite {

// Month, day, hour and minute of `local`, two digits each, then ".TXT" or ".RTF".
std::string SavedLogName(const std::tm& local, bool rtf);

// Writes the log so that a failure leaves any earlier file of that name as it was and no
// temporary file behind. CannotCreate → "ファイル %s を作成できません.",
// WriteFailed → "ストリームへの書き込みに失敗しました.".
FileWriteResult WriteSavedLog(const std::filesystem::path& path, std::string_view bytes);

} // namespace sonorite
