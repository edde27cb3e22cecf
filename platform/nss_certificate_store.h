#pragma once

#include <memory>
#include <string>
#include <vector>

typedef struct _GTlsCertificate GTlsCertificate;
typedef struct NSSInitContextStr NSSInitContext;

namespace quillora::platform {

// A certificate of the user's, with its private key, kept in the store.
struct StoredCertificate {
    std::string der;          // the certificate itself; names it to the store
    std::string name;         // the subject's common name, or the store's nickname
    std::string issuer;       // the issuer's common name; empty when it names none
    std::string valid_until;  // YYYY-MM-DD
};

// The certificate store the desktop's browsers share (an NSS database in
// ~/.pki/nssdb), opened read-only for as long as this lives. Main thread only.
class SharedCertificateStore {
  public:
    // Null when the folder holds no store or it cannot be opened.
    static std::unique_ptr<SharedCertificateStore> open(const std::string& folder);
    static std::string users_folder();  // ~/.pki/nssdb

    SharedCertificateStore(const SharedCertificateStore&) = delete;
    SharedCertificateStore& operator=(const SharedCertificateStore&) = delete;
    ~SharedCertificateStore();

    // The certificates, valid now, that may identify a TLS client.
    std::vector<StoredCertificate> client_certificates() const;

    // A store protected by a password must be unlocked before a key leaves it.
    bool locked() const;
    bool unlock(const std::string& password);  // false when the password is wrong

    // The certificate, its chain and its key as GIO takes them; null with
    // `problem` set when the store does not give the key out.
    GTlsCertificate* tls_certificate(const StoredCertificate& stored, std::string& problem) const;

  private:
    explicit SharedCertificateStore(NSSInitContext* context) : context_(context) {}
    NSSInitContext* context_;
};

}  // namespace quillora::platform
