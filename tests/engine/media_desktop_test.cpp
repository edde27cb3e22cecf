// What the desktop sees of playback in the program's window: the media controls
// on the session bus, full screen and the ways out of it, and the inhibition
// that keeps the screen on or the machine awake.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/script_text.h"
#include "harness.h"
#include "https_server.h"
#include "media_server.h"
#include "window_manager.h"
#include "x_capture.h"
#include "x_input.h"

namespace quillora::testing {
namespace {

using nlohmann::json;

// The session bus the desktop session gives the test.
GDBusConnection* session_bus() {
    // The connection is made on the first call and kept for the life of the process; a failed
    // first attempt is kept as null too, which is why the first test asserts on it before using
    // the bus.
    static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    return bus;
}

// Makes one blocking call with a limit of 2000 ms. The caller owns the reply and must unref it. On
// a D-Bus error it returns null after ADD_FAILURE, which marks the test failed but doesn't leave
// it, so each caller checks for null before unpacking.
GVariant* bus_call(const std::string& name, const char* path, const char* interface,
                   const char* method, GVariant* parameters) {
    GError* error = nullptr;
    GVariant* result = g_dbus_connection_call_sync(session_bus(), name.c_str(), path, interface,
                                                   method, parameters, nullptr,
                                                   G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    if (error != nullptr) {
        ADD_FAILURE() << method << ": " << error->message;
        g_clear_error(&error);
    }
    return result;
}

// The names on the bus that start with `prefix`.
std::vector<std::string> bus_names(const std::string& prefix) {
    std::vector<std::string> found;
    GVariant* reply = bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "ListNames", nullptr);
    if (reply == nullptr) {
        return found;
    }
    GVariantIter* names = nullptr;
    // The "as" format allocates an iterator, which has to be freed separately from the reply.
    g_variant_get(reply, "(as)", &names);
    const char* name = nullptr;
    // With "&s" the name points into the reply's own memory, so matches are copied into `found`
    // before the reply is released.
    while (g_variant_iter_next(names, "&s", &name)) {
        if (std::string_view(name).starts_with(prefix)) {
            found.emplace_back(name);
        }
    }
    g_variant_iter_free(names);
    g_variant_unref(reply);
    return found;
}

constexpr const char* kMprisPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

// A property of the player as text (GVariant's own notation).
std::string player_property(const std::string& name, const char* interface, const char* property) {
    // Properties.Get wraps its answer in a variant, hence the "(v)" unpacking below. A failed call
    // gives an empty string, which no printed value equals, so polling callers simply see no
    // match.
    GVariant* reply = bus_call(name, kMprisPath, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", interface, property));
    if (reply == nullptr) {
        return "";
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // FALSE leaves out type annotations but strings keep their quotes, so a status of Playing
    // comes back as 'Playing' with the quotes, and callers compare against that form.
    gchar* text = g_variant_print(value, FALSE);
    std::string result = text;
    g_free(text);
    g_variant_unref(value);
    g_variant_unref(reply);
    return result;
}

// Starts a track with known tags, finds its player on the bus, compares what the bus reports with
// those tags, then sends player commands over the bus and checks that the page received them in
// order.
TEST(Media, TheDesktopSeesAndControlsWhatPlays) {
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        ASSERT_NE(session_bus(), nullptr);
        HttpsServer& server = media_server(d);
        open_player(d, server,
                    "src=/test/files/tone.mp3&kind=audio&title=Night%20Drive&artist=The%20Loopbacks"
                    "&album=Local%20Hosts");
        // play_report returns once playback has passed 0.3 s, on an error or at its timeout, so
        // this assertion stops the test before the bus is searched for a player that never
        // started.
        ASSERT_GT(play_report(d, 0.3)["time"].get<double>(), 0.3);

        std::string player;
        // The name and the metadata are polled together, because a player can be on the bus before
        // the page's title has reached it. The list of names is read afresh on each try.
        ASSERT_TRUE(d.wait_until(
            [&] {
                const auto names = bus_names("org.mpris.MediaPlayer2.");
                player = names.empty() ? "" : names.front();
                return !player.empty() &&
                       player_property(player, kPlayer, "Metadata").find("Night Drive") !=
                           std::string::npos;
            },
            10))
            << "no media player with the page's metadata on the session bus";
        EXPECT_EQ(player_property(player, "org.mpris.MediaPlayer2", "Identity"), "'Quillora'");
        const std::string metadata = player_property(player, kPlayer, "Metadata");
        EXPECT_NE(metadata.find("'xesam:title': <'Night Drive'>"), std::string::npos) << metadata;
        // The artist is a list of strings in MPRIS, so it prints in square brackets, unlike the
        // title and the album.
        EXPECT_NE(metadata.find("'xesam:artist': <['The Loopbacks']>"), std::string::npos)
            << metadata;
        EXPECT_NE(metadata.find("'xesam:album': <'Local Hosts'>"), std::string::npos) << metadata;
        EXPECT_EQ(player_property(player, kPlayer, "PlaybackStatus"), "'Playing'");

        // Media keys arrive as these calls from the desktop.
        for (const char* method : {"Pause", "Next", "Previous", "Play"}) {
            // A method without results still answers with an empty tuple, which has to be
            // released.
            if (GVariant* reply = bus_call(player, kMprisPath, kPlayer, method, nullptr)) {
                g_variant_unref(reply);
            }
            // Running the loop between calls gives the page time to handle one action before the
            // next is sent, which the ordered comparison below relies on.
            d.pump(0.3);
            // Pause is checked inside the loop because the closing Play undoes it; the state after
            // Play is checked once the loop is over.
            if (std::string_view(method) == "Pause") {
                EXPECT_TRUE(d.wait_until(
                    [&] {
                        return player_property(player, kPlayer, "PlaybackStatus") == "'Paused'";
                    },
                    5));
                EXPECT_EQ(d.js("return media.paused;"), "true");
            }
        }
        // Comparing the joined list checks order and count at once: a missing, repeated or swapped
        // action gives a different string. Next and Previous reach the page under the names
        // nexttrack and previoustrack.
        EXPECT_TRUE(d.wait_until(
            [&] {
                return d.js("return report.actions.join();", 2) ==
                       json_string("pause,nexttrack,previoustrack,play");
            },
            5))
            << d.js("return report.actions;");
        EXPECT_EQ(d.js("return media.paused;"), "false");
    });
    EXPECT_EQ(code, 0);
}

// Looks only at the direct children of the window's content widget, and returns a borrowed
// pointer, or null when no menu bar is among them.
GtkWidget* find_menubar(GtkWindow* window) {
    GtkWidget* container = gtk_window_get_child(window);
    for (GtkWidget* child = gtk_widget_get_first_child(container); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_POPOVER_MENU_BAR(child)) {
            return child;
        }
    }
    return nullptr;
}

// Clicks the player's full-screen button with the real mouse.
bool click_full_screen_button(Driver& d) {
    // Asks the page for the button's centre: one at x 10, y 20 that is 40 wide and 30 high gives
    // [30, 35]. Parsing runs without exceptions, so an unreadable answer becomes a non-array value
    // and the function returns false.
    const json box =
        json::parse(d.js("const r = document.getElementById('full-screen').getBoundingClientRect();"
                         "return [r.x + r.width / 2, r.y + r.height / 2];",
                         2),
                    nullptr, false);
    if (!box.is_array()) {
        return false;
    }
    return press_x_button(GTK_WIDGET(d.view()), 1, box[0].get<int>(), box[1].get<int>(),
                          [&d](double s) { d.pump(s); });
}

TEST(Media, FullScreenVideoFillsTheScreenAndEveryWayOutRestoresTheWindow) {
    // Under X11 a window goes full screen by asking the window manager, so one has to be running
    // before the program opens its window and until it has closed.
    WindowManager manager;
    ASSERT_TRUE(manager.started());
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer& server = media_server(d);
        open_player(d, server, "src=/test/files/h264-aac.mp4&loop=1");
        ASSERT_GT(play_report(d, 0.3)["time"].get<double>(), 0.3);
        GtkWindow* window = d.window();
        GtkWidget* menubar = find_menubar(window);
        ASSERT_NE(menubar, nullptr);
        auto pump = [&d](double s) { d.pump(s); };

        // One way of leaving full screen; the name labels failures through SCOPED_TRACE.
        struct Way {
            const char* name;
            std::function<void()> leave;
        };
        const std::vector<Way> ways = {
            {"Escape", [&] { press_x_key(GTK_WIDGET(d.view()), "Escape", {}, pump); }},
            {"the player's button", [&] { click_full_screen_button(d); }},
            {"F11", [&] { press_x_key(GTK_WIDGET(d.view()), "F11", {}, pump); }},
        };
        // Counts the changes expected so far over all rounds, since the page's list is never
        // reset: entering in the second round expects 3 entries, and the last exit expects 6.
        // expect_full_screen must therefore be called exactly once per change.
        int changes = 0;
        // Full screen: the window fills the screen, the bar is gone and the page
        // has the whole screen; after it, all of that is as it was. Either way the
        // page hears of the change.
        auto expect_full_screen = [&](bool full) {
            // The window state changes asynchronously, so it is polled. Comparing with 0 first
            // turns the gboolean into a bool that can be matched against `full`.
            EXPECT_TRUE(
                d.wait_until([&] { return (gtk_window_is_fullscreen(window) != 0) == full; }, 5));
            EXPECT_TRUE(
                d.wait_until([&] { return (gtk_widget_get_visible(menubar) != 0) == !full; }, 5));
            const std::string size = full ? "[1600,1000]" : "[1280,820]";
            EXPECT_TRUE(d.wait_until(
                [&] { return d.js("return [innerWidth, innerHeight];", 2) == size; }, 5));
            changes += 1;
            // The count has to match exactly, so a change the page hears of twice fails here as
            // well as one it never hears of.
            EXPECT_TRUE(d.wait_until(
                [&] {
                    return d.js("return report.fullscreen.length;", 2) == std::to_string(changes);
                },
                5));
            // Without a full-screen element the expression yields null itself, not an id, so the
            // two states compare as "stage" in quotes and a bare null.
            EXPECT_EQ(d.js("return document.fullscreenElement && document.fullscreenElement.id;"),
                      full ? json_string("stage") : "null");
        };
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name);
            // Each round enters by the button, and only the way out differs. A failed click ends
            // the test here, as the checks after it would just run into their timeouts.
            ASSERT_TRUE(click_full_screen_button(d));
            expect_full_screen(true);
            way.leave();
            expect_full_screen(false);
        }
        // Three rounds of entering and leaving make six entries, alternating between the element's
        // id and null.
        EXPECT_EQ(d.js("return report.fullscreen;"),
                  "[\"stage\",null,\"stage\",null,\"stage\",null]");
        EXPECT_EQ(d.js("return media.paused;"), "false") << "full screen stopped the film";
    });
    EXPECT_EQ(code, 0);
}

