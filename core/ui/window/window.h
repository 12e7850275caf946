#pragma once
// The window layer: what the application asks of the desktop that the GUI toolkit cannot do —
// find its own windows by title, place them in the coordinates of the screen the overlays belong
// on, report the room on that screen and the mouse position, size the main window, and keep the
// overlay windows above the simulator's window (or hidden) as the front application changes.
//
// All platform calls go through `Platform`; `x11_platform()` is the desktop implementation (GLFW
// plus a few X11 and EWMH calls), tests install a double. Every operation runs on the thread that
// called `install` and does nothing (answers none or false) on any other thread.
//
// Coordinates: global desktop points with the origin at the top left and y growing downwards.
// Positions given to and returned by `set_window_frame`, `screen_room` and `mouse_position` are
// relative to the top-left corner of the app screen.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct GLFWwindow;

namespace kestrin::ui::mac {

// ---------------------------------------------------------------------------------------------
// Plain types

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// A rectangle by its top-left corner and size.
struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

// A rectangle by its edges, as the overlays use it.
struct Room {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    bool operator==(const Room&) const = default;
};

// One monitor: its whole area and the part left by panels and docks.
struct Screen {
    Rect frame;
    Rect visible;
};

// Window-manager decorations around a window's content.
struct Extents {
    double left = 0, right = 0, top = 0, bottom = 0;
};

// One entry of the on-screen window list of other programs, front to back.
struct OnScreenWindow {
    std::string owner;            // program name (the window's class instance name on X11)
    std::optional<Point> centre;  // centre of its bounds, global coordinates
    std::int64_t number = 0;      // the window's id
    bool operator==(const OnScreenWindow&) const = default;
};

// The application whose window has the input focus.
struct FrontApp {
    bool own = false;  // it is this process
    std::string name;
};

// Our own windows, by the GLFW handle (tests use any distinct numbers).
using WindowId = std::uintptr_t;

// Normal and floating window levels.
inline constexpr int LEVEL_NORMAL = 0;
inline constexpr int LEVEL_FLOATING = 1000;

// Collection behaviour bits (join all workspaces, stationary, left out of window cycling and
// task lists, shown beside full-screen windows). The overlays ask for all four: 337.
inline constexpr unsigned COLLECT_ALL_SPACES = 1;
inline constexpr unsigned COLLECT_STATIONARY = 16;
inline constexpr unsigned COLLECT_IGNORES_CYCLE = 64;
inline constexpr unsigned COLLECT_FULLSCREEN_AUX = 256;
inline constexpr unsigned OVERLAY_COLLECTION = 337;

// Titles of our windows.
inline constexpr std::string_view MAIN_TITLE = "Kestrin Connect";
inline constexpr std::string_view OVERLAY_PREFIXES[] = {"Kestrin Overlay", "Kestrin Tile Overlay",
                                                        "Kestrin Connect Overlay"};

// ---------------------------------------------------------------------------------------------
// The platform seam

class Platform {
public:
    virtual ~Platform() = default;
    // Monitors, the primary one first.
    virtual std::vector<Screen> screens() = 0;
    // The application in front, none when no window has the focus.
    virtual std::optional<FrontApp> front_app() = 0;
    // Normal windows of other programs that are on screen, front to back.
    virtual std::vector<OnScreenWindow> on_screen_windows() = 0;
    virtual std::optional<Point> mouse_location() = 0;

    virtual std::optional<Rect> content_frame(WindowId) = 0;
    virtual Extents frame_extents(WindowId) = 0;
    virtual void set_content_frame(WindowId, Rect) = 0;
    virtual void set_min_content_size(WindowId, double w, double h) = 0;
    // Keeps the content at this width : height while the user resizes; none releases it.
    virtual void set_aspect(WindowId, std::optional<Point> aspect) = 0;

