// Loads that fail, in the program's own window: each shows the program's failure
// page with what went wrong, and each way back to the connect page works.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/script_text.h"
#include "harness.h"
#include "https_server.h"
#include "tests/helpers/processes.h"
#include "x_input.h"

namespace quillora::testing {
namespace {

// A loopback TCP port that either refuses (not listening) or accepts and then
// never says anything.
class LoopbackPort {
  public:
    explicit LoopbackPort(bool listening) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        if (listening) {
            listen(fd_, 16);  // the kernel completes connections; nobody answers
        } else {
            close(fd_);
            fd_ = -1;
        }
    }
    ~LoopbackPort() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;
    unsigned port() const { return port_; }

  private:
    int fd_ = -1;
    unsigned port_ = 0;
};

// What a plain-HTTP server does with a TLS handshake: answers 400 and closes, on
// the test's loop. An https address with its port meets it.
class PlainHttpServer {
  public:
    PlainHttpServer() {
        service_ = g_socket_service_new();
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
        GSocketAddress* bound = nullptr;
        g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr);
        if (bound != nullptr) {
            port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
            g_object_unref(bound);
        }
        g_object_unref(address);
        g_object_unref(loopback);
        g_signal_connect(service_, "incoming",
                         G_CALLBACK(+[](GSocketService*, GSocketConnection* connection, GObject*,
                                        gpointer) -> gboolean {
                             const char answer[] =
                                 "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n"
                                 "Connection: close\r\n\r\n";
                             GOutputStream* out =
                                 g_io_stream_get_output_stream(G_IO_STREAM(connection));
                             g_output_stream_write_all(out, answer, sizeof answer - 1, nullptr,
                                                       nullptr, nullptr);
                             g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
                             return TRUE;
                         }),
                         nullptr);
        g_socket_service_start(service_);
    }
    ~PlainHttpServer() {
        g_socket_service_stop(service_);
        g_socket_listener_close(G_SOCKET_LISTENER(service_));
        g_object_unref(service_);
    }
    PlainHttpServer(const PlainHttpServer&) = delete;
    PlainHttpServer& operator=(const PlainHttpServer&) = delete;
    unsigned port() const { return port_; }

  private:
    GSocketService* service_ = nullptr;
    unsigned port_ = 0;
};

std::string current_uri(Driver& d) {
    const char* uri = webkit_web_view_get_uri(d.view());
    return uri != nullptr ? uri : "";
}

std::string sha256_fingerprint(GTlsCertificate* certificate) {
    GByteArray* der = nullptr;
    g_object_get(certificate, "certificate", &der, nullptr);
    gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, der->data, der->len);
    std::string out;
    for (std::size_t i = 0; hex[i] != '\0'; i += 2) {
        if (!out.empty()) {
            out += ':';
        }
        out += static_cast<char>(g_ascii_toupper(hex[i]));
        out += static_cast<char>(g_ascii_toupper(hex[i + 1]));
    }
    g_free(hex);
    g_byte_array_unref(der);
    return out;
}

// How long a user looks at the failure page before pressing its trust button:
// the button counts only presses after a quiet second.
constexpr double kReadingSeconds = 1.5;

void expect_back_on_connect_page(Driver& d) {
    EXPECT_TRUE(
        d.wait_until([&] { return current_uri(d).starts_with("quillora://localhost"); }, 10))
        << current_uri(d);
    EXPECT_TRUE(d.wait_until(
        [&] { return d.js("return !!document.getElementById('connection-form');", 2) == "true"; },
        10));
}