// Stands in for the desktop's inhibit portal on the session bus, on a connection of
// its own, and keeps every inhibition asked for.
class InhibitPortal {
  public:
    // One record per Inhibit call. Records are marked closed rather than removed, because their
    // position is tied to the request path handed to the caller.
    struct Inhibition {
        std::string window;
        unsigned flags = 0;
        std::string reason;
        bool closed = false;
    };

    // Registers the Inhibit object before asking for the bus name, so that whoever sees the name
    // finds the object behind it. GDBus runs the handlers in the main context that is this
    // thread's default at registration, so they are served only while that loop runs. On a failed
    // connection the constructor returns early and ok() stays false.
    InhibitPortal() {
        connection_ = g_dbus_connection_new_for_address_sync(
            g_getenv("DBUS_SESSION_BUS_ADDRESS"),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (connection_ == nullptr) {
            return;
        }
        // GDBus takes plain function pointers, which the + makes from a lambda without captures;
        // the object itself comes back as `self`, from the `this` given at registration.
        static const GDBusInterfaceVTable inhibit_table = {
            +[](GDBusConnection*, const char*, const char*, const char*, const char*,
                GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
                static_cast<InhibitPortal*>(self)->inhibit(parameters, invocation);
            },
            nullptr,
            nullptr,
            {}};
        // The order of the interfaces matters: index 0 is registered as the portal below, and
        // index 1 is kept for the request objects.
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.portal.Inhibit'><method name='Inhibit'>"
            "<arg type='s' direction='in'/><arg type='u' direction='in'/>"
            "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/>"
            "</method></interface>"
            "<interface name='org.freedesktop.portal.Request'><method name='Close'/>"
            "</interface></node>",
            nullptr);
        // Takes its own reference, because the node is released below while inhibit() needs this
        // description for every later call.
        request_interface_ = g_dbus_interface_info_ref(node->interfaces[1]);
        g_dbus_connection_register_object(connection_, "/org/freedesktop/portal/desktop",
                                          node->interfaces[0], &inhibit_table, this, nullptr,
                                          nullptr);
        g_dbus_node_info_unref(node);
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        // Any reply to RequestName counts as success; an error or a timeout leaves the flag false.
        owned_ = reply != nullptr;
        if (reply != nullptr) {
            g_variant_unref(reply);
        }
    }
    ~InhibitPortal() {
        if (request_interface_ != nullptr) {
            g_dbus_interface_info_unref(request_interface_);
        }
        g_clear_object(&connection_);
    }
    // The registered handlers hold this object's address, and the destructor releases its
    // references, so a copy would be released twice.
    InhibitPortal(const InhibitPortal&) = delete;
    InhibitPortal& operator=(const InhibitPortal&) = delete;