    virtual int level(WindowId) = 0;
    virtual void set_level(WindowId, int level) = 0;
    virtual double alpha(WindowId) = 0;
    virtual void set_alpha(WindowId, double alpha) = 0;
    virtual void order_front(WindowId) = 0;
    virtual void order_above(WindowId, std::int64_t other) = 0;
    // Whether our window is stacked above another program's window (false when it cannot tell).
    virtual bool stacked_above(WindowId, std::int64_t other) = 0;
    virtual unsigned collection(WindowId) = 0;
    virtual void set_collection(WindowId, unsigned behaviour) = 0;
    // Lets clicks fall through to the windows below, or takes them again.
    virtual void set_mouse_passthrough(WindowId, bool on) = 0;
    // Before a new overlay window is first shown: it never takes the keyboard focus, has no
    // task-bar or pager entry, is on every workspace, and is stacked by the layer alone (a window
    // manager would put a focused full-screen window above it).
    virtual void make_overlay(WindowId) {}
    // Before one of our windows closes: what was kept for it is let go.
    virtual void forget_window(WindowId) {}
    // Wakes the frame loop so it draws a frame soon.
    virtual void request_repaint() = 0;
};

// The desktop implementation over GLFW and X11. Needs GLFW initialised.
std::unique_ptr<Platform> x11_platform();

// ---------------------------------------------------------------------------------------------
// Pure decisions (no platform calls; unit-tested)

// True when the owner name, lower-cased, begins with "gsp".
bool is_simulator_owner(std::string_view owner);

// First screen containing the point; left and bottom edges belong to a screen, right and top not.
std::optional<std::size_t> screen_index_at(const std::vector<Screen>& screens, Point p);

// Screen holding the rectangle's centre, else the one it overlaps most, else none.
std::optional<std::size_t> screen_of(const std::vector<Screen>& screens, Rect r);

// The screen the overlays belong on: the simulator's when its point is on a screen, else the main
// window's, else the primary (0). None without screens.
std::optional<std::size_t> app_screen_index(const std::vector<Screen>& screens,
                                            std::optional<Point> simulator_point,
                                            std::optional<std::size_t> main_window_screen);

// Visible area of a screen relative to its top-left corner.
Room room_of(const Screen& screen);

// True when two rectangles differ by more than half a point in sum over their four values.
bool frame_moved(Rect current, Rect wanted);
// The frame as the desktop keeps it: whole pixels, each value rounded half away from zero.
Rect whole_pixels(Rect r);

// The main window's room: the visible width and height less its decorations (a window manager's
// side borders as well as its title bar), so the framed window fits the screen.
Point content_room_of(const Screen& screen, Extents decorations);

// New content rectangle for the main window: the given size, top edge kept, the decorated frame
// pushed into the visible area (top and left edges win when it is too big).
Rect fit_content(Rect content, Extents decorations, double w, double h, std::optional<Rect> visible);

struct LevelInputs {
    bool pinned = false;
    std::optional<FrontApp> front;
    std::vector<OnScreenWindow> windows;  // on screen, front to back
    std::vector<Screen> screens;
    std::optional<Point> simulator_point;  // from earlier passes
    bool main_window_found = false;
    std::optional<Point> main_centre;  // the main window's centre, global coordinates
};

struct LevelDecision {
    // 0 this application in front, 1 the simulator in front (or top on its screen), 2 another.
    int state = 0;
    std::optional<Point> simulator_point;  // kept for the next pass
};

LevelDecision decide_level(const LevelInputs& in);

enum class Order { none, front, above_simulator };

struct LevelTarget {
    int level = LEVEL_NORMAL;
    double alpha = 1;
    Order order = Order::none;
    std::int64_t simulator_window = 0;
    bool operator==(const LevelTarget&) const = default;
};

// What the overlay windows become for a state. `simulator_window` is the simulator's window on
// screen, `any_visible` whether an overlay window currently has an alpha above 0.
LevelTarget level_target(int state, bool changed, std::optional<std::int64_t> simulator_window,
                         bool any_visible);

// Whether a window must be touched: always when changed, else when its level or alpha is off.
bool needs_apply(bool changed, int level, double alpha, const LevelTarget& target);

// First window of a simulator in the list.
std::optional<OnScreenWindow> find_simulator_window(const std::vector<OnScreenWindow>& windows);

// ---------------------------------------------------------------------------------------------
// The layer

// Installs the platform and makes the calling thread the one the layer answers on.
void install(std::unique_ptr<Platform> platform);
// Drops the platform and the layer's state (tests).
void uninstall();

// The layer installed for as long as this lives: the desktop platform belongs to one run of the
// windows (it holds that run's display connection), so the application object keeps one and the
// layer goes with it, before the window system closes. Dropping it uninstalls the platform it
// installed, not one installed after it.
class Installation {
public:
    Installation() = default;
    explicit Installation(std::unique_ptr<Platform> platform);
    Installation(Installation&& other) noexcept;
    Installation& operator=(Installation&& other) noexcept;
    ~Installation();

private:
    const Platform* platform_ = nullptr;
};

// Our windows by title, in the order they were added.
void add_window(WindowId id, std::string title);
void set_window_title(WindowId id, std::string title);
void remove_window(WindowId id);
inline WindowId id_of(GLFWwindow* w) { return reinterpret_cast<WindowId>(w); }

// Places the content of the window titled so at (x, y) of the app screen with that size, in the
// whole pixels the desktop keeps; sends it only when that differs from the window's frame, so a
// frame asked for again and again is sent once.
void set_window_frame(std::string_view title, float x, float y, float w, float h);
// How many frames set_window_frame has sent since the platform was installed.
std::uint64_t frames_sent();
// The app screen's visible area relative to the app screen.
std::optional<Room> screen_room();
// The pointer relative to the app screen.
std::optional<Point> mouse_position();

// Room for the content of the window titled so on its screen.
std::optional<Point> content_room(std::string_view title);
// Width and height of the visible area of the screen the window titled so is on.
std::optional<Point> screen_size_of(std::string_view title);
// Sets the minimum and the content size of the window titled so, keeping its top edge and the
// window inside the visible area. False when no such window.
bool fit_main_window(std::string_view title, float w, float h, float min_w, float min_h);
// Locks the content of the window titled so to the aspect of `size`, or releases it.
bool set_aspect_lock(std::string_view title, std::optional<Point> size);

// Called by each overlay window every frame with its title; pinned while it is being moved by
// hand. Gives the overlays their collection behaviour and runs the level pass (forced when the
// front application changed since the last pass).
void follow_simulator(std::string_view title, bool pinned);
// The level pass. While the overlays float (state 1) it also raises every overlay that is not
// above the simulator's window, as a full-screen window in focus may have covered it.
void update_levels(bool force);
// Our overlay windows, in the order they were added.
std::vector<WindowId> overlay_windows();
// Lets clicks pass through the window, or takes them again.
void set_mouse_passthrough(WindowId id, bool on);
// Prepares a new overlay window before it is shown (see Platform::make_overlay).
void make_overlay(WindowId id);

}  // namespace kestrin::ui::mac
