/*
 * Asks the desktop to hold off idling while a web view plays sound or video. The engine's audio
 * property and a page script's video reports feed a PlaybackInhibit, and the Inhibitor carries out
 * the steps it returns, through the desktop portal or the screen saver service on the session bus.
 * Replies arrive later on the main loop and feed the same state, which can return a further step.
 * The view carries the Inhibitor, so whatever is held is released when the view goes.
 */
#include "platform/media/gtk_playback_inhibit.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <string_view>

#include "app/media/playback_inhibit.h"
#include "app/media/playback_watch.h"
#include "base/script_text.h"
#include "generated/app/media/scripts.h"
#include "platform/glib_signals.h"
#include "platform/gtk_page_messages.h"
#include "platform/gtk_user_scripts.h"
#include "platform/owned.h"

namespace quillora::platform {

namespace {

constexpr const char* kWorld = "quillora-playback";
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";

// GLib shares one session connection, so asking again is cheap once it exists; the first call may
// block while connecting. The result is null when there is no bus, which every caller checks.
Owned<GDBusConnection> session_bus() {
    return adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
}

// Carries out one view's inhibition steps (app/media/playback_inhibit.h) over D-Bus, and
// keeps what the desktop handed out for them.
class Inhibitor : public std::enable_shared_from_this<Inhibitor> {
  public:
    explicit Inhibitor(WebKitWebView* view) : view_(view) {}

    void set_video(bool playing) { take(steps_.set_video(playing)); }
    void set_audio(bool playing) { take(steps_.set_audio(playing)); }
    void release_all() { take(steps_.release_all()); }

  private:
    // The parts of a step are checked independently. Release goes first, while handle_ and cookie_
    // still name the old grant; the reply to a new request overwrites them.
    void take(const InhibitStep& step) {
        if (step.release) {
            release();
        }
        if (step.ask_portal) {
            ask_portal(*step.ask_portal);
        }
        if (step.ask_screen_saver) {
            ask_screen_saver(*step.ask_screen_saver);
        }
    }

    void ask_portal(unsigned flags) {
        const Owned<GDBusConnection> bus = session_bus();
        // Without a bus no reply will ever come to settle the request, so the state is told at
        // once.
        if (!bus) {
            steps_.not_asked();
            return;
        }
        const std::string reason(inhibit_reason(flags));
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(reason.c_str()));
        // The call may outlast the view. A weak pointer lets the inhibitor end meanwhile, and it
        // works only because the object is owned by a shared_ptr.
        const AsyncReply answer =
            reply_once([weak = weak_from_this()](GObject* source, GAsyncResult* result) {
                const Owned<GVariant> reply = adopt(
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
                const auto inhibitor = weak.lock();
                if (!reply) {
                    if (inhibitor) {
                        inhibitor->take(inhibitor->steps_.portal_refused());
                    }
                    return;
                }
                // "&o" borrows the string from the reply, so it is valid only as long as the
                // reply; handle_ takes a copy.
                const char* handle = nullptr;
                g_variant_get(reply.get(), "(&o)", &handle);
                if (inhibitor) {
                    // Stored before the state hears of the grant, because the step it returns may
                    // be a release, which needs the handle.
                    inhibitor->handle_ = handle;
                    inhibitor->take(inhibitor->steps_.portal_granted());
                } else {
                    // The view went while the call was under way. Nobody is left to release this
                    // grant later, so it is closed here.
                    close_portal_request(handle);
                }
            });
        // g_variant_new consumes the options builder, and the call takes over the floating
        // parameters, so neither is freed here. A timeout of -1 means the D-Bus default.
        g_dbus_connection_call(
            bus.get(), kPortal, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Inhibit",
            "Inhibit", g_variant_new("(sua{sv})", window_identifier().c_str(), flags, &options),
            G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, answer.callback,
            answer.data);
    }