    bool ok() const { return owned_; }
    const std::vector<Inhibition>& inhibitions() const { return inhibitions_; }
    // The flags of the inhibitions still held, in the order they were asked for.
    std::vector<unsigned> held() const {
        // Closed records are skipped: after a film has let go and music has started, the history
        // holds two records but this returns only the music's flags.
        std::vector<unsigned> out;
        for (const Inhibition& i : inhibitions_) {
            if (!i.closed) {
                out.push_back(i.flags);
            }
        }
        return out;
    }

  private:
    // Records the request, publishes a Request object for it and answers with that object's path,
    // on which the caller later calls Close to end the inhibition.
    void inhibit(GVariant* parameters, GDBusMethodInvocation* invocation) {
        const char* window = nullptr;
        guint32 flags = 0;
        GVariant* options = nullptr;
        // The window string is borrowed from `parameters`, while "@a{sv}" gives a new reference to
        // the options that must be released.
        g_variant_get(parameters, "(&su@a{sv})", &window, &flags, &options);
        const char* reason = "";
        // The lookup leaves `reason` as the empty string when the option is absent. A found string
        // belongs to `options`, so the record copies it before the unref.
        g_variant_lookup(options, "reason", "&s", &reason);
        inhibitions_.push_back({window, flags, reason, false});
        g_variant_unref(options);
        // The number is the list's size after the push, so the first inhibition gets a path ending
        // in /1 and sits at index 0.
        const std::string path =
            "/org/freedesktop/portal/desktop/request/test/" + std::to_string(inhibitions_.size());
        static const GDBusInterfaceVTable request_table = {
            +[](GDBusConnection*, const char*, const char* object_path, const char*, const char*,
                GVariant*, GDBusMethodInvocation* call, gpointer self) {
                auto* portal = static_cast<InhibitPortal*>(self);
                const std::string_view path_text(object_path);
                const auto index =
                    std::stoul(std::string(path_text.substr(path_text.rfind('/') + 1)));
                // Turns the path's last part back into a position: /2 closes the record at index
                // 1.
                portal->inhibitions_[index - 1].closed = true;
                g_dbus_method_invocation_return_value(call, nullptr);
            },
            nullptr,
            nullptr,
            {}};
        // The request object is registered before the reply goes out, so a Close sent as soon as
        // the path arrives finds it.
        g_dbus_connection_register_object(connection_, path.c_str(), request_interface_,
                                          &request_table, this, nullptr, nullptr);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
    }

