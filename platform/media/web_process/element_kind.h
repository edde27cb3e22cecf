#pragma once

#include <gst/gst.h>

namespace quillora::web_process {

// Whether GStreamer made `element` from the factory named `factory`
// ("pulsesink", "webkitwebsrc"): the one way to know an element of the engine's
// whose type the extension cannot name.
inline bool made_by(GstElement* element, const char* factory) {
    GstElementFactory* made = gst_element_get_factory(element);
    return made != nullptr &&
           g_str_equal(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(made)), factory) != FALSE;
}

// Whether `element` is one of the engine's media players: a playbin3 pipeline
// (playbin when the older one is asked for).
inline bool is_media_player(GstElement* element) {
    return made_by(element, "playbin3") || made_by(element, "playbin");
}

}  // namespace quillora::web_process
