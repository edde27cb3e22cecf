/*
 * Opens an NSS certificate database in a context of its own and turns a client certificate in it,
 * with its key, into a GIO TLS certificate. The DER bytes link the steps: listing copies them out,
 * and the later lookup finds the certificate again by them, so no NSS pointer is kept between
 * calls. A locked store has to be unlocked before a key is asked for. Key and certificate then
 * cross from NSS to GIO as a PKCS #12 blob in memory.
 */
#include "platform/nss_certificate_store.h"

#include <cert.h>
#include <gio/gio.h>
#include <nss.h>
#include <p12.h>
#include <pk11pub.h>
#include <prerror.h>
#include <secerr.h>
#include <secport.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::platform {

namespace {

// The pointer's type picks the overload, so an NSS type without one does not compile. unique_ptr
// never calls a deleter on null, so none of these check for it.
struct FreeNss {
    void operator()(CERTCertificate* c) const noexcept { CERT_DestroyCertificate(c); }
    void operator()(CERTCertList* l) const noexcept { CERT_DestroyCertList(l); }
    void operator()(PK11SlotInfo* s) const noexcept { PK11_FreeSlot(s); }
    void operator()(SEC_PKCS12ExportContext* e) const noexcept {
        SEC_PKCS12DestroyExportContext(e);
    }
    void operator()(char* s) const noexcept { PORT_Free(s); }
};
template <typename T>
using NssOwned = std::unique_ptr<T, FreeNss>;

// NSS keeps the last error per thread: call this straight after a failure, before another NSS call
// can replace the code.
std::string nss_problem() {
    const char* text = PORT_ErrorToString(PORT_GetError());
    return text != nullptr ? text : "unknown error";
}

// The item borrows the string's buffer, so the string has to outlive it and must not be changed
// while the item is in use.
SECItem item_of(const std::string& bytes) {
    // NSS takes items as mutable but does not write through these.
    return SECItem{siBuffer, reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
                   static_cast<unsigned int>(bytes.size())};
}

std::string common_name(CERTName* name) {
    const NssOwned<char> cn(CERT_GetCommonName(name));
    return cn != nullptr ? cn.get() : "";
}

std::string day_of(PRTime time) {
    // PRTime counts microseconds: 86400000000 becomes 86400 seconds, which prints as 1970-01-02.
    // The day is the UTC one, and a time GLib cannot represent gives an empty string.
    GDateTime* when = g_date_time_new_from_unix_utc(time / PR_USEC_PER_SEC);
    if (when == nullptr) {
        return "";
    }
    gchar* text = g_date_time_format(when, "%Y-%m-%d");
    g_date_time_unref(when);
    std::string day = text != nullptr ? text : "";
    g_free(text);
    return day;
}

// PKCS #12 writes its passwords as big-endian UCS-2; NSS leaves the conversion
// from the ASCII ones it is given to the program, as its own tools do. Only
// the export password below, which is ASCII, goes through here. `swap_bytes`
// says the UCS-2 NSS hands back is in this machine's order.
PRBool ascii_to_ucs2(PRBool to_unicode, unsigned char* in, unsigned int in_length,
                     unsigned char* out, unsigned int out_capacity, unsigned int* out_length,
                     PRBool swap_bytes) {
    if (to_unicode == PR_FALSE) {
        // Two bytes make one character, so an odd length is malformed, and 64 bytes in need room
        // for 32 out.
        if (in_length % 2 != 0 || out_capacity < in_length / 2) {
            return PR_FALSE;
        }
        for (std::size_t i = 0; i < in_length / 2; ++i) {
            // An "A" stored as 41 00 is read from the first byte of its pair when `swap_bytes` is
            // set; stored as 00 41, from the second when it is not.
            out[i] = swap_bytes != PR_FALSE ? in[2 * i] : in[(2 * i) + 1];
        }
        *out_length = in_length / 2;
        return PR_TRUE;
    }
    if (out_capacity < in_length * 2) {
        return PR_FALSE;
    }
    for (std::size_t i = 0; i < in_length; ++i) {
        if (in[i] > 0x7f) {
            return PR_FALSE;
        }
        // High byte first: "a" (0x61) goes out as 00 61.
        out[2 * i] = 0;
        out[(2 * i) + 1] = in[i];
    }
    *out_length = in_length * 2;
    return PR_TRUE;
}

// The blob and its password hold the key; they do not outlive the handover.
struct Scrubbed {
    // A reference, so that the string itself is wiped, at the length it has by then. Declare the
    // guard after its string: it is then destroyed first, while the buffer still exists.
    std::string& bytes;
    ~Scrubbed() { PORT_Memset(bytes.data(), 0, bytes.size()); }
};

// The encoder may deliver its output in several pieces, so each is added to the end of the blob.
void append_encoded(void* into, const char* bytes, unsigned long length) {
    static_cast<std::string*>(into)->append(bytes, length);
}

}  // namespace

