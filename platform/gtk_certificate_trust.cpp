/*
 * Keeps one process-wide list of trusted certificates in memory and mirrors it to a file in the
 * data folder. load_certificate_trust names the file and fills the list; lookups and the engine's
 * allowances then read memory alone, while trusting and forgetting change the list and queue a
 * save. Until the load has run there is no file to write, so changes made before it stay in memory
 * and are replaced by it.
 */
#include "platform/gtk_certificate_trust.h"

#include <gio/gio.h>
#include <webkit/webkit.h>

#include <optional>
#include <vector>

#include "app/certificate_trust.h"
#include "app/durable_file.h"
#include "app/failure_page.h"
#include "app/tls_flags.h"
#include "base/stderr_line.h"
#include "platform/gtk_certificate_fingerprint.h"
#include "platform/owned.h"
#include "platform/synced_file_writer.h"

namespace quillora::platform {

// The program's names for the certificate flags carry GLib's values.
static_assert(tls_flag::kUnknownCa == G_TLS_CERTIFICATE_UNKNOWN_CA &&
              tls_flag::kBadIdentity == G_TLS_CERTIFICATE_BAD_IDENTITY &&
              tls_flag::kNotActivated == G_TLS_CERTIFICATE_NOT_ACTIVATED &&
              tls_flag::kExpired == G_TLS_CERTIFICATE_EXPIRED &&
              tls_flag::kRevoked == G_TLS_CERTIFICATE_REVOKED &&
              tls_flag::kInsecure == G_TLS_CERTIFICATE_INSECURE &&
              tls_flag::kGenericError == G_TLS_CERTIFICATE_GENERIC_ERROR);

namespace {

// Far more than a list of trusted home servers needs.
constexpr std::size_t kMaxTrustFileBytes = std::size_t{256} * 1024;

struct TrustFile {
    std::optional<SyncedFileWriter> file;  // from load_certificate_trust on
    CertificateTrust trust;
};

TrustFile& trust_file() {
    static TrustFile file;
    return file;
}

// Saves the current list, or removes the file when it is empty.
void save() {
    TrustFile& trusted = trust_file();
    if (!trusted.file) {
        return;
    }
    // Stays without a value for an empty list, which is how the writer is asked to remove the
    // file.
    std::optional<std::string> text;
    if (!trusted.trust.entries().empty()) {
        text = trusted.trust.serialize();
    }
    // The callback holds its own copy of the path, so its message does not depend on the writer
    // when a failure is reported.
    trusted.file->queue(std::move(text), [path = trusted.file->path()](const std::string& reason) {
        write_stderr_line("quillora: cannot save the trusted certificates in " + path + ": " +
                          reason);
    });
}

}  // namespace

void load_certificate_trust(const std::string& data_folder) {
    TrustFile& trusted = trust_file();
    trusted.file.emplace(data_folder + "/" + std::string(kTrustedCertificatesFileName));
    const std::string& path = trusted.file->path();
    const FileText read = read_small_file(path, kMaxTrustFileBytes);
    if (read.problem) {
        write_stderr_line("quillora: cannot read the trusted certificates in " + path + ": " +
                          *read.problem);
    }
    // Replaces the whole list, so without text nothing from before the load stays trusted.
    trusted.trust = read.text ? CertificateTrust::parse(*read.text) : CertificateTrust();
}

bool is_certificate_trusted(const std::string& host, const std::string& fingerprint) {
    return trust_file().trust.trusts(host, fingerprint);
}

void trust_certificate(const std::string& host, const std::string& fingerprint,
                       GTlsCertificate* certificate) {
    char* pem_out = nullptr;
    g_object_get(certificate, "certificate-pem", &pem_out, nullptr);
    const Owned<char> pem = adopt(pem_out);
    // Without PEM text the fingerprint is still trusted, but allow_trusted_certificates passes the
    // entry over, having no certificate to give the engine.
    trust_file().trust.trust(host, fingerprint, pem ? pem.get() : "");
    save();
}

void allow_trusted_certificates(WebKitNetworkSession* session) {
    for (const TrustedCertificate& entry : trust_file().trust.entries()) {
        if (entry.pem.empty()) {
            continue;
        }
        // The length -1 says that the text ends with a null; text that cannot be parsed gives
        // null, and the entry is skipped.
        const Owned<GTlsCertificate> certificate =
            adopt(g_tls_certificate_new_from_pem(entry.pem.c_str(), -1, nullptr));
        // The fingerprint is what the user agreed to; a certificate that does not
        // match it (an edited file) is not passed on.
        if (certificate && certificate_fingerprint(certificate.get()) == entry.fingerprint) {
            webkit_network_session_allow_tls_certificate_for_host(session, certificate.get(),
                                                                  entry.host.c_str());
        }
    }
}

void forget_trusted_certificates() {
    TrustFile& file = trust_file();
    // With nothing trusted there is no change to save.
    if (file.trust.entries().empty()) {
        return;
    }
    file.trust = CertificateTrust();
    save();
}

}  // namespace quillora::platform
