#pragma once

#include <gst/gst.h>

namespace quillora::web_process {

// Called for every element GStreamer makes in this web process: has the engine's
// web source ask for the rest of a film whose response ended early.
void resume_cut_downloads(GstElement* element);

}  // namespace quillora::web_process
