// Links to what the engine cannot show (mail, a torrent, a game), as a server's
// interface has them: the page stays where it is, and only the user's own click
// reaches the desktop's handler, after a question where that starts a program.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <webkit/webkit.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/script_text.h"
#include "harness.h"
#include "https_server.h"
#include "x_input.h"

namespace quillora::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLinks = R"(<!doctype html><title>Links</title>
<style>a { display: block; position: fixed; left: 0; width: 300px; height: 60px; }</style>
<a id="mail" style="top: 0" href="mailto:admin@nas.lan">Mail the admin</a>
<a id="magnet" style="top: 100px" href="magnet:?xt=urn:btih:abc">Download</a>
<a id="own" style="top: 200px" href="mailto:own@nas.lan">Handled by the page</a>
<script>
document.getElementById('own').addEventListener('click', (e) => e.preventDefault());
</script>)";

// A desktop handler for mailto: and magnet: that notes each address it gets.
fs::path install_link_handler() {
    const fs::path home = std::getenv("HOME");
    fs::path noted = home / "handed-to-desktop.txt";
    const fs::path script = home / "link-handler.sh";
    std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> " << noted.string() << "\n";
    chmod(script.c_str(), 0755);
    fs::create_directories(home / ".local/share/applications");
    std::ofstream(home / ".local/share/applications/quillora-test-links.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test links\nExec=" << script.string()
        << " %u\nMimeType=x-scheme-handler/mailto;x-scheme-handler/magnet;\n";
    fs::create_directories(home / ".config");
    std::ofstream(home / ".config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/mailto=quillora-test-links.desktop\n"
           "x-scheme-handler/magnet=quillora-test-links.desktop\n";
    return noted;
}

std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

GtkWidget* question_shown() {
    GListModel* windows = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
        auto* window = static_cast<GtkWidget*>(g_list_model_get_item(windows, i));
        g_object_unref(window);
        if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(window)) {
            return window;
        }
    }
    return nullptr;
}

TEST(OutsideLinks, ThePageStaysAndOnlyTheUsersClickReachesTheDesktop) {
    const fs::path noted = install_link_handler();
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer server;
        server.set_page("/links", kLinks);
        ASSERT_TRUE(connect_to_page(d, server, "/links", "Links"));
        const auto pump = [&](double s) { d.pump(s); };
        const auto click = [&](int y) {
            ASSERT_TRUE(press_x_button(GTK_WIDGET(d.view()), 1, 150, y, pump));
        };
        const auto page_stayed = [&] {
            return d.js("return window.marker === 1 && document.title;", 2) == "\"Links\"";
        };
        d.js("window.marker = 1;");

        // The page sends itself elsewhere, or clicks its own link: it stays as it
        // is, and nothing reaches the desktop.
        for (const char* target : {"magnet:?xt=urn:btih:abc", "ftp://127.0.0.1/", "steam://run/10",
                                   "x-made-up:1", "mailto:admin@nas.lan", "file:///etc/passwd"}) {
            SCOPED_TRACE(target);
            d.js("location.href = " + json_string(target) + ";");
            d.pump(1);
            EXPECT_TRUE(page_stayed());
        }
        d.js("document.getElementById('mail').click();");
        d.pump(1);
        EXPECT_TRUE(page_stayed());
        EXPECT_EQ(read(noted), "");

        // The user's click on a mail link: the desktop's mail handler gets it.
        click(30);
        EXPECT_TRUE(d.wait_until([&] { return read(noted) == "mailto:admin@nas.lan\n"; }, 10))
            << read(noted);
        EXPECT_TRUE(page_stayed());
        // A link the page handles itself stays the page's.
        click(230);
        d.pump(1.5);
        EXPECT_EQ(read(noted), "mailto:admin@nas.lan\n");

        // A torrent link starts a program: asked first. Escape, or Return at once,
        // starts nothing; its Open does.
        for (const char* key : {"Escape", "Return"}) {
            SCOPED_TRACE(key);
            click(130);
            ASSERT_TRUE(d.wait_until([&] { return question_shown() != nullptr; }, 10));
            ASSERT_TRUE(press_x_key(question_shown(), key, {}, pump));
            EXPECT_TRUE(d.wait_until([&] { return question_shown() == nullptr; }, 5));
            d.pump(1);
            EXPECT_EQ(read(noted), "mailto:admin@nas.lan\n");
        }
        click(130);
        ASSERT_TRUE(d.wait_until([&] { return question_shown() != nullptr; }, 10));
        ASSERT_TRUE(press_x_key(question_shown(), "o", {"Alt_L"}, pump));
        EXPECT_TRUE(d.wait_until(
            [&] { return read(noted) == "mailto:admin@nas.lan\nmagnet:?xt=urn:btih:abc\n"; }, 10))
            << read(noted);
        EXPECT_TRUE(page_stayed());
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace quillora::testing
