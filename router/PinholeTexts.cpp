#include "router/PinholeTexts.h"

namespace sonorite::pinhole_texts {
namespace {

// Router answers and addresses reach here as ASCII only; anything else is dropped.
std::u16string Ascii(std::string_view text) {
    std::u16string result;
    for (const char c : text) {
        if (c >= 0x20 && c < 0x7f) {
            result.push_back(static_cast<char16_t>(c));
        }
    }
    return result;
}

std::u16string InParentheses(std::string_view reason) {
    const std::u16string text = Ascii(reason);
    return text.empty() ? std::u16string() : u"（" + text + u"）";
}

std::u16string WhatToAllow(std::string_view address) {
    return u"ルーターの設定で、このパソコン（" + Ascii(address) +
           u"）へのTCPポート6711の受け入れ（IPv6）を許可してください。";
}

} // namespace

std::u16string NoIpv6Address() {
    return u"このパソコンにはインターネットで使えるIPv6アドレスがありません（一時アドレス、"
           u"fe80::、fd00::は使えません）。ＩＰｖ６方式は使えません。";
}

std::u16string Discovering() {
    return u"ルーターのIPv6ファイアウォールを探しています（UPnP）…";
}

std::u16string Opening() {
    return u"ルーター（UPnP）にIPv6でのポート6711の受け入れを頼んでいます…";
}

std::u16string Opened(std::string_view address) {
    return u"ルーター（UPnP）のIPv6ファイアウォールがポート6711を通しています。外からのアドレス: " +
           Ascii(address);
}

std::u16string Reopened(std::string_view address) {
    return u"ルーターから消えていたIPv6でのポート6711の受け入れを頼み直しました。" +
           Opened(address);
}

std::u16string FirewallOff(std::string_view address) {
    return u"ルーターのIPv6ファイアウォールは止まっていて、外から届きます。外からのアドレス: " +
           Ascii(address);
}

std::u16string RenewalFailed(std::string_view reason, std::chrono::seconds retryIn) {
    const std::string seconds = std::to_string(retryIn.count());
    return u"ルーターがIPv6でのポート6711の受け入れの更新に応じません" + InParentheses(reason) +
           u"。外からは届かないかもしれません。" + Ascii(seconds) + u"秒後にもう一度頼みます。";
}

std::u16string Closing() {
    return u"ルーターのIPv6でのポート6711の受け入れを閉じています…";
}

std::u16string Closed() {
    return u"ルーターのIPv6でのポート6711の受け入れを閉じました。";
}

std::u16string NothingOpened() {
    return u"ＩＰｖ６方式を止めました。";
}

std::u16string CloseFailed(std::string_view reason) {
    return u"ルーターのIPv6でのポート6711の受け入れを閉じられませんでした" + InParentheses(reason) +
           u"。期限が来るとルーターが閉じます。";
}

std::u16string NoFirewallService(std::string_view address) {
    return u"IPv6ファイアウォールを開けられるルーター（UPnP IGDv2）が見つかりません。" +
           WhatToAllow(address);
}

std::u16string PinholesNotAllowed(std::string_view address) {
    return u"ルーターのIPv6ファイアウォールがUPnPでの受け入れの設定を許していません。" +
           WhatToAllow(address);
}

std::u16string Refused(std::string_view reason, std::string_view address) {
    return u"ルーターがIPv6でのポート6711の受け入れを断りました" + InParentheses(reason) + u"。" +
           WhatToAllow(address);
}

std::u16string NoAnswer(std::string_view reason, std::string_view address) {
    return u"ルーターがIPv6でのポート6711の受け入れの依頼に応じませんでした" +
           InParentheses(reason) + u"。" + WhatToAllow(address);
}

} // namespace sonorite::pinhole_texts
