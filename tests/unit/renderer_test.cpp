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

TEST(Renderer, PagesAreDrawnOnTheCpuOnlyWithoutAGpuAndUntilFrameCallbacksAreAsked) {
    struct Case {
        bool opengl_on_cpu;
        bool frame_callbacks_asked;
        PageDrawing drawing;
    };
    const std::vector<Case> cases = {
        {true, false, PageDrawing::OnCpu},
        {true, true, PageDrawing::Composited},
        {false, false, PageDrawing::Composited},
        {false, true, PageDrawing::Composited},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(page_drawing_for(c.opengl_on_cpu, c.frame_callbacks_asked), c.drawing)
            << "opengl on cpu=" << c.opengl_on_cpu << " asked=" << c.frame_callbacks_asked;
    }
    EXPECT_TRUE(is_frame_callbacks_report("frames"));
    for (const char* other : {"", "video:1", "Frames", "frames "}) {
        EXPECT_FALSE(is_frame_callbacks_report(other)) << other;
    }
}

}  // namespace
}  // namespace quillora
