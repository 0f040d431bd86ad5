#include "router/PinholeTexts.h"

#include "router/RouterTexts.h"

namespace sonorite::pinhole_texts {
namespace {

using router_texts::Ascii;
using router_texts::InParentheses;

constexpr std::u16string_view kLettingIn = u"IPv6でのポート6711の受け入れ";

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
    return router_texts::Asking("UPnP", kLettingIn);
}

std::u16string Opened(std::string_view address) {
    return u"ルーター（UPnP）のIPv6ファイアウォールがポート6711を通しています。外からのアドレス: " +
           Ascii(address);
}

namespace {

// First, so that the advice stays in sight when the status bar cuts a long report.
std::u16string MovedLead(bool hadAddress) {
    return hadAddress ? u"IPv6アドレスが変わりました（相手には、新しいアドレスで登録し直して"
                        u"もらってください）。"
                      : u"IPv6アドレスが見つかりました。";
}

} // namespace

std::u16string AddressMoved(bool hadAddress, std::string_view to) {
    return MovedLead(hadAddress) + (hadAddress ? u"新しいアドレス: " : u"アドレス: ") + Ascii(to);
}

std::u16string AfterAddressMoved(bool hadAddress, std::u16string_view outcome) {
    return MovedLead(hadAddress) + std::u16string(outcome);
}

std::u16string Reopened(std::string_view address) {
    return router_texts::AskedAgain(kLettingIn) + Opened(address);
}

std::u16string FirewallOff(std::string_view address) {
    return u"ルーターのIPv6ファイアウォールは止まっていて、外から届きます。外からのアドレス: " +
           Ascii(address);
}

std::u16string RenewalFailed(std::string_view reason, std::chrono::seconds retryIn) {
    return router_texts::RenewalFailed(kLettingIn, reason, retryIn);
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

std::u16string CloseUnanswered() {
    return u"ルーターがIPv6でのポート6711の受け入れを閉じる依頼に答えませんでした。期限が来るとルー"
           u"ター"
           u"が閉じます。";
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
    return router_texts::Refused(kLettingIn, reason) + WhatToAllow(address);
}

std::u16string NoAnswer(std::string_view reason, std::string_view address) {
    return router_texts::Unanswered(kLettingIn, reason) + WhatToAllow(address);
}

} // namespace sonorite::pinhole_texts
