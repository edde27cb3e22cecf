/*
 * Serves test pages and media files over HTTPS from inside the test process, and can also run
 * openssl's own server as a child. The set-up calls fill tables that answer() consults for each
 * request: it logs the path, then tries sign-in, silent paths and throttled files before respond()
 * picks a redirect, receiver, page, file or default page. Throttled answers leave libsoup: their
 * connection is taken over and written in slices by a timer. Requests and timers run on the main
 * loop without locks, so that loop must be running for anything to be answered.
 */
#include "https_server.h"
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <cstdint>
#include <fstream>

#include <libsoup/soup.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string_view>

namespace quillora::testing {
namespace {

namespace fs = std::filesystem;

// Lets openssl write a key and a self-signed certificate into a temporary folder, loads both, and
// removes the folder again. The caller owns the returned reference; null means that some step
// failed.
GTlsCertificate* make_certificate() {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array. dir
    // points into it.
    char pattern[] = "/tmp/quillora-cert-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr) {
        return nullptr;
    }
    const std::string cert = std::string(dir) + "/cert.pem";
    const std::string key = std::string(dir) + "/key.pem";
    // -nodes leaves the key without a passphrase, which loading it below could not supply. The
    // address is given as an alternative name of type IP because that is where clients look for
    // it.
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
    // A successful spawn means that openssl ran, not that it succeeded, so its exit status is
    // checked too. A failing exit leaves error unset and gives null without a message.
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
    // The overload with an error code does not throw, so a failed clean-up cannot cost the caller
    // a certificate that is already loaded.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return result;
}

// Reads "bytes=S-" or "bytes=S-E" into first and last (last clamped to the file's
// end); false for anything else, which then gets the whole file.
bool parse_byte_range(std::string_view range, gsize length, guint64& first, guint64& last) {
    // The shortest accepted form, "bytes=0-", has 8 characters. A suffix range such as
    // "bytes=-500" has no digit at index 6 and is turned down here.
    if (!range.starts_with("bytes=") || range.size() < 8 || !g_ascii_isdigit(range[6])) {
        return false;
    }
    // Copied because the number parser reads up to a terminating zero, which a string_view does
    // not promise.
    const std::string text(range.substr(6));
    char* end = nullptr;
    first = g_ascii_strtoull(text.c_str(), &end, 10);
    if (*end != '-') {
        return false;
    }
    // For a file of 1000 bytes, "bytes=200-" gives 200 to 999, and "bytes=200-5000" is clamped to
    // the same. An empty file gets 0 here, since 0 - 1 would wrap.
    last = length > 0 ? length - 1 : 0;
    if (g_ascii_isdigit(end[1])) {
        char* tail = nullptr;
        last = std::min<guint64>(last, g_ascii_strtoull(end + 1, &tail, 10));
        if (*tail != '\0') {
            return false;  // more than one range
        }
    } else if (end[1] != '\0') {
        return false;
    }
    // A start past the end counts as understood, so that the caller can answer 416: "bytes=2000-"
    // on 1000 bytes gives true. "bytes=5-2" gives false, and the whole file is sent.
    return last >= first || first >= length;
}

// A path below one of the served folders, its file, and the part of it the
// request's one byte range ("bytes=S-" or "bytes=S-E") asks for.
struct ServedFile {
    // NotServed means that no folder's prefix matched; Missing means that one did but the file
    // could not be read. Callers treat the two differently.
    enum class Kind { NotServed, Missing, Whole, Part, PastTheEnd } kind = Kind::NotServed;
    std::string name;
    std::string contents;
    guint64 first = 0;
    guint64 last = 0;  // inclusive, clamped to the file
};

// The first matching prefix in the map's order decides, even if its file is missing. The whole
// file is read anew for each request, so a changed file shows up at once.
ServedFile find_served(const std::map<std::string, std::string>& folders,
                       SoupServerMessage* message, const std::string& path) {
    ServedFile file;
    for (const auto& [prefix, folder] : folders) {
        // The added slash keeps "/media" from matching "/media2/a.mp4".
        if (!path.starts_with(prefix + "/")) {
            continue;
        }
        file.name = path.substr(prefix.size() + 1);
        gchar* contents = nullptr;
        gsize length = 0;
        // A name containing ".." counts as missing, so a path cannot climb out of its folder. The
        // test comes first, so in that case nothing has been allocated that would need freeing.
        if (file.name.find("..") != std::string::npos ||
            !g_file_get_contents((folder + "/" + file.name).c_str(), &contents, &length, nullptr)) {
            file.kind = ServedFile::Kind::Missing;
            return file;
        }
        file.contents.assign(contents, length);
        g_free(contents);
        file.last = length > 0 ? length - 1 : 0;
        const char* range =
            soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Range");
        // The parser may have filled first and last before it gave up, so the branch for the whole
        // file sets both again.
        if (range == nullptr || !parse_byte_range(range, length, file.first, file.last)) {
            file.first = 0;
            file.last = length > 0 ? length - 1 : 0;
            file.kind = ServedFile::Kind::Whole;
        } else {
            file.kind =
                file.first >= length ? ServedFile::Kind::PastTheEnd : ServedFile::Kind::Part;
        }
        return file;
    }
    return file;
}

}  // namespace

