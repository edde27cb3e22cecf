#include "app/renderer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace quillora {

bool is_software_renderer(std::optional<std::string_view> gl_renderer) {
    if (!gl_renderer) {
        return true;
    }
    std::string name(*gl_renderer);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    constexpr std::array<std::string_view, 6> kSoftware = {
        "llvmpipe", "softpipe", "swrast", "software rasterizer", "swr", "lavapipe"};
    return std::any_of(kSoftware.begin(), kSoftware.end(),
                       [&](std::string_view word) { return name.find(word) != std::string::npos; });
}

bool has_gpu_device(std::span<const std::string> dev_dri_entries, bool nvidia_control_device) {
    return nvidia_control_device ||
           std::any_of(dev_dri_entries.begin(), dev_dri_entries.end(),
                       [](const std::string& name) { return name.starts_with("renderD"); });
}

PageDrawing page_drawing_for(bool opengl_on_cpu, bool frame_callbacks_asked) {
    return opengl_on_cpu && !frame_callbacks_asked ? PageDrawing::OnCpu : PageDrawing::Composited;
}

bool is_frame_callbacks_report(std::string_view message) {
    return message == "frames";
}

}  // namespace quillora
