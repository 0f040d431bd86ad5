#include "transport/MessageFrame.h"

#include "util/IntegerText.h"

#include <cstdint>
#include <cstdio>

namespace sonorite {
namespace {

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
    return ParseInt32Text(field);
}

ReceivedMessage ReadMessage(const ByteReader& read) {
    ReceivedMessage message;
    message.From = ReadField(read);
    message.Text = ReadField(read);
    return message;
}

std::string SenderField(MessageKind kind) {
    return std::to_string(static_cast<int>(kind));
}

std::optional<MessageKind> KindOfSender(int value) {
    if (value < static_cast<int>(MessageKind::Chat) ||
        value > static_cast<int>(MessageKind::Logout)) {
        return std::nullopt;
    }
    return static_cast<MessageKind>(value);
}

} // namespace sonorite
