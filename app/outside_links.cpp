#include "app/outside_links.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace quillora {

namespace {

// The scheme, lower-cased; empty when `target` has none (RFC 3986: a letter, then
// letters, digits, "+", "-" or ".", then ":").
std::string scheme_of(std::string_view target) {
    const std::size_t colon = target.find(':');
    if (colon == std::string_view::npos || colon == 0 ||
        std::isalpha(static_cast<unsigned char>(target[0])) == 0) {
        return {};
    }
    std::string scheme;
    for (const char c : target.substr(0, colon)) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) == 0 && c != '+' && c != '-' && c != '.') {
            return {};
        }
        scheme += static_cast<char>(std::tolower(u));
    }
    return scheme;
}

template <std::size_t N>
bool one_of(const std::string& scheme, const std::array<std::string_view, N>& schemes) {
    return std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
}

// What the engine shows itself, the program's own page included.
constexpr std::array<std::string_view, 6> kShown = {"http", "https", "about",
                                                    "data", "blob",  "quillora"};
// Handed to the mail, phone or messaging program the user chose, as browsers do
// without asking.
constexpr std::array<std::string_view, 5> kMessages = {"mailto", "tel", "sms", "callto", "xmpp"};
// Never from a page: the user's own files, and what runs script.
constexpr std::array<std::string_view, 3> kNever = {"file", "javascript", "vbscript"};

}  // namespace

OutsideLink outside_link(std::string_view target, bool users_click) {
    const std::string scheme = scheme_of(target);
    if (scheme.empty() || one_of(scheme, kShown)) {
        return OutsideLink::Show;
    }
    if (!users_click || one_of(scheme, kNever)) {
        return OutsideLink::KeepPage;
    }
    return one_of(scheme, kMessages) ? OutsideLink::OpenOnDesktop : OutsideLink::AskFirst;
}

}  // namespace quillora
