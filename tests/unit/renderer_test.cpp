/*
 * Checks three decisions about drawing: whether an OpenGL renderer name means software, whether
 * the device entries show a GPU, and how a page is to be drawn. Their inputs are plain values, so
 * the tables run without a display or a graphics card.
 */
#include "app/renderer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {
namespace {

TEST(Renderer, SoftwareOpenGLIsToldApartFromAGpu) {
    // Matching ignores case and finds a name inside a longer one, as in "Mesa DRI swrast". No name
    // at all counts as software. "LLVM" alone must not match, because the AMD row names it and is
    // still a GPU.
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
    // A card entry proves nothing by itself; a renderD entry does, whatever its number. The NVIDIA
    // flag is enough even with an empty list.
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

TEST(Renderer, OnlyTheBuiltInPagesAreDrawnOnTheCpuAndOnlyWithoutAGpu) {
    struct Case {
        bool opengl_on_cpu;
        const char* address;
        // `current` is how the view draws before the page is loaded, `drawing` what the decision
        // must return.
        PageDrawing current;
        PageDrawing drawing;
    };
    constexpr auto kCpu = PageDrawing::OnCpu;
    constexpr auto kComposited = PageDrawing::Composited;
    // OnCpu needs three things at once: OpenGL on the CPU, a local address and a view that is
    // still OnCpu. Changing one of them gives Composited.
    const std::vector<Case> cases = {
        {true, "quillora://localhost", kCpu, kCpu},
        {true, "quillora://localhost/index.html", kCpu, kCpu},
        {true, "https://media.example:8920/web/", kCpu, kComposited},
        // Once composited, the view does not go back, not even for the connect page.
        {true, "quillora://localhost", kComposited, kComposited},
        // A look-alike of the local origin is a server's address.
        {true, "https://quillora://localhost", kCpu, kComposited},
        {false, "quillora://localhost", kCpu, kComposited},
        {false, "https://media.example/", kCpu, kComposited},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(page_drawing_for(c.opengl_on_cpu, c.address, c.current), c.drawing)
            << c.address << " on cpu=" << c.opengl_on_cpu;
    }
}

}  // namespace
}  // namespace quillora
