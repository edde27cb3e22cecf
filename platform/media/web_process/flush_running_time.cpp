// A page's player that changes quality, or drops what it has buffered ahead,
// removes media the engine has already handed to GStreamer. The engine then
// flushes that stream alone, keeping the pipeline's time (a flush-stop that does
// not reset it), and starts it again with a segment whose base is the running
// time it has reached, as GStreamer asks. GStreamer 1.22's stream synchronizer in
// the player's sink adds to that base the running time at which the other
// streams' segments began, whenever one of those has already come through again:
// after the second stream is flushed the base is counted twice, and its sink
// waits that long (four seconds at four seconds into a film, more later) while
// the sound and the time go on.
//
// Here the synchronizer's pads are watched: a segment that comes after such a
// flush leaves it with the base the source gave it. Segments after a seek (a
// flush that resets the time) and after a stream's start pass as they are.
#include "platform/media/web_process/flush_running_time.h"

#include <atomic>
#include <cstdint>

#include "platform/glib_signals.h"
#include "platform/media/web_process/element_kind.h"

namespace quillora::web_process {
namespace {

// Kept on each of the synchronizer's input pads.
struct InputTimeline {
    std::atomic<bool> after_flush_keeping_time{false};
    std::atomic<std::uint64_t> source_base{0};
};

GQuark timeline_quark() {
    static const GQuark quark = g_quark_from_static_string("quillora-flush-running-time");
    return quark;
}

void free_timeline(gpointer data) {
    delete static_cast<InputTimeline*>(data);
}

GstPadProbeReturn on_input_event(GstPad* pad, GstPadProbeInfo* info, gpointer /*data*/) {
    auto* timeline =
        static_cast<InputTimeline*>(g_object_get_qdata(G_OBJECT(pad), timeline_quark()));
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (timeline == nullptr || event == nullptr) {
        return GST_PAD_PROBE_OK;
    }
    if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
        gboolean reset_time = TRUE;
        gst_event_parse_flush_stop(event, &reset_time);
        timeline->after_flush_keeping_time = reset_time == FALSE;
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(event, &segment);
        timeline->source_base = segment->base;
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START) {
        timeline->after_flush_keeping_time = false;
    }
    return GST_PAD_PROBE_OK;
}

// The synchronizer's input pad that feeds `output`.
GstPad* input_of(GstPad* output) {
    GstIterator* links = gst_pad_iterate_internal_links(output);
    if (links == nullptr) {
        return nullptr;
    }
    GstPad* input = nullptr;
    GValue item = G_VALUE_INIT;
    if (gst_iterator_next(links, &item) == GST_ITERATOR_OK) {
        input = GST_PAD(g_value_dup_object(&item));
        g_value_unset(&item);
    }
    gst_iterator_free(links);
    return input;
}

GstPadProbeReturn on_output_event(GstPad* pad, GstPadProbeInfo* info, gpointer /*data*/) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (event == nullptr || GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT) {
        return GST_PAD_PROBE_OK;
    }
    GstPad* input = input_of(pad);
    if (input == nullptr) {
        return GST_PAD_PROBE_OK;
    }
    auto* timeline =
        static_cast<InputTimeline*>(g_object_get_qdata(G_OBJECT(input), timeline_quark()));
    if (timeline != nullptr && timeline->after_flush_keeping_time.exchange(false)) {
        const GstSegment* sent = nullptr;
        gst_event_parse_segment(event, &sent);
        const std::uint64_t base = timeline->source_base;
        if (sent->format == GST_FORMAT_TIME && sent->base > base) {
            GstSegment segment;
            gst_segment_copy_into(sent, &segment);
            segment.base = base;
            GstEvent* corrected = gst_event_new_segment(&segment);
            gst_event_set_seqnum(corrected, gst_event_get_seqnum(event));
            gst_event_unref(event);
            GST_PAD_PROBE_INFO_DATA(info) = corrected;
        }
    }
    gst_object_unref(input);
    return GST_PAD_PROBE_OK;
}

void watch_pad(GstElement* /*synchronizer*/, GstPad* pad, gpointer /*data*/) {
    constexpr auto kEvents = static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                                          GST_PAD_PROBE_TYPE_EVENT_FLUSH);
    if (GST_PAD_IS_SINK(pad)) {
        g_object_set_qdata_full(G_OBJECT(pad), timeline_quark(), new InputTimeline, free_timeline);
        gst_pad_add_probe(pad, kEvents, on_input_event, nullptr, nullptr);
    } else {
        gst_pad_add_probe(pad, kEvents, on_output_event, nullptr, nullptr);
    }
}

// playsink makes its synchronizer itself, not through a factory.
bool is_stream_synchronizer(GstElement* element) {
    return g_str_equal(G_OBJECT_TYPE_NAME(element), "GstStreamSynchronizer") != FALSE;
}

void watch_synchronizer(GstElement* element) {
    if (!is_stream_synchronizer(element) ||
        g_object_get_qdata(G_OBJECT(element), timeline_quark()) != nullptr) {
        return;
    }
    g_object_set_qdata(G_OBJECT(element), timeline_quark(), element);
    GstIterator* pads = gst_element_iterate_pads(element);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
        watch_pad(element, GST_PAD(g_value_get_object(&item)), nullptr);
        g_value_unset(&item);
    }
    gst_iterator_free(pads);
    platform::connect_signal(element, "pad-added", watch_pad);
}

void on_element_added(GstBin* /*pipeline*/, GstBin* /*bin*/, GstElement* element,
                      gpointer /*data*/) {
    watch_synchronizer(element);
}

}  // namespace

void keep_running_time_across_flushes(GstElement* element) {
    if (!is_media_player(element)) {
        return;
    }
    // The player's sink, and its synchronizer, are made with the pipeline.
    GstIterator* children = gst_bin_iterate_recurse(GST_BIN(element));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
        watch_synchronizer(GST_ELEMENT(g_value_get_object(&item)));
        g_value_unset(&item);
    }
    gst_iterator_free(children);
    platform::connect_signal(GST_BIN(element), "deep-element-added", on_element_added);
}

}  // namespace quillora::web_process
