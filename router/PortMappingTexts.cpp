#include "router/PortMappingTexts.h"

#include "router/RouterTexts.h"

namespace sonorite::port_mapping_texts {
namespace {

using router_texts::Ascii;
using router_texts::InParentheses;

constexpr std::u16string_view kForwarding = u"ポート6711の転送";

} // namespace

std::u16string Discovering() {
    return u"ルーターを探しています（UPnP、NAT-PMP）…";
}

std::u16string Mapping(std::string_view method) {
    return router_texts::Asking(method, kForwarding);
}

std::u16string Mapped(std::string_view method, std::string_view externalAddress) {
    return u"ルーター（" + Ascii(method) +
           u"）がポート6711をこのパソコンへ転送しています。外からのアドレス: " +
           Ascii(externalAddress);
}

std::u16string Restored(std::string_view method, std::string_view externalAddress) {
    return router_texts::AskedAgain(kForwarding) + Mapped(method, externalAddress);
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
    return router_texts::AskedAgain(u"転送") + MappedOtherPort(method, externalAddress, port, "");
}

std::u16string SuggestIpv6() {
    return u"このパソコンにはIPv6アドレスがあります。相手もIPv6を使えるなら、「ＩＰ取得の方法」"
           u"で「ＩＰｖ６」を選んでください。";
}

std::u16string RenewalFailed(std::string_view reason, std::chrono::seconds retryIn) {
    return router_texts::RenewalFailed(kForwarding, reason, retryIn);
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

std::u16string RemovalUnanswered() {
    return u"ルーターがポート6711の転送を外す依頼に答えませんでした。期限が来るとルーターが消します"
           u"。";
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
    return router_texts::Refused(kForwarding, reason) +
           u"ルーターの設定でUPnPによる転送を許してください。";
}

std::u16string PortTaken(std::string_view otherMachine) {
    const std::u16string other = otherMachine.empty()
                                     ? std::u16string(u"LAN内の別のパソコン")
                                     : u"LAN内の別のパソコン（" + Ascii(otherMachine) + u"）";
    return u"ポート6711はすでに" + other +
           u"へ転送されています。一つのルーターの内側で外から6711番に届くのは一人だけです。";
}

std::u16string NoAnswer(std::string_view reason) {
    return router_texts::Unanswered(kForwarding, reason);
}

} // namespace sonorite::port_mapping_texts
