#include "text/EraDate.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

namespace sonorite {

std::u16string FormatEraDate(std::time_t when) {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Locale locale("ja_JP@calendar=japanese");
    // "y=latn" keeps the era's first year as the digit 1 instead of 元.
    icu::SimpleDateFormat format(icu::UnicodeString(u"Gy年M月d日"), icu::UnicodeString(u"y=latn"),
                                 locale, error);
    if (U_FAILURE(error)) {
        error = U_ZERO_ERROR;
        icu::SimpleDateFormat gregorian(icu::UnicodeString(u"y年M月d日"), icu::Locale("ja_JP"),
                                        error);
        if (U_FAILURE(error)) {
            return {};
        }
        icu::UnicodeString out;
        gregorian.format(static_cast<UDate>(when) * 1000.0, out);
        return std::u16string(out.getBuffer(), static_cast<size_t>(out.length()));
    }
    icu::UnicodeString out;
    format.format(static_cast<UDate>(when) * 1000.0, out);
    return std::u16string(out.getBuffer(), static_cast<size_t>(out.length()));
}

} // namespace sonorite
