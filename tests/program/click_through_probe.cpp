// Proves that a click passes through a window, the way a user's click would: the window's input
// shape is empty, and a window of our own placed below it, where only that window covers it,
// receives a real button click given at that point. Part of the program's display smoke test.
// Usage: click_through_probe <X window id>; exit 0 when the click went through, 1 otherwise.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kProbeSize = 40;
constexpr auto kClickLimit = std::chrono::seconds(20);

int failed(const std::string& why) {
    std::fprintf(stderr, "click_through_probe: %s\n", why.c_str());
    return 1;
}

// The child of the root that holds `window`: the window manager's frame, or the window itself.
Window top_level_of(Display* display, Window window) {
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
        if (children != nullptr) XFree(children);
        if (parent == root) return window;
        window = parent;
    }
}

// Where `window` sits among the root's children, bottom first; -1 when it is not one of them.
int stacking_index(Display* display, Window window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return -1;
    int index = -1;
    for (unsigned i = 0; i < count; ++i) {
        if (children[i] == window) index = static_cast<int>(i);
    }
    if (children != nullptr) XFree(children);
    return index;
}

// Waits for an event of `type` on `window`, reading the connection until the deadline.
bool wait_for(Display* display, Window window, int type, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == type && event.xany.window == window) return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left.count()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return failed("usage: click_through_probe <window id>");
    const Window target = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return failed("cannot open the display");
    int shape_event = 0, shape_error = 0, xtest_event = 0, xtest_error = 0, major = 0, minor = 0;
    if (!XShapeQueryExtension(display, &shape_event, &shape_error)) return failed("the server has no shape extension");
    if (!XTestQueryExtension(display, &xtest_event, &xtest_error, &major, &minor)) return failed("the server has no XTEST");

    int rectangles = 0, ordering = 0;
    XRectangle* input = XShapeGetRectangles(display, target, ShapeInput, &rectangles, &ordering);
    if (input != nullptr) XFree(input);
    if (rectangles != 0) return failed("the window takes input in " + std::to_string(rectangles) + " rectangle(s)");

    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, target, &attributes) || attributes.map_state != IsViewable)
        return failed("the window is not on screen");
    int x = 0, y = 0;
    Window ignored = 0;
    XTranslateCoordinates(display, target, DefaultRootWindow(display), attributes.width / 2, attributes.height / 2, &x, &y,
                          &ignored);

    // Our window goes to the very bottom, under the window, so nothing but the window covers it.
    XSetWindowAttributes probe_attributes{};
    probe_attributes.override_redirect = True;
    probe_attributes.event_mask = ButtonPressMask | StructureNotifyMask;
    const Window probe = XCreateWindow(display, DefaultRootWindow(display), x - kProbeSize / 2, y - kProbeSize / 2, kProbeSize,
                                       kProbeSize, 0, CopyFromParent, InputOutput, CopyFromParent,
                                       CWOverrideRedirect | CWEventMask, &probe_attributes);
    XMapWindow(display, probe);
    XLowerWindow(display, probe);
    const auto deadline = std::chrono::steady_clock::now() + kClickLimit;
    if (!wait_for(display, probe, MapNotify, deadline)) return failed("our window was not mapped");
    const int below = stacking_index(display, probe);
    const int above = stacking_index(display, top_level_of(display, target));
    if (below < 0 || above < 0 || below > above)
        return failed("our window is not below the window (" + std::to_string(below) + " vs " + std::to_string(above) + ")");

    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    if (!wait_for(display, probe, ButtonPress, deadline)) {
        Window root = 0, child = 0;
        int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
        unsigned mask = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &win_x, &win_y, &mask);
        char under[32];
        std::snprintf(under, sizeof under, "0x%lx", child);
        return failed(std::string("the click at the window's centre did not reach the window below; the pointer is over ") +
                      under);
    }
    XDestroyWindow(display, probe);
    XCloseDisplay(display);
    std::puts("the click went through the window");
    return 0;
}
