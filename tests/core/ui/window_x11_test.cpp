// The window layer's desktop platform on a real X server (Xvfb, no window manager): what it tells
// of other programs' windows (which is in front, which show where and in what order, whether our
// overlay is above the simulator's) follows what another X client does to them, at the next frame.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/ui/window/window.h"
#include "support/other_client.h"
#include "support/xvfb.h"

namespace mac = kestrin::ui::mac;

namespace {

using kestrin::test_support::OtherClient;

// One frame's look at the desktop, as the level pass takes it.
std::string picture(mac::Platform& p, mac::WindowId overlay, std::int64_t simulator) {
    const auto front = p.front_app();
    std::string out = "front " + (front ? front->name : std::string("none")) + " |";
    for (const auto& w : p.on_screen_windows())
        out += w.centre ? fmt::format(" {} {},{}", w.owner, w.centre->x, w.centre->y) : " " + w.owner;
    return out + (p.stacked_above(overlay, simulator) ? " | overlay above" : " | overlay below");
}

struct WindowLayerOnX11 : ::testing::Test {
    kestrin::test_support::VirtualDisplay display;
    bool glfw = false;

    void SetUp() override {
        ASSERT_TRUE(display.running()) << "Xvfb could not be started";
        glfw = glfwInit();
        ASSERT_TRUE(glfw);
    }
    void TearDown() override {
        if (glfw) glfwTerminate();
    }
};

TEST_F(WindowLayerOnX11, ThePictureOfTheDesktopFollowsAnotherClientsChanges) {
    OtherClient other;
    ASSERT_NE(other.d, nullptr);
    other.open("Notes", 0, 0);
    other.open("Mail", 300, 0);
    other.open("GSPro", 600, 0);
    other.activate("GSPro");
    XSync(other.d, False);

    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(100, 100, "Kestrin Overlay", nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    auto platform = mac::x11_platform();
    const mac::WindowId overlay = mac::id_of(window);
    platform->make_overlay(overlay);
    glfwShowWindow(window);
    platform->order_front(overlay);
    const auto simulator = static_cast<std::int64_t>(other.windows.at("GSPro"));

    struct Step {
        const char* what;
        std::function<void(OtherClient&)> change;
        const char* seen;
    };
    const Step steps[] = {
        {"at the start", [](OtherClient&) {}, "front GSPro | GSPro 700,50 Mail 400,50 Notes 100,50 | overlay above"},
        {"another window becomes active", [](OtherClient& o) { o.activate("Notes"); },
         "front Notes | GSPro 700,50 Mail 400,50 Notes 100,50 | overlay above"},
        {"the window manager restacks the list", [](OtherClient& o) { o.list({"GSPro", "Notes", "Mail"}); },
         "front Notes | Mail 400,50 Notes 100,50 GSPro 700,50 | overlay above"},
        {"a window is unmapped", [](OtherClient& o) { XUnmapWindow(o.d, o.windows.at("Mail")); },
         "front Notes | Notes 100,50 GSPro 700,50 | overlay above"},
        {"it is mapped again", [](OtherClient& o) { XMapWindow(o.d, o.windows.at("Mail")); },
         "front Notes | Mail 400,50 Notes 100,50 GSPro 700,50 | overlay above"},
        {"a window moves", [](OtherClient& o) { XMoveWindow(o.d, o.windows.at("Notes"), 100, 500); },
         "front Notes | Mail 400,50 Notes 200,550 GSPro 700,50 | overlay above"},
        {"the simulator's window is raised above the overlay",
         [](OtherClient& o) { XRaiseWindow(o.d, o.windows.at("GSPro")); },
         "front Notes | Mail 400,50 Notes 200,550 GSPro 700,50 | overlay below"},
        {"a new window is listed on top", [](OtherClient& o) { o.open("Calendar", 900, 200); },
         "front Notes | Calendar 1000,250 Mail 400,50 Notes 200,550 GSPro 700,50 | overlay below"},
        {"the new window is hidden", [](OtherClient& o) { o.hide("Calendar"); },
         "front Notes | Mail 400,50 Notes 200,550 GSPro 700,50 | overlay below"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(other);
        XSync(other.d, False);
        EXPECT_EQ(picture(*platform, overlay, simulator), step.seen);
        // Nothing changed since: the next frame sees the same.
        EXPECT_EQ(picture(*platform, overlay, simulator), step.seen);
    }
    // With no overlay left the desktop is read at each call, and as it is.
    platform->forget_window(overlay);
    glfwDestroyWindow(window);
    other.activate("Mail");
    XSync(other.d, False);
    const auto front = platform->front_app();
    EXPECT_EQ(front ? front->name : "none", "Mail");
    EXPECT_EQ(platform->on_screen_windows().size(), 3u);
}

}  // namespace
