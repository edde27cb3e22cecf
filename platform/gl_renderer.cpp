/*
 * Finds out whether OpenGL would be drawn by the processor, and sets environment defaults for
 * machines without a GPU. Device nodes are looked at first, and an OpenGL context is made only
 * when they point to a GPU. Both verdicts are kept in function statics, so a device that appears
 * later in the run changes nothing.
 */
#include "platform/gl_renderer.h"

#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/renderer.h"
#include "base/startup_timeline.h"
#include "platform/owned.h"

namespace quillora::platform {

std::optional<std::string> gl_renderer_name() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) {
        return std::nullopt;
    }
    GError* error = nullptr;
    const Owned<GdkGLContext> context = adopt(gdk_display_create_gl_context(display, &error));
    std::optional<std::string> name;
    // Realizing runs only when a context was made, so the shared error is still null at that
    // point, as GLib requires.
    if (context && gdk_gl_context_realize(context.get(), &error)) {
        gdk_gl_context_make_current(context.get());
        if (const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) {
            name = text;
        }
        gdk_gl_context_clear_current();
    }
    adopt(error).reset();
    return name;
}

namespace {

std::vector<std::string> dev_dri_entries() {
    std::vector<std::string> names;
    std::error_code error;
    // With an error code passed in, a missing folder gives an empty range instead of an exception,
    // and the list stays empty.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

bool machine_has_gpu() {
    static const bool gpu = [] {
        std::error_code error;
        return has_gpu_device(dev_dri_entries(), std::filesystem::exists("/dev/nvidiactl", error));
    }();
    return gpu;
}

}  // namespace

void draw_on_the_cpu_without_gpu() {
    if (machine_has_gpu()) {
        return;
    }
    // What the user set stands; the engine's web processes inherit the rest.
    g_setenv("GSK_RENDERER", "cairo", FALSE);
    g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
    g_setenv("LP_NUM_THREADS", "1", FALSE);
    g_setenv("WEBKIT_GST_DISABLE_GL_SINK", "1", FALSE);
}

bool opengl_draws_on_cpu() {
    static const bool on_cpu = [] {
        mark_milestone("gl-check-start");
        const bool software = !machine_has_gpu() || is_software_renderer(gl_renderer_name());
        mark_milestone("gl-check-done");
        return software;
    }();
    return on_cpu;
}

}  // namespace quillora::platform
