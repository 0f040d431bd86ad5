#include "MessageFrame.h"

#include <cstdint>
#include <cstdio>

namespace sonorite {
namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<int> HexValue(std::string_view digits) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0 || value > (UINT32_MAX >> 4)) {
            return std::nullopt;
        }
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::int32_t>(value);
}

std::optional<int> DecimalValue(std::string_view digits, bool negative) {
    if (digits.empty()) {
        return std::nullopt;
    }
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        if (value > limit) {
            return std::nullopt;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

int ReadLength(const ByteReader& read) {
    const std::string field = read(static_cast<int>(LengthFieldSize));
    const std::optional<int> value = LengthFieldValue(field);
    if (!value) {
        throw EConvertError("'" + field + "' is not a valid length");
    }
    return *value;
}

std::string ReadField(const ByteReader& read) {
    const int length = ReadLength(read);
    return length > 0 ? read(length) : std::string();
}

} // namespace

std::string EncodeField(std::string_view bytes) {
    char length[24];
    std::snprintf(length, sizeof length, "%.4zu", bytes.size());
    std::string field(length);
    field.append(bytes);
    return field;
}

std::string EncodeMessage(std::string_view from, std::string_view text) {
    return EncodeField(from) + EncodeField(text);
}

std::optional<int> LengthFieldValue(std::string_view field) {
    while (!field.empty() && field.front() == ' ') {
        field.remove_prefix(1);
    }
    if (!field.empty() && (field.front() == '-' || field.front() == '+')) {
        const bool negative = field.front() == '-';
        return DecimalValue(field.substr(1), negative);
    }
    if (field.starts_with("0x") || field.starts_with("0X")) {
        return HexValue(field.substr(2));
    }
    if (!field.empty() && (field.front() == '$' || field.front() == 'x' || field.front() == 'X')) {
        return HexValue(field.substr(1));
    }
    return DecimalValue(field, false);
}

ReceivedMessage ReadMessage(const ByteReader& read) {
    ReceivedMessage message;
    message.From = ReadField(read);
    message.Text = ReadField(read);
    return message;
}

} // namespace sonorite
