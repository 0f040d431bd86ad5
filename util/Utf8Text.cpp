#include "util/Utf8Text.h"

#include <cstdint>

namespace sonorite {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point starting at `bytes[at]` and its length; length 1 and U+FFFD when the bytes
// there do not start a well-formed sequence.
struct Decoded {
    char32_t codePoint;
    size_t length;
    bool wellFormed;
};

Decoded DecodeOne(std::string_view bytes, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[at + i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    size_t length = 0;
    char32_t value = 0;
    uint8_t secondLow = 0x80;
    uint8_t secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) {
            secondLow = 0xA0; // shorter forms exist
        } else if (lead == 0xED) {
            secondHigh = 0x9F; // surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) {
            secondLow = 0x90;
        } else if (lead == 0xF4) {
            secondHigh = 0x8F; // above U+10FFFF
        }
    } else {
        return {kReplacement, 1, false};
    }
    if (at + length > bytes.size()) {
        return {kReplacement, 1, false};
    }
    for (size_t i = 1; i < length; ++i) {
        const uint8_t next = byte(i);
        const uint8_t low = i == 1 ? secondLow : 0x80;
        const uint8_t high = i == 1 ? secondHigh : 0xBF;
        if (next < low || next > high) {
            return {kReplacement, 1, false};
        }
        value = (value << 6) | (next & 0x3F);
    }
    return {value, length, true};
}

} // namespace

bool IsWellFormedUtf8(std::string_view bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const Decoded decoded = DecodeOne(bytes, at);
        if (!decoded.wellFormed) {
            return false;
        }
        at += decoded.length;
    }
    return true;
}

std::u16string DecodeUtf8(std::string_view bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const Decoded decoded = DecodeOne(bytes, at);
        if (decoded.codePoint >= 0x10000) {
            const char32_t offset = decoded.codePoint - 0x10000;
            text.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
        } else {
            text.push_back(static_cast<char16_t>(decoded.codePoint));
        }
        at += decoded.length;
    }
    return text;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

char32_t NextUtf16CodePoint(std::u16string_view text, size_t& at) {
    const char32_t c = text[at++];
    if (c >= 0xD800 && c <= 0xDBFF && at < text.size() && text[at] >= 0xDC00 &&
        text[at] <= 0xDFFF) {
        return 0x10000 + ((c - 0xD800) << 10) + (text[at++] - 0xDC00);
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
        return kReplacement;
    }
    return c;
}

std::string EncodeUtf8(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        AppendUtf8(bytes, NextUtf16CodePoint(text, at));
    }
    return bytes;
}

} // namespace sonorite
