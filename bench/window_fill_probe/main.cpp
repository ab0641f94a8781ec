// Watches how much of a window's grid shows pictures, for bench/window_fill. It reads the window's
// pixels from the X server every few tens of milliseconds and counts the bright ones: the bench's
// photos are light, while the dark theme's page, its empty tiles and a window not painted yet are
// dark (plain white, which an unpainted window may also be, does not count). Once that share has
// stayed put for a while, the view counts as settled, and the times are told relative to that
// settled view: the first picture (a fiftieth of the settled share) and filled (the view under 5 %
// blank, that is 95 % of the settled share). Test-only; needs the display the window is on.
//
// Usage: bench_window_fill_probe <window id> <since: seconds since the epoch> [time limit s]
// Prints one line: "first_s=<s> filled_s=<s> share=<settled share> samples=<n>" (times from `since`).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

namespace {

// The photos' luma starts at 150 of 255; the dark theme's colours stay under 60.
constexpr int kBright = 100;
// Plain white, give or take the engine's colour management.
constexpr int kWhite = 250;
// Every fourth pixel of every fourth row: tiles are far larger than that.
constexpr int kStride = 4;
constexpr auto kPeriod = std::chrono::milliseconds(40);
// The view is settled when its share moved less than this for kCalm.
constexpr double kStill = 0.004;
constexpr auto kCalm = std::chrono::seconds(3);
// A view that shows less than this is not a grid of pictures yet, however still it stands.
constexpr double kLeastSettled = 0.3;

double seconds_since_epoch() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

struct Sample {
    double at;  // seconds since `since`
    double share;
};

// The share of picture pixels in the window below its top eighth (the header and toolbar) and left
// of the scroll bar; none when the window cannot be read.
std::optional<double> picture_share(Display* display, Window window) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) return std::nullopt;
    const int top = attributes.height / 8;
    const int width = attributes.width - 16;
    const int height = attributes.height - top;
    if (width <= 0 || height <= 0) return std::nullopt;
    XImage* image = XGetImage(display, window, 0, top, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    long pictures = 0;
    long all = 0;
    for (int y = 0; y < height; y += kStride) {
        for (int x = 0; x < width; x += kStride) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const int red = static_cast<int>((pixel & image->red_mask) >> 16);
            const int green = static_cast<int>((pixel & image->green_mask) >> 8);
            const int blue = static_cast<int>(pixel & image->blue_mask);
            ++all;
            const bool white = red >= kWhite && green >= kWhite && blue >= kWhite;
            if (!white && (299 * red + 587 * green + 114 * blue) / 1000 >= kBright) ++pictures;
        }
    }
    XDestroyImage(image);
    return all == 0 ? 0.0 : static_cast<double>(pictures) / static_cast<double>(all);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <window id> <since> [limit s]\n", argv[0]);
        return 2;
    }
    const auto window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    const double since = std::strtod(argv[2], nullptr);
    const double limit = argc > 3 ? std::strtod(argv[3], nullptr) : 60.0;
    if (window == 0) {
        std::fprintf(stderr, "bad arguments\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    // A window gone meanwhile is an answer of its own, not the end of the program.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

    std::vector<Sample> samples;
    double calm_since = -1;
    double calm_share = -1;
    bool settled = false;
    while (seconds_since_epoch() - since < limit) {
        const auto share = picture_share(display, window);
        const double at = seconds_since_epoch() - since;
        if (share) {
            samples.push_back({at, *share});
            if (calm_since < 0 || std::fabs(*share - calm_share) > kStill) {
                calm_since = at;
                calm_share = *share;
            } else if (calm_share >= kLeastSettled && at - calm_since >= std::chrono::duration<double>(kCalm).count()) {
                settled = true;
                break;
            }
        }
        std::this_thread::sleep_for(kPeriod);
    }
    XCloseDisplay(display);
    if (!settled || samples.empty()) {
        std::printf("first_s=nan filled_s=nan share=%.3f samples=%zu\n", samples.empty() ? 0.0 : samples.back().share,
                    samples.size());
        return 1;
    }
    double first = NAN;
    double filled = NAN;
    for (const Sample& sample : samples) {
        if (std::isnan(first) && sample.share >= calm_share / 50) first = sample.at;
        if (sample.share >= 0.95 * calm_share) {
            filled = sample.at;
            break;
        }
    }
    std::printf("first_s=%.2f filled_s=%.2f share=%.3f samples=%zu\n", first, filled, calm_share, samples.size());
    return 0;
}