    void ask_screen_saver(unsigned flags) {
        const Owned<GDBusConnection> bus = session_bus();
        if (!bus) {
            steps_.not_asked();
            return;
        }
        const std::string reason(inhibit_reason(flags));
        const AsyncReply answer =
            reply_once([weak = weak_from_this()](GObject* source, GAsyncResult* result) {
                const Owned<GVariant> reply = adopt(
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
                // Zero stands for no cookie: a failed call leaves it at 0, and release() then has
                // nothing to undo. The state is told of an answer either way.
                guint cookie = 0;
                if (reply) {
                    g_variant_get(reply.get(), "(u)", &cookie);
                }
                if (const auto inhibitor = weak.lock()) {
                    inhibitor->cookie_ = cookie;
                    inhibitor->take(inhibitor->steps_.screen_saver_answered());
                } else if (cookie != 0) {
                    screen_saver_uninhibit(cookie);
                }
            });
        g_dbus_connection_call(
            bus.get(), kScreenSaver, "/org/freedesktop/ScreenSaver", kScreenSaver, "Inhibit",
            g_variant_new("(ss)", g_get_application_name(), reason.c_str()), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, answer.callback, answer.data);
    }

    // Each field is cleared once used, so a second release, such as the one at the view's end
    // after playback stopped, sends nothing.
    void release() {
        if (!handle_.empty()) {
            close_portal_request(handle_);
            handle_.clear();
        }
        if (cookie_ != 0) {
            screen_saver_uninhibit(cookie_);
            cookie_ = 0;
        }
    }

    // Static, so that a reply arriving after the inhibitor's end can still use it. Nothing waits
    // for the outcome.
    static void close_portal_request(const std::string& handle) {
        if (const Owned<GDBusConnection> bus = session_bus()) {
            g_dbus_connection_call(bus.get(), kPortal, handle.c_str(),
                                   "org.freedesktop.portal.Request", "Close", nullptr, nullptr,
                                   G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        }
    }

    static void screen_saver_uninhibit(guint cookie) {
        if (const Owned<GDBusConnection> bus = session_bus()) {
            g_dbus_connection_call(bus.get(), kScreenSaver, "/org/freedesktop/ScreenSaver",
                                   kScreenSaver, "UnInhibit", g_variant_new("(u)", cookie), nullptr,
                                   G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        }
    }

    // The portal's way of naming the window the inhibition is for; on Wayland it
    // would need an exported handle, and the portal takes none as well.
    std::string window_identifier() const {
        // Null until the view sits inside a window; the identifier is then empty, as it is off
        // X11.
        GtkNative* native = gtk_widget_get_native(GTK_WIDGET(view_));
        GdkSurface* surface = native != nullptr ? gtk_native_get_surface(native) : nullptr;
        if (surface != nullptr && GDK_IS_X11_SURFACE(surface)) {
            // Room enough: "x11:" plus at most 16 hex digits and the terminator is 21 bytes.
            // Window 0x3a00007 gives "x11:3a00007".
            char id[32];
            g_snprintf(id, sizeof id, "x11:%lx", gdk_x11_surface_get_xid(surface));
            return id;
        }
        return "";
    }

    // Not owned. The view's Attached holds the lasting reference to this object, so the pointer
    // stays good while replies are handled.
    WebKitWebView* view_;
    PlaybackInhibit steps_;
    std::string handle_;
    guint cookie_ = 0;
};

// What the view carries: the inhibitor, which lets go of what it holds when the
// view goes.
struct Attached {
    explicit Attached(std::shared_ptr<Inhibitor> watcher) : inhibitor(std::move(watcher)) {}
    // A copy's destructor would release the inhibition while the view still plays.
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;
    // This releases only what has already been granted; a request still under way finds its weak
    // pointer expired and undoes its own grant.
    ~Attached() { inhibitor->release_all(); }

    std::shared_ptr<Inhibitor> inhibitor;
};

constexpr StateSlot<Attached> kAttached("quillora-playback-inhibitor");

void on_audio_changed(WebKitWebView* view, GParamSpec*, Attached* attached) {
    attached->inhibitor->set_audio(webkit_web_view_is_playing_audio(view) != 0);
}

// A report that does not parse changes nothing, so the last known video state stands.
void on_video_report(WebKitWebView* view, std::string_view text) {
    Attached* attached = kAttached.of(view);
    if (const auto playing = parse_video_report(text); attached != nullptr && playing) {
        attached->inhibitor->set_video(*playing);
    }
}

}  // namespace

void inhibit_idle_during_playback(WebKitWebView* view) {
    Attached* attached =
        &kAttached.attach(view, std::make_unique<Attached>(std::make_shared<Inhibitor>(view)));
    // Sound: the engine itself knows, for every media element and Web Audio.
    connect_signal(view, "notify::is-playing-audio", on_audio_changed, attached);
    // Video: the watcher script in the program's own world reports it.
    receive_page_messages(view, kPlaybackHandler, kWorld, kMaxVideoReportBytes, on_video_report);
    // Added after the handler is registered, and in the same world, since a script can only reach
    // handlers registered for its own world.
    add_user_script(webkit_web_view_get_user_content_manager(view),
                    with_message_handler(embedded::kPlaybackWatchScript, kPlaybackHandler), kWorld);
}

// A page that has gone can no longer report that its video stopped, so a last "playing" would hold
// the inhibition on. Sound needs no reset here, as the engine reports it itself.
void forget_the_last_pages_video(WebKitWebView* view) {
    if (Attached* attached = kAttached.of(view)) {
        attached->inhibitor->set_video(false);
    }
}

}  // namespace quillora::platform
