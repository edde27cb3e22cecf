#include "platform/gl_renderer.h"

#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include "app/renderer.h"

namespace quillora::platform {

std::optional<std::string> gl_renderer_name() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) {
        return std::nullopt;
    }
    GError* error = nullptr;
    GdkGLContext* context = gdk_display_create_gl_context(display, &error);
    std::optional<std::string> name;
    if (context != nullptr && gdk_gl_context_realize(context, &error)) {
        gdk_gl_context_make_current(context);
        if (const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) {
            name = text;
        }
        gdk_gl_context_clear_current();
    }
    g_clear_error(&error);
    g_clear_object(&context);
    return name;
}

bool opengl_draws_on_cpu() {
    static const bool on_cpu = is_software_renderer(gl_renderer_name());
    return on_cpu;
}

}  // namespace quillora::platform
