// The window layer's level work in one frame on a real X server (Xvfb): each of three overlay
// windows runs its level pass, with 40 windows of other programs on screen and the simulator's in
// front, as the window list of a busy desktop holds them.
#include <benchmark/benchmark.h>

#include <GLFW/glfw3.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

#include "core/ui/window/window.h"
#include "support/xvfb.h"

namespace mac = kestrin::ui::mac;

namespace {

constexpr int OTHERS = 40;
const char* const OVERLAYS[] = {"Kestrin Overlay", "Kestrin Tile Overlay 1", "Kestrin Tile Overlay 2"};

// Other programs' windows, made on a connection of their own and listed on the root window as a
// window manager lists them: bottom to top, the simulator's on top and in focus.
struct OtherPrograms {
    Display* d = XOpenDisplay(nullptr);
    std::vector<Window> windows;

    OtherPrograms() {
        if (!d) return;
        const Window root = DefaultRootWindow(d);
        const Atom pid = XInternAtom(d, "_NET_WM_PID", False);
        for (int i = 0; i < OTHERS; ++i) {
            const bool simulator = i == OTHERS - 1;
            Window w = XCreateSimpleWindow(d, root, 40 * (i % 20), 30 * (i / 20), 200, 150, 0, 0, 0);
            std::string name = simulator ? "GSPro" : "program" + std::to_string(i);
            std::string cls = simulator ? "GSPro.exe" : "Program";
            XClassHint hint{name.data(), cls.data()};
            XSetClassHint(d, w, &hint);
            const unsigned long other_pid = 100000 + i;
            XChangeProperty(d, w, pid, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&other_pid), 1);
            XMapWindow(d, w);
            windows.push_back(w);
        }
        XChangeProperty(d, root, XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(windows.data()), OTHERS);
        XChangeProperty(d, root, XInternAtom(d, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&windows.back()), 1);
        XSync(d, False);
    }
    ~OtherPrograms() {
        if (d) XCloseDisplay(d);
    }
};

void BM_LevelWorkOfOneFrame(benchmark::State& state) {
    kestrin::test_support::VirtualDisplay display;
    if (!display.running() || !glfwInit()) {
        state.SkipWithError("no X server");
        return;
    }
    {
        OtherPrograms others;
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        GLFWwindow* main = glfwCreateWindow(400, 200, "Kestrin Connect", nullptr, nullptr);
        std::vector<GLFWwindow*> overlays;
        mac::install(mac::x11_platform());
        mac::add_window(mac::id_of(main), std::string(mac::MAIN_TITLE));
        glfwShowWindow(main);
        for (const char* title : OVERLAYS) {
            GLFWwindow* w = glfwCreateWindow(300, 100, title, nullptr, nullptr);
            mac::add_window(mac::id_of(w), title);
            mac::make_overlay(mac::id_of(w));
            mac::set_mouse_passthrough(mac::id_of(w), true);
            glfwShowWindow(w);
            overlays.push_back(w);
        }
        // The first frame puts the overlays in place; the measured ones find nothing to change.
        for (const char* title : OVERLAYS) mac::follow_simulator(title, false);
        for (auto _ : state) {
            for (const char* title : OVERLAYS) mac::follow_simulator(title, false);
        }
        mac::uninstall();
        for (GLFWwindow* w : overlays) glfwDestroyWindow(w);
        glfwDestroyWindow(main);
    }
    glfwTerminate();
}
BENCHMARK(BM_LevelWorkOfOneFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
