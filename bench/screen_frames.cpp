// Counts the frames of a numbered film that reach the screen, read off the root
// window of $DISPLAY rather than asked of the player.
//
//   screen_frames <seconds>
//
// The film (made by bench/playback.sh) carries its frame number in four grey
// quadrants around the middle of the picture, two bits each (black, dark, light,
// white), so a number survives scaling, any colour matrix and either range. The
// middle of the largest window on the screen is taken to be the middle of the
// picture, as a player that fills its page shows it. A number counts once it is
// read the same twice in a row, so a read that straddles two frames counts for
// neither. Prints "shown N of M frames, K skipped".
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

namespace {

constexpr int kPatch = 3;
constexpr int kLevels = 4;
constexpr int kCycle = kLevels * kLevels * kLevels * kLevels;

struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

Area largest_window(Display* display) {
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Area best;
    if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) {
        return best;
    }
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable &&
            attributes.width * attributes.height > best.width * best.height) {
            best = {attributes.x, attributes.y, attributes.width, attributes.height};
        }
    }
    XFree(children);
    return best;
}

// The grey level (0..3) of a small patch, or nothing where it is not grey.
std::optional<int> level_at(Display* display, int x, int y) {
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), x, y, kPatch, kPatch, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return std::nullopt;
    }
    long red = 0;
    long green = 0;
    long blue = 0;
    for (int row = 0; row < kPatch; ++row) {
        for (int column = 0; column < kPatch; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            red += static_cast<long>((pixel & image->red_mask) >> 16U);
            green += static_cast<long>((pixel & image->green_mask) >> 8U);
            blue += static_cast<long>(pixel & image->blue_mask);
        }
    }
    XDestroyImage(image);
    constexpr long kSamples = static_cast<long>(kPatch) * kPatch;
    red /= kSamples;
    green /= kSamples;
    blue /= kSamples;
    if (std::labs(red - green) > 40 || std::labs(green - blue) > 40) {
        return std::nullopt;
    }
    const long grey = (red + green + blue) / 3;
    return grey < 43 ? 0 : grey < 128 ? 1 : grey < 213 ? 2 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seconds>\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 1;
    }
    const Area window = largest_window(display);
    const int cx = window.x + window.width / 2;
    const int cy = window.y + window.height / 2;
    // The quadrants' middles, most significant first: top left, top right,
    // bottom left, bottom right; each a quarter of the picture wide.
    const int dx = window.width / 8;
    const int dy = window.width * 9 / 16 / 8;
    const std::array<std::array<int, 2>, 4> points{
        {{cx - dx, cy - dy}, {cx + dx, cy - dy}, {cx - dx, cy + dy}, {cx + dx, cy + dy}}};

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[1]));
    std::optional<int> last_read;
    std::optional<int> last_counted;
    long shown = 0;
    long skipped = 0;
    while (std::chrono::steady_clock::now() < end) {
        std::optional<int> number = 0;
        for (const auto& point : points) {
            const std::optional<int> level = level_at(display, point[0], point[1]);
            if (!level) {
                number.reset();
                break;
            }
            *number = *number * kLevels + *level;
        }
        if (number && number == last_read && number != last_counted) {
            if (last_counted) {
                skipped += (*number - *last_counted - 1 + kCycle) % kCycle;
            }
            ++shown;
            last_counted = number;
        }
        last_read = number;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    XCloseDisplay(display);
    std::printf("shown %ld of %ld frames, %ld skipped\n", shown, shown + skipped, skipped);
    return 0;
}
