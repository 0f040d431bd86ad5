#include "text/Cp932Codec.h"

#include <memory>
#include <stdexcept>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

namespace sonorite {
namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Every byte sequence ICU cannot take becomes one U+FFFD (ICU's own substitution would give
// U+001A for some single bytes).
void ToUnicodeReplacement(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                          UConverterCallbackReason reason, UErrorCode* error) {
    if (reason > UCNV_IRREGULAR) {
        return;
    }
    *error = U_ZERO_ERROR;
    static const UChar replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

ConverterPtr OpenConverter() {
    UErrorCode error = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open("windows-31j", &error));
    if (U_FAILURE(error)) {
        throw std::runtime_error("code page 932 converter unavailable");
    }
    ucnv_setSubstChars(converter.get(), "?", 1, &error);
    ucnv_setToUCallBack(converter.get(), ToUnicodeReplacement, nullptr, nullptr, nullptr, &error);
    ucnv_setFallback(converter.get(), false);
    if (U_FAILURE(error)) {
        throw std::runtime_error("code page 932 converter unavailable");
    }
    return converter;
}

// One converter per thread: converters keep state and are not thread-safe.
UConverter* ThreadConverter() {
    thread_local ConverterPtr converter = OpenConverter();
    ucnv_reset(converter.get());
    return converter.get();
}

// JIS forms typed on Linux, mapped to the characters Windows code page 932 uses for them. The
// half-width yen sign and overline are the JIS X 0201 readings of bytes 5C and 7E, which is what
// Windows writes for them.
char16_t WindowsForm(char16_t c) {
    switch (c) {
    case 0x00A5:
        return 0x005C; // YEN SIGN (5C)
    case 0x203E:
        return 0x007E; // OVERLINE (7E)
    case 0x301C:
        return 0xFF5E; // WAVE DASH -> FULLWIDTH TILDE (81 60)
    case 0x2016:
        return 0x2225; // DOUBLE VERTICAL LINE -> PARALLEL TO (81 61)
    case 0x2212:
        return 0xFF0D; // MINUS SIGN -> FULLWIDTH HYPHEN-MINUS (81 7C)
    case 0x00A2:
        return 0xFFE0; // CENT SIGN (81 91)
    case 0x00A3:
        return 0xFFE1; // POUND SIGN (81 92)
    case 0x00AC:
        return 0xFFE2; // NOT SIGN (81 CA)
    case 0x2014:
        return 0x2015; // EM DASH -> HORIZONTAL BAR (81 5C)
    default:
        return c;
    }
}

} // namespace

std::string EncodeCp932(std::u16string_view text) {
    if (text.empty()) {
        return {};
    }
    std::u16string mapped(text);
    for (char16_t& c : mapped) {
        c = WindowsForm(c);
    }
    UConverter* converter = ThreadConverter();
    std::string out(mapped.size() * 2 + 16, '\0');
    UErrorCode error = U_ZERO_ERROR;
    const int32_t length =
        ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()), mapped.data(),
                        static_cast<int32_t>(mapped.size()), &error);
    if (U_FAILURE(error)) {
        throw std::runtime_error("code page 932 conversion failed");
    }
    out.resize(static_cast<size_t>(length));
    return out;
}

std::u16string DecodeCp932(std::string_view bytes) {
    if (bytes.empty()) {
        return {};
    }
    UConverter* converter = ThreadConverter();
    std::u16string out(bytes.size() + 16, u'\0');
    UErrorCode error = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                                         bytes.data(), static_cast<int32_t>(bytes.size()), &error);
    if (U_FAILURE(error)) {
        throw std::runtime_error("code page 932 conversion failed");
    }
    out.resize(static_cast<size_t>(length));
    return out;
}

} // namespace sonorite
