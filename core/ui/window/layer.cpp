// The window layer's process-wide state and the operations that the frame loop and the overlay
// windows call; every platform call goes through the installed `Platform`.
#include "core/ui/window/window.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

namespace kestrin::ui::mac {

namespace {

struct Tracked {
    WindowId id;
    std::string title;
};

// What the level pass reads of the desktop.
struct Seen {
    std::optional<FrontApp> front;
    std::vector<OnScreenWindow> windows;
    std::vector<Screen> screens;
    std::optional<Rect> main_frame;
};

struct Layer {
    std::unique_ptr<Platform> platform;
    std::thread::id owner;
    std::vector<Tracked> windows;
    std::optional<Point> simulator_point;
    std::optional<int> last_state;
    bool pinned = false;
    // The window in focus at the last pass: a change means another application came to the front.
    std::optional<std::string> last_front;
    bool last_front_own = false;
    // The desktop as read for this frame, and the overlays that ran their pass on it: each
    // overlay runs the pass once a frame, so one coming round again starts a new frame.
    std::optional<Seen> seen;
    std::vector<std::string> passed;
    std::uint64_t frames_sent = 0;
};

// One documented singleton: the desktop is one per process, and so is this layer's view of it.
std::mutex layer_mutex;
Layer layer_state;

// The layer, locked, when called on its own thread with a platform installed.
struct Access {
    std::unique_lock<std::mutex> lock{layer_mutex};
    Layer* layer = nullptr;
    Access() {
        if (layer_state.platform && std::this_thread::get_id() == layer_state.owner) layer = &layer_state;
    }
    explicit operator bool() const { return layer != nullptr; }
    Layer* operator->() const { return layer; }
};

bool is_overlay_title(std::string_view title) {
    return std::ranges::any_of(OVERLAY_PREFIXES, [&](std::string_view p) { return title.starts_with(p); });
}

std::optional<WindowId> find(const Layer& l, std::string_view title) {
    for (const auto& w : l.windows)
        if (w.title == title) return w.id;
    return std::nullopt;
}

std::optional<std::size_t> main_screen(Layer& l, const std::vector<Screen>& screens) {
    auto main = find(l, MAIN_TITLE);
    if (!main) return std::nullopt;
    auto frame = l.platform->content_frame(*main);
    if (!frame) return std::nullopt;
    return screen_of(screens, *frame);
}

std::optional<Screen> app_screen(Layer& l) {
    auto screens = l.platform->screens();
    auto i = app_screen_index(screens, l.simulator_point, main_screen(l, screens));
    if (!i) return std::nullopt;
    return screens[*i];
}

std::optional<Screen> screen_of_window(Layer& l, WindowId id) {
    auto screens = l.platform->screens();
    auto frame = l.platform->content_frame(id);
    if (!frame) return std::nullopt;
    auto i = screen_of(screens, *frame);
    if (!i) return std::nullopt;
    return screens[*i];
}

Seen look(Layer& l) {
    Platform& p = *l.platform;
    Seen seen{p.front_app(), p.on_screen_windows(), p.screens(), std::nullopt};
    if (auto main = find(l, MAIN_TITLE)) seen.main_frame = p.content_frame(*main);
    return seen;
}

void level_pass(Layer& l, const Seen& seen, bool force) {
    Platform& p = *l.platform;
    LevelInputs in;
    in.pinned = l.pinned;
    if (!l.pinned) {
        in.front = seen.front;
        in.windows = seen.windows;
        in.screens = seen.screens;
        in.simulator_point = l.simulator_point;
        if (find(l, MAIN_TITLE)) {
            in.main_window_found = true;
            if (const auto& f = seen.main_frame) in.main_centre = Point{f->x + f->w / 2, f->y + f->h / 2};
        }
    }
    LevelDecision d = decide_level(in);
    l.simulator_point = d.simulator_point;
    bool changed = force || !l.last_state || *l.last_state != d.state;
    l.last_state = d.state;

    std::vector<WindowId> overlays;
    for (const auto& w : l.windows)
        if (is_overlay_title(w.title)) overlays.push_back(w.id);
    if (overlays.empty()) return;

    std::optional<std::int64_t> simulator;
    if (auto w = find_simulator_window(seen.windows)) simulator = w->number;
    bool any_visible = std::ranges::any_of(overlays, [&](WindowId id) { return p.alpha(id) > 0; });
    LevelTarget t = level_target(d.state, changed, d.state == 1 ? std::nullopt : simulator, any_visible);

    bool touched = false;
    for (WindowId id : overlays) {
        bool apply = needs_apply(changed, p.level(id), p.alpha(id), t);
        // Floating holds only as long as nothing has come over the simulator's window since: a
        // full-screen simulator in focus is put above every window the window manager stacks.
        if (!apply && d.state == 1 && simulator && !p.stacked_above(id, *simulator)) {
            p.order_front(id);
            touched = true;
        }
        if (!apply) continue;
        p.set_level(id, t.level);
        p.set_alpha(id, t.alpha);
        if (t.order == Order::front) p.order_front(id);
        if (t.order == Order::above_simulator) p.order_above(id, t.simulator_window);
        touched = true;
    }
    if (touched) p.request_repaint();
}

}  // namespace

void install(std::unique_ptr<Platform> platform) {
    std::lock_guard lock(layer_mutex);
    layer_state = Layer{};
    layer_state.platform = std::move(platform);
    layer_state.owner = std::this_thread::get_id();
}

void uninstall() {
    std::lock_guard lock(layer_mutex);
    layer_state = Layer{};
}

Installation::Installation(std::unique_ptr<Platform> platform) : platform_(platform.get()) {
    install(std::move(platform));
}

Installation::Installation(Installation&& other) noexcept : platform_(std::exchange(other.platform_, nullptr)) {}

Installation& Installation::operator=(Installation&& other) noexcept {
    if (this != &other) {
        Installation gone(std::move(*this));
        platform_ = std::exchange(other.platform_, nullptr);
    }
    return *this;
}

Installation::~Installation() {
    if (!platform_) return;
    std::lock_guard lock(layer_mutex);
    if (layer_state.platform.get() == platform_) layer_state = Layer{};
}

void add_window(WindowId id, std::string title) {
    Access a;
    if (!a) return;
    for (auto& w : a->windows)
        if (w.id == id) {
            w.title = std::move(title);
            return;
        }
    a->windows.push_back({id, std::move(title)});
}

void set_window_title(WindowId id, std::string title) { add_window(id, std::move(title)); }

void remove_window(WindowId id) {
    Access a;
    if (!a) return;
    std::erase_if(a->windows, [&](const Tracked& w) { return w.id == id; });
    a->platform->forget_window(id);
}

void set_window_frame(std::string_view title, float x, float y, float w, float h) {
    Access a;
    if (!a) return;
    auto id = find(*a.layer, title);
    if (!id) return;
    auto screen = app_screen(*a.layer);
    if (!screen) return;
    // Compared in the pixels the desktop will store: a fractional frame never equals the stored
    // one, and each send would wake the frame loop again with its configure event.
    const Rect wanted = whole_pixels({screen->frame.x + x, screen->frame.y + y, w, h});
    auto current = a->platform->content_frame(*id);
    if (current && !frame_moved(*current, wanted)) return;
    a->platform->set_content_frame(*id, wanted);
    ++a->frames_sent;
}

std::uint64_t frames_sent() {
    Access a;
    return a ? a->frames_sent : 0;
}

std::optional<Room> screen_room() {
    Access a;
    if (!a) return std::nullopt;
    auto screen = app_screen(*a.layer);
    if (!screen) return std::nullopt;
    return room_of(*screen);
}

std::optional<Point> mouse_position() {
    Access a;
    if (!a) return std::nullopt;
    auto screen = app_screen(*a.layer);
    auto mouse = a->platform->mouse_location();
    if (!screen || !mouse) return std::nullopt;
    return Point{mouse->x - screen->frame.x, mouse->y - screen->frame.y};
}

namespace {
// What `measure` makes of the screen the titled window is on, or none.
template <class Measure>
std::optional<Point> on_screen_of(std::string_view title, Measure measure) {
    Access a;
    if (!a) return std::nullopt;
    auto id = find(*a.layer, title);
    if (!id) return std::nullopt;
    auto screen = screen_of_window(*a.layer, *id);
    if (!screen) return std::nullopt;
    return measure(*a.layer, *id, *screen);
}
}  // namespace

std::optional<Point> content_room(std::string_view title) {
    return on_screen_of(title, [](Layer& l, WindowId id, const Screen& screen) {
        return content_room_of(screen, l.platform->frame_extents(id));
    });
}

std::optional<Point> screen_size_of(std::string_view title) {
    return on_screen_of(title, [](Layer&, WindowId, const Screen& screen) {
        return Point{screen.visible.w, screen.visible.h};
    });
}

bool fit_main_window(std::string_view title, float w, float h, float min_w, float min_h) {
    Access a;
    if (!a) return false;
    auto id = find(*a.layer, title);
    if (!id) return false;
    Platform& p = *a->platform;
    p.set_min_content_size(*id, min_w, min_h);
    auto current = p.content_frame(*id);
    if (!current) return true;
    std::optional<Rect> visible;
    if (auto screen = screen_of_window(*a.layer, *id)) visible = screen->visible;
    p.set_content_frame(*id, fit_content(*current, p.frame_extents(*id), w, h, visible));
    return true;
}

bool set_aspect_lock(std::string_view title, std::optional<Point> size) {
    Access a;
    if (!a) return false;
    auto id = find(*a.layer, title);
    if (!id) return false;
    // The window manager holds the ratio through live resizes itself, so nothing is re-applied.
    a->platform->set_aspect(*id, size);
    return true;
}

void follow_simulator(std::string_view title, bool pinned) {
    Access a;
    if (!a) return;
    Platform& p = *a->platform;
    for (const auto& w : a->windows)
        if (w.title == title && p.collection(w.id) != OVERLAY_COLLECTION) p.set_collection(w.id, OVERLAY_COLLECTION);
    a->pinned = pinned;
    if (!a->seen || std::ranges::find(a->passed, title) != a->passed.end()) {
        a->seen = look(*a.layer);
        a->passed.clear();
    }
    a->passed.emplace_back(title);
    // An application switch forces the pass, as a switch notification would.
    const auto& front = a->seen->front;
    std::optional<std::string> name = front ? std::optional(front->name) : std::nullopt;
    bool own = front && front->own;
    bool switched = name != a->last_front || own != a->last_front_own;
    a->last_front = name;
    a->last_front_own = own;
    level_pass(*a.layer, *a->seen, switched);
}

void update_levels(bool force) {
    Access a;
    if (!a) return;
    level_pass(*a.layer, look(*a.layer), force);
}

std::vector<WindowId> overlay_windows() {
    Access a;
    std::vector<WindowId> out;
    if (!a) return out;
    for (const auto& w : a->windows)
        if (is_overlay_title(w.title)) out.push_back(w.id);
    return out;
}

void set_mouse_passthrough(WindowId id, bool on) {
    Access a;
    if (!a) return;
    a->platform->set_mouse_passthrough(id, on);
}

void make_overlay(WindowId id) {
    Access a;
    if (!a) return;
    a->platform->make_overlay(id);
}

}  // namespace kestrin::ui::mac
