// The desktop side of the window layer: GLFW for our own windows, plain X11 and the EWMH
// properties of the window manager for everything GLFW does not reach (other programs' windows,
// the active window, stacking relative to another window, an empty input shape).
#include "core/ui/window/window.h"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <set>

namespace kestrin::ui::mac {

namespace {

// Windows may vanish between listing and asking; such errors are expected and ignored rather
// than ending the process as Xlib's default handler would.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

class XErrorTrap {
public:
    explicit XErrorTrap(Display* d) : d_(d) {
        XSync(d_, False);
        prev_ = XSetErrorHandler(ignore_x_error);
    }
    ~XErrorTrap() {
        XSync(d_, False);
        XSetErrorHandler(prev_);
    }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

private:
    Display* d_;
    int (*prev_)(Display*, XErrorEvent*) = nullptr;
};

GLFWwindow* glfw(WindowId id) { return reinterpret_cast<GLFWwindow*>(id); }

// A reply of the X server through XCB, freed with it. XCB sends a batch of requests before it
// waits for the first answer, so a list of windows costs one round trip rather than one per
// question; a request's error comes with its reply and is dropped with it.
template <class R>
using Reply = std::unique_ptr<R, decltype(&std::free)>;

template <class R, class Cookie>
Reply<R> answer(xcb_connection_t* c, R* (*reply)(xcb_connection_t*, Cookie, xcb_generic_error_t**), Cookie cookie) {
    xcb_generic_error_t* error = nullptr;
    R* r = reply(c, cookie, &error);
    std::free(error);
    return Reply<R>(r, &std::free);
}

xcb_get_property_cookie_t ask_property(xcb_connection_t* c, xcb_window_t w, Atom property, Atom type,
                                       std::uint32_t longs) {
    return xcb_get_property(c, 0, w, static_cast<xcb_atom_t>(property), static_cast<xcb_atom_t>(type), 0, longs);
}

// The 32-bit items of a property reply.
std::vector<unsigned long> longs_of(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    auto r = answer(c, xcb_get_property_reply, cookie);
    std::vector<unsigned long> out;
    if (!r || r->format != 32) return out;
    const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    out.assign(items, items + xcb_get_property_value_length(r.get()) / 4);
    return out;
}

// The program name of a WM_CLASS reply: its instance name, else its class name.
std::optional<std::string> class_of(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    auto r = answer(c, xcb_get_property_reply, cookie);
    if (!r || r->format != 8) return std::nullopt;
    const char* text = static_cast<const char*>(xcb_get_property_value(r.get()));
    const std::size_t size = static_cast<std::size_t>(xcb_get_property_value_length(r.get()));
    const std::string_view all(text, size);
    const std::string_view name = all.substr(0, std::min(all.find('\0'), all.size()));
    if (!name.empty()) return std::string(name);
    if (name.size() >= all.size()) return std::nullopt;
    std::string_view cls = all.substr(name.size() + 1);
    cls = cls.substr(0, std::min(cls.find('\0'), cls.size()));
    return std::string(cls);
}

// A connection of the platform's own to the display, hearing the root's events of `root_mask`;
// none when it cannot be opened. Events one connection selects go to it alone, so GLFW's queue on
// the display's connection is left as it is.
xcb_connection_t* listening_connection(Display* d, std::uint32_t root_mask) {
    xcb_connection_t* c = xcb_connect(DisplayString(d), nullptr);
    const auto root = static_cast<xcb_window_t>(DefaultRootWindow(d));
    xcb_generic_error_t* error = nullptr;
    if (xcb_connection_has_error(c) ||
        (error = xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &root_mask)))) {
        std::free(error);
        xcb_disconnect(c);
        return nullptr;
    }
    return c;
}

// Hands each event the connection has already received to `take`, without waiting.
template <class Take>
void take_events(xcb_connection_t* c, Take take) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
        take(*e);
        std::free(e);
    }
}

// Monitors GLFW has reported as connected or gone, counted: the platform reads its screens again
// after any (GLFW keeps its monitor list from events on the display's own connection).
unsigned monitor_changes = 0;
void on_monitor(GLFWmonitor*, int) { ++monitor_changes; }

