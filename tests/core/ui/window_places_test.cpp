// The desktop platform of the window layer on a virtual display: what it keeps of the screens and
// of our windows' places follows what another program changes on the desktop.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/ui/window/window.h"
#include "support/eventually.h"
#include "support/xvfb.h"

// Xlib's macros (None, Status) after the test framework's names.
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kestrin::ui::mac {
namespace {

using test_support::eventually;

// A window manager as GLFW finds one when it starts: a check window that names itself, and the
// list of what it supports, which here is the work area and the current desktop.
void pretend_window_manager(Display* d) {
    const Window root = DefaultRootWindow(d);
    const Window check = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    const auto atom = [&](const char* name) { return XInternAtom(d, name, False); };
    XChangeProperty(d, root, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    XChangeProperty(d, check, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    const Atom supported[] = {atom("_NET_WORKAREA"), atom("_NET_CURRENT_DESKTOP")};
    XChangeProperty(d, root, atom("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), 2);
    const long desktop = 0;
    XChangeProperty(d, root, atom("_NET_CURRENT_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&desktop), 1);
    XSync(d, False);
}

void set_work_area(Display* d, std::array<long, 4> area) {
    XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(area.data()), 4);
    XSync(d, False);
}

// A display with a pretended window manager, GLFW on it, one window of ours titled as the main
// window, the desktop platform installed, and a connection of the test's own that plays the
// other programs.
class DesktopPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display_.running()) << "Xvfb could not be started";
        other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
        pretend_window_manager(other);
        set_work_area(other, {0, 0, 1920, 1080});
        ASSERT_TRUE(glfwInit());
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        window = glfwCreateWindow(400, 300, "test", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        install(x11_platform());
        add_window(id_of(window), std::string(MAIN_TITLE));
    }
    void TearDown() override {
        uninstall();
        if (window) glfwDestroyWindow(window);
        glfwTerminate();
        if (other) XCloseDisplay(other);
    }

    test_support::VirtualDisplay display_;
    Display* other = nullptr;
    GLFWwindow* window = nullptr;
};

TEST_F(DesktopPlatform, TheWorkAreaFollowsTheDesktopsChanges) {
    struct Case {
        std::array<long, 4> area;  // x, y, width, height as the window manager sets it
        Room room;                  // the screen's visible area relative to the screen
    };
    const Case cases[] = {
        {{0, 0, 1920, 1040}, {0, 0, 1920, 1040}},
        {{0, 40, 1920, 1000}, {0, 40, 1920, 1040}},
        {{100, 0, 1820, 1080}, {100, 0, 1920, 1080}},
    };
    ASSERT_EQ(screen_room(), (Room{0, 0, 1920, 1080}));
    for (const Case& c : cases) {
        set_work_area(other, c.area);
        // The change reaches the platform as an event on a connection of its own, asynchronously.
        EXPECT_TRUE(eventually([&] { return screen_room() == c.room; }))
            << c.area[0] << "," << c.area[1] << " " << c.area[2] << "x" << c.area[3];
        const auto size = screen_size_of(MAIN_TITLE);
        ASSERT_TRUE(size);
        EXPECT_EQ(*size, (Point{double(c.area[2]), double(c.area[3])}));
    }
}

TEST_F(DesktopPlatform, AWindowMovedByAnotherProgramIsPlacedAgain) {
    set_window_frame(MAIN_TITLE, 100, 100, 400, 300);
    ASSERT_EQ(frames_sent(), 1u);
    // Where it was put, nothing is sent again.
    set_window_frame(MAIN_TITLE, 100, 100, 400, 300);
    ASSERT_EQ(frames_sent(), 1u);
    struct Case {
        const char* how;
        int x, y, w, h;
    };
    const Case cases[] = {{"moved", 500, 400, 400, 300}, {"resized", 100, 100, 640, 480}};
    for (const Case& c : cases) {
        const auto sent = frames_sent();
        XMoveResizeWindow(other, glfwGetX11Window(window), c.x, c.y, c.w, c.h);
        XSync(other, False);
        EXPECT_TRUE(eventually([&] {
            set_window_frame(MAIN_TITLE, 100, 100, 400, 300);
            return frames_sent() == sent + 1;
        })) << c.how;
    }
}

}  // namespace
}  // namespace kestrin::ui::mac
