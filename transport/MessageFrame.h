#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sonorite {

// A length field that is not an integer. The service that meets one ends without an answer.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One message on the wire: four length digits and the sender field, four length digits and the
// text, all counted in bytes; the receiver answers with Acknowledgement.
inline constexpr std::string_view Acknowledgement = "OK              ";
inline constexpr std::size_t LengthFieldSize = 4;
// The longest field four digits can announce.
inline constexpr std::size_t MaxFieldBytes = 9999;

// The byte length as "%.4d" renders it (five digits and more beyond 9999) and the bytes.
std::string EncodeField(std::string_view bytes);
std::string EncodeMessage(std::string_view from, std::string_view text);

// The value of a length field read with the standard text-to-integer conversion: leading
// spaces, an optional sign and decimal digits, or without a sign "$", "x", "X", "0x", "0X" and
// hexadecimal digits; nothing may follow. Nothing when it is no 32-bit integer.
std::optional<int> LengthFieldValue(std::string_view field);

// The kind of a message travels in its sender field: a chat line carries the speaker's name
// (which never reads as a non-zero number), every other kind its number.
enum class MessageKind : int { Chat = 0, Dice = 1, Narration = 2, Limited = 3, Logout = 4 };

// The sender field of a kind other than Chat: "1" to "4".
std::string SenderField(MessageKind kind);

// The kind a received sender field names (read as TextToIntOrZero reads it), or nothing for a
// number that names no kind; such messages are dropped.
std::optional<MessageKind> KindOfSender(int value);

struct ReceivedMessage {
    std::string From;
    std::string Text;
};

// Gives exactly `count` bytes (count > 0) or throws; a connection object's Read, or a buffer.
using ByteReader = std::function<std::string(int count)>;

// Reads one message the way the server does: exactly four length bytes, then as many bytes as
// they announce (none for 0 or less), twice. Throws EConvertError for a length that is no
// integer, and whatever `read` throws.
ReceivedMessage ReadMessage(const ByteReader& read);

} // namespace sonorite
