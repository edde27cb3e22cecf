#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// The certificates the user chose to trust for servers whose certificate no
// authority vouches for (a home server with a certificate it made itself). Each
// host has at most one, named by its SHA-256 fingerprint: a different certificate
// for that host is not trusted and asks again.
inline constexpr std::string_view kTrustedCertificatesFileName = "trusted-certificates.json";

struct TrustedCertificate {
    std::string host;         // lower case
    std::string fingerprint;  // "AB:CD:...", 32 bytes
    // The certificate itself, in PEM, so that the next start can hand it to the
    // engine before the first load and that load needs no second try. Empty in
    // entries written before it was kept; those still work, one retry slower.
    std::string pem;
    bool operator==(const TrustedCertificate&) const = default;
};

class CertificateTrust {
  public:
    // From the file's text; text that is not a list of such entries trusts nothing.
    static CertificateTrust parse(std::string_view text);
    std::string serialize() const;

    bool trusts(std::string_view host, std::string_view fingerprint) const;
    // Trusts `fingerprint` for `host`, in place of the host's earlier one.
    void trust(std::string_view host, std::string_view fingerprint, std::string_view pem = {});
    const std::vector<TrustedCertificate>& entries() const { return entries_; }

  private:
    std::vector<TrustedCertificate> entries_;
};

// "AB:CD:..." from the 32 bytes of a SHA-256 digest.
std::string fingerprint_text(const std::vector<std::uint8_t>& digest);

// True for "AB:CD:..." naming 32 bytes in upper-case hex, as fingerprint_text
// writes them.
bool is_fingerprint_text(std::string_view text);

// Whether the failure page may offer to trust a certificate with these problems
// (GLib's GTlsCertificateFlags bit values): only one no authority this device
// trusts vouches for (a server's self-made certificate), whatever its name and
// dates. One an authority signed that has expired, is not yet valid or names
// another host is a fault to mend on the server, never to trust for good; a
// revoked or insecure certificate, or one that could not be checked, is never
// offered either.
bool can_offer_trust(unsigned tls_flags);

// Whether `host` falls under one of the domains that asked for strict transport
// (the engine's HSTS cache): the domain itself or a name below it. Names below
// count whether or not the domain asked for them too: the safe side.
bool under_strict_transport(std::string_view host, const std::vector<std::string>& domains);

}  // namespace quillora
