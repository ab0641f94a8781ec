// Telling a machine that draws GL in software from one with a GPU, by the devices EGL lists.

#include "framework/gtk/software_gl.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quorvane_lib::framework::gtk::gl_renders_in_software;
using quorvane_lib::framework::gtk::only_software_gl_devices;

TEST(SoftwareGl, OnlySoftwareWhenEveryListedDeviceIsSoftware) {
    struct Case {
        std::vector<std::string_view> devices;
        bool software;
    };
    // Mesa's software device also names the render-node extension without having a node.
    const std::string_view mesa_software = "EGL_MESA_device_software EGL_EXT_device_drm_render_node";
    const std::string_view mesa_gpu = "EGL_EXT_device_drm EGL_EXT_device_drm_render_node";
    const std::string_view other_vendor_gpu = "EGL_NV_device_cuda EGL_EXT_device_drm";
    const Case cases[] = {
        {{mesa_software}, true},
        {{"EGL_MESA_device_software"}, true},
        {{mesa_gpu, mesa_software}, false},
        {{mesa_software, other_vendor_gpu}, false},
        {{mesa_gpu}, false},
        {{}, false},                              // EGL could not say
        {{""}, false},                            // a device without extensions
        {{"EGL_MESA_device_software_x"}, false},  // whole names only
        {{"EGL_EXT_x EGL_MESA_device_software"}, true},
    };
    for (const Case& c : cases) {
        std::string listed;
        for (std::string_view d : c.devices) listed += "[" + std::string(d) + "] ";
        EXPECT_EQ(only_software_gl_devices(c.devices), c.software) << listed;
    }
}

bool has_render_node() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

// Without a render node Mesa has no GPU to draw with; with one, what EGL says depends on the GPU.
TEST(SoftwareGl, AMachineWithoutARenderNodeDrawsInSoftware) {
    if (has_render_node()) GTEST_SKIP() << "this machine has a render node";
    EXPECT_TRUE(gl_renders_in_software());
}

}  // namespace
