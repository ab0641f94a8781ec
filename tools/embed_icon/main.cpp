// Build-time tool: decodes the program's icon (a PNG of its hicolor icons) with GdkPixbuf and writes
// its pixels, 8-bit RGBA with rows top to bottom, as the C++ definition of the default window icon.
// The definition checks at compile time that the picture has the icon's size.
//
//   embed_icon <icon .png> <output .cpp>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "embed_icon: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: embed_icon <icon .png> <output .cpp>");
    GError* error = nullptr;
    GdkPixbuf* loaded = gdk_pixbuf_new_from_file(argv[1], &error);
    if (loaded == nullptr) {
        const std::string why = error ? error->message : "unknown error";
        g_clear_error(&error);
        return fail(std::string("cannot read ") + argv[1] + ": " + why);
    }
    // A picture without an alpha channel is opaque.
    GdkPixbuf* pixbuf = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
    g_object_unref(loaded);
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_n_channels(pixbuf) != 4) {
        g_object_unref(pixbuf);
        return fail(std::string(argv[1]) + " is not a picture of 8-bit channels");
    }
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);

    std::ostringstream out;
    out << "// Made by tools/embed_icon from the program's icon when the program is built.\n"
        << "#include \"config/window_icon.hpp\"\n\n"
        << "namespace quorvane_lib::config {\n\n"
        << "static_assert(" << width << " == kWindowIconSize && " << height
        << " == kWindowIconSize, \"the icon has not the window icon's size\");\n\n"
        << "const std::array<std::uint8_t, 4096>& default_window_icon() {\n"
        << "    static constexpr std::array<std::uint8_t, 4096> icon{\n";
    for (int y = 0; y < height; ++y) {
        const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            out << (x % 8 == 0 ? "        " : " ");
            for (int c = 0; c < 4; ++c) out << static_cast<int>(row[x * 4 + c]) << (c < 3 ? ", " : ",");
            if (x % 8 == 7 || x == width - 1) out << "\n";
        }
    }
    out << "    };\n    return icon;\n}\n\n}  // namespace quorvane_lib::config\n";
    g_object_unref(pixbuf);

    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file.flush()) return fail(std::string("cannot write ") + argv[2]);
    return 0;
}
