// Build-time tool: draws the application icon (a rounded square in the brand
// colour with the product's initial in white) in the forms the program and the
// desktop need.
//
//   generate_icon source <letter> <output.cpp>   the compiled-in 32 x 32 window icon
//   generate_icon png <size> <output.png>        a launcher icon, size x size pixels
//   generate_icon svg <output.svg>               the scalable launcher icon
//
// Every form comes from the one design below, laid out on a 32-unit square.

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kDesignSize = 32.0;
constexpr double kCornerRadius = 5.5;
constexpr std::uint8_t kFill[3] = {0xe1, 0x1d, 0x48};
constexpr int kSamples = 8;  // per axis and pixel, for anti-aliased edges

// The letter Q: an elliptical ring with a round-capped tail through its lower right.
constexpr double kRingX = 16.0, kRingY = 15.5, kRingStretch = 1.08;
constexpr double kRingOuter = 9.0, kRingInner = 5.9;
constexpr double kTailX0 = 18.5, kTailY0 = 18.5, kTailX1 = 24.5, kTailY1 = 25.5;
constexpr double kTailHalfWidth = 1.6;

struct Point {
    double x, y;
};

double distance_to_segment(Point p, Point a, Point b) {
    const double vx = b.x - a.x, vy = b.y - a.y;
    const double t =
        std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * vx), p.y - (a.y + t * vy));
}

bool inside_q(Point p) {
    const double r = std::hypot(p.x - kRingX, (p.y - kRingY) / kRingStretch);
    const bool ring = r <= kRingOuter && r >= kRingInner;
    const bool tail =
        distance_to_segment(p, {kTailX0, kTailY0}, {kTailX1, kTailY1}) <= kTailHalfWidth;
    return ring || tail;
}

bool inside_square(Point p) {
    const double nx = std::clamp(p.x, kCornerRadius, kDesignSize - kCornerRadius);
    const double ny = std::clamp(p.y, kCornerRadius, kDesignSize - kCornerRadius);
    return std::hypot(p.x - nx, p.y - ny) <= kCornerRadius;
}

std::uint8_t channel(double value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

using Pixels = std::vector<std::uint8_t>;  // RGBA, rows top to bottom

std::size_t offset(int x, int y, int size) {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
            static_cast<std::size_t>(x)) *
           4;
}

// The window icon: a pixel is either inside the square (opaque) or not
// (transparent), judged by its centre, so the 32 x 32 image has exactly six
// transparent pixels in each corner. Only the letter's edges are blended.
Pixels draw_window_icon(int size) {
    const double unit = kDesignSize / size;
    Pixels rgba(offset(0, size, size), 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (!inside_square({(x + 0.5) * unit, (y + 0.5) * unit})) {
                continue;
            }
            int hits = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    hits += inside_q(
                        {(x + (sx + 0.5) / kSamples) * unit, (y + (sy + 0.5) / kSamples) * unit});
                }
            }
            const double cover = static_cast<double>(hits) / (kSamples * kSamples);
            std::uint8_t* px = &rgba[offset(x, y, size)];
            for (int c = 0; c < 3; ++c) {
                px[c] = channel(kFill[c] + (255 - kFill[c]) * cover);
            }
            px[3] = 255;
        }
    }
    return rgba;
}

// Launcher icons are shown large as well, so the square's curved edge is
// anti-aliased too: alpha is the share of samples inside the square, colour the
// average over those samples.
Pixels draw_launcher_icon(int size) {
    const double unit = kDesignSize / size;
    Pixels rgba(offset(0, size, size), 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int in_square = 0, in_letter = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Point p{(x + (sx + 0.5) / kSamples) * unit,
                                  (y + (sy + 0.5) / kSamples) * unit};
                    if (inside_square(p)) {
                        ++in_square;
                        in_letter += inside_q(p);
                    }
                }
            }
            if (in_square == 0) {
                continue;
            }
            const double letter = static_cast<double>(in_letter) / in_square;
            std::uint8_t* px = &rgba[offset(x, y, size)];
            for (int c = 0; c < 3; ++c) {
                px[c] = channel(kFill[c] + (255 - kFill[c]) * letter);
            }
            px[3] = channel(255.0 * in_square / (kSamples * kSamples));
        }
    }
    return rgba;
}

