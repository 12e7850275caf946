#pragma once
// The native side of the GUI: GLFW windows, each with its own Dear ImGui context, all sharing one
// font atlas and one OpenGL share group, driven by one frame loop on the main thread.
//
// Dear ImGui 1.86 has no multi-viewport support, so every native window (the main window and any
// overlay window) is a `Window` of its own. Input from GLFW is routed to the ImGui context of the
// window it belongs to. The interface scale ("zoom") is ours: fonts are baked at their point size
// times the zoom and the style's sizes are scaled; ImGui itself works in screen pixels.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct GLFWwindow;
struct GLFWcursor;
struct ImGuiContext;
struct ImFontAtlas;
struct ImDrawList;
struct ImVec2;
struct ImGuiStyle;

namespace kestrin::ui::host {

// Identifier of the main window's viewport; overlay windows name their own ("overlay", …).
inline constexpr std::string_view MAIN_VIEWPORT = "main";

// An 8-bit RGBA picture, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// A captured window picture and the viewport it came from.
struct Screenshot {
    std::string viewport;
    Image image;  // premultiplied alpha, as the framebuffer holds it
};

struct WindowOptions {
    std::string id{MAIN_VIEWPORT};  // viewport identifier
    std::string title;
    int width = 0;  // inner size in screen pixels
    int height = 0;
    int min_width = 0;  // 0: no minimum
    int min_height = 0;
    bool transparent = true;
    bool decorated = true;
    bool resizable = true;
    bool visible = true;
    bool focus_on_show = true;  // false: showing the window leaves the focus where it is
    bool floating = false;      // above ordinary windows
    // The colour (premultiplied RGBA 0–1) a transparent window is cleared to when the display
    // offers no visual with alpha; none: the application's clear colour all the same.
    std::optional<std::array<float, 4>> opaque_clear;
    std::optional<Image> icon;  // none: the window has no icon
};

struct Host;
struct Loop;
void drawing_unfinished();

// One native window with its ImGui context. Commands are applied after the frame that gives them.
class Window {
public:
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    const std::string& id() const { return id_; }
    GLFWwindow* glfw() const { return window_; }
    ImGuiContext* context() const { return context_; }
    Host& host() const { return *host_; }

    // Inner size in screen pixels, as the window system last reported it.
    std::array<int, 2> size() const;
    // Shown unless minimized or hidden; occlusion is not known on X11 and counts as shown. As it
    // was when first asked in this frame, or since the window was shown.
    bool shown() const;
    bool full_screen() const;
    // Whether the framebuffer has alpha that the desktop shows through (an ARGB visual and a
    // compositing manager), as it was when the window opened.
    bool transparent() const;
    // Maps a window opened hidden.
    void show();

    // The screenshots taken of this window at the end of the last frame; taking them empties the
    // list, which is cleared anyway after each frame.
    std::vector<Screenshot> take_screenshots();

    void focus();                  // take the keyboard focus
    void screenshot();             // capture this window at the end of the frame
    void close();                  // the main window's close ends the frame loop
    void set_min_size(int width, int height);
    void set_size(int width, int height);
    std::array<int, 2> position() const;
    void set_position(int x, int y);
    // Work area (x, y, width, height) of the monitor the window is on, when known; as it was when
    // first asked in this frame, or since the window was moved or resized.
    std::optional<std::array<int, 4>> work_area() const;
    // Keeps the inner size at this aspect while the user resizes; none releases it.
    void set_aspect(std::optional<std::array<int, 2>> aspect);
    // Draws another frame at the latest after `delay`, even without input.
    void repaint_after(std::chrono::milliseconds delay);
    // Whether the frame being drawn (so far) shows an older result while a worker makes the one it
    // asked for (see drawing_unfinished); false again as each frame of the window begins.
    bool unfinished() const { return unfinished_; }

private:
    friend struct Host;
    friend struct Loop;
    friend void drawing_unfinished();
    Window() = default;
    std::optional<std::array<int, 4>> ask_work_area() const;

