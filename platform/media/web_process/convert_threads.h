#pragma once

#include <gst/gst.h>

namespace quillora::web_process {

// Called for every element GStreamer makes in this web process: the players'
// colour conversion and scaling share the cores with the decoder.
void share_the_cores_with_conversion(GstElement* element);

}  // namespace quillora::web_process
