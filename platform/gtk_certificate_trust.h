#pragma once

#include <string>

typedef struct _GTlsCertificate GTlsCertificate;
typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace quillora::platform {

// The certificates the user chose to trust, kept in the program's data folder.
// All main thread only.

// Reads what was trusted in earlier runs; a file that cannot be read trusts
// nothing and says why on stderr.
void load_certificate_trust(const std::string& data_folder);

bool is_certificate_trusted(const std::string& host, const std::string& fingerprint);

// Trusts the certificate for `host` from now on, in this run and the next.
void trust_certificate(const std::string& host, const std::string& fingerprint,
                       GTlsCertificate* certificate);

// Tells the engine, for `session`, of every trusted certificate kept whole whose
// fingerprint is still the one trusted, so that loads from those hosts pass the
// first time. Call after load_certificate_trust().
void allow_trusted_certificates(WebKitNetworkSession* session);

// Trusts nothing any more (the user cleared the saved server address). The
// engine keeps, until the program ends, a certificate it was already told to
// accept in this run; the next run asks again.
void forget_trusted_certificates();

}  // namespace quillora::platform
