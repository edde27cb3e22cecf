// A player's PulseAudio output normally gives its pipeline the clock. After the
// output is paused (by a pause, or by a seek's flush) and started again, the very
// next time libpulse reports for it now and then lies centuries ahead; GStreamer's
// audio clock never goes back, so the film's clock stays there for good: its time
// stops, one frame shows, and neither a seek nor a pause and play revives it
// (tests/media/repro/pause-and-play.html). Outputs made here do not give the clock:
// the pipeline runs on the system's clock, and the output follows that clock, as
// it does whenever another element gives the clock.
#include "platform/web_process/sound_clock.h"

namespace quillora::web_process {

void keep_clock_off_sound_output(GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory != nullptr &&
        g_str_equal(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "pulsesink")) {
        g_object_set(element, "provide-clock", FALSE, nullptr);
    }
}

}  // namespace quillora::web_process
