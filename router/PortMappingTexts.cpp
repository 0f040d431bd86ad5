#include "router/PortMappingTexts.h"

namespace sonorite::port_mapping_texts {
namespace {

// Router answers reach here as ASCII only; anything else is dropped so a confused router
// cannot put stray bytes into the status bar.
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

} // namespace

std::u16string Discovering() {
    return u"ルーターを探しています（UPnP、NAT-PMP）…";
}

std::u16string Mapping(std::string_view method) {
    return u"ルーター（" + Ascii(method) + u"）にポート6711の転送を頼んでいます…";
}

std::u16string Mapped(std::string_view method, std::string_view externalAddress) {
    return u"ルーター（" + Ascii(method) +
           u"）がポート6711をこのパソコンへ転送しています。外からのアドレス: " +
           Ascii(externalAddress);
}

std::u16string Restored(std::string_view method, std::string_view externalAddress) {
    return u"ルーターから消えていたポート6711の転送を頼み直しました。" +
           Mapped(method, externalAddress);
}

std::u16string MappedOtherPort(std::string_view method, std::string_view externalAddress,
                               std::uint16_t port, std::string_view why) {
    const std::string portText = std::to_string(port);
    return u"ルーター（" + Ascii(method) + u"）はポート6711を転送できないため" +
           InParentheses(why) + u"、外のポート" + Ascii(portText) +
           u"をこのパソコンの6711へ転送しています。相手には「" + Ascii(externalAddress) + u":" +
           Ascii(portText) + u"」を登録してもらってください。";
}

std::u16string RestoredOtherPort(std::string_view method, std::string_view externalAddress,
                                 std::uint16_t port) {
    return u"ルーターから消えていた転送を頼み直しました。" +
           MappedOtherPort(method, externalAddress, port, "");
}

std::u16string SuggestIpv6() {
    return u"このパソコンにはIPv6アドレスがあります。相手もIPv6を使えるなら、「ＩＰ取得の方法」"
           u"で「ＩＰｖ６」を選んでください。";
}

std::u16string RenewalFailed(std::string_view reason, std::chrono::seconds retryIn) {
    const std::string seconds = std::to_string(retryIn.count());
    return u"ルーターがポート6711の転送の更新に応じません" + InParentheses(reason) +
           u"。外からは届かないかもしれません。" + Ascii(seconds) + u"秒後にもう一度頼みます。";
}

std::u16string Removing() {
    return u"ルーターのポート6711の転送を外しています…";
}

std::u16string Removed() {
    return u"ルーターのポート6711の転送を外しました。";
}

std::u16string NothingMapped() {
    return u"ルーター方式を止めました。";
}

std::u16string RemovalFailed(std::string_view reason) {
    return u"ルーターのポート6711の転送を外せませんでした" + InParentheses(reason) +
           u"。期限が来るとルーターが消します。";
}

std::u16string NoRouter() {
    return u"ルーターが見つかりません（UPnPにもNAT-PMPにも応答がありません）。ルーターの設定で"
           u"UPnPを有効にするか、VPNかポート6711の手動転送を使ってください。";
}

std::u16string NoExternalAddress(std::string_view reason) {
    return u"ルーターが外側のアドレスを答えませんでした" + InParentheses(reason) +
           u"。ルーター方式は使えません。";
}

std::u16string BehindAnotherNat(std::string_view externalAddress) {
    return u"ルーターの外側のアドレス" + Ascii(externalAddress) +
           u"はインターネットから届かないアドレスです（ルーターの外にもう一段のNATがあります。"
           u"二重ルーターかプロバイダーのNATです）。ルーター方式では外から届きません。VPNを"
           u"使ってください。";
}

std::u16string UnusableExternalAddress(std::string_view externalAddress) {
    return u"ルーターの外側のアドレス" + InParentheses(externalAddress) +
           u"が使えません。ルーターがインターネットにつながっているか確かめてください。";
}

std::u16string Refused(std::string_view reason) {
    return u"ルーターがポート6711の転送を断りました" + InParentheses(reason) +
           u"。ルーターの設定でUPnPによる転送を許してください。";
}

std::u16string PortTaken(std::string_view otherMachine) {
    const std::u16string other = otherMachine.empty()
                                     ? std::u16string(u"LAN内の別のパソコン")
                                     : u"LAN内の別のパソコン（" + Ascii(otherMachine) + u"）";
    return u"ポート6711はすでに" + other +
           u"へ転送されています。一つのルーターの内側で外から6711番に届くのは一人だけです。";
}

std::u16string NoAnswer(std::string_view reason) {
    return u"ルーターがポート6711の転送の依頼に応じませんでした" + InParentheses(reason) + u"。";
}

} // namespace sonorite::port_mapping_texts
