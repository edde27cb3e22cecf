#pragma once

// What is wrong with a server's certificate, one bit each, with the values of
// GLib's GTlsCertificateFlags (platform/gtk_certificate_trust.cpp checks that
// they still match), so that the engine's flags pass through unchanged.
namespace quillora::tls_flag {

inline constexpr unsigned kUnknownCa = 1u << 0;
inline constexpr unsigned kBadIdentity = 1u << 1;
inline constexpr unsigned kNotActivated = 1u << 2;
inline constexpr unsigned kExpired = 1u << 3;
inline constexpr unsigned kRevoked = 1u << 4;
inline constexpr unsigned kInsecure = 1u << 5;
inline constexpr unsigned kGenericError = 1u << 6;

}  // namespace quillora::tls_flag
