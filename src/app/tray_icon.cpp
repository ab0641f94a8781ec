#include "app/tray_icon.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quorvane_lib::app::tray_icon {

namespace {

bool in_rounded_box(double x, double y, double left, double top, double right, double bottom, double radius) {
    const double cx = std::clamp(x, left + radius, right - radius);
    const double cy = std::clamp(y, top + radius, bottom - radius);
    return x >= left && x <= right && y >= top && y <= bottom && std::hypot(x - cx, y - cy) <= radius;
}

// Whether the point (x, y), in pixels from the top left corner, lies on the picture.
bool covered(double x, double y) {
    // A rounded frame, 3 pixels wide.
    constexpr double left = 3, top = 6, right = 33, bottom = 30, radius = 4, stroke = 3;
    const bool inside = in_rounded_box(x, y, left + stroke, top + stroke, right - stroke, bottom - stroke, radius - stroke + 1);
    if (in_rounded_box(x, y, left, top, right, bottom, radius) && !inside) return true;
    if (!inside) return false;
    // The sun, upper right, and a hill standing on the frame's inner bottom edge.
    if (std::hypot(x - 24.5, y - 13.5) <= 2.8) return true;
    return y >= 14 && std::abs(x - 14) <= (y - 14) * 0.95;
}

framework::TrayPicture draw(std::uint8_t level) {
    framework::TrayPicture picture;
    picture.size = kSize;
    picture.rgba.resize(static_cast<std::size_t>(kSize * kSize * 4));
    // Four by four samples per pixel give smooth edges.
    constexpr int samples = 4;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            int hits = 0;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx)
                    hits += covered(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples);
            auto* p = &picture.rgba[static_cast<std::size_t>((y * kSize + x) * 4)];
            p[0] = p[1] = p[2] = level;
            p[3] = static_cast<std::uint8_t>(hits * 255 / (samples * samples));
        }
    }
    return picture;
}

}  // namespace

const framework::TrayPicture& for_light_panel() {
    static const framework::TrayPicture picture = draw(0);
    return picture;
}

const framework::TrayPicture& for_dark_panel() {
    static const framework::TrayPicture picture = draw(255);
    return picture;
}

}  // namespace quorvane_lib::app::tray_icon
