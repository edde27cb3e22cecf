#pragma once

#include <string>
#include <vector>

typedef struct _GTlsCertificate GTlsCertificate;
typedef struct _SoupServer SoupServer;

namespace quillora::testing {

// A loopback HTTPS server on the test's own main loop, with a self-signed
// certificate made for this run. Every path answers with the same small page whose
// title is kTitle. Only the test trusts the certificate, and only for 127.0.0.1.
class HttpsServer {
  public:
    static constexpr const char* kTitle = "Media Server Home";

    HttpsServer();
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    bool ok() const { return server_ != nullptr; }
    // "https://127.0.0.1:<port>" with no trailing slash.
    const std::string& origin() const { return origin_; }
    GTlsCertificate* certificate() const { return certificate_; }
    const std::vector<std::string>& paths() const { return paths_; }

  private:
    SoupServer* server_ = nullptr;
    GTlsCertificate* certificate_ = nullptr;
    std::string origin_;
    std::vector<std::string> paths_;
};

}  // namespace quillora::testing
