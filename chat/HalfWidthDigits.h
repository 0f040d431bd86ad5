#pragma once

#include <QString>

#include <string>
#include <string_view>

// Turns the full-width full stop "．" into "." and the full-width digits "０" to "９" into "0" to
// "9"; every other character stays as it is. The only normalisation a peer address ever gets.

// On code page 932 bytes, walked character by character, so the trail byte of one double-byte
// character and the byte after it are never taken for a full-width digit.
std::string ToHalfWidthDigits(std::string_view bytes);

// On the text of a widget. Gives the same text as decoding the bytes version's result, and keeps
// characters that code page 932 lacks instead of turning them into "?".
QString ToHalfWidthDigits(const QString& text);
