#pragma once

namespace quillora::platform {

// TLS 1.0 and 1.1 have been refused by browsers since 2020: the network process
// speaks TLS 1.2 and later only, and a server that speaks nothing newer gets the
// failure page. A priority the user set for GnuTLS themselves is left as it is.
// Changes the environment, so it runs before any other thread starts.
void refuse_tls_before_1_2();

}  // namespace quillora::platform
