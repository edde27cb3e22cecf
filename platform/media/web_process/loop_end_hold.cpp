// A looping film is played in stretches: the engine seeks with GStreamer's
// segment flag and loops when the pipeline's bus says "segment-done". That word
// comes from the demuxer once it has handed on its last data, which for a clip
// read whole at network speed is seconds before that data is shown, so the
// engine's loop (a flushing seek to the start) throws the rest away every time.
//
// Here the message waits on the bus, ahead of the engine's handlers, and is
// posted again once the film has played to the end of its stretch; a new one
// replaces one still waiting. Nothing else on the bus is touched.
#include "platform/media/web_process/loop_end_hold.h"

#include <chrono>
#include <optional>

#include "app/media/loop_end_hold.h"
#include "platform/glib_signals.h"
#include "platform/media/web_process/element_kind.h"

namespace quillora::web_process {
namespace {

using Clock = std::chrono::steady_clock;

constexpr guint kLookEveryMs = 40;

// Kept on a player's bus for as long as the bus lives.
struct Hold {
    GstMessage* held = nullptr;      // the early word, not yet passed on
    GstMessage* released = nullptr;  // the copy posted again, to let through
    bool looking = false;
    std::optional<std::chrono::nanoseconds> last_position;
    Clock::time_point unmoved_since;
};

void free_hold(gpointer data) {
    auto* hold = static_cast<Hold*>(data);
    g_clear_pointer(&hold->held, gst_message_unref);
    g_clear_pointer(&hold->released, gst_message_unref);
    delete hold;
}

GQuark hold_quark() {
    static const GQuark quark = g_quark_from_static_string("quillora-loop-end-hold");
    return quark;
}

std::optional<std::chrono::nanoseconds> as_time(gint64 value) {
    if (value < 0) {
        return std::nullopt;
    }
    return std::chrono::nanoseconds(value);
}

// The end of the stretch the message closes: its own position, or else the
// film's length.
std::optional<std::chrono::nanoseconds> stretch_end(GstElement* pipeline, GstMessage* message) {
    GstFormat format = GST_FORMAT_UNDEFINED;
    gint64 position = -1;
    gst_message_parse_segment_done(message, &format, &position);
    if (format == GST_FORMAT_TIME && position >= 0) {
        return std::chrono::nanoseconds(position);
    }
    gint64 duration = -1;
    if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) == FALSE) {
        return std::nullopt;
    }
    return as_time(duration);
}

void free_weak_ref(gpointer data) {
    auto* pipeline = static_cast<GWeakRef*>(data);
    g_weak_ref_clear(pipeline);
    delete pipeline;
}

// Looks at the player every few frames while a message waits.
gboolean look_at_player(gpointer data) {
    auto* pipeline = static_cast<GstElement*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
    if (pipeline == nullptr) {
        return G_SOURCE_REMOVE;
    }
    GstBus* bus = gst_element_get_bus(pipeline);
    auto* hold = bus != nullptr
                     ? static_cast<Hold*>(g_object_get_qdata(G_OBJECT(bus), hold_quark()))
                     : nullptr;
    gboolean again = G_SOURCE_REMOVE;
    if (hold != nullptr && hold->held != nullptr) {
        GstState state = GST_STATE_VOID_PENDING;
        gst_element_get_state(pipeline, &state, nullptr, 0);
        if (state <= GST_STATE_READY) {
            // Stopped or loading anew: the stretch is gone with its data.
            g_clear_pointer(&hold->held, gst_message_unref);
        } else {
            gint64 now_at = -1;
            const auto position = gst_element_query_position(pipeline, GST_FORMAT_TIME, &now_at)
                                      ? as_time(now_at)
                                      : std::nullopt;
            const bool playing = state == GST_STATE_PLAYING;
            const auto now = Clock::now();
            if (!playing || position != hold->last_position) {
                hold->last_position = position;
                hold->unmoved_since = now;
            }
            const LoopReading reading{.position = position,
                                      .end = stretch_end(pipeline, hold->held),
                                      .playing = playing,
                                      .unmoved_for = now - hold->unmoved_since};
            if (loop_end_reached(reading)) {
                GstMessage* copy = gst_message_copy(hold->held);
                g_clear_pointer(&hold->held, gst_message_unref);
                g_clear_pointer(&hold->released, gst_message_unref);
                hold->released = gst_message_ref(copy);
                gst_bus_post(bus, copy);
            } else {
                again = G_SOURCE_CONTINUE;
            }
        }
    }
    if (hold != nullptr && again == G_SOURCE_REMOVE) {
        hold->looking = false;
    }
    if (bus != nullptr) {
        gst_object_unref(bus);
    }
    gst_object_unref(pipeline);
    return again;
}

// Runs before the engine's own handlers of the message, which were connected
// after the pipeline was made.
void on_segment_done(GstBus* bus, GstMessage* message, GstElement* player) {
    auto* hold = static_cast<Hold*>(g_object_get_qdata(G_OBJECT(bus), hold_quark()));
    if (hold == nullptr) {
        return;
    }
    if (message == hold->released) {
        g_clear_pointer(&hold->released, gst_message_unref);
        return;
    }
    g_signal_stop_emission_by_name(bus, "message::segment-done");
    g_clear_pointer(&hold->held, gst_message_unref);
    hold->held = gst_message_ref(message);
    hold->last_position.reset();
    hold->unmoved_since = Clock::now();
    if (!hold->looking) {
        hold->looking = true;
        auto* pipeline = new GWeakRef;
        g_weak_ref_init(pipeline, player);
        g_timeout_add_full(G_PRIORITY_DEFAULT, kLookEveryMs, look_at_player, pipeline,
                           free_weak_ref);
    }
}

}  // namespace

void hold_early_loop_ends(GstElement* element) {
    if (!is_media_player(element)) {
        return;
    }
    GstBus* bus = gst_element_get_bus(element);
    if (bus == nullptr) {
        return;
    }
    g_object_set_qdata_full(G_OBJECT(bus), hold_quark(), new Hold, free_hold);
    platform::connect_signal(bus, "message::segment-done", on_segment_done, element);
    gst_object_unref(bus);
}

}  // namespace quillora::web_process
