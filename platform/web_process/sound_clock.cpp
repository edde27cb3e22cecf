// Loaded into every web process of the program (a WebKit web process extension).
//
// A player's PulseAudio output normally gives its pipeline the clock. After the
// output is paused (by a pause, or by a seek's flush) and started again, the very
// next time libpulse reports for it now and then lies centuries ahead; GStreamer's
// audio clock never goes back, so the film's clock stays there for good: its time
// stops, one frame shows, and neither a seek nor a pause and play revives it
// (tests/media/repro/pause-and-play.html). Outputs made here do not give the clock:
// the pipeline runs on the system's clock, and the output follows that clock, as
// it does whenever another element gives the clock.
#include <gst/gst.h>
#include <webkit/webkit-web-process-extension.h>

namespace {

// A tracer only for GStreamer's "element-new" hook; it records nothing.
struct SoundClockTracer {
    GstTracer parent;
};
struct SoundClockTracerClass {
    GstTracerClass parent_class;
};

G_DEFINE_TYPE(SoundClockTracer, sound_clock_tracer, GST_TYPE_TRACER)

void sound_clock_tracer_class_init(SoundClockTracerClass* /*klass*/) {}
void sound_clock_tracer_init(SoundClockTracer* /*tracer*/) {}

void on_element_new(GstTracer* /*tracer*/, guint64 /*time*/, GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory != nullptr &&
        g_str_equal(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "pulsesink")) {
        g_object_set(element, "provide-clock", FALSE, nullptr);
    }
}

// Starts GStreamer, which the engine otherwise starts when a page first plays,
// and registers the hook, once per process.
void keep_clocks_off_sound_outputs() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    if (gst_init_check(nullptr, nullptr, nullptr) == FALSE) {
        return;
    }
    // GStreamer keeps the tracer for as long as the process runs.
    auto* tracer = static_cast<GstTracer*>(g_object_new(sound_clock_tracer_get_type(), nullptr));
    gst_object_ref_sink(tracer);
    gst_tracing_register_hook(tracer, "element-new", G_CALLBACK(on_element_new));
}

// Media comes from servers: the process of the program's own connect page, which
// plays nothing, need not start GStreamer (about 11 ms). A page's first request
// comes before any of its media elements.
gboolean on_send_request(WebKitWebPage* /*page*/, WebKitURIRequest* request,
                         WebKitURIResponse* /*redirect*/, gpointer /*data*/) {
    const char* uri = webkit_uri_request_get_uri(request);
    if (uri != nullptr && g_str_has_prefix(uri, "https:")) {
        keep_clocks_off_sound_outputs();
    }
    return FALSE;
}

void on_page_created(WebKitWebProcessExtension* /*extension*/, WebKitWebPage* page,
                     gpointer /*data*/) {
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize(
    WebKitWebProcessExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
