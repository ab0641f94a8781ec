#include "config/window_icon.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <string>

namespace quorvane_lib::config {
namespace {

// The windows and the About panel show the program's own icon, the one the launcher shows: its
// 32 x 32 picture of share/icons, pixel for pixel as the system's picture library decodes it.
TEST(WindowIcon, IsTheProgramsOwnIconPixelForPixel) {
    const std::string shipped = QUORVANE_SOURCE_DIR "/share/icons/hicolor/32x32/apps/com.quorvane.png";
    GError* error = nullptr;
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(shipped.c_str(), &error);
    ASSERT_NE(picture, nullptr) << (error ? error->message : shipped);
    ASSERT_EQ(gdk_pixbuf_get_width(picture), kWindowIconSize);
    ASSERT_EQ(gdk_pixbuf_get_height(picture), kWindowIconSize);
    ASSERT_EQ(gdk_pixbuf_get_n_channels(picture), 4);
    const guchar* pixels = gdk_pixbuf_read_pixels(picture);
    const int stride = gdk_pixbuf_get_rowstride(picture);
    const auto& icon = default_window_icon();
    int differing = 0;
    for (int y = 0; y < kWindowIconSize; ++y) {
        for (int x = 0; x < kWindowIconSize * 4; ++x) {
            differing +=
                icon[static_cast<std::size_t>(y * kWindowIconSize * 4 + x)] != pixels[y * stride + x];
        }
    }
    g_object_unref(picture);
    EXPECT_EQ(differing, 0) << "bytes of the window icon that differ from " << shipped;
}

}  // namespace
}  // namespace quorvane_lib::config
