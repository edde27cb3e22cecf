/*
 * Judges from names and device entries whether OpenGL draws on the CPU, and chooses from such an
 * answer how a page is drawn. The functions keep no state: the caller passes in what it found and
 * the current way of drawing.
 */
#include "app/renderer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "base/local_origin.h"

namespace quillora {

bool is_software_renderer(std::optional<std::string_view> gl_renderer) {
    if (!gl_renderer) {
        return true;
    }
    std::string name(*gl_renderer);
    // Lower-casing lets the words match in any case, anywhere in the name. Taking an unsigned char
    // matters, since std::tolower is undefined for negative values other than EOF.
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

PageDrawing page_drawing_for(bool opengl_on_cpu, std::string_view address, PageDrawing current) {
    // Drawing on the CPU needs all three: no GPU, a view not yet compositing, and a local address.
    if (!opengl_on_cpu || current == PageDrawing::Composited || !is_local_address(address)) {
        return PageDrawing::Composited;
    }
    return PageDrawing::OnCpu;
}

}  // namespace quillora
