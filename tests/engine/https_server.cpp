/*
 * Runs a local HTTPS server that answers from tables a test fills in. The constructor generates a
 * certificate, starts libsoup on a free port and routes requests to answer(), which logs the path,
 * tells the observer, then holds the request or has respond() build the reply. The setters write
 * tables that are read anew for each request, so entries may be added or replaced while the server
 * runs. Replies go out from the main loop that runs the server, so that loop must keep turning for
 * a client to get anything.
 */
#include "https_server.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string_view>

namespace quillora::testing {
namespace {

namespace fs = std::filesystem;

// Has the openssl command write a key and a certificate into a fresh temporary folder, then loads
// both into memory. The caller owns the returned reference; null means that some step failed.
GTlsCertificate* make_certificate() {
    char pattern[] = "/tmp/quillora-cert-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr) {
        return nullptr;
    }
    const std::string cert = std::string(dir) + "/cert.pem";
    const std::string key = std::string(dir) + "/key.pem";
    // The array must end in nullptr, as g_spawn_sync finds the end that way. "-nodes" leaves the
    // key without a passphrase, so nothing prompts and the key loads as it is. The address is also
    // given as subjectAltName because clients match an IP host against that field.
    const char* argv[] = {"openssl",
                          "req",
                          "-x509",
                          "-newkey",
                          "ec",
                          "-pkeyopt",
                          "ec_paramgen_curve:prime256v1",
                          "-nodes",
                          "-days",
                          "2",
                          "-subj",
                          "/CN=127.0.0.1",
                          "-addext",
                          "subjectAltName=IP:127.0.0.1",
                          "-keyout",
                          key.c_str(),
                          "-out",
                          cert.c_str(),
                          nullptr};
    gint status = -1;
    GError* error = nullptr;
    GTlsCertificate* result = nullptr;
    // Loading is tried only when openssl both started and exited with success. A failing exit code
    // leaves error unset, so null is then returned with no message printed.
    if (g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                              G_SPAWN_STDERR_TO_DEV_NULL),
                     nullptr, nullptr, nullptr, nullptr, &status, &error) &&
        g_spawn_check_wait_status(status, nullptr)) {
        result = g_tls_certificate_new_from_files(cert.c_str(), key.c_str(), &error);
    }
    if (error != nullptr) {
        g_printerr("test certificate: %s\n", error->message);
        g_clear_error(&error);
    }
    // The folder can go now because the loaded certificate no longer needs its files. The
    // error_code overload keeps a failed removal from throwing.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return result;
}

// Reads "bytes=S-" or "bytes=S-E" into first and last (last clamped to the file's
// end); false for anything else, which then gets the whole file.
bool parse_byte_range(std::string_view range, gsize length, guint64& first, guint64& last) {
    // Eight characters is the shortest valid form, as in "bytes=0-", and index 6 is the first
    // digit. A suffix range such as "bytes=-500" fails here.
    if (!range.starts_with("bytes=") || range.size() < 8 || !g_ascii_isdigit(range[6])) {
        return false;
    }
    const std::string text(range.substr(6));
    char* end = nullptr;
    first = g_ascii_strtoull(text.c_str(), &end, 10);
    if (*end != '-') {
        return false;
    }
    // An open end means the last byte. For an empty file this stays 0 instead of wrapping around
    // below zero.
    last = length > 0 ? length - 1 : 0;
    if (g_ascii_isdigit(end[1])) {
        char* tail = nullptr;
        // With length 150, "bytes=100-199" gives first 100 and last 149. A number too large for 64
        // bits saturates, so it is clamped in the same way.
        last = std::min<guint64>(last, g_ascii_strtoull(end + 1, &tail, 10));
        if (*tail != '\0') {
            return false;  // more than one range
        }
    } else if (end[1] != '\0') {
        return false;
    }
    // A start past the end still returns true, so the caller can answer 416: "bytes=200-" on 100
    // bytes gives first 200, last 99. A reversed range inside the file, such as "bytes=9-5",
    // returns false.
    return last >= first || first >= length;
}

}  // namespace