    Host* host_ = nullptr;
    std::string id_;
    GLFWwindow* window_ = nullptr;
    ImGuiContext* context_ = nullptr;
    bool wants_screenshot_ = false;
    std::optional<std::array<float, 4>> opaque_clear_;
    bool transparent_ = false;
    std::vector<Screenshot> screenshots_;
    std::optional<std::chrono::steady_clock::time_point> repaint_at_;
    bool unfinished_ = false;
    // What the window system told of the window in this frame: each question is a round trip to
    // the display server that wakes the main thread, so each is asked once a frame.
    mutable std::optional<bool> shown_;
    mutable std::optional<std::optional<std::array<int, 4>>> work_area_;
    // What GLFW's events reported of the window and the pointer, which a frame reads instead of
    // asking the display server (each question a round trip).
    std::array<int, 2> size_{};
    std::array<int, 2> framebuffer_{};
    bool focused_ = false;
    bool iconified_ = false;
    std::optional<std::array<double, 2>> pointer_;  // over the window, or dragged from it
    std::array<double, 2> reported_{};              // where GLFW last reported it (its start: the origin)
    std::array<bool, 5> pressed_{};                 // buttons pressed since the last frame
    double time_ = 0;                               // when the last frame began
    int cursor_ = -2;                               // the pointer shape set (-2: none yet)
};

// What the frame loop drives: the application's three per-frame operations.
class App {
public:
    virtual ~App() = default;
    // Every frame before any window is drawn, also while no window is shown.
    virtual void logic(Host& host) = 0;
    // Every frame for each shown window, inside its ImGui frame.
    virtual void ui(Window& window) = 0;
    // The colour each window is cleared to, premultiplied RGBA 0–1.
    virtual std::array<float, 4> clear_color() const { return {0, 0, 0, 0}; }
};

// How fonts and style follow the zoom: bake the atlas, scale a style, and tell whether the
// fonts asked for since the last bake need a new atlas.
struct Toolkit {
    std::function<void(ImFontAtlas& atlas, float zoom)> build_fonts;
    std::function<void(ImGuiStyle& style, float zoom)> build_style;
    std::function<bool()> fonts_stale;
    // The atlas the fonts were baked into is gone (the run ended): forget what points into it.
    std::function<void()> release_fonts;
};

// The running toolkit: its windows and the zoom they share.
struct Host {
    std::vector<std::unique_ptr<Window>> windows;  // the main window first
    float zoom = 1.0f;
    float wanted_zoom = 1.0f;
    Toolkit toolkit;
    // Input from a script rather than the devices, for tests that drive the real frame loop:
    // called for each window after the back-end has read the devices and before the window's
    // frame starts, with that window's ImGui context current, so it may set the pointer and the
    // buttons of its IO. While one is set the loop never waits for input.
    std::function<void(Window&)> input_script;
    ImFontAtlas* atlas = nullptr;
    unsigned font_texture = 0;