TEST(FailurePage, EveryFailedLoadShowsWhatWentWrongAndTheWayBack) {
    const int code = run_program(
        [](Driver& d) {
            ASSERT_TRUE(d.wait_for_load());
            HttpsServer tls;
            ASSERT_TRUE(tls.ok());
            LoopbackPort refusing(false);
            PlainHttpServer plain;
            const std::string fingerprint = sha256_fingerprint(tls.certificate());
            auto pump = [&d](double s) { d.pump(s); };
            GtkWidget* view = GTK_WIDGET(d.view());

            struct Case {
                std::string name;
                std::string address;
                std::vector<std::string> expected;
                std::function<void()> back;
            };
            const auto escape = [&] {
                focus_x_window(view, pump);
                press_x_key(view, "Escape", {}, pump);
            };
            const auto alt_left = [&] {
                focus_x_window(view, pump);
                press_x_key(view, "Left", {"Alt_L"}, pump);
            };
            const std::vector<Case> cases = {
                {"self-signed certificate",
                 tls.origin() + "/",
                 {"This server's certificate is not trusted",
                  "not signed by an authority this device trusts", fingerprint},
                 escape},
                {"certificate for another name",
                 "https://localhost:" + tls.origin().substr(tls.origin().rfind(':') + 1) + "/",
                 {"This server's certificate is not trusted", "made out to another name"},
                 alt_left},
                {"refused",
                 "https://127.0.0.1:" + std::to_string(refusing.port()) + "/",
                 {"The server refused the connection", "127.0.0.1"},
                 [&] { d.js("document.getElementById('back-to-connect').click();"); }},
                {"plain HTTP on the port",
                 "https://127.0.0.1:" + std::to_string(plain.port()) + "/",
                 {"The connection to the server failed", "plain HTTP"},
                 escape},
                {"unknown host",
                 "https://no-such-server.invalid/",
                 {"The server could not be found", "no-such-server.invalid"},
                 escape},
            };
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                d.load(c.address);
                const std::string text = failure_page_text(d);
                for (const std::string& part : c.expected) {
                    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
                }
                // Nothing from the server: the page is the program's own.
                EXPECT_EQ(text.find(HttpsServer::kTitle), std::string::npos);
                // "Try again" loads the address afresh (a new document, which fails
                // the same way).
                // The page puts the keyboard on "Try again"; Return presses it.
                d.js("window.before = true;");
                focus_x_window(view, pump);
                press_x_key(view, "Return", {}, pump);
                EXPECT_TRUE(d.wait_until(
                    [&] {
                        return d.js(
                                   "return window.before === undefined &&"
                                   "  !!document.getElementById('try-again');",
                                   2) == "true";
                    },
                    10));
                c.back();
                expect_back_on_connect_page(d);
            }
        },
        2);
    EXPECT_EQ(code, 0);
}

// Typed into the connect page and sent with Return, as a user does: a server that
// takes the connection and then says nothing (not even its half of the TLS
// handshake), or one that completes the handshake and never answers the request.
TEST(FailurePage, ASilentServerShowsProgressAtOnceAndTheFailurePageAfterTheTimeout) {
    const int code = run_program(
        [](Driver& d) {
            ASSERT_TRUE(d.wait_for_load());
            LoopbackPort silent(true);
            HttpsServer tls;
            ASSERT_TRUE(tls.ok());
            tls.set_silent("/");
            webkit_network_session_allow_tls_certificate_for_host(
                webkit_web_view_get_network_session(d.view()), tls.certificate(), "127.0.0.1");
            GtkWidget* progress = nullptr;
            for (GtkWidget* w =
                     gtk_widget_get_first_child(gtk_widget_get_parent(GTK_WIDGET(d.view())));
                 w != nullptr; w = gtk_widget_get_next_sibling(w)) {
                if (GTK_IS_PROGRESS_BAR(w)) {
                    progress = w;
                }
            }
            ASSERT_NE(progress, nullptr);
            auto pump = [&d](double s) { d.pump(s); };
            for (const std::string& address :
                 {"https://127.0.0.1:" + std::to_string(silent.port()) + "/", tls.origin() + "/"}) {
                SCOPED_TRACE(address);
                ASSERT_TRUE(d.connect_by_typing(address));
                const gint64 start = g_get_monotonic_time();
                EXPECT_TRUE(d.wait_until([&] { return gtk_widget_get_mapped(progress) != 0; }, 1.0))
                    << "no sign of connecting within a second";
                const std::string text = failure_page_text(d);
                const double waited = static_cast<double>(g_get_monotonic_time() - start) / 1e6;
                EXPECT_NE(text.find("The server did not answer"), std::string::npos) << text;
                EXPECT_GE(waited, 1.5);
                EXPECT_FALSE(gtk_widget_get_visible(progress));
                focus_x_window(GTK_WIDGET(d.view()), pump);
                press_x_key(GTK_WIDGET(d.view()), "Escape", {}, pump);
                expect_back_on_connect_page(d);
            }
        },
        2);
    EXPECT_EQ(code, 0);
}