// A failure to make the certificate or to listen leaves server_ null, which is what ok() reports,
// so check ok() before using origin().
HttpsServer::HttpsServer() {
    certificate_ = make_certificate();
    if (certificate_ == nullptr) {
        return;
    }
    server_ = soup_server_new("tls-certificate", certificate_, nullptr);
    // The null path makes this the handler for every path. It holds a plain pointer to this
    // object, which must therefore stay at one address while the server runs.
    soup_server_add_handler(
        server_, nullptr,
        +[](SoupServer* server, SoupServerMessage* message, const char* path, GHashTable*,
            gpointer self) { static_cast<HttpsServer*>(self)->answer(server, message, path); },
        this, nullptr);
    GError* error = nullptr;
    // Port 0 lets the system pick a free port, so the real one has to be read back from the
    // server's URIs below.
    if (!soup_server_listen_local(server_, 0,
                                  static_cast<SoupServerListenOptions>(
                                      SOUP_SERVER_LISTEN_IPV4_ONLY | SOUP_SERVER_LISTEN_HTTPS),
                                  &error)) {
        g_printerr("test server: %s\n", error->message);
        g_clear_error(&error);
        // Clearing server_ makes ok() false; the certificate stays until the destructor.
        g_clear_object(&server_);
        return;
    }
    GSList* uris = soup_server_get_uris(server_);
    if (uris != nullptr) {
        origin_ =
            "https://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
    }
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

void HttpsServer::serve_folder(const std::string& prefix, const std::string& folder) {
    // The prefix goes in without a trailing slash, since respond() adds one when it matches.
    folders_[prefix] = folder;
}

void HttpsServer::set_page(const std::string& path, const std::string& body,
                           const std::string& type,
                           std::vector<std::pair<std::string, std::string>> headers) {
    // The empty make function tells respond() to send the fixed body. Static and dynamic pages
    // share this table, so the later call for a path wins.
    pages_[path] = Page{body, type, std::move(headers), {}};
}

void HttpsServer::set_dynamic_page(const std::string& path, std::function<std::string()> make,
                                   const std::string& type) {
    pages_[path] = Page{"", type, {}, std::move(make)};
}

void HttpsServer::set_redirect(const std::string& path, const std::string& location) {
    redirects_[path] = location;
}

void HttpsServer::observe_requests(
    std::function<void(const std::string&, const std::string&)> observe) {
    observe_ = std::move(observe);
}

void HttpsServer::set_silent(const std::string& path) {
    silent_.push_back(path);
}

void HttpsServer::set_slow(const std::string& prefix, unsigned least_ms, unsigned most_ms) {
    // Raising most_ms to at least least_ms keeps the span in answer() at 1 or more: 300 and 100
    // become a fixed 300 ms.
    slow_.push_back({prefix, least_ms, std::max(least_ms, most_ms)});
}

void HttpsServer::set_receiver(const std::string& path,
                               std::function<void(const std::string&)> receive) {
    receivers_[path] = std::move(receive);
}

void HttpsServer::answer(SoupServer* /*server*/, void* raw, const std::string& path) {
    auto* message = static_cast<SoupServerMessage*>(raw);
    // Logging and observing come before the silent check, so requests that are never answered are
    // seen too.
    paths_.push_back(path);
    if (observe_) {
        const char* cookie = soup_message_headers_get_one(
            soup_server_message_get_request_headers(message), "Cookie");
        observe_(path, cookie != nullptr ? cookie : "");
    }
    if (std::find(silent_.begin(), silent_.end(), path) != silent_.end()) {
        soup_server_message_pause(message);
        return;
    }
    respond(message, path);
    const bool segment = path.ends_with(".ts") || path.ends_with(".m4s");
    // The first matching entry wins, in the order of the set_slow() calls. The added slash keeps
    // "/a" from matching "/ab/1.ts".
    const auto slow = std::find_if(slow_.begin(), slow_.end(), [&](const Slow& s) {
        return segment && path.starts_with(s.prefix + "/");
    });
    if (slow == slow_.end()) {
        return;
    }
    // The answer is made now and sent when the delay is over.
    const unsigned span = slow->most_ms - slow->least_ms + 1;
    // The counter is shared by all slow prefixes, so a delay depends on the order of requests. For
    // 100 to 300 ms the span is 201, and the first delays are 100, 180, 260 and 139.
    const unsigned delay = slow->least_ms + (slow_answers_++ * 7919U) % span;
    soup_server_message_pause(message);
    // The timer holds its own reference, so the message outlives this call; the destroy notify
    // drops it after the single run.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, delay,
        +[](gpointer data) -> gboolean {
            soup_server_message_unpause(static_cast<SoupServerMessage*>(data));
            return G_SOURCE_REMOVE;
        },
        g_object_ref(message), g_object_unref);
}

