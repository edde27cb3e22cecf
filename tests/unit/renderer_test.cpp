#include "app/renderer.h"

#include <gtest/gtest.h>

#include <optional>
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

}  // namespace
}  // namespace quillora
