#pragma once

#include <gst/gst.h>

namespace quillora::web_process {

// Called for every element GStreamer makes in this web process: keeps a
// PulseAudio output from giving its pipeline the clock.
void keep_clock_off_sound_output(GstElement* element);

}  // namespace quillora::web_process
