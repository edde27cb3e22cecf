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

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize(
    WebKitWebProcessExtension* /*extension*/) {
    // The engine starts GStreamer later, when a page first plays; starting it
    // here first changes nothing for it, and the hook needs it started.
    if (gst_init_check(nullptr, nullptr, nullptr) == FALSE) {
        return;
    }
    // GStreamer keeps the tracer for as long as the process runs.
    auto* tracer = static_cast<GstTracer*>(g_object_new(sound_clock_tracer_get_type(), nullptr));
    gst_object_ref_sink(tracer);
    gst_tracing_register_hook(tracer, "element-new", G_CALLBACK(on_element_new));
}
