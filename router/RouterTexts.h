#pragma once

// What the status texts of every router method are built from: router answers made safe to
// show, and the sentences the methods share but for the name of what they ask the router for
// (`opening`: "ポート6711の転送", "IPv6でのポート6711の受け入れ").

#include <chrono>
#include <string>
#include <string_view>

namespace sonorite::router_texts {

// Router answers and addresses reach here as ASCII only; anything else is dropped so a confused
// router cannot put stray bytes into the status bar.
std::u16string Ascii(std::string_view text);
// The reason in full-width parentheses; nothing when there is none.
std::u16string InParentheses(std::string_view reason);

std::u16string Asking(std::string_view method, std::u16string_view opening);
std::u16string AskedAgain(std::u16string_view opening);
std::u16string RenewalFailed(std::u16string_view opening, std::string_view reason,
                             std::chrono::seconds retryIn);
// The first sentence only: each method adds what to do.
std::u16string Refused(std::u16string_view opening, std::string_view reason);
std::u16string Unanswered(std::u16string_view opening, std::string_view reason);

} // namespace sonorite::router_texts
