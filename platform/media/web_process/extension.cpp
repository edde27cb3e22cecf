// Loaded into every web process of the program (a WebKit web process extension).
// It reaches the engine's GStreamer players from inside, through GStreamer's hook
// for every element made, to put right what no page script can.
#include <gst/gst.h>
#include <webkit/webkit-web-process-extension.h>

#include <mutex>

#include "base/server_scheme.h"
#include "platform/glib_signals.h"
#include "platform/media/web_process/convert_threads.h"
#include "platform/media/web_process/decode_time.h"
#include "platform/media/web_process/flush_running_time.h"
#include "platform/media/web_process/loop_end_hold.h"
#include "platform/media/web_process/sound_clock.h"
#include "platform/media/web_process/web_source_resume.h"

namespace {

// A tracer only for GStreamer's "element-new" hook; it records nothing.
struct ElementTracer {
    GstTracer parent;
};
struct ElementTracerClass {
    GstTracerClass parent_class;
};

G_DEFINE_TYPE(ElementTracer, element_tracer, GST_TYPE_TRACER)

void element_tracer_class_init(ElementTracerClass* /*klass*/) {}
void element_tracer_init(ElementTracer* /*tracer*/) {}

void on_element_new(GstTracer* /*tracer*/, guint64 /*time*/, GstElement* element) {
    quillora::web_process::keep_clock_off_sound_output(element);
    quillora::web_process::resume_cut_downloads(element);
    quillora::web_process::hold_early_loop_ends(element);
    quillora::web_process::keep_running_time_across_flushes(element);
    quillora::web_process::leave_out_decode_times_before_start(element);
    quillora::web_process::share_the_cores_with_conversion(element);
}

// Starts GStreamer, which the engine otherwise starts when a page first asks
// about media, and registers the hook, once per process, on a thread of its
// own: in a new home GStreamer first builds its plugin registry (half a second
// on a small machine), and the page's first request must not wait for that.
// Should the page ask about media meanwhile, the engine's own start waits on
// GStreamer's lock until this one is done; the hook follows at once, long
// before the engine builds a player, whose elements are the ones it watches.
void watch_new_elements_soon() {
    static std::once_flag started;
    std::call_once(started, [] {
        GThread* thread = g_thread_new(
            "media-watch",
            +[](gpointer) -> gpointer {
                if (gst_init_check(nullptr, nullptr, nullptr) != FALSE) {
                    // GStreamer keeps the tracer for as long as the process runs.
                    auto* tracer =
                        static_cast<GstTracer*>(g_object_new(element_tracer_get_type(), nullptr));
                    gst_object_ref_sink(tracer);
                    gst_tracing_register_hook(tracer, "element-new", G_CALLBACK(on_element_new));
                }
                return nullptr;
            },
            nullptr);
        g_thread_unref(thread);  // it holds its own reference until it ends
    });
}

// Media comes from servers: the process of the program's own connect page, which
// plays nothing, need not start GStreamer (about 11 ms). A page's first request
// comes before any of its media elements.
gboolean on_send_request(WebKitWebPage* /*page*/, WebKitURIRequest* request,
                         WebKitURIResponse* /*redirect*/, gpointer /*data*/) {
    const char* uri = webkit_uri_request_get_uri(request);
    if (uri != nullptr && quillora::is_server_address(uri)) {
        watch_new_elements_soon();
    }
    return FALSE;
}

void on_page_created(WebKitWebProcessExtension* /*extension*/, WebKitWebPage* page,
                     gpointer /*data*/) {
    quillora::platform::connect_signal(page, "send-request", on_send_request);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize(
    WebKitWebProcessExtension* extension) {
    quillora::platform::connect_signal(extension, "page-created", on_page_created);
}
