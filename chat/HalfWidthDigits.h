#pragma once

#include <QString>

#include <string>
#include <string_view>

// Turns the full-width forms of what addresses are written with into ASCII: the full stop "．"
// and the digits "０" to "９"; and where the text then reads as an IPv6 address or an address
// with a port, also the letters of IPv6 addresses "Ａ" to "Ｆ" and "ａ" to "ｆ", and "：", "［"
// and "］". Every other character (other letters, and those of a host name, included) stays as
// it is. The only normalisation a peer address ever gets.

// On code page 932 bytes, walked character by character, so the trail byte of one double-byte
// character and the byte after it are never taken for a full-width digit.
std::string ToHalfWidthDigits(std::string_view bytes);

// On the text of a widget. Gives the same text as decoding the bytes version's result, and keeps
// characters that code page 932 lacks instead of turning them into "?".
QString ToHalfWidthDigits(const QString& text);