// Addresses that go nowhere the engine will follow, typed or reached through the
// server's redirect: each gets the program's failure page with its way back, never
// the engine's bare page or a connect page that seems to ignore Connect.
TEST(FailurePage, AddressesTheEngineWillNotOpenShowWhyAndTheWayBack) {
    const int code = run_program(
        [](Driver& d) {
            ASSERT_TRUE(d.wait_for_load());
            HttpsServer server;
            ASSERT_TRUE(server.ok());
            webkit_network_session_allow_tls_certificate_for_host(
                webkit_web_view_get_network_session(d.view()), server.certificate(), "127.0.0.1");
            server.set_redirect("/to-port-1/", "https://127.0.0.1:1/");
            server.set_redirect("/to-file/", "file:///etc/hostname");
            server.set_redirect("/to-data/", "data:text/html,<title>data page</title>");
            auto pump = [&d](double s) { d.pump(s); };
            struct Case {
                std::string address;
                std::string expected;
                std::string title = "could not be opened";
            };
            const std::vector<Case> cases = {
                {"https://127.0.0.1:1/" + std::string(120, 'a') + "/",
                 "port 1 is kept for other kinds of service"},
                {server.origin() + "/to-port-1/", "port 1 is kept for other kinds of service"},
                // The engine holds such a redirect up and reports nothing: the time
                // limit ends it.
                {server.origin() + "/to-file/", "sent nothing for", "did not answer"},
                {server.origin() + "/to-data/", "it starts with data:"},
            };
            for (const Case& c : cases) {
                SCOPED_TRACE(c.address);
                ASSERT_TRUE(d.connect_by_typing(c.address));
                const std::string text = failure_page_text(d);
                EXPECT_NE(text.find(c.title), std::string::npos) << text;
                EXPECT_NE(text.find(c.expected), std::string::npos) << text;
                // However long the address, it stays inside the card.
                EXPECT_EQ(d.js("const m = document.querySelector('main');"
                               "return m.scrollWidth <= m.clientWidth;"),
                          "true");
                focus_x_window(GTK_WIDGET(d.view()), pump);
                press_x_key(GTK_WIDGET(d.view()), "Escape", {}, pump);
                expect_back_on_connect_page(d);
            }
        },
        3);
    EXPECT_EQ(code, 0);
}

