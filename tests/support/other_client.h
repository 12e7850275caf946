#pragma once
// Other programs on a virtual display, played by a connection of the test's own: their windows,
// and the lists and the active window a window manager would keep of them on the root window.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <map>
#include <string>
#include <vector>

namespace kestrin::test_support {

struct OtherClient {
    Display* d = XOpenDisplay(nullptr);
    std::map<std::string, Window> windows;
    std::vector<std::string> listed;  // bottom to top

    ~OtherClient() {
        if (d) XCloseDisplay(d);
    }
    Atom atom(const char* name) const { return XInternAtom(d, name, False); }

    void open(std::string name, int x, int y) {
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, 200, 100, 0, 0, 0);
        std::string cls = "Other";
        XClassHint hint{name.data(), cls.data()};
        XSetClassHint(d, w, &hint);
        const unsigned long pid = 100000 + windows.size();
        XChangeProperty(d, w, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        XMapWindow(d, w);
        windows[name] = w;
        listed.push_back(name);
        list(listed);
    }
    void list(std::vector<std::string> bottom_to_top) {
        listed = std::move(bottom_to_top);
        std::vector<Window> ids;
        for (const auto& name : listed) ids.push_back(windows.at(name));
        for (const char* property : {"_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING"})
            XChangeProperty(d, DefaultRootWindow(d), atom(property), XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(ids.data()), static_cast<int>(ids.size()));
    }
    void activate(const std::string& name) {
        const Window w = windows.at(name);
        XChangeProperty(d, DefaultRootWindow(d), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&w), 1);
    }
    // Takes the window manager's selection of the screen, as a window manager does when it starts.
    void own_window_manager() {
        const Window check = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        const std::string selection = "WM_S" + std::to_string(DefaultScreen(d));
        XSetSelectionOwner(d, atom(selection.c_str()), check, CurrentTime);
    }
    // Whether a window of any client is mapped and reaches onto the screen.
    bool shows(Window w) const {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
        return x < DisplayWidth(d, DefaultScreen(d)) && y < DisplayHeight(d, DefaultScreen(d)) && x + a.width > 0 &&
               y + a.height > 0;
    }
    void hide(const std::string& name) {
        const Atom hidden = atom("_NET_WM_STATE_HIDDEN");
        XChangeProperty(d, windows.at(name), atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&hidden), 1);
    }
};

}  // namespace kestrin::test_support
