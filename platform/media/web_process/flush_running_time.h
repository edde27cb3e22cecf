#pragma once

#include <gst/gst.h>

namespace quillora::web_process {

// Called for every element GStreamer makes in this web process: in a media
// player's pipeline, a stream flushed while the film plays on goes on at the
// running time its source gives it.
void keep_running_time_across_flushes(GstElement* element);

}  // namespace quillora::web_process