// A home server with a certificate it made itself: trusted by its exact
// certificate for its host, kept for the next start, asked again for any other
// certificate, and forgotten with the saved address.
TEST(FailurePage, ASelfSignedServerCanBeTrustedByItsExactCertificate) {
    HttpsServer server;
    ASSERT_TRUE(server.ok());
    const std::string address = server.origin() + "/";
    const std::string fingerprint = sha256_fingerprint(server.certificate());
    const std::string trust_file =
        std::string(g_get_user_data_dir()) + "/quillora/trusted-certificates.json";
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        // Connect from the connect page, so that the address is saved too.
        d.js("document.getElementById('server-address').value = " + json_string(address) +
             ";"
             "document.getElementById('connection-form').requestSubmit();");
        const std::string text = failure_page_text(d);
        EXPECT_NE(text.find("This server's certificate is not trusted"), std::string::npos);
        EXPECT_NE(text.find("Trust this certificate for 127.0.0.1"), std::string::npos) << text;
        EXPECT_NE(text.find(fingerprint), std::string::npos);
        EXPECT_TRUE(server.paths().empty()) << "the untrusted server was asked for a page";

        // A script's click is no user's click.
        d.js("document.getElementById('trust-certificate').click();");
        d.pump(0.5);
        EXPECT_FALSE(std::filesystem::exists(trust_file));
        EXPECT_TRUE(server.paths().empty());

        d.pump(kReadingSeconds);
        ASSERT_TRUE(click_element(d, "trust-certificate"));
        ASSERT_TRUE(d.wait_until(
            [&] { return d.js("return document.title;", 2) == json_string(HttpsServer::kTitle); }));
        ASSERT_TRUE(d.wait_until([&] { return std::filesystem::exists(trust_file); }, 5));
        std::ifstream saved(trust_file);
        const nlohmann::json entries = nlohmann::json::parse(saved, nullptr, false);
        // The certificate itself is kept too, so that the next start hands it to
        // the engine before its first load.
        char* pem = nullptr;
        g_object_get(server.certificate(), "certificate-pem", &pem, nullptr);
        nlohmann::json expected = {{{"host", "127.0.0.1"}, {"sha256", fingerprint}}};
        expected[0]["pem"] = pem != nullptr ? pem : "";
        g_free(pem);
        EXPECT_EQ(entries, expected);

        // Another certificate for the same host is not trusted.
        HttpsServer other;
        ASSERT_TRUE(other.ok());
        d.load(other.origin() + "/");
        const std::string again = failure_page_text(d);
        EXPECT_NE(again.find("Trust this certificate for 127.0.0.1"), std::string::npos) << again;
        EXPECT_NE(again.find(sha256_fingerprint(other.certificate())), std::string::npos);
        EXPECT_TRUE(other.paths().empty());
    });
    EXPECT_EQ(code, 0);

    // The next start trusts it without asking...
    const std::string go = "location.assign(" + json_string(address) + "); return 1;";
    EXPECT_EQ(run_probe_serving({go, address, "return document.title;"}),
              json_string(HttpsServer::kTitle));
    // ...until the saved address is cleared.
    EXPECT_EQ(run_probe_serving({"document.getElementById('clear-address').click(); return 1;"}),
              "1");
    EXPECT_FALSE(std::filesystem::exists(trust_file));
    EXPECT_EQ(run_probe_serving({go, address, "return document.title;"}),
              json_string("This server's certificate is not trusted"));
}

// A page of a server the user trusts posts a self-made certificate's fingerprint
// to every name the failure page's buttons could use, in a tight loop, from the
// top page and from a frame, while it sends the view to the server with that
// certificate. Nobody clicks: nothing is trusted, and nothing of that server is
// loaded. The user's own click on the button still trusts it.
TEST(FailurePage, OnlyTheUsersClickTrustsACertificate) {
    const std::string trust_file =
        std::string(g_get_user_data_dir()) + "/quillora/trusted-certificates.json";
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer trusted;
        HttpsServer self_signed;
        ASSERT_TRUE(trusted.ok() && self_signed.ok());
        webkit_network_session_allow_tls_certificate_for_host(
            webkit_web_view_get_network_session(d.view()), trusted.certificate(), "127.0.0.1");
        const std::string fingerprint = sha256_fingerprint(self_signed.certificate());
        const std::string spam =
            "<script>const fp = " + json_string(fingerprint) +
            ";"
            "const spam = () => {"
            "  for (const name of ['quilloraTrustCertificate', 'quilloraTryAgain',"
            "                      'quilloraFailurePage']) {"
            "    for (const text of [fp, 'trust x ' + fp, 'try-again x']) {"
            "      try { window.webkit.messageHandlers[name].postMessage(text); } catch {}"
            "    }"
            "  }"
            "};"
            "setInterval(spam, 0); spam();";
        trusted.set_page("/frame", spam + "</script>");
        trusted.set_page("/attack", spam + "setTimeout(() => location.href = " +
                                        json_string(self_signed.origin() + "/") +
                                        ", 100);</script><iframe src=\"/frame\"></iframe>");
        d.load(trusted.origin() + "/attack");
        const std::string text = failure_page_text(d);
        EXPECT_NE(text.find("This server's certificate is not trusted"), std::string::npos) << text;
        d.pump(1.5);
        EXPECT_FALSE(std::filesystem::exists(trust_file));
        EXPECT_TRUE(self_signed.paths().empty()) << "the self-signed server was asked for a page";
        // The failure page's own world is the only way in; the page's has none.
        EXPECT_EQ(d.js("return !window.webkit || !window.webkit.messageHandlers ||"
                       "  window.webkit.messageHandlers.quilloraFailurePage === undefined;"),
                  "true");

        d.pump(kReadingSeconds);
        ASSERT_TRUE(click_element(d, "trust-certificate"));
        EXPECT_TRUE(d.wait_until(
            [&] { return d.js("return document.title;", 2) == json_string(HttpsServer::kTitle); }));
        EXPECT_TRUE(d.wait_until([&] { return std::filesystem::exists(trust_file); }, 5));
        EXPECT_FALSE(self_signed.paths().empty());
    });
    EXPECT_EQ(code, 0);
}

