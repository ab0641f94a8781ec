#include "config/window_icon.hpp"

namespace quorvane_lib::config {

namespace {

// A rounded tile in the accent colour with a lighter frame inside it, drawn once in code
// so the binary carries no image file.
std::array<std::uint8_t, 4096> draw() {
    std::array<std::uint8_t, 4096> pixels{};
    constexpr int n = kWindowIconSize, radius = 6;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            int cx = x < radius ? radius - x : (x >= n - radius ? x - (n - 1 - radius) : 0);
            int cy = y < radius ? radius - y : (y >= n - radius ? y - (n - 1 - radius) : 0);
            bool inside = cx * cx + cy * cy <= radius * radius;
            bool frame = (x == 8 || x == 23) && y >= 8 && y <= 23;
            frame = frame || ((y == 8 || y == 23) && x >= 8 && x <= 23);
            auto* p = &pixels[static_cast<std::size_t>((y * n + x) * 4)];
            if (!inside) continue;  // transparent corner
            p[0] = frame ? 246 : 64;
            p[1] = frame ? 246 : 120;
            p[2] = frame ? 247 : 240;
            p[3] = 255;
        }
    }
    return pixels;
}

}  // namespace

const std::array<std::uint8_t, 4096>& default_window_icon() {
    static const std::array<std::uint8_t, 4096> icon = draw();
    return icon;
}

}  // namespace quorvane_lib::config