// The tables are tried in a fixed order: redirect, receiver, page, folder, then the default page.
// A request to a receiver's path with a method other than POST falls through to the later ones.
void HttpsServer::respond(void* raw, const std::string& path) {
    auto* message = static_cast<SoupServerMessage*>(raw);
    if (const auto redirect = redirects_.find(path); redirect != redirects_.end()) {
        soup_server_message_set_redirect(message, 302, redirect->second.c_str());
        return;
    }
    if (const auto receiver = receivers_.find(path);
        receiver != receivers_.end() &&
        std::string_view(soup_server_message_get_method(message)) == "POST") {
        SoupMessageBody* body = soup_server_message_get_request_body(message);
        receiver->second(std::string(body->data, static_cast<std::size_t>(body->length)));
        soup_server_message_set_status(message, 204, nullptr);
        return;
    }
    if (const auto page = pages_.find(path); page != pages_.end()) {
        soup_server_message_set_status(message, 200, nullptr);
        for (const auto& [name, value] : page->second.headers) {
            soup_message_headers_append(soup_server_message_get_response_headers(message),
                                        name.c_str(), value.c_str());
        }
        // The body is a local string, so libsoup is told to copy it.
        const std::string body = page->second.make ? page->second.make() : page->second.body;
        soup_server_message_set_response(message, page->second.type.c_str(), SOUP_MEMORY_COPY,
                                         body.data(), body.size());
        return;
    }
    // Prefixes are tried in sorted order and the first match decides. With "/a" and "/a/b" both
    // served, "/a/b/x" is looked up as "b/x" in the folder of "/a", and a miss there is a 404.
    for (const auto& [prefix, folder] : folders_) {
        if (!path.starts_with(prefix + "/")) {
            continue;
        }
        const std::string name = path.substr(prefix.size() + 1);
        gchar* contents = nullptr;
        gsize length = 0;
        // Any name containing ".." is refused before the disk is touched, even a harmless one like
        // "a..b.mp4". A failed read leaves contents null, so there is nothing to free.
        if (name.find("..") != std::string::npos ||
            !g_file_get_contents((folder + "/" + name).c_str(), &contents, &length, nullptr)) {
            soup_server_message_set_status(message, 404, nullptr);
            return;
        }
        // One byte range ("bytes=S-" or "bytes=S-E") is answered here, as a media
        // server does: 206 with the part (its end clamped to the file), or 416
        // when it starts past the end. This libsoup leaves a response that never
        // ends when a range reaches past the end of the body.
        const char* range =
            soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Range");
        guint64 first = 0;
        guint64 last = 0;
        if (range != nullptr && parse_byte_range(range, length, first, last)) {
            SoupMessageHeaders* response = soup_server_message_get_response_headers(message);
            soup_message_headers_replace(response, "Accept-Ranges", "bytes");
            // An empty file always lands here, since any start is at or past length 0.
            if (first >= length) {
                g_free(contents);
                soup_server_message_set_status(message, 416, nullptr);
                soup_message_headers_replace(response, "Content-Range",
                                             ("bytes */" + std::to_string(length)).c_str());
                return;
            }
            soup_server_message_set_status(message, 206, nullptr);
            soup_message_headers_set_content_range(response, static_cast<goffset>(first),
                                                   static_cast<goffset>(last),
                                                   static_cast<goffset>(length));
            // The slice does not begin at the start of the allocation, so it is copied and the
            // buffer freed here. Both ends are inclusive: 100 to 149 is 50 bytes.
            soup_server_message_set_response(message, media_content_type(name).c_str(),
                                             SOUP_MEMORY_COPY, contents + first,
                                             static_cast<gsize>(last - first + 1));
            g_free(contents);
            return;
        }
        // No range: the whole file.
        soup_server_message_set_status(message, 200, nullptr);
        soup_message_headers_replace(soup_server_message_get_response_headers(message),
                                     "Accept-Ranges", "bytes");
        // SOUP_MEMORY_TAKE hands the buffer to libsoup, so this path must not free it.
        soup_server_message_set_response(message, media_content_type(name).c_str(),
                                         SOUP_MEMORY_TAKE, contents, length);
        return;
    }
    const std::string body = std::string("<!doctype html><title>") + kTitle +
                             "</title><p id=server>Served over HTTPS</p>";
    soup_server_message_set_status(message, 200, nullptr);
    soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, body.data(),
                                     body.size());
}

// The lookup uses the text from the last dot on and is case-sensitive: "a.b.mp4" gives video/mp4,
// while "a.MP4" and names without a dot get the generic binary type.
std::string media_content_type(const std::string& name) {
    static const std::map<std::string, std::string> types = {
        {".mp4", "video/mp4"},         {".webm", "video/webm"},
        {".mp3", "audio/mpeg"},        {".flac", "audio/flac"},
        {".opus", "audio/ogg"},        {".m3u8", "application/vnd.apple.mpegurl"},
        {".m4s", "video/iso.segment"}, {".ts", "video/mp2t"},
        {".js", "text/javascript"},    {".html", "text/html"},
        {".wasm", "application/wasm"}, {".ttf", "font/ttf"},
        {".ass", "text/plain"},        {".css", "text/css"},
    };
    const auto dot = name.rfind('.');
    if (dot != std::string::npos) {
        if (const auto type = types.find(name.substr(dot)); type != types.end()) {
            return type->second;
        }
    }
    return "application/octet-stream";
}

// Disconnecting first closes the listener and open connections, so the handler is not called with
// a pointer to a destroyed object. server_ is null if the constructor failed.
HttpsServer::~HttpsServer() {
    if (server_ != nullptr) {
        soup_server_disconnect(server_);
        g_object_unref(server_);
    }
    g_clear_object(&certificate_);
}

}  // namespace quillora::testing