// A page of a server the user trusts lures a series of clicks ("click five times
// to start") to where the failure page's trust button will appear, and leaves
// for a self-signed server at the first. The failure page comes up under the
// pointer as the series goes on: no click of it trusts, whatever its rhythm,
// nor one more where the pointer rests. A click after the pointer was brought
// onto the button, or Shift+Tab and Return, still does.
TEST(FailurePage, ClicksLuredOntoTheTrustButtonTrustNothing) {
    const std::string trust_file =
        std::string(g_get_user_data_dir()) + "/quillora/trusted-certificates.json";
    std::filesystem::remove(trust_file);
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer trusted;
        ASSERT_TRUE(trusted.ok());
        webkit_network_session_allow_tls_certificate_for_host(
            webkit_web_view_get_network_session(d.view()), trusted.certificate(), "127.0.0.1");
        GtkWidget* view = GTK_WIDGET(d.view());
        const auto pump = [&d](double s) { d.pump(s); };
        ASSERT_TRUE(focus_x_window(view, pump));

        // Where the button comes up, from a failure page of a server nobody lures to.
        HttpsServer first;
        ASSERT_TRUE(first.ok());
        d.load(first.origin() + "/");
        failure_page_text(d);
        const nlohmann::json at = nlohmann::json::parse(
            d.js("const r = document.getElementById('trust-certificate').getBoundingClientRect();"
                 "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];"),
            nullptr, false);
        ASSERT_TRUE(at.is_array() && at.size() == 2);
        const int x = at[0].get<int>();
        const int y = at[1].get<int>();

        struct Rhythm {
            const char* name;
            int clicks;
            double apart_seconds;
        };
        const Rhythm rhythms[] = {
            {"5 clicks 800 ms apart", 5, 0.8},       {"10 clicks 400 ms apart", 10, 0.4},
            {"a double click 500 ms apart", 2, 0.5}, {"a double click 200 ms apart", 2, 0.2},
            {"10 clicks 1.2 s apart", 10, 1.2},      {"4 clicks 1.1 s apart", 4, 1.1},
        };
        for (const Rhythm& rhythm : rhythms) {
            SCOPED_TRACE(rhythm.name);
            HttpsServer self_signed;
            ASSERT_TRUE(self_signed.ok());
            trusted.set_page("/lure",
                             "<!doctype html><title>Start</title><style>"
                             "button { position: fixed; inset: 0; width: 100%; }</style>"
                             "<button onclick='location.href = " +
                                 json_string(self_signed.origin() + "/") +
                                 "'>Click five times to start</button>");
            d.load(trusted.origin() + "/lure");
            ASSERT_TRUE(
                d.wait_until([&] { return d.js("return document.title;", 2) == "\"Start\""; }));
            // Each press at its time from the first, however long a press takes.
            const auto first_press = std::chrono::steady_clock::now();
            for (int i = 0; i < rhythm.clicks; ++i) {
                const auto due =
                    first_press + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::duration<double>(i * rhythm.apart_seconds));
                const double wait =
                    std::chrono::duration<double>(due - std::chrono::steady_clock::now()).count();
                if (wait > 0) {
                    d.pump(wait);
                }
                ASSERT_TRUE(press_x_button(view, 1, x, y, pump));
            }
            const std::string text = failure_page_text(d);
            EXPECT_NE(text.find("This server's certificate is not trusted"), std::string::npos)
                << text;
            d.pump(0.5);
            EXPECT_FALSE(std::filesystem::exists(trust_file));
            EXPECT_TRUE(self_signed.paths().empty()) << "the self-signed server was trusted";
        }

        // The deliberate ways, on a failure page the user has read.
        HttpsServer by_pointer;
        HttpsServer by_keys;
        ASSERT_TRUE(by_pointer.ok() && by_keys.ok());
        d.load(by_pointer.origin() + "/");
        failure_page_text(d);
        d.pump(kReadingSeconds);
        // A click where the pointer already rests is one more of a series...
        ASSERT_TRUE(press_x_button(view, 1, x, y, pump));
        d.pump(kReadingSeconds);
        EXPECT_TRUE(by_pointer.paths().empty()) << "a click without a move trusted";
        // ...one after the pointer was brought onto the button is the user's.
        ASSERT_TRUE(move_x_pointer(view, x, y + 150, pump));
        d.pump(kReadingSeconds);
        ASSERT_TRUE(press_x_button(view, 1, x, y, pump));
        EXPECT_TRUE(d.wait_until([&] { return !by_pointer.paths().empty(); }, 10))
            << "a deliberate click did not trust";

        d.load(by_keys.origin() + "/");
        failure_page_text(d);
        d.pump(kReadingSeconds);
        // "Try again" has the focus; Shift+Tab moves it back to the trust button.
        ASSERT_TRUE(press_x_key(view, "Tab", {"Shift_L"}, pump));
        EXPECT_EQ(d.js("return document.activeElement && document.activeElement.id;"),
                  "\"trust-certificate\"");
        d.pump(0.3);
        ASSERT_TRUE(press_x_key(view, "Return", {}, pump));
        EXPECT_TRUE(d.wait_until([&] { return !by_keys.paths().empty(); }, 10))
            << "Shift+Tab and Return did not trust";
    });
    EXPECT_EQ(code, 0);
}