// One answer the server writes itself, a slice at a time.
struct HttpsServer::Sender {
    // A sender owns one reference to the stream and one to the socket. finish() releases both and
    // deletes the sender, so no pointer to it may be used after that call.
    HttpsServer* server = nullptr;
    GIOStream* stream = nullptr;
    // Kept beside the stream because a cut closes the socket underneath TLS, without going through
    // the stream.
    GSocket* socket = nullptr;
    std::string bytes;  // the head and as much of the body as will be sent
    // Counts from the start of bytes and so includes the head; positions in the file have to be
    // shifted by head_size and first.
    std::size_t sent = 0;
    bool cut = false;  // ends without a close_notify, as a dropped link does
    std::string path;
    std::size_t length = 0;  // the whole file's
    std::size_t head_size = 0;
    std::size_t first = 0;  // the file's offset of the body's first byte
    // Zero when no timer is pending; finish() removes the timer otherwise.
    guint timer = 0;
};

namespace {

// Every 50 ms a sender may write a twentieth of its rate.
constexpr guint kSliceMs = 50;

}  // namespace

HttpsServer::HttpsServer() : HttpsServer(nullptr) {}

// Takes its own reference to a given certificate, so the caller keeps theirs. If the certificate
// or the listening fails, server_ ends up null and origin_ is not set.
HttpsServer::HttpsServer(GTlsCertificate* certificate) {
    certificate_ =
        certificate != nullptr ? G_TLS_CERTIFICATE(g_object_ref(certificate)) : make_certificate();
    if (certificate_ == nullptr) {
        return;
    }
    server_ = soup_server_new("tls-certificate", certificate_, nullptr);
    // The null path makes this the handler for every request. It holds a bare pointer to this
    // object, which is why the destructor disconnects the server.
    soup_server_add_handler(
        server_, nullptr,
        +[](SoupServer* server, SoupServerMessage* message, const char* path, GHashTable*,
            gpointer self) { static_cast<HttpsServer*>(self)->answer(server, message, path); },
        this, nullptr);
    // Port 0 lets the system choose a free port, so several servers can run side by side.
    if (!listen(0)) {
        g_clear_object(&server_);
        return;
    }
    origin_ = "https://127.0.0.1:" + std::to_string(port_);
}

// Used at the start with port 0, and again by go_away() with the old port, so that the server
// comes back at the same origin.
bool HttpsServer::listen(unsigned port) {
    GError* error = nullptr;
    if (!soup_server_listen_local(server_, port,
                                  static_cast<SoupServerListenOptions>(
                                      SOUP_SERVER_LISTEN_IPV4_ONLY | SOUP_SERVER_LISTEN_HTTPS),
                                  &error)) {
        g_printerr("test server: %s\n", error->message);
        g_clear_error(&error);
        return false;
    }
    // The port really in use is read back from the server. The list and its entries belong to the
    // caller, hence the full free below.
    GSList* uris = soup_server_get_uris(server_);
    if (uris != nullptr) {
        port_ = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    }
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    return true;
}

