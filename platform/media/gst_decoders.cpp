#include "platform/media/gst_decoders.h"

#include <gst/gst.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/media/decoders.h"
#include "base/stderr_line.h"
#include "platform/main_loop.h"
#include "platform/owned.h"

namespace quillora::platform {

namespace {

bool accepts(GstElementFactory* factory, GstCaps* wanted) {
    for (const GList* t = gst_element_factory_get_static_pad_templates(factory); t != nullptr;
         t = t->next) {
        auto* templ = static_cast<GstStaticPadTemplate*>(t->data);
        if (templ->direction != GST_PAD_SINK) {
            continue;
        }
        const Owned<GstCaps> caps = adopt(gst_static_pad_template_get_caps(templ));
        if (gst_caps_can_intersect(caps.get(), wanted) != 0) {
            return true;
        }
    }
    return false;
}

// The formats of essential_decoders() that no decoder on this machine accepts.
std::vector<std::string_view> missing_decoders() {
    std::vector<std::string_view> missing;
    if (gst_init_check(nullptr, nullptr, nullptr) == 0) {
        return missing;  // the engine reports a GStreamer that cannot start itself
    }
    GList* decoders =
        gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER, GST_RANK_MARGINAL);
    for (const DecoderNeed& need : essential_decoders()) {
        const Owned<GstCaps> wanted = adopt(gst_caps_from_string(std::string(need.caps).c_str()));
        bool found = false;
        for (GList* d = decoders; d != nullptr && !found; d = d->next) {
            found = accepts(GST_ELEMENT_FACTORY(d->data), wanted.get());
        }
        if (!found) {
            missing.push_back(need.what);
        }
    }
    gst_plugin_feature_list_free(decoders);
    return missing;
}

// The check waits some seconds after the first page has loaded, so that it never
// competes with start-up for the machine: "loaded" comes about 0.3 s before the
// page is painted on the CPU, and the first connection follows soon after. On a
// first start it also builds GStreamer's plugin registry, which takes a helper
// process of about 45 MiB for a second or two.
constexpr guint kDecoderCheckDelayMs = 5000;

void check_now() {
    // A thread of its own at the lowest priority: on a machine's first start the
    // plugin registry is built (about a second), and that must not slow the page.
    GThread* thread = g_thread_new(
        "decoder-check",
        +[](gpointer) -> gpointer {
            setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
            const std::string message = missing_decoders_message(missing_decoders());
            if (!message.empty()) {
                post_to_main([message] { write_stderr_line(message); });
            }
            return nullptr;
        },
        nullptr);
    g_thread_unref(thread);  // the thread holds its own reference until it ends
}

}  // namespace

void check_media_decoders_after_first_load() {
    static bool checked = false;
    if (checked) {
        return;
    }
    checked = true;
    g_timeout_add_once(
        kDecoderCheckDelayMs, +[](gpointer) { check_now(); }, nullptr);
}

}  // namespace quillora::platform