std::string SharedCertificateStore::users_folder() {
    return std::string(g_get_home_dir()) + "/.pki/nssdb";
}

std::unique_ptr<SharedCertificateStore> SharedCertificateStore::open(const std::string& folder) {
    // Only the SQLite store browsers write today; opening a folder without
    // one would make NSS create nothing useful and say nothing.
    if (!g_file_test((folder + "/cert9.db").c_str(), G_FILE_TEST_IS_REGULAR)) {
        return nullptr;
    }
    // Read-only, without the store's list of extra modules (smart-card
    // drivers would load into this process) and without the built-in roots,
    // which choosing a client certificate does not need.
    NSSInitContext* context = NSS_InitContext(
        ("sql:" + folder).c_str(), "", "", "", nullptr,
        NSS_INIT_READONLY | NSS_INIT_NOMODDB | NSS_INIT_NOROOTINIT | NSS_INIT_OPTIMIZESPACE);
    if (context == nullptr) {
        return nullptr;
    }
    // This setting is global to NSS; without it the export in tls_certificate could not convert
    // its password.
    PORT_SetUCS2_ASCIIConversionFunction(ascii_to_ucs2);
    // The constructor is private, so std::make_unique cannot call it.
    return std::unique_ptr<SharedCertificateStore>(new SharedCertificateStore(context));
}

SharedCertificateStore::~SharedCertificateStore() {
    // Ends this context only; NSS stays up for other contexts in the process.
    NSS_ShutdownContext(context_);
}

std::vector<StoredCertificate> SharedCertificateStore::client_certificates() const {
    std::vector<StoredCertificate> found;
    // PR_FALSE keeps several certificates of the same name apart, and PR_TRUE leaves out those not
    // valid now.
    const NssOwned<CERTCertList> list(CERT_FindUserCertsByUsage(
        CERT_GetDefaultCertDB(), certUsageSSLClient, PR_FALSE, PR_TRUE, nullptr));
    if (list == nullptr) {
        return found;
    }
    for (CERTCertListNode* node = CERT_LIST_HEAD(list.get()); !CERT_LIST_END(node, list.get());
         node = CERT_LIST_NEXT(node)) {
        CERTCertificate* cert = node->cert;
        StoredCertificate stored;
        // Copied, because the list releases its certificates when this method returns.
        stored.der.assign(reinterpret_cast<const char*>(cert->derCert.data), cert->derCert.len);
        stored.name = common_name(&cert->subject);
        if (stored.name.empty() && cert->nickname != nullptr) {
            stored.name = cert->nickname;
        }
        stored.issuer = common_name(&cert->issuer);
        PRTime not_before = 0;
        PRTime not_after = 0;
        if (CERT_GetCertTimes(cert, &not_before, &not_after) == SECSuccess) {
            stored.valid_until = day_of(not_after);
        }
        found.push_back(std::move(stored));
    }
    return found;
}

