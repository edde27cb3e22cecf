#pragma once

#include <string>

typedef struct _GTlsCertificate GTlsCertificate;

namespace quillora::platform {

// The certificate's SHA-256 fingerprint, "AB:CD:...", or "" when it has no DER.
std::string certificate_fingerprint(GTlsCertificate* certificate);

}  // namespace quillora::platform