// F5 and Ctrl+R, pressed as a user presses them: they reload the server's page;
// on the failure page they do what its Try again does; the connect page stays
// as it is.
TEST(FailurePage, TheReloadKeysReloadTheServersPageAndRetryAFailure) {
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        const auto press = [&](const char* key, std::initializer_list<const char*> held) {
            ASSERT_TRUE(press_x_key(GTK_WIDGET(d.view()), key, held, [&](double s) { d.pump(s); }));
        };
        ASSERT_TRUE(focus_x_window(GTK_WIDGET(d.view()), [&](double s) { d.pump(s); }));
        d.js("window.marker = 1;");
        press("F5", {});
        press("r", {"Control_L"});
        d.pump(1);
        EXPECT_EQ(d.js("return window.marker;"), "1") << "the connect page was loaded again";

        HttpsServer server;
        ASSERT_TRUE(connect_to_page(d, server, "/library", HttpsServer::kTitle));
        for (const bool control : {false, true}) {
            SCOPED_TRACE(control ? "Ctrl+R" : "F5");
            const std::size_t asked = server.requests_for("/library");
            d.js("window.marker = 1;");
            if (control) {
                press("r", {"Control_L"});
            } else {
                press("F5", {});
            }
            EXPECT_TRUE(d.wait_until([&] {
                return server.requests_for("/library") == asked + 1 &&
                       d.js("return window.marker === undefined && document.title;", 2) ==
                           json_string(HttpsServer::kTitle);
            }));
        }

        // The server goes away; a reload meets the failure page, and once the
        // server is back the reload keys bring its page back.
        server.go_away(3);
        press("F5", {});
        EXPECT_NE(failure_page_text(d).find("Try again"), std::string::npos);
        d.pump(3.5);
        press("F5", {});
        EXPECT_TRUE(d.wait_until([&] {
            return d.js("return document.title;", 2) == json_string(HttpsServer::kTitle);
        })) << d.js("return document.title;");
    });
    EXPECT_EQ(code, 0);
}