bool SharedCertificateStore::locked() const {
    const NssOwned<PK11SlotInfo> slot(PK11_GetInternalKeySlot());
    // A store without a password needs no login and so counts as unlocked; so does a missing slot.
    return slot != nullptr && PK11_NeedLogin(slot.get()) != PR_FALSE &&
           PK11_IsLoggedIn(slot.get(), nullptr) == PR_FALSE;
}

bool SharedCertificateStore::unlock(const std::string& password) {
    const NssOwned<PK11SlotInfo> slot(PK11_GetInternalKeySlot());
    // Checking the password also logs the slot in, after which locked() returns false.
    return slot != nullptr && PK11_CheckUserPassword(slot.get(), password.c_str()) == SECSuccess;
}

GTlsCertificate* SharedCertificateStore::tls_certificate(const StoredCertificate& stored,
                                                         std::string& problem) const {
    SECItem der = item_of(stored.der);
    const NssOwned<CERTCertificate> cert(CERT_FindCertByDERCert(CERT_GetDefaultCertDB(), &der));
    const NssOwned<PK11SlotInfo> slot(PK11_GetInternalKeySlot());
    if (cert == nullptr || slot == nullptr) {
        problem = "The certificate is no longer in your certificate store.";
        return nullptr;
    }
    // The key leaves the store only wrapped, so it travels to GIO as a PKCS #12
    // blob in memory, under a password made for the trip.
    std::array<unsigned char, 16> random{};
    if (PK11_GenerateRandom(random.data(), static_cast<int>(random.size())) != SECSuccess) {
        problem = nss_problem();
        return nullptr;
    }
    std::string password;
    const Scrubbed scrub_password{password};
    constexpr std::string_view kHex = "0123456789abcdef";
    for (const unsigned char byte : random) {
        // High half first: 0x3f adds "3" and then "f". The 16 random bytes become 32 ASCII
        // characters, which ascii_to_ucs2 accepts.
        password += kHex[byte >> 4U];
        password += kHex[byte & 0xfU];
    }
    SECItem password_item = item_of(password);
    const NssOwned<SEC_PKCS12ExportContext> exporting(
        SEC_PKCS12CreateExportContext(nullptr, nullptr, slot.get(), nullptr));
    std::string blob;
    const Scrubbed scrub_blob{blob};
    SEC_PKCS12SafeInfo* key_safe = nullptr;
    SEC_PKCS12SafeInfo* cert_safe = nullptr;
    // The order matters: integrity is set before the safes are made, and both are filled before
    // encoding. The chain stops at the first failure, so nss_problem() below can report that
    // step's error. The safes are unencrypted, but the key inside is wrapped with AES-256 under
    // the password; the last PR_TRUE adds the issuer chain.
    const bool encoded =
        exporting != nullptr &&
        SEC_PKCS12AddPasswordIntegrity(exporting.get(), &password_item, SEC_OID_SHA256) ==
            SECSuccess &&
        (key_safe = SEC_PKCS12CreateUnencryptedSafe(exporting.get())) != nullptr &&
        (cert_safe = SEC_PKCS12CreateUnencryptedSafe(exporting.get())) != nullptr &&
        SEC_PKCS12AddCertOrChainAndKey(
            exporting.get(), cert_safe, nullptr, cert.get(), CERT_GetDefaultCertDB(), key_safe,
            nullptr, PR_TRUE, &password_item, SEC_OID_AES_256_CBC, PR_TRUE) == SECSuccess &&
        SEC_PKCS12Encode(exporting.get(), append_encoded, &blob) == SECSuccess;
    if (!encoded) {
        problem =
            "Your certificate store did not give out the certificate's key: " + nss_problem() + ".";
        return nullptr;
    }
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_pkcs12(
        reinterpret_cast<const guint8*>(blob.data()), blob.size(), password.c_str(), &error);
    if (certificate == nullptr) {
        problem = std::string("The certificate from your certificate store could not be used: ") +
                  (error != nullptr ? error->message : "unknown error") + ".";
        g_clear_error(&error);
    }
    // The caller owns the reference returned here.
    return certificate;
}

}  // namespace quillora::platform
