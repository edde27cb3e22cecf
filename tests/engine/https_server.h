#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

typedef struct _GTlsCertificate GTlsCertificate;
typedef struct _SoupServer SoupServer;

namespace quillora::testing {

// A loopback HTTPS server on the test's own main loop, with a self-signed
// certificate made for this run. Paths below a served folder answer its files
// (with Range support, as a media server's do); paths given a page answer that
// page; every other path answers the same small page whose title is kTitle. Only
// the test trusts the certificate, and only for 127.0.0.1.
class HttpsServer {
  public:
    static constexpr const char* kTitle = "Media Server Home";

    HttpsServer();
    // The same with `certificate` (and its private key) in place of the self-made one.
    explicit HttpsServer(GTlsCertificate* certificate);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    bool ok() const { return server_ != nullptr; }
    // "https://127.0.0.1:<port>" with no trailing slash.
    const std::string& origin() const { return origin_; }
    GTlsCertificate* certificate() const { return certificate_; }
    const std::vector<std::string>& paths() const { return paths_; }

    // Answers "<prefix>/<name>" with the file <folder>/<name>.
    void serve_folder(const std::string& prefix, const std::string& folder);
    // Answers `path` with `body` as `type`, with `headers` added (a name given
    // twice, such as Set-Cookie, is sent twice).
    void set_page(const std::string& path, const std::string& body,
                  const std::string& type = "text/html",
                  std::vector<std::pair<std::string, std::string>> headers = {});
    // Answers `path` with what `make` returns at the time of each request, as `type`.
    void set_dynamic_page(const std::string& path, std::function<std::string()> make,
                          const std::string& type);
    // Answers `path` with a 302 to `location`.
    void set_redirect(const std::string& path, const std::string& location);
    // Never answers `path`: the connection stays open and silent.
    void set_silent(const std::string& path);
    // Tells `observe` of every request: its path and its Cookie header ("" for
    // none). Called on the thread whose loop runs the server.
    void observe_requests(
        std::function<void(const std::string& path, const std::string& cookie)> observe);
    // Answers each media segment (.ts, .m4s) below `prefix` only after a delay
    // between `least_ms` and `most_ms`, as a server that transcodes on demand
    // does; playlists and manifests answer at once. The delays follow a fixed
    // sequence, so every run sees the same ones.
    void set_slow(const std::string& prefix, unsigned least_ms, unsigned most_ms);
    // Hands the body of every POST to `path` to `receive`, and answers 204.
    void set_receiver(const std::string& path, std::function<void(const std::string&)> receive);

    // Sends the files below `prefix` no faster than `bytes_per_second`, as a NAS on
    // Wi-Fi does, over connections the server writes itself so that they can be
    // cut. Ranges are answered as for every file.
    void set_throttled(const std::string& prefix, std::size_t bytes_per_second);
    // The first answer for `path` (one of the throttled files) that would send the
    // byte at `fraction` of the file stops just before it, its connection closed
    // under TLS without a close_notify, as a link that drops does; later answers
    // are whole.
    void cut_once(const std::string& path, double fraction);
    // The server goes away for `seconds`: every throttled answer under way is cut,
    // new connections are refused, and then it listens on the same port again.
    void go_away(double seconds);
    // Answers every request below `prefix` that lacks this user name and password
    // (HTTP Basic) with 401 and a page whose title is kSignInTitle.
    void require_sign_in(const std::string& prefix, const std::string& user,
                         const std::string& password);
    static constexpr const char* kSignInTitle = "401 Sign in needed";
    // How many requests for `path` the server has seen.
    std::size_t requests_for(const std::string& path) const;

  private:
    struct Sender;
    bool listen(unsigned port);
    bool send_throttled(void* message, const std::string& path);
    static int send_slice(void* sender);
    void finish(Sender* sender);
    void answer(SoupServer* server, void* message, const std::string& path);
    void respond(void* message, const std::string& path);

    SoupServer* server_ = nullptr;
    GTlsCertificate* certificate_ = nullptr;
    std::string origin_;
    std::vector<std::string> paths_;
    std::map<std::string, std::string> folders_;
    struct Page {
        std::string body;
        std::string type;
        std::vector<std::pair<std::string, std::string>> headers;
        std::function<std::string()> make;
    };
    std::map<std::string, Page> pages_;
    std::map<std::string, std::function<void(const std::string&)>> receivers_;
    std::map<std::string, std::string> redirects_;
    std::function<void(const std::string&, const std::string&)> observe_;
    std::vector<std::string> silent_;
    struct Slow {
        std::string prefix;
        unsigned least_ms;
        unsigned most_ms;
    };
    std::vector<Slow> slow_;
    unsigned slow_answers_ = 0;
    std::string throttled_prefix_;
    std::size_t throttled_rate_ = 0;
    std::map<std::string, double> cuts_;
    std::vector<Sender*> senders_;
    unsigned port_ = 0;
    unsigned return_timer_ = 0;
    std::string sign_in_prefix_;
    std::string sign_in_expected_;  // the Authorization header that gets in
};

// `openssl s_server` on a loopback port with `certificate` and these options
// ("-tls1", "-verify 1", ...), answering every request with its status page
// ("no client certificate available", or "Client certificate" and its subject).
class OpenSslServer {
  public:
    OpenSslServer(const std::vector<std::string>& options, GTlsCertificate* certificate);
    ~OpenSslServer();
    OpenSslServer(const OpenSslServer&) = delete;
    OpenSslServer& operator=(const OpenSslServer&) = delete;

    // "https://127.0.0.1:<port>/".
    std::string origin() const;
    // Whether it accepts connections yet.
    bool ready() const;

  private:
    std::string dir_;
    unsigned port_ = 0;
    int pid_ = 0;
};

// Runs a program (found on PATH) with its arguments, quietly; true when it
// succeeded.
bool run_quietly(std::vector<std::string> command);
// The same for openssl.
bool run_openssl(std::vector<std::string> arguments);

// The Content-Type a media server sends for a file, by its extension.
std::string media_content_type(const std::string& name);

}  // namespace quillora::testing
