/*
 * Uses EGL's device-enumeration extensions to judge whether every listed device is a software one,
 * by its extension string naming EGL_MESA_device_software. Only then does it set
 * WEBKIT_SKIA_ENABLE_CPU_RENDERING to 1 for page processes started later.
 */
#include "framework/gtk/software_gl.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <array>
#include <cstdlib>

namespace quorvane_lib::framework::gtk {

namespace {

// Matches whole space-separated tokens. For "A B", "A" is compared first, then the prefix up to
// and including the space is dropped and "B" is compared. A name that is only part of a token
// never matches.
bool names_extension(std::string_view extensions, std::string_view name) {
    while (!extensions.empty()) {
        const std::size_t end = extensions.find(' ');
        if (extensions.substr(0, end) == name) return true;
        if (end == std::string_view::npos) break;
        extensions.remove_prefix(end + 1);
    }
    return false;
}

}  // namespace

bool only_software_gl_devices(const std::vector<std::string_view>& device_extensions) {
    // An empty list means EGL named no device, and the answer is then false.
    if (device_extensions.empty()) return false;
    for (std::string_view extensions : device_extensions) {
        if (!names_extension(extensions, "EGL_MESA_device_software")) return false;
    }
    return true;
}

bool gl_renders_in_software() {
    // Extensions, so looked up rather than linked: an EGL without them answers "no".
    auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto query_string =
        reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (query_devices == nullptr || query_string == nullptr) return false;
    // At most 32 devices are asked about; count tells how many entries were filled.
    std::array<EGLDeviceEXT, 32> devices{};
    EGLint count = 0;
    if (query_devices(static_cast<EGLint>(devices.size()), devices.data(), &count) != EGL_TRUE) return false;
    std::vector<std::string_view> extensions;
    for (EGLint i = 0; i < count; ++i) {
        const char* listed = query_string(devices[static_cast<std::size_t>(i)], EGL_EXTENSIONS);
        // A device without an extension string gets an empty one, which names nothing and so makes
        // the answer false.
        extensions.emplace_back(listed != nullptr ? listed : "");
    }
    return only_software_gl_devices(extensions);
}

void paint_pages_on_cpu_without_gpu() {
    constexpr const char* kCpuRendering = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
    // The user's own choice needs no question to EGL.
    if (std::getenv(kCpuRendering) != nullptr) return;
    // Overwrite 0 keeps any value that was set meanwhile.
    if (gl_renders_in_software()) setenv(kCpuRendering, "1", 0);
}

}  // namespace quorvane_lib::framework::gtk
