/*
 * Fills in environment defaults for the engine; FALSE keeps a value already set.
 */
#include "platform/engine_environment.h"

#include <glib.h>

#include "platform/gl_renderer.h"

namespace quillora::platform {

void prepare_engine_environment() {
    draw_on_the_cpu_without_gpu();
    g_setenv("WEBKIT_GST_ENABLE_AUDIO_MIXER", "1", FALSE);
}

}  // namespace quillora::platform