    GDBusConnection* connection_ = nullptr;
    GDBusInterfaceInfo* request_interface_ = nullptr;
    bool owned_ = false;
    // Append-only, since request paths refer to positions in it.
    std::vector<Inhibition> inhibitions_;
};

// The portal claims its name before the program starts and outlives it. The test then follows
// held() through a film that is paused and a track that runs to its end.
TEST(Media, FilmsKeepTheScreenOnAndMusicKeepsTheMachineAwakeWhilePlaying) {
    InhibitPortal portal;
    ASSERT_TRUE(portal.ok());
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer& server = media_server(d);
        EXPECT_TRUE(portal.inhibitions().empty()) << "inhibited with nothing playing";

        open_player(d, server, "src=/test/files/h264-aac.mp4&loop=1");
        ASSERT_GT(play_report(d, 0.3)["time"].get<double>(), 0.3);
        // Makes 12: 4 keeps the machine from suspending and 8 keeps the session from going idle,
        // which would blank the screen. The music below is expected to ask for 4 alone.
        const unsigned idle_and_suspend = 8 | 4;
        EXPECT_TRUE(
            d.wait_until([&] { return portal.held() == std::vector{idle_and_suspend}; }, 5));
        // back() on an empty list is undefined, so the test stops here if nothing was recorded.
        ASSERT_FALSE(portal.inhibitions().empty());
        EXPECT_EQ(portal.inhibitions().back().reason, "Playing video");
        // rfind from position 0 can match only at the start, which makes this a prefix test. The
        // portal writes an X11 parent window as x11: followed by its id.
        EXPECT_EQ(portal.inhibitions().back().window.rfind("x11:", 0), 0u);

        d.js("media.pause();");
        EXPECT_TRUE(d.wait_until([&] { return portal.held().empty(); }, 5))
            << "still inhibited after the film paused";

        open_player(d, server, "src=/test/files/tone.mp3&kind=audio&loop=1");
        ASSERT_GT(play_report(d, 0.3)["time"].get<double>(), 0.3);
        EXPECT_TRUE(d.wait_until([&] { return portal.held() == std::vector{4u}; }, 5))
            << "music should keep the machine awake and let the screen blank";
        EXPECT_EQ(portal.inhibitions().back().reason, "Playing audio");

        // The end of the track lets go too.
        d.js("media.loop = false; media.currentTime = media.duration - 0.3;");
        // Looping was turned off before the seek to 0.3 s short of the end, so the track really
        // ends instead of starting over.
        EXPECT_TRUE(d.wait_until([&] { return portal.held().empty(); }, 10))
            << "still inhibited after the music ended";
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace quillora::testing
