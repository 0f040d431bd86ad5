#include "chat/HalfWidthDigits.h"

#include "text/Cp932Bytes.h"
#include "text/Cp932Qt.h"
#include "util/HostPort.h"

namespace {

// Which characters a conversion turns into ASCII: the full stop and the digits, or also what
// only IPv6 addresses and ports are written with.
enum class Reach { Digits, Address };

// Whether a text converted with Reach::Address is an address that needs those characters: an
// IPv6 address, or an address with a port. Anything else keeps its letters, "：", "［" and "］".
bool NeedsAddressCharacters(const QString& converted) {
    const std::optional<sonorite::HostPort> address =
        sonorite::SplitHostPort(converted.toUtf8().toStdString());
    return address && (address->ipv6 || address->port);
}

// The ASCII form of a double-byte character, or 0 when it has none.
char HalfWidthOf(unsigned char lead, unsigned char trail, Reach reach) {
    if (lead == 0x82 && trail >= 0x4F && trail <= 0x58) {
        return static_cast<char>('0' + (trail - 0x4F));
    }
    if (lead == 0x81 && trail == 0x44) {
        return '.';
    }
    if (reach == Reach::Digits) {
        return 0;
    }
    if (lead == 0x81) {
        switch (trail) {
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
    // Ａ to Ｆ and ａ to ｆ: the letters of IPv6 addresses.
    if (lead == 0x82 && trail >= 0x60 && trail <= 0x65) {
        return static_cast<char>('A' + (trail - 0x60));
    }
    if (lead == 0x82 && trail >= 0x81 && trail <= 0x86) {
        return static_cast<char>('a' + (trail - 0x81));
    }
    return 0;
}

std::string Converted(std::string_view bytes, Reach reach) {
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
            if (const char half = HalfWidthOf(lead, trail, reach)) {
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

QString Converted(const QString& text, Reach reach) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t unit = c.unicode();
        if (unit == u'．') {
            c = u'.';
        } else if (unit >= u'０' && unit <= u'９') {
            c = QChar(static_cast<char16_t>(u'0' + (unit - u'０')));
        } else if (reach == Reach::Digits) {
            continue;
        } else if (unit == u'：') {
            c = u':';
        } else if (unit == u'［') {
            c = u'[';
        } else if (unit == u'］') {
            c = u']';
        } else if (unit >= u'Ａ' && unit <= u'Ｆ') {
            c = QChar(static_cast<char16_t>(u'A' + (unit - u'Ａ')));
        } else if (unit >= u'ａ' && unit <= u'ｆ') {
            c = QChar(static_cast<char16_t>(u'a' + (unit - u'ａ')));
        }
    }
    return out;
}

} // namespace

std::string ToHalfWidthDigits(std::string_view bytes) {
    std::string address = Converted(bytes, Reach::Address);
    if (NeedsAddressCharacters(sonorite::FromCp932(address))) {
        return address;
    }
    return Converted(bytes, Reach::Digits);
}

QString ToHalfWidthDigits(const QString& text) {
    QString address = Converted(text, Reach::Address);
    if (NeedsAddressCharacters(address)) {
        return address;
    }
    return Converted(text, Reach::Digits);
}