// What the platform keeps of the monitors and of our windows' places. Each answer is a round trip
// to the X server that wakes the frame loop's thread, asked several times a frame, while these
// change only when the desktop says so. A connection of its own hears that (events one connection
// selects go to it alone, so GLFW's queue is left as it is): the root's work-area properties and
// its size, and any change to the place of a window of ours. Without that connection nothing is kept.
class Places {
public:
    Places() = default;
    Places(const Places&) = delete;
    Places& operator=(const Places&) = delete;
    ~Places() {
        if (c_) xcb_disconnect(c_);
    }

    // Takes what the desktop reported, without waiting, and forgets what that changed. Opens the
    // connection the first time.
    void follow(Display* d) {
        if (!started_) start(d);
        if (!c_) return;
        if (xcb_connection_has_error(c_)) {
            xcb_disconnect(c_);
            c_ = nullptr;
            forget();
            return;
        }
        take_events(c_, [&](const xcb_generic_event_t& e) { took(e); });
        if (monitors_seen_ != monitor_changes) screens.reset();
    }

    // The screens as last read, none when they must be read again; `keep_screens` keeps a reading.
    std::optional<std::vector<Screen>> screens;
    void keep_screens(std::vector<Screen> read) {
        if (!c_) return;
        screens = std::move(read);
        monitors_seen_ = monitor_changes;
    }

    // A window's content frame as last read.
    std::optional<Rect> frame(xcb_window_t w) const {
        auto it = frames_.find(w);
        if (it == frames_.end()) return std::nullopt;
        return it->second;
    }
    // Keeps a window's frame read after `watched` said yes, so no change falls between the two.
    void keep_frame(xcb_window_t w, Rect r) {
        if (watched_.contains(w)) frames_[w] = r;
    }
    // The window was told to move: its frame is read again.
    void forget_frame(xcb_window_t w) { frames_.erase(w); }
    // Whether the window reports its changes here; asks for that the first time.
    bool watched(xcb_window_t w) {
        if (!c_) return false;
        if (watched_.contains(w)) return true;
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        if (xcb_generic_error_t* error =
                xcb_request_check(c_, xcb_change_window_attributes_checked(c_, w, XCB_CW_EVENT_MASK, &mask))) {
            std::free(error);
            return false;
        }
        watched_.insert(w);
        return true;
    }

private:
    void start(Display* d) {
        started_ = true;
        c_ = listening_connection(d, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        if (!c_) return;
        root_ = static_cast<xcb_window_t>(DefaultRootWindow(d));
        workarea_ = XInternAtom(d, "_NET_WORKAREA", False);
        current_desktop_ = XInternAtom(d, "_NET_CURRENT_DESKTOP", False);
        glfwSetMonitorCallback(on_monitor);
    }

    void forget() {
        screens.reset();
        frames_.clear();
        watched_.clear();
    }

    // Events of the root (its properties, its size) and of our windows (moved, resized, mapped,
    // reparented, gone); errors and anything else change nothing kept.
    void took(const xcb_generic_event_t& e) {
        switch (e.response_type & 0x7f) {
            case XCB_PROPERTY_NOTIFY: {
                const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
                if (p.window == root_ && (p.atom == workarea_ || p.atom == current_desktop_)) screens.reset();
                return;
            }
            case XCB_CONFIGURE_NOTIFY:
                return moved(reinterpret_cast<const xcb_configure_notify_event_t&>(e).event);
            case XCB_MAP_NOTIFY:
                return moved(reinterpret_cast<const xcb_map_notify_event_t&>(e).event);
            case XCB_UNMAP_NOTIFY:
                return moved(reinterpret_cast<const xcb_unmap_notify_event_t&>(e).event);
            case XCB_REPARENT_NOTIFY:
                return moved(reinterpret_cast<const xcb_reparent_notify_event_t&>(e).event);
            case XCB_GRAVITY_NOTIFY:
                return moved(reinterpret_cast<const xcb_gravity_notify_event_t&>(e).event);
            case XCB_DESTROY_NOTIFY: {
                const xcb_window_t w = reinterpret_cast<const xcb_destroy_notify_event_t&>(e).event;
                frames_.erase(w);
                watched_.erase(w);
                return;
            }
            default:
                return;
        }
    }
    void moved(xcb_window_t w) {
        if (w == root_) screens.reset();
        frames_.erase(w);
    }

    bool started_ = false;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    Atom workarea_ = None, current_desktop_ = None;
    unsigned monitors_seen_ = 0;
    std::map<xcb_window_t, Rect> frames_;
    std::set<xcb_window_t> watched_;
};

class X11Platform final : public Platform {
public:
    X11Platform() : d_(glfwGetX11Display()) {
        if (!d_) return;
        c_ = XGetXCBConnection(d_);
        root_ = DefaultRootWindow(d_);
        auto atom = [&](const char* name) { return XInternAtom(d_, name, False); };
        active_ = atom("_NET_ACTIVE_WINDOW");
        client_stacking_ = atom("_NET_CLIENT_LIST_STACKING");
        client_list_ = atom("_NET_CLIENT_LIST");
        pid_ = atom("_NET_WM_PID");
        state_ = atom("_NET_WM_STATE");
        hidden_ = atom("_NET_WM_STATE_HIDDEN");
        sticky_ = atom("_NET_WM_STATE_STICKY");
        skip_taskbar_ = atom("_NET_WM_STATE_SKIP_TASKBAR");
        skip_pager_ = atom("_NET_WM_STATE_SKIP_PAGER");
        type_ = atom("_NET_WM_WINDOW_TYPE");
        type_desktop_ = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        type_dock_ = atom("_NET_WM_WINDOW_TYPE_DOCK");
        type_utility_ = atom("_NET_WM_WINDOW_TYPE_UTILITY");
        class_ = XA_WM_CLASS;
        above_ = atom("_NET_WM_STATE_ABOVE");
        desktop_ = atom("_NET_WM_DESKTOP");
        const std::string screen = std::to_string(DefaultScreen(d_));
        wm_selection_ = atom(("WM_S" + screen).c_str());
        int event = 0, error = 0;
        shape_ = XShapeQueryExtension(d_, &event, &error);
    }
    ~X11Platform() override { unwatch_desktop(); }
    X11Platform(const X11Platform&) = delete;
    X11Platform& operator=(const X11Platform&) = delete;