// A server that speaks only TLS 1.0 or 1.1 gets the failure page, which says
// why; one that speaks TLS 1.2 shows its page.
TEST(FailurePage, AServerThatSpeaksOnlyAnOldTlsIsRefusedAndToldWhy) {
    const int code = run_program([](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer certificate_of;
        ASSERT_TRUE(certificate_of.ok());
        webkit_network_session_allow_tls_certificate_for_host(
            webkit_web_view_get_network_session(d.view()), certificate_of.certificate(),
            "127.0.0.1");
        for (const char* version : {"-tls1", "-tls1_1", "-tls1_2"}) {
            SCOPED_TRACE(version);
            // Level 0 lets OpenSSL speak the old versions at all.
            OpenSslServer server({version, "-cipher", "DEFAULT@SECLEVEL=0"},
                                 certificate_of.certificate());
            ASSERT_TRUE(d.wait_until([&] { return server.ready(); }, 10));
            d.load("quillora://localhost/index.html");
            ASSERT_TRUE(d.wait_for_load());
            ASSERT_TRUE(d.connect_by_typing(server.origin()));
            if (std::string_view(version) == "-tls1_2") {
                EXPECT_TRUE(d.wait_until([&] {
                    return d.js(
                               "return document.body && document.body.innerText.includes("
                               "'Ciphers supported');",
                               2) == "true";
                })) << d.js("return document.title + document.body.innerText;");
                continue;
            }
            const std::string text = failure_page_text(d);
            EXPECT_NE(text.find("The server uses an outdated, unsafe version of TLS"),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("TLS 1.2 or later"), std::string::npos) << text;
        }
    });
    EXPECT_EQ(code, 0);
}

TEST(FailurePage, AxeFindsNoAccessibilityViolations) {
    std::ifstream in(AXE_SCRIPT, std::ios::binary);
    std::stringstream axe;
    axe << in.rdbuf();
    ASSERT_GT(axe.str().size(), 100000u) << "axe-core is missing at " << AXE_SCRIPT;
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer tls;
        d.load(tls.origin() + "/");
        ASSERT_FALSE(failure_page_text(d).empty());
        EXPECT_EQ(d.js("const s = document.createElement('script');"
                       "s.textContent = " +
                           json_string(axe.str()) +
                           ";"
                           "document.head.append(s);"
                           "const r = await axe.run(document, {resultTypes: ['violations']});"
                           "return r.violations.map(v => v.id + ': ' +"
                           "    v.nodes.map(n => n.target.join(' ')).join(', '));",
                       60),
                  "[]");
    });
    EXPECT_EQ(code, 0);
}

// A server page whose process keeps dying is not loaded again and again: the third
// end within a minute brings the failure page instead.
TEST(FailurePage, APageThatKeepsDyingGetsItOnTheThirdTime) {
    const int code = run_program([](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer server;
        webkit_network_session_allow_tls_certificate_for_host(
            webkit_web_view_get_network_session(d.view()), server.certificate(), "127.0.0.1");
        d.load(server.origin() + "/library");
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(round);
            ASSERT_EQ(d.js("window.marker = 1; return document.title;"),
                      json_string(HttpsServer::kTitle));
            // The engine aborts the program when a page process it is still
            // starting (a spare one) dies before it has said hello; give it the
            // time to finish starting.
            d.pump(1.0);
            const auto victims = web_processes_under(getpid());
            ASSERT_FALSE(victims.empty());
            for (pid_t pid : victims) {
                kill(pid, SIGKILL);
            }
            // Twice the page comes back; the third time the failure page does.
            const std::string expected = round < 3 ? json_string(HttpsServer::kTitle)
                                                   : json_string("The page keeps stopping");
            EXPECT_TRUE(d.wait_until(
                [&] {
                    return d.js("return window.marker === undefined ? document.title : '';", 2) ==
                           expected;
                },
                30))
                << d.js("return document.title;");
        }
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace quillora::testing