// There is one throttled prefix at a time: a second call replaces the first, and a rate of 0
// switches throttling off.
void HttpsServer::set_throttled(const std::string& prefix, std::size_t bytes_per_second) {
    throttled_prefix_ = prefix;
    throttled_rate_ = bytes_per_second;
}

// The fraction refers to the whole file, not to the requested range. The entry stays until an
// answer reaches that point, and send_slice() then removes it. It affects throttled answers, as
// those are the ones sent by slices.
void HttpsServer::cut_once(const std::string& path, double fraction) {
    cuts_[path] = fraction;
}

// Counts requests that arrived, including those answered with 401 or not at all, because answer()
// logs the path before deciding anything.
std::size_t HttpsServer::requests_for(const std::string& path) const {
    return static_cast<std::size_t>(std::count(paths_.begin(), paths_.end(), path));
}

void HttpsServer::go_away(double seconds) {
    // Loops over a copy, since finish() removes the sender from senders_ and would invalidate the
    // iteration.
    for (Sender* sender : std::vector<Sender*>(senders_)) {
        sender->cut = true;
        finish(sender);
    }
    soup_server_disconnect(server_);
    // The timer's id is kept so that the destructor can cancel it. The callback clears the id
    // first, because returning G_SOURCE_REMOVE ends the source and the id must not be removed
    // again.
    return_timer_ = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(seconds * 1000),
        +[](gpointer self) -> gboolean {
            auto* server = static_cast<HttpsServer*>(self);
            server->return_timer_ = 0;
            server->listen(server->port_);
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

// Returns true when the request has been dealt with here, and false when respond() should answer
// it as usual.
bool HttpsServer::send_throttled(void* raw, const std::string& path) {
    auto* message = static_cast<SoupServerMessage*>(raw);
    if (throttled_rate_ == 0 || !path.starts_with(throttled_prefix_ + "/")) {
        return false;
    }
    const ServedFile file = find_served(folders_, message, path);
    // A missing file and a range past the end are answered as for every file.
    const bool partial = file.kind == ServedFile::Kind::Part;
    if (!partial && file.kind != ServedFile::Kind::Whole) {
        return false;
    }
    const guint64 first = file.first;
    const guint64 last = file.last;
    const std::size_t length = file.contents.size();
    // An empty file has first and last at 0, and the formula would claim one byte, so it is
    // handled apart.
    const std::size_t size = length == 0 ? 0 : static_cast<std::size_t>(last - first + 1);
    std::string head = partial ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    // For bytes 200 to 999 of 1000 the header reads "bytes 200-999/1000", and the body has 999 -
    // 200 + 1 = 800 bytes.
    if (partial) {
        head += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                std::to_string(length) + "\r\n";
    }
    // The head is written by hand because libsoup no longer takes part. "Connection: close" tells
    // the client not to send another request on a connection that nobody will read again.
    head += "Content-Type: " + media_content_type(file.name) +
            "\r\nContent-Length: " + std::to_string(size) +
            "\r\nAccept-Ranges: bytes\r\nConnection: close\r\n\r\n";
    auto* sender = new Sender();
    sender->server = this;
    sender->path = path;
    sender->length = length;
    sender->head_size = head.size();
    sender->first = static_cast<std::size_t>(first);
    sender->bytes = head + file.contents.substr(static_cast<std::size_t>(first), size);
    GSocket* socket = soup_server_message_get_socket(message);
    // A reference of its own keeps the socket alive after the message and its connection part ways
    // on the next line.
    sender->socket = socket != nullptr ? G_SOCKET(g_object_ref(socket)) : nullptr;
    // From here on the stream belongs to the sender, and libsoup sends nothing for this message.
    sender->stream = soup_server_message_steal_connection(message);
    if (sender->stream == nullptr || sender->socket == nullptr) {
        g_clear_object(&sender->socket);
        g_clear_object(&sender->stream);
        delete sender;
        // Still true: the connection may already have been taken, so respond() must not try to use
        // it.
        return true;
    }
    senders_.push_back(sender);
    sender->timer = g_timeout_add(kSliceMs, &HttpsServer::send_slice, sender);
    return true;
}

// Timer callback that writes one slice. It returns G_SOURCE_CONTINUE while bytes are left; after
// finish() the sender is gone, so it just returns G_SOURCE_REMOVE.
int HttpsServer::send_slice(void* data) {
    auto* sender = static_cast<Sender*>(data);
    GOutputStream* out = g_io_stream_get_output_stream(sender->stream);
    // At least one byte, since a rate below 20 bytes a second would round to 0 and the answer
    // would never move.
    std::size_t allowance =
        std::max<std::size_t>(1, sender->server->throttled_rate_ * kSliceMs / 1000);
    // The first answer to reach the cut stops just before its byte.
    auto& cuts = sender->server->cuts_;
    if (const auto cut = cuts.find(sender->path); cut != cuts.end()) {
        const auto offset =
            static_cast<std::size_t>(static_cast<double>(sender->length) * cut->second);
        // With 1000 bytes, a fraction of 0.5, a range from 200 and a head of 150 bytes, offset is
        // 500 and at is 150 + 300 = 450. If offset lies before first the subtraction wraps, and
        // the next condition discards the result.
        const std::size_t at = sender->head_size + (offset - sender->first);
        // The cut applies if it lies inside this answer and has not been passed; otherwise it
        // waits for another request.
        if (offset >= sender->first && at >= sender->sent && at < sender->bytes.size()) {
            allowance = std::min(allowance, at - sender->sent);
            // A slice is first shortened to end at the cut. On the tick after that nothing is
            // allowed any more: the entry is erased, so a retry gets through, and the remaining
            // bytes are dropped, which leads to finish() below.
            if (allowance == 0) {
                cuts.erase(cut);
                sender->cut = true;
                sender->bytes.resize(sender->sent);
            }
        }
    }
    while (allowance > 0 && sender->sent < sender->bytes.size()) {
        const std::size_t count = std::min(allowance, sender->bytes.size() - sender->sent);
        GError* error = nullptr;
        gssize wrote = 0;
        // A blocking write would hold up the main loop as soon as the client stops reading, so the
        // non-blocking call is used wherever the stream offers it.
        if (G_IS_POLLABLE_OUTPUT_STREAM(out) &&
            g_pollable_output_stream_can_poll(G_POLLABLE_OUTPUT_STREAM(out))) {
            wrote = g_pollable_output_stream_write_nonblocking(G_POLLABLE_OUTPUT_STREAM(out),
                                                               sender->bytes.data() + sender->sent,
                                                               count, nullptr, &error);
        } else {
            wrote = g_output_stream_write(out, sender->bytes.data() + sender->sent, count, nullptr,
                                          &error);
        }
        if (error != nullptr) {
            // A full buffer is not a failure: sent has not moved, so the next tick tries the same
            // bytes again.
            const bool later = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
            g_clear_error(&error);
            if (later) {
                return G_SOURCE_CONTINUE;
            }
            // The client went away (a player that stopped its download, or a seek).
            sender->cut = true;
            // Cleared before finish(), which would otherwise remove the source that is running at
            // this moment.
            sender->timer = 0;
            sender->server->finish(sender);
            return G_SOURCE_REMOVE;
        }
        // A write may take less than it was offered, so both counters move by what was really
        // written and the loop tries the rest.
        sender->sent += static_cast<std::size_t>(wrote);
        allowance -= std::min(allowance, static_cast<std::size_t>(wrote));
    }
    if (sender->sent < sender->bytes.size()) {
        return G_SOURCE_CONTINUE;
    }
    sender->timer = 0;
    sender->server->finish(sender);
    return G_SOURCE_REMOVE;
}

// The one place where a sender ends, whether complete, cut, abandoned by the client or shut down
// with the server. Safe order matters: timer first, then the connection, then the list, then the
// object.
void HttpsServer::finish(Sender* sender) {
    if (sender->timer != 0) {
        g_source_remove(sender->timer);
        sender->timer = 0;
    }
    if (sender->cut) {
        // The socket goes without TLS's closing message.
        g_socket_shutdown(sender->socket, TRUE, TRUE, nullptr);
        g_socket_close(sender->socket, nullptr);
    } else {
        // Closing the stream lets TLS send its closing message, so the client can tell a complete
        // answer from a dropped one.
        g_io_stream_close(sender->stream, nullptr, nullptr);
    }
    g_object_unref(sender->stream);
    g_object_unref(sender->socket);
    senders_.erase(std::remove(senders_.begin(), senders_.end(), sender), senders_.end());
    delete sender;
}

void HttpsServer::serve_folder(const std::string& prefix, const std::string& folder) {
    // The prefix is given without a trailing slash, because find_served() adds one.
    folders_[prefix] = folder;
}

void HttpsServer::set_page(const std::string& path, const std::string& body,
                           const std::string& type,
                           std::vector<std::pair<std::string, std::string>> headers) {
    // A second call for the same path replaces the page. The empty function at the end marks the
    // body as fixed.
    pages_[path] = Page{body, type, std::move(headers), {}};
}

void HttpsServer::set_dynamic_page(const std::string& path, std::function<std::string()> make,
                                   const std::string& type) {
    // make is called anew for each request, so the page can change between two loads.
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
    // Matches the exact path. Such a request is logged and observed but gets no answer.
    silent_.push_back(path);
}

void HttpsServer::set_slow(const std::string& prefix, unsigned least_ms, unsigned most_ms) {
    // If the upper bound is below the lower one it is raised to it, so the span computed in
    // answer() is at least 1.
    slow_.push_back({prefix, least_ms, std::max(least_ms, most_ms)});
}

void HttpsServer::set_receiver(const std::string& path,
                               std::function<void(const std::string&)> receive) {
    // Takes effect for POST; other methods on the same path go on to the pages and files.
    receivers_[path] = std::move(receive);
}

void HttpsServer::require_sign_in(const std::string& prefix, const std::string& user,
                                  const std::string& password) {
    const std::string pair = user + ":" + password;
    // The expected header is built once here, so checking a request is a plain comparison: "a:b"
    // becomes "Basic YTpi".
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(pair.data()), pair.size());
    sign_in_prefix_ = prefix;
    sign_in_expected_ = std::string("Basic ") + encoded;
    g_free(encoded);
}

namespace {

// A loopback port nothing listens on now.
unsigned free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    unsigned port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

}  // namespace

// Starts openssl's server with the given certificate and returns without waiting for it to listen,
// so ready() has to be polled before connecting. If the folder cannot be made, no process is
// started.
OpenSslServer::OpenSslServer(const std::vector<std::string>& options,
                             GTlsCertificate* certificate) {
    char pattern[] = "/tmp/quillora-openssl-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return;
    }
    dir_ = pattern;
    char* cert = nullptr;
    char* key = nullptr;
    // Both properties come back as new strings, freed below. openssl reads them from files, which
    // is why they are written out.
    g_object_get(certificate, "certificate-pem", &cert, "private-key-pem", &key, nullptr);
    std::ofstream(dir_ + "/cert.pem") << cert;
    std::ofstream(dir_ + "/key.pem") << key;
    g_free(cert);
    g_free(key);
    port_ = free_port();
    std::vector<std::string> kept = {"openssl", "s_server",
                                     "-accept", std::to_string(port_),
                                     "-cert",   dir_ + "/cert.pem",
                                     "-key",    dir_ + "/key.pem",
                                     "-www",    "-quiet"};
    // The caller's options follow the fixed ones and are passed on unchanged.
    kept.insert(kept.end(), options.begin(), options.end());
    std::vector<char*> args;
    args.reserve(kept.size() + 1);
    for (std::string& a : kept) {
        // These pointers refer to the strings in kept, so kept must not change between here and
        // the spawn.
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    GPid pid = 0;
    if (g_spawn_async(nullptr, args.data(), nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                               G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, &pid, nullptr) != 0) {
        // Set after a successful start alone; the destructor relies on a positive value to know
        // that there is a process to end. GLib reaps the child itself, as the flags do not ask it
        // to leave that to the caller.
        pid_ = pid;
    }
}

OpenSslServer::~OpenSslServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        g_spawn_close_pid(pid_);
    }
    if (!dir_.empty()) {
        std::filesystem::remove_all(dir_);
    }
}

