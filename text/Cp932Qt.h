#pragma once

// QString at the widget side, code page 932 bytes at the wire and file side.

#include "text/Cp932Codec.h"

#include <QString>

#include <string>

namespace sonorite {

inline std::string ToCp932(const QString& text) {
    return EncodeCp932(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                           static_cast<size_t>(text.size())));
}

inline QString FromCp932(std::string_view bytes) {
    const std::u16string text = DecodeCp932(bytes);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline QString FromUtf16(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace sonorite
