// A player's PulseAudio output normally gives its pipeline the clock. After the
// output is paused (by a pause, or by a seek's flush) and started again, the very
// next time libpulse reports for it now and then lies centuries ahead; GStreamer's
// audio clock never goes back, so the film's clock stays there for good: its time
// stops, one frame shows, and neither a seek nor a pause and play revives it
// (tests/media/repro/pause-and-play.html). Outputs made here do not give the clock:
// the pipeline runs on the system's clock, and the output follows that clock, as
// it does whenever another element gives the clock.
//
// The output still keeps a clock of its own, to follow the pipeline's by, read
// from libpulse. For an output that waited, ready and silent, before it first
// played (a track of a music queue, loaded up front), libpulse reports as its
// time all the time it waited: 6.7 s at the first sample of a track that waited
// 6.7 s, and then that same time until as much has really been played. The output
// took that for how far it had played, and so wrote its first sound that far
// ahead: silence for as long as the track had waited, and most of the track
// lost. Here the output's own clock starts at zero when it first plays, and runs
// on the system's clock while it plays until libpulse's time agrees with it
// (app/media/sound_clock.h).
#include "platform/media/web_process/sound_clock.h"

#include <gst/audio/audio.h>

#include "app/media/sound_clock.h"
#include "platform/media/web_process/element_kind.h"

namespace quillora::web_process {

namespace {

// What the output's clock read from libpulse, and how it is corrected.
struct OutputClock {
    GstAudioClockGetTimeFunc read_libpulse = nullptr;
    gpointer libpulse_data = nullptr;
    GstAudioBaseSink* sink = nullptr;
    StartedOutput started;
};

GstClockTime output_time(GstClock* clock, gpointer data) {
    auto* output = static_cast<OutputClock*>(data);
    const GstClockTime reported = output->read_libpulse(clock, output->libpulse_data);
    GstAudioRingBuffer* ring = output->sink->ringbuffer;
    const bool playing =
        ring != nullptr && g_atomic_int_get(&ring->state) == GST_AUDIO_RING_BUFFER_STATE_STARTED;
    const bool stopped =
        ring == nullptr || g_atomic_int_get(&ring->state) == GST_AUDIO_RING_BUFFER_STATE_STOPPED;
    if (reported == GST_CLOCK_TIME_NONE) {
        return reported;
    }
    const auto corrected =
        output->started.time({.reported = std::chrono::nanoseconds(reported),
                              .now = std::chrono::nanoseconds(g_get_monotonic_time() * 1000),
                              .playing = playing,
                              .stopped = stopped});
    return static_cast<GstClockTime>(corrected.count());
}

void free_output_clock(gpointer data) {
    delete static_cast<OutputClock*>(data);
}

}  // namespace

void keep_clock_off_sound_output(GstElement* element) {
    if (!made_by(element, "pulsesink")) {
        return;
    }
    g_object_set(element, "provide-clock", FALSE, nullptr);
    auto* sink = GST_AUDIO_BASE_SINK(element);
    if (sink->provided_clock == nullptr || !GST_IS_AUDIO_CLOCK(sink->provided_clock)) {
        return;
    }
    auto* clock = GST_AUDIO_CLOCK(sink->provided_clock);
    auto* output = new OutputClock{clock->func, clock->user_data, sink, {}};
    // The clock goes with the output; so does what corrects it.
    g_object_set_data_full(G_OBJECT(element), "quillora-output-clock", output, free_output_clock);
    clock->func = output_time;
    clock->user_data = output;
}

}  // namespace quillora::web_process