std::string OpenSslServer::origin() const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/";
}

// Tries a plain TCP connection. Success means that the port accepts connections; no TLS handshake
// is made.
bool OpenSslServer::ready() const {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

bool run_openssl(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "openssl");
    return run_quietly(std::move(arguments));
}

// Waits for the command to end and discards its output. True requires both that it started and
// that it exited with 0.
bool run_quietly(std::vector<std::string> command) {
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (std::string& a : command) {
        argv.push_back(a.data());
    }
    // The spawn call finds the end of the list by this null entry.
    argv.push_back(nullptr);
    gint status = -1;
    return g_spawn_sync(nullptr, argv.data(), nullptr,
                        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                 G_SPAWN_STDERR_TO_DEV_NULL),
                        nullptr, nullptr, nullptr, nullptr, &status, nullptr) != 0 &&
           status == 0;
}

// Decides in a fixed order. Logging and the observer come first, so they also see requests that
// are refused, left silent or throttled.
void HttpsServer::answer(SoupServer* /*server*/, void* raw, const std::string& path) {
    auto* message = static_cast<SoupServerMessage*>(raw);
    paths_.push_back(path);
    if (observe_) {
        const char* cookie = soup_message_headers_get_one(
            soup_server_message_get_request_headers(message), "Cookie");
        observe_(path, cookie != nullptr ? cookie : "");
    }
    // A plain prefix test without an added slash: "/app" covers "/app", "/app/x" and also
    // "/apple".
    if (!sign_in_prefix_.empty() && path.starts_with(sign_in_prefix_)) {
        const char* given = soup_message_headers_get_one(
            soup_server_message_get_request_headers(message), "Authorization");
        if (given == nullptr || sign_in_expected_ != given) {
            soup_message_headers_append(soup_server_message_get_response_headers(message),
                                        "WWW-Authenticate", "Basic realm=\"Media Server\"");
            const std::string body =
                std::string("<!doctype html><title>") + kSignInTitle + "</title>Sign in first.";
            soup_server_message_set_status(message, 401, nullptr);
            soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, body.data(),
                                             body.size());
            return;
        }
    }
    if (std::find(silent_.begin(), silent_.end(), path) != silent_.end()) {
        // A paused message is not sent until something resumes it, and nothing does, so the client
        // keeps waiting on an open connection.
        soup_server_message_pause(message);
        return;
    }
    if (send_throttled(message, path)) {
        return;
    }
    respond(message, path);
    // Just media segments are delayed; playlists and pages under the same prefix go out at once.
    const bool segment = path.ends_with(".ts") || path.ends_with(".m4s");
    const auto slow = std::find_if(slow_.begin(), slow_.end(), [&](const Slow& s) {
        return segment && path.starts_with(s.prefix + "/");
    });
    if (slow == slow_.end()) {
        return;
    }
    // The answer is made now and sent when the delay is over.
    const unsigned span = slow->most_ms - slow->least_ms + 1;
    // Spreads the delays without randomness, so a run can be repeated. With 100 to 199 ms the span
    // is 100, and the first three answers wait 100, 119 and 138 ms.
    const unsigned delay = slow->least_ms + (slow_answers_++ * 7919U) % span;
    soup_server_message_pause(message);
    // The timer holds a reference to the message until it is destroyed, so the message still
    // exists when the delay ends, even if the client has left.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, delay,
        +[](gpointer data) -> gboolean {
            soup_server_message_unpause(static_cast<SoupServerMessage*>(data));
            return G_SOURCE_REMOVE;
        },
        g_object_ref(message), g_object_unref);
}

