#pragma once

#include <gst/gst.h>

namespace quillora::web_process {

// Called for every element GStreamer makes in this web process: a media player's
// pipeline gets the end of each looped stretch only once the film has played to
// it (app/media/loop_end_hold.h says why).
void hold_early_loop_ends(GstElement* element);

}  // namespace quillora::web_process
