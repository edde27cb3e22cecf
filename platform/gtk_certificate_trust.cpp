#include "platform/gtk_certificate_trust.h"

#include <gio/gio.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/certificate_trust.h"
#include "app/durable_file.h"
#include "app/failure_page.h"
#include "platform/main_loop.h"

namespace quillora::platform {
namespace {

// Far more than a list of trusted home servers needs.
constexpr std::size_t kMaxTrustFileBytes = std::size_t{256} * 1024;

struct TrustFile {
    std::string path;
    CertificateTrust trust;
    // Writes run on worker threads, one at a time, newest last.
    std::mutex mutex;
    std::uint64_t queued = 0;
    std::uint64_t applied = 0;
};

TrustFile& trust_file() {
    static TrustFile file;
    return file;
}

void write_line(const std::string& line) {
    (void)std::fprintf(stderr, "%s\n", line.c_str());
    (void)std::fflush(stderr);
}

// Saves the current list, or removes the file when it is empty.
void save() {
    TrustFile& file = trust_file();
    if (file.path.empty()) {
        return;
    }
    const std::uint64_t generation = ++file.queued;
    std::optional<std::string> text;
    if (!file.trust.entries().empty()) {
        text = file.trust.serialize();
    }
    run_in_background([generation, text = std::move(text)] {
        TrustFile& f = trust_file();
        std::lock_guard lock(f.mutex);
        if (generation < f.applied) {
            return;
        }
        f.applied = generation;
        const auto failure = text ? write_file_synced(f.path, *text) : remove_file_synced(f.path);
        if (failure) {
            write_line("quillora: cannot save the trusted certificates in " + f.path + ": " +
                       *failure);
        }
    });
}

}  // namespace

void load_certificate_trust(const std::string& data_folder) {
    TrustFile& file = trust_file();
    file.path = data_folder + "/" + std::string(kTrustedCertificatesFileName);
    const FileText read = read_small_file(file.path, kMaxTrustFileBytes);
    if (read.problem) {
        write_line("quillora: cannot read the trusted certificates in " + file.path + ": " +
                   *read.problem);
    }
    file.trust = read.text ? CertificateTrust::parse(*read.text) : CertificateTrust();
}

std::string certificate_fingerprint(GTlsCertificate* certificate) {
    GByteArray* der = nullptr;
    g_object_get(certificate, "certificate", &der, nullptr);
    if (der == nullptr) {
        return "";
    }
    GChecksum* sha = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sha, der->data, der->len);
    std::vector<std::uint8_t> digest(32);
    gsize length = digest.size();
    g_checksum_get_digest(sha, digest.data(), &length);
    digest.resize(length);
    g_checksum_free(sha);
    g_byte_array_unref(der);
    return fingerprint_text(digest);
}

bool is_certificate_trusted(const std::string& host, const std::string& fingerprint) {
    return trust_file().trust.trusts(host, fingerprint);
}

void trust_certificate(const std::string& host, const std::string& fingerprint) {
    trust_file().trust.trust(host, fingerprint);
    save();
}

void forget_trusted_certificates() {
    TrustFile& file = trust_file();
    if (file.trust.entries().empty()) {
        return;
    }
    file.trust = CertificateTrust();
    save();
}

}  // namespace quillora::platform
