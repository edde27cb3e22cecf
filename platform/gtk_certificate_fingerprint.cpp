/*
 * Hashes a certificate's DER bytes with SHA-256 and hands the digest to fingerprint_text for its
 * written form.
 */
#include "platform/gtk_certificate_fingerprint.h"

#include <gio/gio.h>

#include <cstdint>
#include <vector>

#include "app/certificate_trust.h"
#include "platform/owned.h"

namespace quillora::platform {

std::string certificate_fingerprint(GTlsCertificate* certificate) {
    GByteArray* der_out = nullptr;
    // The property comes back as a new reference, which `der` takes over.
    g_object_get(certificate, "certificate", &der_out, nullptr);
    const Owned<GByteArray> der = adopt(der_out);
    if (!der) {
        return "";
    }
    const Owned<GChecksum> sha = adopt(g_checksum_new(G_CHECKSUM_SHA256));
    g_checksum_update(sha.get(), der->data, der->len);
    std::vector<std::uint8_t> digest(32);
    // Goes in as the room in the buffer and comes back as the bytes written.
    gsize length = digest.size();
    g_checksum_get_digest(sha.get(), digest.data(), &length);
    digest.resize(length);
    return fingerprint_text(digest);
}

}  // namespace quillora::platform
