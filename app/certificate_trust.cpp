/*
 * Keeps the user's trusted server certificates as a list and decides when trusting one may be
 * offered. Text from the file goes through parse, which hands each well-formed entry to trust;
 * trust lower-cases the host and drops its earlier entry, so the list holds one entry per host.
 * trusts relies on that, and serialize writes the list back in the form parse reads. The free
 * functions hold no state.
 */
#include "app/certificate_trust.h"

#include <cctype>
#include "app/tls_flags.h"

#include <nlohmann/json.hpp>

#include "base/url_text.h"

namespace quillora {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = ascii_lower(c);
    }
    return out;
}

bool is_upper_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

}  // namespace

// Each byte gives two digits, high half first, so 0x0F becomes "0F"; 32 bytes give 64 digits and
// 31 colons.
std::string fingerprint_text(const std::vector<std::uint8_t>& digest) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        if (i > 0) {
            out += ':';
        }
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0xf];
    }
    return out;
}

// The length must be 95, with colons at positions 2, 5 and so on up to 92. Lower-case digits are
// refused because trusts compares fingerprints character by character.
bool is_fingerprint_text(std::string_view text) {
    if (text.size() != 32 * 3 - 1) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i % 3 == 2 ? text[i] != ':' : !is_upper_hex(text[i])) {
            return false;
        }
    }
    return true;
}

bool can_offer_trust(unsigned tls_flags) {
    // The unknown-authority bit is required and the other three are only tolerated: unknown
    // authority plus expired passes, expired alone does not. Any bit outside these four refuses.
    const unsigned offerable = tls_flag::kUnknownCa | tls_flag::kBadIdentity |
                               tls_flag::kNotActivated | tls_flag::kExpired;
    return (tls_flags & tls_flag::kUnknownCa) != 0 && (tls_flags & ~offerable) == 0;
}

bool under_strict_transport(std::string_view host, const std::vector<std::string>& domains) {
    const auto lower = [](std::string_view text) {
        std::string out(text);
        for (char& c : out) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        while (!out.empty() && out.back() == '.') {
            out.pop_back();
        }
        return out;
    };
    const std::string name = lower(host);
    for (const std::string& entry : domains) {
        const std::string domain = lower(entry);
        if (domain.empty()) {
            continue;
        }
        // The character before the match must be a dot: "media.example.org" falls under
        // "example.org", "myexample.org" does not. The size test comes first so that the
        // subtraction cannot wrap.
        if (name == domain || (name.size() > domain.size() && name.ends_with(domain) &&
                               name[name.size() - domain.size() - 1] == '.')) {
            return true;
        }
    }
    return false;
}

CertificateTrust CertificateTrust::parse(std::string_view text) {
    CertificateTrust out;
    // With exceptions off, malformed text gives a discarded value, which is not an array and so
    // yields an empty list.
    const nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    if (!root.is_array()) {
        return out;
    }
    for (const nlohmann::json& entry : root) {
        if (!entry.is_object()) {
            continue;
        }
        const auto host = entry.find("host");
        const auto fingerprint = entry.find("sha256");
        // The type tests must precede get, which throws on a value that is not a string.
        if (host == entry.end() || fingerprint == entry.end() || !host->is_string() ||
            !fingerprint->is_string() || host->get<std::string>().empty() ||
            !is_fingerprint_text(fingerprint->get<std::string>())) {
            continue;
        }
        const auto pem = entry.find("pem");
        out.trust(host->get<std::string>(), fingerprint->get<std::string>(),
                  pem != entry.end() && pem->is_string() ? pem->get<std::string>() : "");
    }
    return out;
}

std::string CertificateTrust::serialize() const {
    nlohmann::json root = nlohmann::json::array();
    for (const TrustedCertificate& entry : entries_) {
        nlohmann::json item = {{"host", entry.host}, {"sha256", entry.fingerprint}};
        if (!entry.pem.empty()) {
            item["pem"] = entry.pem;
        }
        root.push_back(std::move(item));
    }
    return root.dump(2) + "\n";
}

bool CertificateTrust::trusts(std::string_view host, std::string_view fingerprint) const {
    const std::string wanted = lower(host);
    for (const TrustedCertificate& entry : entries_) {
        if (entry.host == wanted) {
            return entry.fingerprint == fingerprint;
        }
    }
    return false;
}

void CertificateTrust::trust(std::string_view host, std::string_view fingerprint,
                             std::string_view pem) {
    const std::string key = lower(host);
    // The views must not point into entries_, since this erases before they are copied.
    std::erase_if(entries_, [&](const TrustedCertificate& e) { return e.host == key; });
    entries_.push_back({key, std::string(fingerprint), std::string(pem)});
}

}  // namespace quillora