    // As last read, read again after the desktop reported a change.
    std::vector<Screen> screens() override {
        places_.follow(d_);
        if (places_.screens) return *places_.screens;
        auto read = read_screens();
        places_.keep_screens(read);
        return read;
    }

    // Monitors as GLFW and the window manager tell them, each asked of the X server.
    std::vector<Screen> read_screens() {
        std::vector<Screen> out;
        int count = 0;
        GLFWmonitor** monitors = glfwGetMonitors(&count);
        for (int i = 0; i < count; ++i) {
            const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
            if (!mode) continue;
            int x = 0, y = 0, wx = 0, wy = 0, ww = 0, wh = 0;
            glfwGetMonitorPos(monitors[i], &x, &y);
            glfwGetMonitorWorkarea(monitors[i], &wx, &wy, &ww, &wh);
            Screen s{{double(x), double(y), double(mode->width), double(mode->height)},
                     {double(wx), double(wy), double(ww), double(wh)}};
            if (ww <= 0 || wh <= 0) s.visible = s.frame;
            out.push_back(s);
        }
        return out;  // GLFW lists the primary monitor first
    }

    // Both answer from the picture of the desktop, read again only after it reported a change.
    std::optional<FrontApp> front_app() override {
        follow_desktop();
        return picture_.front;
    }
    std::vector<OnScreenWindow> on_screen_windows() override {
        follow_desktop();
        return picture_.windows;
    }