// The order is redirect, receiver, page, folder, default page. A page set at a path inside a
// served folder therefore hides the file there.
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
        // Built from pointer and length, so a body with zero bytes in it arrives complete.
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
        // SOUP_MEMORY_COPY below makes libsoup copy the text, so this local may go when the
        // function returns.
        const std::string body = page->second.make ? page->second.make() : page->second.body;
        soup_server_message_set_response(message, page->second.type.c_str(), SOUP_MEMORY_COPY,
                                         body.data(), body.size());
        return;
    }
    // One byte range is answered here, as a media server does: 206 with the part
    // (its end clamped to the file), or 416 when it starts past the end. This
    // libsoup leaves a response that never ends when a range reaches past the end
    // of the body.
    const ServedFile file = find_served(folders_, message, path);
    SoupMessageHeaders* response = soup_server_message_get_response_headers(message);
    switch (file.kind) {
        case ServedFile::Kind::NotServed:
            // Leaves the switch for the default page at the end; the other kinds return from
            // inside it.
            break;
        case ServedFile::Kind::Missing:
            soup_server_message_set_status(message, 404, nullptr);
            return;
        case ServedFile::Kind::PastTheEnd:
            soup_message_headers_replace(response, "Accept-Ranges", "bytes");
            soup_server_message_set_status(message, 416, nullptr);
            soup_message_headers_replace(
                response, "Content-Range",
                ("bytes */" + std::to_string(file.contents.size())).c_str());
            return;
        case ServedFile::Kind::Part:
        case ServedFile::Kind::Whole: {
            soup_message_headers_replace(response, "Accept-Ranges", "bytes");
            if (file.kind == ServedFile::Kind::Part) {
                soup_server_message_set_status(message, 206, nullptr);
                soup_message_headers_set_content_range(response, static_cast<goffset>(file.first),
                                                       static_cast<goffset>(file.last),
                                                       static_cast<goffset>(file.contents.size()));
            } else {
                soup_server_message_set_status(message, 200, nullptr);
            }
            // last is inclusive, hence the added 1; an empty file is handled apart because it
            // would otherwise count as one byte.
            const gsize size =
                file.contents.empty() ? 0 : static_cast<gsize>(file.last - file.first + 1);
            soup_server_message_set_response(message, media_content_type(file.name).c_str(),
                                             SOUP_MEMORY_COPY, file.contents.data() + file.first,
                                             size);
            return;
        }
    }
    // A path that nothing was set up for gets this page with status 200, not 404.
    const std::string body = std::string("<!doctype html><title>") + kTitle +
                             "</title><p id=server>Served over HTTPS</p>";
    soup_server_message_set_status(message, 200, nullptr);
    soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, body.data(),
                                     body.size());
}

