// Without a GPU, the engine's video sink takes frames only as 8-bit BGRx or
// BGRA, so a player converts every frame's colours on the CPU, and GStreamer's
// converter runs on one thread unless told otherwise. A 4K film in 10 bits needs
// 35 ms of one core per frame for that: at 30 frames a second the converter's
// thread is the limit, and frames reach the screen late or not at all while
// other cores idle (839 to 841 of 901 frames shown on four cores).
//
// The decoder of such a film needs about as much as the converter and spreads
// over every core by itself, so the converter gets half of them: on four cores
// that shows every frame. More threads than that take the decoder's time: on
// two cores, a thread per processor of the machine showed 392 to 453 frames of
// 901, against 565 to 579 with one.
#include "platform/media/web_process/convert_threads.h"

#include <sched.h>

#include <algorithm>

#include "platform/media/web_process/element_kind.h"

namespace quillora::web_process {
namespace {

// The processors this process may run on (its affinity, as taskset or a
// container's limit sets it), not the machine's: GLib's count is the machine's.
unsigned usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) {
        return g_get_num_processors();
    }
    return static_cast<unsigned>(CPU_COUNT(&set));
}

}  // namespace

void share_the_cores_with_conversion(GstElement* element) {
    if (made_by(element, "videoconvert") || made_by(element, "videoconvertscale") ||
        made_by(element, "videoscale")) {
        g_object_set(element, "n-threads", std::max(1U, usable_processors() / 2), nullptr);
    }
}

}  // namespace quillora::web_process