    std::optional<Point> mouse_location() override {
        if (!d_) return std::nullopt;
        Window r = None, c = None;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        if (!XQueryPointer(d_, root_, &r, &c, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
        return Point{double(rx), double(ry)};
    }

    std::optional<Rect> content_frame(WindowId id) override {
        if (!d_) return std::nullopt;
        // As last read, read again after the window reported a change.
        const auto w = static_cast<xcb_window_t>(glfwGetX11Window(glfw(id)));
        places_.follow(d_);
        if (auto kept = places_.frame(w)) return kept;
        const bool watched = places_.watched(w);
        auto read = read_content_frame(w);
        if (read && watched) places_.keep_frame(w, *read);
        return read;
    }

    // Both questions in one round trip.
    std::optional<Rect> read_content_frame(xcb_window_t w) {
        auto origin_asked = xcb_translate_coordinates(c_, w, static_cast<xcb_window_t>(root_), 0, 0);
        auto geometry_asked = xcb_get_geometry(c_, w);
        auto origin = answer(c_, xcb_translate_coordinates_reply, origin_asked);
        auto geometry = answer(c_, xcb_get_geometry_reply, geometry_asked);
        if (!origin || !geometry) return std::nullopt;
        return Rect{double(origin->dst_x), double(origin->dst_y), double(geometry->width), double(geometry->height)};
    }

    Extents frame_extents(WindowId id) override {
        int l = 0, t = 0, r = 0, b = 0;
        glfwGetWindowFrameSize(glfw(id), &l, &t, &r, &b);
        return {double(l), double(r), double(t), double(b)};
    }

    void set_content_frame(WindowId id, Rect r) override {
        glfwSetWindowPos(glfw(id), int(std::lround(r.x)), int(std::lround(r.y)));
        glfwSetWindowSize(glfw(id), int(std::lround(r.w)), int(std::lround(r.h)));
        places_.forget_frame(static_cast<xcb_window_t>(glfwGetX11Window(glfw(id))));
    }

    void set_min_content_size(WindowId id, double w, double h) override {
        glfwSetWindowSizeLimits(glfw(id), int(std::lround(w)), int(std::lround(h)), GLFW_DONT_CARE, GLFW_DONT_CARE);
    }

    void set_aspect(WindowId id, std::optional<Point> aspect) override {
        if (!aspect || aspect->x <= 0 || aspect->y <= 0) {
            glfwSetWindowAspectRatio(glfw(id), GLFW_DONT_CARE, GLFW_DONT_CARE);
            return;
        }
        // GLFW takes a ratio of whole numbers; hundredths keep 1000 : 470 exact.
        long n = std::lround(aspect->x * 100), m = std::lround(aspect->y * 100);
        long g = std::gcd(n, m);
        if (g > 0) n /= g, m /= g;
        glfwSetWindowAspectRatio(glfw(id), int(n), int(m));
    }

    // An overlay's level is how the layer stacks it, which no window manager sees: it is kept
    // here, as the keep-above state would never be taken back for a window it does not manage.
    int level(WindowId id) override {
        if (auto it = levels_.find(id); it != levels_.end()) return it->second;
        return glfwGetWindowAttrib(glfw(id), GLFW_FLOATING) ? LEVEL_FLOATING : LEVEL_NORMAL;
    }
    void set_level(WindowId id, int level) override {
        if (overlays_.contains(id)) levels_[id] = level;
        else glfwSetWindowAttrib(glfw(id), GLFW_FLOATING, level > LEVEL_NORMAL ? GLFW_TRUE : GLFW_FALSE);
    }
    double alpha(WindowId id) override {
        if (auto it = alphas_.find(id); it != alphas_.end()) return it->second;
        return glfwGetWindowOpacity(glfw(id));
    }
    // Opacity is for a compositor to honour; where a window manager runs, a hidden window is
    // unmapped as well, so the frame loop draws nothing for it (the level pass that brings it back
    // runs with the overlays' drivers, whether or not a window is drawn). Without any window
    // manager nothing says what is in front, and the windows stay.
    void set_alpha(WindowId id, double alpha) override {
        alphas_[id] = alpha;
        glfwSetWindowOpacity(glfw(id), float(alpha));
        if (!d_) return;
        const bool hide = alpha <= 0 && owned(wm_selection_);
        const bool shown = glfwGetWindowAttrib(glfw(id), GLFW_VISIBLE) == GLFW_TRUE;
        if (hide && shown) glfwHideWindow(glfw(id));
        if (!hide && !shown) glfwShowWindow(glfw(id));
    }

    void order_front(WindowId id) override {
        if (!d_) return;
        XErrorTrap trap(d_);
        const Window w = glfwGetX11Window(glfw(id));
        XRaiseWindow(d_, w);
        std::erase(stacking_, w);
        stacking_.push_back(w);
    }

    // The other program's window sits in its window manager's frame: ours goes next to that.
    void order_above(WindowId id, std::int64_t other) override {
        if (!d_) return;
        XErrorTrap trap(d_);
        const Window frame = frame_of(static_cast<Window>(other));
        if (frame == None) return;
        const Window w = glfwGetX11Window(glfw(id));
        XWindowChanges change{};
        change.sibling = frame;
        change.stack_mode = Above;
        XConfigureWindow(d_, w, CWSibling | CWStackMode, &change);
        std::erase(stacking_, w);
        auto at = std::ranges::find(stacking_, frame);
        stacking_.insert(at == stacking_.end() ? at : at + 1, w);
    }

    // From the stacking order read with the window list, as this platform changed it since.
    bool stacked_above(WindowId id, std::int64_t other) override {
        if (!d_) return false;
        const Window frame = frame_of(static_cast<Window>(other));
        const auto ours = std::ranges::find(stacking_, glfwGetX11Window(glfw(id)));
        const auto theirs = std::ranges::find(stacking_, frame);
        return frame != None && ours != stacking_.end() && theirs != stacking_.end() && ours > theirs;
    }

    unsigned collection(WindowId id) override {
        auto it = collection_.find(id);
        return it == collection_.end() ? 0 : it->second;
    }

    // X11 has sticky (all workspaces) and the taskbar and pager skips (left out of cycling);
    // stationary and full-screen auxiliary have no counterpart and are only remembered.
    void set_collection(WindowId id, unsigned behaviour) override {
        collection_[id] = behaviour;
        if (!d_) return;
        XErrorTrap trap(d_);
        Window w = glfwGetX11Window(glfw(id));
        bool all = behaviour & COLLECT_ALL_SPACES, skip = behaviour & COLLECT_IGNORES_CYCLE;
        send_state(w, all, sticky_, None);
        send_state(w, skip, skip_taskbar_, skip_pager_);
        if (all) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = w;
            e.xclient.message_type = desktop_;
            e.xclient.format = 32;
            e.xclient.data.l[0] = 0xFFFFFFFF;
            e.xclient.data.l[1] = 2;
            XSendEvent(d_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        }
        XFlush(d_);
    }

    // GLFW 3.3 has no pass-through flag: an empty input shape lets every click through.
    void set_mouse_passthrough(WindowId id, bool on) override {
        if (!d_ || !shape_) return;
        XErrorTrap trap(d_);
        Window w = glfwGetX11Window(glfw(id));
        if (on) XShapeCombineRectangles(d_, w, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
        else XShapeCombineMask(d_, w, ShapeInput, 0, 0, None, ShapeSet);
        XFlush(d_);
    }

    // Set on the window before it is mapped. The window manager leaves it alone: it is on every
    // workspace, in no task bar or pager and never given the focus, and it stays where the layer
    // stacks it — a window manager stacks a focused full-screen window above any keep-above one.
    // The hints say the same to whoever reads them.
    void make_overlay(WindowId id) override {
        if (!d_) return;
        XErrorTrap trap(d_);
        Window w = glfwGetX11Window(glfw(id));
        overlays_.insert(id);
        overlay_windows_.insert(w);
        if (!watch_) watch_desktop();
        levels_[id] = LEVEL_FLOATING;  // opened floating, mapped on top of the others
        alphas_.erase(id);
        XSetWindowAttributes unmanaged{};
        unmanaged.override_redirect = True;
        XChangeWindowAttributes(d_, w, CWOverrideRedirect, &unmanaged);
        if (XWMHints* hints = XGetWMHints(d_, w)) {
            hints->flags |= InputHint;
            hints->input = False;
            XSetWMHints(d_, w, hints);
            XFree(hints);
        } else {
            XWMHints fresh{};
            fresh.flags = InputHint;
            fresh.input = False;
            XSetWMHints(d_, w, &fresh);
        }
        const unsigned long type = type_utility_;
        XChangeProperty(d_, w, type_, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
        const unsigned long states[] = {above_, skip_taskbar_, skip_pager_, sticky_};
        XChangeProperty(d_, w, state_, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(states), 4);
        XFlush(d_);
    }

    // The desktop is watched while an overlay is open: only the overlays' frames take what it
    // reports, and a connection nobody reads would pile its events up in the X server.
    void forget_window(WindowId id) override {
        if (!overlays_.erase(id)) return;
        overlay_windows_.erase(glfwGetX11Window(glfw(id)));
        levels_.erase(id);
        alphas_.erase(id);
        collection_.erase(id);
        if (overlays_.empty()) unwatch_desktop();
    }

    void request_repaint() override { glfwPostEmptyEvent(); }

private:
    // What another program's window keeps for its life.
    struct Known {
        unsigned long pid = 0;
        std::optional<std::string> owner;
        bool desktop_or_dock = false;
    };
    struct Learning {
        xcb_window_t w;
        xcb_get_property_cookie_t pid, type, cls;
    };

    std::vector<Learning> ask_known(const std::vector<xcb_window_t>& windows) {
        xcb_connection_t* c = reader();
        std::vector<Learning> out;
        for (xcb_window_t w : windows)
            out.push_back({w, ask_property(c, w, pid_, XA_CARDINAL, 1), ask_property(c, w, type_, XA_ATOM, 64),
                           ask_property(c, w, class_, XA_STRING, 256)});
        return out;
    }
    void learn(const std::vector<Learning>& asked) {
        xcb_connection_t* c = reader();
        for (const Learning& a : asked) {
            auto pid = longs_of(c, a.pid);
            auto types = longs_of(c, a.type);
            Known k{pid.empty() ? 0 : pid[0], class_of(c, a.cls),
                    std::ranges::find(types, type_desktop_) != types.end() ||
                        std::ranges::find(types, type_dock_) != types.end()};
            known_[a.w] = std::move(k);
        }
    }
    const Known* known_of(xcb_window_t w) {
        if (!known_.contains(w)) learn(ask_known({w}));
        return &known_[w];
    }

    // ---- The picture of the desktop
    // Other programs' windows, the active window and the stacking order are read again only after
    // the desktop reported a change, on a connection of this platform's own: events selected by
    // one connection go to it alone, so GLFW's queue on the display's connection is left as it is.
    // Without that connection (no overlay open) every call reads the desktop again.

    struct Picture {
        std::optional<FrontApp> front;
        std::vector<OnScreenWindow> windows;  // front to back
    };

    xcb_connection_t* reader() const { return watch_ ? watch_ : c_; }

    // The root reports its properties (the window lists, the active window) and every change to
    // its children: a window manager's frames, or the windows themselves where none runs.
    void watch_desktop() {
        watch_ = listening_connection(d_, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
        stale_ = true;
    }
    void unwatch_desktop() {
        if (watch_) xcb_disconnect(watch_);
        watch_ = nullptr;
        watched_.clear();
        stale_ = true;
    }

    // Whether the event may change what the picture holds. Our own overlays are moved and raised by
    // this platform, which keeps the stacking order itself: dragging one reads nothing again.
    bool changes_picture(const xcb_generic_event_t& e) const {
        switch (e.response_type & 0x7f) {
            case XCB_PROPERTY_NOTIFY: {
                const Atom a = reinterpret_cast<const xcb_property_notify_event_t&>(e).atom;
                return a == client_stacking_ || a == client_list_ || a == active_ || a == state_;
            }
            case XCB_CONFIGURE_NOTIFY:
                return !overlay_windows_.contains(reinterpret_cast<const xcb_configure_notify_event_t&>(e).window);
            case XCB_CREATE_NOTIFY:
            case XCB_DESTROY_NOTIFY:
            case XCB_MAP_NOTIFY:
            case XCB_UNMAP_NOTIFY:
            case XCB_REPARENT_NOTIFY:
            case XCB_GRAVITY_NOTIFY:
            case XCB_CIRCULATE_NOTIFY:
                return true;
            default:
                return false;  // errors of requests whose window had gone, among others
        }
    }

    // Takes what the desktop reported without waiting, and reads the picture again when needed.
    // An event carries the number of the last request the server had done when it happened: one
    // from before the last read began is already in the picture.
    void follow_desktop() {
        if (!d_) return;
        if (!watch_ || xcb_connection_has_error(watch_)) stale_ = true;
        else
            take_events(watch_, [&](const xcb_generic_event_t& e) {
                if ((e.response_type & 0x7f) == XCB_DESTROY_NOTIFY)
                    return forget_destroyed(reinterpret_cast<const xcb_destroy_notify_event_t&>(e).window);
                if (static_cast<std::int32_t>(e.full_sequence - read_from_) >= 0 && changes_picture(e)) stale_ = true;
            });
        if (!stale_) return;
        stale_ = false;
        read_picture();
    }

    // X hands a destroyed window's id to a later window: what was kept of it goes with it, the
    // picture is read again and the next window of that id is learnt and watched afresh. An event
    // from before the last read may drop a record learnt in it; it is learnt again.
    void forget_destroyed(xcb_window_t w) {
        known_.erase(w);
        watched_.erase(w);
        frames_.erase(w);
        stale_ = true;
    }

    // Watches the listed windows for what the picture takes of them (mapped, where, hidden), asked
    // before their answers, so no change falls between the two; windows that left the list are let go.
    void watch_windows(const std::vector<unsigned long>& stack) {
        if (!watch_) return;
        std::set<xcb_window_t> listed;
        for (unsigned long w : stack) listed.insert(static_cast<xcb_window_t>(w));
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE, none = 0;
        for (xcb_window_t w : listed)
            if (!watched_.contains(w)) xcb_change_window_attributes(watch_, w, XCB_CW_EVENT_MASK, &mask);
        for (xcb_window_t w : watched_)
            if (!listed.contains(w)) xcb_change_window_attributes(watch_, w, XCB_CW_EVENT_MASK, &none);
        watched_ = std::move(listed);
    }

    // Reads the active window, the window list and the stacking order of the root's children.
    void read_picture() {
        xcb_connection_t* c = reader();
        const auto root = static_cast<xcb_window_t>(root_);
        const auto active_asked = ask_property(c, root, active_, XA_WINDOW, 1);
        read_from_ = active_asked.sequence;
        const auto tree_asked = xcb_query_tree(c, root);
        auto stack = longs_of(c, ask_property(c, root, client_stacking_, XA_WINDOW, 1 << 16));
        watch_windows(stack);
        // What a window keeps for its life is asked once; where it is and whether it shows, each time.
        std::vector<xcb_window_t> unknown;
        for (unsigned long w : stack)
            if (!known_.contains(static_cast<Window>(w))) unknown.push_back(static_cast<xcb_window_t>(w));
        auto learning = ask_known(unknown);
        struct Asked {
            xcb_window_t w;
            xcb_get_property_cookie_t state;
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_geometry_cookie_t geometry;
            xcb_translate_coordinates_cookie_t origin;
        };
        std::vector<Asked> asked;
        asked.reserve(stack.size());
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            const auto w = static_cast<xcb_window_t>(*it);
            asked.push_back({w, ask_property(c, w, state_, XA_ATOM, 64), xcb_get_window_attributes(c, w),
                             xcb_get_geometry(c, w), xcb_translate_coordinates(c, w, root, 0, 0)});
        }
        if (auto tree = answer(c, xcb_query_tree_reply, tree_asked)) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            stacking_.assign(children, children + xcb_query_tree_children_length(tree.get()));
        } else {
            stacking_.clear();
        }
        learn(learning);
        const auto has = [](const std::vector<unsigned long>& atoms, Atom a) {
            return std::ranges::find(atoms, a) != atoms.end();
        };
        picture_.windows.clear();
        for (const Asked& a : asked) {
            // Every reply is taken, whatever the window turns out to be.
            auto states = longs_of(c, a.state);
            auto attributes = answer(c, xcb_get_window_attributes_reply, a.attributes);
            auto geometry = answer(c, xcb_get_geometry_reply, a.geometry);
            auto origin = answer(c, xcb_translate_coordinates_reply, a.origin);
            const auto known = known_.find(a.w);
            if (known == known_.end() || known->second.pid == static_cast<unsigned long>(getpid())) continue;
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
            if (has(states, hidden_) || known->second.desktop_or_dock || !known->second.owner) continue;
            OnScreenWindow entry{*known->second.owner, std::nullopt, static_cast<std::int64_t>(a.w)};
            if (geometry && origin)
                entry.centre = Point{origin->dst_x + geometry->width / 2.0, origin->dst_y + geometry->height / 2.0};
            picture_.windows.push_back(std::move(entry));
        }
        picture_.front.reset();
        auto active = longs_of(c, active_asked);
        if (!active.empty() && active[0] != None) {
            const Known* k = known_of(static_cast<xcb_window_t>(active[0]));
            picture_.front = FrontApp{k->pid == static_cast<unsigned long>(getpid()), k->owner.value_or("")};
        }
        // Only windows of the list are kept: one that left it, or an active window outside it (one
        // being destroyed, whose record would be empty), may come back with its id under another
        // window, which is then learnt anew.
        std::erase_if(known_, [&](const auto& k) { return std::ranges::find(stack, k.first) == stack.end(); });
    }

    bool owned(Atom selection) { return selection != None && XGetSelectionOwner(d_, selection) != None; }

    // The child of the root that holds another program's window, looked up again only when the
    // one found before is no longer among the root's children.
    Window frame_of(Window w) {
        if (auto it = frames_.find(w); it != frames_.end() && std::ranges::find(stacking_, it->second) != stacking_.end())
            return it->second;
        XErrorTrap trap(d_);
        const Window frame = top_level(w);
        frames_[w] = frame;
        return frame;
    }

    // The child of the root that holds the window: its window manager's frame, or itself.
    Window top_level(Window w) {
        for (;;) {
            Window root = None, parent = None, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(d_, w, &root, &parent, &children, &count)) return None;
            if (children) XFree(children);
            if (parent == root || parent == None) return w;
            w = parent;
        }
    }

    void send_state(Window w, bool add, Atom a, Atom b) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = state_;
        e.xclient.format = 32;
        e.xclient.data.l[0] = add ? 1 : 0;
        e.xclient.data.l[1] = static_cast<long>(a);
        e.xclient.data.l[2] = static_cast<long>(b);
        e.xclient.data.l[3] = 1;
        XSendEvent(d_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }

    Display* d_ = nullptr;
    xcb_connection_t* c_ = nullptr;
    Window root_ = None;
    // The root's children, bottom to top, and the frames of other programs' windows.
    std::vector<Window> stacking_;
    std::map<Window, Window> frames_;
    std::map<Window, Known> known_;
    Atom active_ = None, client_stacking_ = None, client_list_ = None, pid_ = None, state_ = None, hidden_ = None,
         sticky_ = None, skip_taskbar_ = None, skip_pager_ = None, type_ = None, type_desktop_ = None, type_dock_ = None,
         desktop_ = None, type_utility_ = None, above_ = None, class_ = None;
    bool shape_ = false;
    std::map<WindowId, unsigned> collection_;
    Places places_;
    std::set<WindowId> overlays_;
    std::map<WindowId, int> levels_;
    std::map<WindowId, double> alphas_;
    Atom wm_selection_ = None;
    // The picture of the desktop and what keeps it current.
    xcb_connection_t* watch_ = nullptr;
    Picture picture_;
    bool stale_ = true;
    std::uint32_t read_from_ = 0;  // the number of the last read's first request
    std::set<xcb_window_t> watched_;
    std::set<Window> overlay_windows_;  // the X windows of our overlays
};

}  // namespace

std::unique_ptr<Platform> x11_platform() { return std::make_unique<X11Platform>(); }

}  // namespace kestrin::ui::mac
