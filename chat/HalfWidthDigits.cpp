#include "chat/HalfWidthDigits.h"

#include "text/Cp932Bytes.h"

namespace {

// The ASCII form of a double-byte character, or 0 when it has none.
char HalfWidthOf(unsigned char lead, unsigned char trail) {
    if (lead == 0x81) {
        switch (trail) {
        case 0x44:
            return '.';
        case 0x46:
            return ':';
        case 0x6D:
            return '[';
        case 0x6E:
            return ']';
        default:
            return 0;
        }
    }
    if (lead == 0x82 && trail >= 0x4F && trail <= 0x58) {
        return static_cast<char>('0' + (trail - 0x4F));
    }
    // Ａ to Ｆ and ａ to ｆ: the letters of IPv6 addresses.
    if (lead == 0x82 && trail >= 0x60 && trail <= 0x65) {
        return static_cast<char>('A' + (trail - 0x60));
    }
    if (lead == 0x82 && trail >= 0x81 && trail <= 0x86) {
        return static_cast<char>('a' + (trail - 0x81));
    }
    return 0;
}

} // namespace

std::string ToHalfWidthDigits(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // A lead byte without a valid trail byte is a character of its own, as the decoder
        // reads it; the byte after it starts the next character.
        if (sonorite::IsCp932LeadByte(lead) && i + 1 < bytes.size() &&
            sonorite::IsCp932TrailByte(static_cast<unsigned char>(bytes[i + 1]))) {
            const auto trail = static_cast<unsigned char>(bytes[i + 1]);
            if (const char half = HalfWidthOf(lead, trail)) {
                out += half;
            } else {
                out += bytes.substr(i, 2);
            }
            i += 2;
        } else {
            out += bytes[i];
            i += 1;
        }
    }
    return out;
}

QString ToHalfWidthDigits(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t unit = c.unicode();
        if (unit == u'．') {
            c = u'.';
        } else if (unit == u'：') {
            c = u':';
        } else if (unit == u'［') {
            c = u'[';
        } else if (unit == u'］') {
            c = u']';
        } else if (unit >= u'０' && unit <= u'９') {
            c = QChar(static_cast<char16_t>(u'0' + (unit - u'０')));
        } else if (unit >= u'Ａ' && unit <= u'Ｆ') {
            c = QChar(static_cast<char16_t>(u'A' + (unit - u'Ａ')));
        } else if (unit >= u'ａ' && unit <= u'ｆ') {
            c = QChar(static_cast<char16_t>(u'a' + (unit - u'ａ')));
        }
    }
    return out;
}
