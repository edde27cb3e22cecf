#include "app/renderer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {
namespace {

TEST(Renderer, SoftwareOpenGLIsToldApartFromAGpu) {
    const std::vector<std::pair<std::optional<std::string_view>, bool>> cases = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa DRI swrast", true},
        {"Software Rasterizer", true},
        {"LLVMPIPE", true},
        {std::nullopt, true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"virgl (Apple M1)", false},
    };
    for (const auto& [name, software] : cases) {
        EXPECT_EQ(is_software_renderer(name), software) << name.value_or("(none)");
    }
}

TEST(Renderer, OnlyARenderNodeOrNvidiasDeviceMeansAGpu) {
    struct Case {
        std::vector<std::string> dev_dri;
        bool nvidia;
        bool gpu;
    };
    const std::vector<Case> cases = {
        {{}, false, false},                                 // no DRM at all (a container, Xvfb)
        {{"card0"}, false, false},                          // a virtual machine's framebuffer
        {{"by-path", "card0"}, false, false},               // ... with udev's links
        {{"by-path", "card0", "renderD128"}, false, true},  // a GPU
        {{"card1", "renderD129"}, false, true},
        {{}, true, true},  // NVIDIA's driver without its DRM module
    };
    for (const Case& c : cases) {
        EXPECT_EQ(has_gpu_device(c.dev_dri, c.nvidia), c.gpu)
            << testing::PrintToString(c.dev_dri) << " nvidia=" << c.nvidia;
    }
}

TEST(Renderer, GlDisableJoinsTheDebugFlagsOnce) {
    const std::vector<std::pair<std::optional<std::string_view>, std::string>> cases = {
        {std::nullopt, "gl-disable"},
        {"", "gl-disable"},
        {"events", "events,gl-disable"},
        {"events:misc", "events:misc,gl-disable"},
        {"gl-disable", "gl-disable"},
        {"events,gl-disable", "events,gl-disable"},
        {"gl-disable misc", "gl-disable misc"},
        {"gl-disabled", "gl-disabled,gl-disable"},  // another flag, not this one
    };
    for (const auto& [flags, expected] : cases) {
        EXPECT_EQ(with_gl_disabled(flags), expected) << flags.value_or("(unset)");
    }
}

}  // namespace
}  // namespace quillora