std::string media_content_type(const std::string& name) {
    static const std::map<std::string, std::string> types = {
        {".mp4", "video/mp4"},         {".webm", "video/webm"},
        {".mp3", "audio/mpeg"},        {".flac", "audio/flac"},
        {".opus", "audio/ogg"},        {".m3u8", "application/vnd.apple.mpegurl"},
        {".m4s", "video/iso.segment"}, {".ts", "video/mp2t"},
        {".js", "text/javascript"},    {".html", "text/html"},
        {".wasm", "application/wasm"}, {".ttf", "font/ttf"},
        {".ass", "text/plain"},        {".css", "text/css"},
        {".mkv", "video/x-matroska"},  {".vtt", "text/vtt"},
    };
    const auto dot = name.rfind('.');
    // The type depends on what follows the last dot, dot included: "a.part.mp4" is looked up as
    // ".mp4". The comparison is case-sensitive, and names without a known ending get the generic
    // type.
    if (dot != std::string::npos) {
        if (const auto type = types.find(name.substr(dot)); type != types.end()) {
            return type->second;
        }
    }
    return "application/octet-stream";
}

HttpsServer::~HttpsServer() {
    // Senders go first, since each points back at this server and has a timer that would use it.
    // The loop runs over a copy because finish() edits the list.
    for (Sender* sender : std::vector<Sender*>(senders_)) {
        finish(sender);
    }
    // A pending return would otherwise call listen() on an object that no longer exists.
    if (return_timer_ != 0) {
        g_source_remove(return_timer_);
    }
    // Null when the constructor failed, so there may be nothing to disconnect.
    if (server_ != nullptr) {
        soup_server_disconnect(server_);
        g_object_unref(server_);
    }
    g_clear_object(&certificate_);
}

}  // namespace quillora::testing
