#pragma once

#include <gst/gst.h>

namespace quillora::web_process {

// Called for every element GStreamer makes in this web process: a stream the
// page feeds itself gives its decoders no decode time from before the film's
// start.
void leave_out_decode_times_before_start(GstElement* element);

}  // namespace quillora::web_process