    Window& main() { return *windows.front(); }
    // The window of a viewport identifier, if it is open.
    Window* find(std::string_view id);
    // Opens another window sharing fonts and GL objects with the main window.
    std::expected<Window*, std::string> open(const WindowOptions& options);
    // Closes a window other than the main window.
    void close_window(Window& window);
    // The zoom takes effect before the next frame: fonts are rebuilt, styles rescaled. A zoom of
    // zero or below (or NaN) would bake fonts of no size: it is ignored.
    void set_zoom(float zoom) {
        if (zoom > 0.0f && zoom < INFINITY) wanted_zoom = zoom;
    }
    // Size of the work area of the monitor the main window is on (screen pixels), when known.
    std::optional<std::array<int, 2>> monitor_room() const;
    // Runs another frame (the logic, and every shown window) at the latest after `delay`, even
    // without input and while no window is shown. Asked for each frame; the earliest one counts.
    void again_after(std::chrono::milliseconds delay);

private:
    friend struct Loop;
    std::optional<std::chrono::steady_clock::time_point> again_at_;
    std::vector<GLFWcursor*> cursors_;  // ImGui's pointer shapes, made when first shown
};

// Creates the application once the main window exists.
using Creator = std::function<std::unique_ptr<App>(Host& host)>;

// Opens the main window and runs the frame loop until it closes. Fails with the reason the
// window could not be opened (no display, no OpenGL 3.3). Threads the calling thread starts
// meanwhile on thread::current() belong to the run: they are stopped and joined once the
// application object is gone, before the windows close; nothing of the window system stays
// open afterwards, so the next run may use another display.
std::expected<void, std::string> run(const WindowOptions& main, const Toolkit& toolkit, const Creator& creator);

// Asks for another frame of the window being drawn right after this one, for drawing that moves
// by itself (an animation). Main thread, inside a window's frame; without a frame loop it does
// nothing.
void want_frame();

// Wakes the frame loop from any thread so that it draws a frame soon (workers call it after
// storing a new result); does nothing while no frame loop runs.
void wake();
// Main thread, while a window draws its frame: the frame shows an older result than the one it
// asked for while a worker makes that one (a tile drawing its last scene); the worker wakes the
// loop when done. The screenshot automation captures only a frame without such a result. Does
// nothing outside a frame.
void drawing_unfinished();
// Main thread, while a window draws its frame: that window draws again at the latest after
// `delay`, even without input. Does nothing outside a frame.
void repaint_drawing_after(std::chrono::milliseconds delay);

// Shapes drawn once into a picture of their own and shown from it in the frames after, until they
// change: a frame showing thousands of unchanged shapes (a flight tile's tracks) hands the renderer
// one rectangle rather than all their vertices again. The picture holds premultiplied pixels of the
// window's framebuffer scale and is laid over what is drawn before it as the shapes would be.
// Where the host could give a thread of its own a GL context sharing the windows' textures, the
// pictures are drawn there, off the frame: a picture being drawn is not ready, and its frame shows
// what the caller lays instead. Main thread.
struct PictureJob;
class Picture {
public:
    Picture() = default;
    ~Picture();  // the texture goes with the next frame; a drawing in progress is dropped
    Picture(Picture&& other) noexcept
        : texture_(std::exchange(other.texture_, 0)), bounds_(other.bounds_), job_(std::move(other.job_)) {}
    Picture& operator=(Picture&& other) noexcept {
        if (this != &other) {
            Picture gone(std::move(*this));
            texture_ = std::exchange(other.texture_, 0);
            bounds_ = other.bounds_;
            job_ = std::move(other.job_);
        }
        return *this;
    }

    // Main thread, while a window draws its frame: when `shapes` changed (or the picture holds
    // other bounds), has them drawn into the picture, which covers the pixels of `min` … `max`; then
    // adds the picture to `dl` if it is ready. While the drawing is in progress it adds nothing, the
    // frame is unfinished (drawing_unfinished) and the loop is woken once the picture is ready.
    // False outside a frame loop's frame (the caller draws the shapes itself then, and `shapes` is
    // left as it is); otherwise `shapes` is taken and left empty. The shapes come in parts, drawn
    // in order, each drawn through before the next is handed over: a software renderer gathers the
    // triangles it is handed until it draws them, so it holds one part's at a time.
    bool show(ImDrawList* dl, std::vector<std::unique_ptr<ImDrawList>>& shapes, ImVec2 min, ImVec2 max, bool changed);
    // Whether the picture holds the drawing of the shapes last handed to show (false while it is
    // drawn).
    bool ready() const { return !job_; }
    // Main thread, in a frame: adds the newest picture drawn through to `dl`, where it was drawn,
    // if there is one: what a frame shows while a newer drawing is in progress.
    void lay(ImDrawList* dl);
    // Drops a drawing in progress; the picture drawn through before stays.
    void cancel();
    // Whether show can draw pictures here: inside a frame loop's frame, with a renderer that can.
    static bool available();
    // Main thread: whether pictures are being drawn off the frame now; the loop is woken when each
    // is done.
    static bool painting();
    // Main thread, before a run: false draws the pictures in the frame, as where no second GL context
    // can be made (the tests see both ways draw the same).
    static void draw_off_frame(bool allowed);

private:
    // Takes over the drawing in progress once it is done.
    void collect();

    unsigned texture_ = 0;
    std::array<int, 4> bounds_{0, 0, 0, 0};  // x, y, width, height in framebuffer pixels
    std::shared_ptr<PictureJob> job_;        // the drawing in progress
};

// Decodes a PNG (or another format stb_image reads) into straight RGBA; none when it cannot.
std::optional<Image> decode_image(const unsigned char* bytes, std::size_t size);

}  // namespace kestrin::ui::host