bool write_source(const Pixels& rgba, int size, const char* path) {
    std::ostringstream src;
    src << "// Generated by generate_icon. Do not edit.\n#include \"app/icon.h\"\n\n"
        << "namespace quillora {\nnamespace {\nconstexpr std::uint8_t kPixels[] = {";
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        src << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(rgba[i]) << ',';
    }
    src << "\n};\n}  // namespace\n\nIconImage default_window_icon() { return {kPixels, " << size
        << ", " << size << "}; }\n\n}  // namespace quillora\n";
    std::ofstream out(path, std::ios::binary);
    out << src.str();
    return static_cast<bool>(out.flush());
}

bool write_png(const Pixels& rgba, int size, const char* path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "wb"), &std::fclose);
    if (!file) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports errors by longjmp; nothing with a destructor lives between
    // here and the end of the writing.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    const auto side = static_cast<png_uint_32>(size);
    png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) {
        png_write_row(png, &rgba[offset(0, y, size)]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fflush(file.get()) == 0;
}

std::string hex_fill() {
    std::ostringstream text;
    text << '#' << std::hex << std::setfill('0');
    for (std::uint8_t c : kFill) {
        text << std::setw(2) << static_cast<unsigned>(c);
    }
    return text.str();
}

bool write_svg(const char* path) {
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" "
           "viewBox=\"0 0 32 32\">\n"
        << "  <rect width=\"32\" height=\"32\" rx=\"" << kCornerRadius << "\" fill=\"" << hex_fill()
        << "\"/>\n"
        << "  <path fill=\"#ffffff\" fill-rule=\"evenodd\" d=\"M " << kRingX - kRingOuter << ' '
        << kRingY << " a " << kRingOuter << ' ' << kRingOuter * kRingStretch << " 0 1 0 "
        << 2 * kRingOuter << " 0 a " << kRingOuter << ' ' << kRingOuter * kRingStretch << " 0 1 0 "
        << -2 * kRingOuter << " 0 Z M " << kRingX - kRingInner << ' ' << kRingY << " a "
        << kRingInner << ' ' << kRingInner * kRingStretch << " 0 1 0 " << 2 * kRingInner << " 0 a "
        << kRingInner << ' ' << kRingInner * kRingStretch << " 0 1 0 " << -2 * kRingInner
        << " 0 Z\"/>\n"
        << "  <path stroke=\"#ffffff\" stroke-width=\"" << 2 * kTailHalfWidth
        << "\" stroke-linecap=\"round\" d=\"M " << kTailX0 << ' ' << kTailY0 << " L " << kTailX1
        << ' ' << kTailY1 << "\"/>\n"
        << "</svg>\n";
    std::ofstream out(path, std::ios::binary);
    out << svg.str();
    return static_cast<bool>(out.flush());
}

int usage() {
    std::cerr << "usage: generate_icon source <letter> <output.cpp>\n"
                 "       generate_icon png <size> <output.png>\n"
                 "       generate_icon svg <output.svg>\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    bool written = false;
    if (mode == "source" && argc == 4) {
        if (std::string(argv[2]) != "Q") {
            std::cerr << "generate_icon: only the letter Q is drawn, got '" << argv[2] << "'\n";
            return 1;
        }
        written = write_source(draw_window_icon(32), 32, argv[3]);
    } else if (mode == "png" && argc == 4) {
        const int size = std::atoi(argv[2]);
        if (size < 16 || size > 1024) {
            std::cerr << "generate_icon: size must be 16 to 1024, got '" << argv[2] << "'\n";
            return 1;
        }
        written = write_png(draw_launcher_icon(size), size, argv[3]);
    } else if (mode == "svg" && argc == 3) {
        written = write_svg(argv[2]);
    } else {
        return usage();
    }
    if (!written) {
        std::cerr << "generate_icon: cannot write " << argv[argc - 1] << '\n';
        return 1;
    }
    return 0;
}
