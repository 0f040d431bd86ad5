/*
 * Builds the Japanese status sentences that the router methods share. The method name and the
 * router's reason go through Ascii, directly or by way of InParentheses, while `opening` is the
 * program's own wording and is inserted unchanged.
 */
#include "router/RouterTexts.h"

namespace sonorite::router_texts {

std::u16string Ascii(std::string_view text) {
    std::u16string result;
    for (const char c : text) {
        // Control characters go as well, so a line break in an answer cannot split the status
        // text.
        if (c >= 0x20 && c < 0x7f) {
            result.push_back(static_cast<char16_t>(c));
        }
    }
    return result;
}

std::u16string InParentheses(std::string_view reason) {
    const std::u16string text = Ascii(reason);
    // Tested after filtering: a reason of nothing but dropped bytes gives no empty parentheses.
    return text.empty() ? std::u16string() : u"（" + text + u"）";
}

std::u16string Asking(std::string_view method, std::u16string_view opening) {
    return u"ルーター（" + Ascii(method) + u"）に" + std::u16string(opening) + u"を頼んでいます…";
}

std::u16string AskedAgain(std::u16string_view opening) {
    return u"ルーターから消えていた" + std::u16string(opening) + u"を頼み直しました。";
}

std::u16string RenewalFailed(std::u16string_view opening, std::string_view reason,
                             std::chrono::seconds retryIn) {
    // The digits pass through Ascii below only to be widened to UTF-16.
    const std::string seconds = std::to_string(retryIn.count());
    return u"ルーターが" + std::u16string(opening) + u"の更新に応じません" + InParentheses(reason) +
           u"。外からは届かないかもしれません。" + Ascii(seconds) + u"秒後にもう一度頼みます。";
}

std::u16string Refused(std::u16string_view opening, std::string_view reason) {
    return u"ルーターが" + std::u16string(opening) + u"を断りました" + InParentheses(reason) +
           u"。";
}

std::u16string Unanswered(std::u16string_view opening, std::string_view reason) {
    return u"ルーターが" + std::u16string(opening) + u"の依頼に応じませんでした" +
           InParentheses(reason) + u"。";
}

} // namespace sonorite::router_texts
