// A film whose first frames are reordered (B-frames) decodes them before its
// start: in the media a page feeds itself (video.js repackages MPEG-TS so), the
// first video frames come with decode times of -0.08 s and -0.04 s. The engine's
// media source hands those to GStreamer as they are, and GStreamer's times have
// no sign: -0.08 s becomes a time some 584 years on. The decoder takes the later
// decode time for the frame's own, the sink shows that first frame and waits for
// the next one's time, and the picture stands still while the sound and the
// time run, until a seek starts the video again (1.3 s and more at every start).
//
// Here such a decode time is left out, as a container with no decode times
// leaves it: the decoder orders those frames by their presentation times, which
// are right.
#include "platform/media/web_process/decode_time.h"

#include <cstdint>
#include <limits>

#include "platform/glib_signals.h"
#include "platform/media/web_process/element_kind.h"

namespace quillora::web_process {
namespace {

// A time past the largest signed one is a negative time that lost its sign.
bool lost_its_sign(GstClockTime time) {
    return GST_CLOCK_TIME_IS_VALID(time) &&
           time > static_cast<GstClockTime>(std::numeric_limits<std::int64_t>::max());
}

GstPadProbeReturn on_buffer(GstPad* /*pad*/, GstPadProbeInfo* info, gpointer /*data*/) {
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (buffer == nullptr || !lost_its_sign(GST_BUFFER_DTS(buffer))) {
        return GST_PAD_PROBE_OK;
    }
    buffer = gst_buffer_make_writable(buffer);
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return GST_PAD_PROBE_OK;
}

void on_pad_added(GstElement* /*source*/, GstPad* pad, gpointer /*data*/) {
    if (GST_PAD_IS_SRC(pad)) {
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, on_buffer, nullptr, nullptr);
    }
}

}  // namespace

void leave_out_decode_times_before_start(GstElement* element) {
    // The engine's source for the media a page feeds itself (Media Source).
    if (made_by(element, "webkitmediasrc")) {
        platform::connect_signal(element, "pad-added", on_pad_added);
    }
}

}  // namespace quillora::web_process
