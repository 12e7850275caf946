// GLFW + OpenGL 3.3 + Dear ImGui, one context per window.
#include "core/ui/host/host.h"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "imgui.h"
#include "backends/imgui_impl_glfw.h"
#include "backends/imgui_impl_opengl3.h"
#include "core/thread/thread.h"
#include "core/ui/host/list_renderer.h"
#include "stb_image.h"

namespace kestrin::ui::host {
namespace {

using Clock = std::chrono::steady_clock;

// GLFW reports errors through a callback; the last one explains a failed window.
std::string& last_glfw_error() {
    static std::string text;
    return text;
}

void on_glfw_error(int, const char* description) { last_glfw_error() = description ? description : "unknown error"; }

// Deletes the textures of pictures let go of (a GL context is current).
void delete_textures_let_go();
// Once the frame loop ends: stops using the thread that draws pictures (which has returned).
void end_pictures(Host& host);

// Something happened that the next frame should show.
bool input_seen = false;

// The window whose frame is being drawn (main thread).
Window* drawing = nullptr;

}  // namespace

// The frame loop's access to a window's pending work and to what the window system reported.
struct Loop {
    static void draw_window(Host& host, App& app, Window& w);
    static void new_frame(Host& host, Window& w);
    static void forget_repaint(Window& w) { w.repaint_at_.reset(); }
    // A new frame asks the window system again.
    static void forget_answers(Window& w) {
        w.shown_.reset();
        w.work_area_.reset();
    }
    static std::optional<Clock::time_point> repaint_at(const Window& w) { return w.repaint_at_; }
    static void forget_again(Host& h) { h.again_at_.reset(); }
    static std::optional<Clock::time_point> again_at(const Host& h) { return h.again_at_; }
    static void focused(Window& w, bool on) { w.focused_ = on; }
    static void iconified(Window& w, bool on) { w.iconified_ = on; }
    // GLFW reported the pointer there.
    static void reported(Window& w, std::array<double, 2> at) { w.pointer_ = w.reported_ = at; }
    // The pointer came in where GLFW last reported it, or out.
    static void entered(Window& w, bool in) { w.pointer_ = in ? std::optional(w.reported_) : std::nullopt; }
    static void sized(Window& w, std::array<int, 2> size) { w.size_ = size; }
    static void framebuffer(Window& w, std::array<int, 2> size) { w.framebuffer_ = size; }
    static void pressed(Window& w, int button) {
        if (button >= 0 && button < static_cast<int>(w.pressed_.size())) w.pressed_[button] = true;
    }
};

namespace {

// ---- Input routing: every callback runs with the ImGui context of the window it concerns.

struct ContextSwitch {
    ImGuiContext* previous;
    explicit ContextSwitch(GLFWwindow* w) : previous(ImGui::GetCurrentContext()) {
        auto* win = static_cast<Window*>(glfwGetWindowUserPointer(w));
        if (win) ImGui::SetCurrentContext(win->context());
        input_seen = true;
    }
    ~ContextSwitch() { ImGui::SetCurrentContext(previous); }
};

Window* window_of(GLFWwindow* w) { return static_cast<Window*>(glfwGetWindowUserPointer(w)); }

void on_focus(GLFWwindow* w, int focused) {
    ContextSwitch s(w);
    ImGui_ImplGlfw_WindowFocusCallback(w, focused);
    if (Window* win = window_of(w)) Loop::focused(*win, focused == GLFW_TRUE);
}
// GLFW hands on the enter event's position only when it differs from the last one it reported:
// until then the pointer is where that one left it.
void on_enter(GLFWwindow* w, int entered) {
    ContextSwitch s(w);
    ImGui_ImplGlfw_CursorEnterCallback(w, entered);
    if (Window* win = window_of(w)) Loop::entered(*win, entered == GLFW_TRUE);
}
void on_button(GLFWwindow* w, int button, int action, int mods) {
    ContextSwitch s(w);
    ImGui_ImplGlfw_MouseButtonCallback(w, button, action, mods);
    if (Window* win = window_of(w); win && action == GLFW_PRESS) Loop::pressed(*win, button);
}
void on_scroll(GLFWwindow* w, double x, double y) {
    ContextSwitch s(w);
    ImGui_ImplGlfw_ScrollCallback(w, x, y);
}
void on_key(GLFWwindow* w, int key, int scancode, int action, int mods) {
    ContextSwitch s(w);
    ImGui_ImplGlfw_KeyCallback(w, key, scancode, action, mods);
}
void on_char(GLFWwindow* w, unsigned c) {
    ContextSwitch s(w);
    ImGui_ImplGlfw_CharCallback(w, c);
}
void on_cursor(GLFWwindow* w, double x, double y) {
    input_seen = true;
    if (Window* win = window_of(w)) Loop::reported(*win, std::array<double, 2>{x, y});
}
void on_resize(GLFWwindow* w, int width, int height) {
    input_seen = true;
    if (Window* win = window_of(w)) Loop::sized(*win, {width, height});
}
void on_framebuffer(GLFWwindow* w, int width, int height) {
    if (Window* win = window_of(w)) Loop::framebuffer(*win, {width, height});
}
void on_iconify(GLFWwindow* w, int iconified) {
    input_seen = true;
    if (Window* win = window_of(w)) Loop::iconified(*win, iconified == GLFW_TRUE);
}

void upload_fonts(Host& host) {
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    host.atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
    if (host.font_texture == 0) glGenTextures(1, &host.font_texture);
    glBindTexture(GL_TEXTURE_2D, host.font_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

// Bakes the fonts and scales every window's style for the host's zoom.
void apply_zoom(Host& host) {
    host.zoom = host.wanted_zoom;
    host.atlas->Clear();
    if (host.toolkit.build_fonts) host.toolkit.build_fonts(*host.atlas, host.zoom);
    // The fonts hook may build the atlas itself (to paint into it); building again would undo that.
    if (!host.atlas->IsBuilt()) host.atlas->Build();
    glfwMakeContextCurrent(host.main().glfw());
    upload_fonts(host);
    for (auto& w : host.windows) {
        ImGui::SetCurrentContext(w->context());
        ImGuiStyle style;
        if (host.toolkit.build_style) host.toolkit.build_style(style, host.zoom);
        ImGui::GetStyle() = style;
    }
}

Image read_framebuffer(int width, int height) {
    Image image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    // OpenGL's rows run bottom to top.
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> line(row);
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = image.rgba.data() + y * row;
        uint8_t* b = image.rgba.data() + (height - 1 - y) * row;
        std::memcpy(line.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, line.data(), row);
    }
    return image;
}

}  // namespace

// What the GLFW back-end's new frame sets, from what the window's events reported: the back-end
// asks the X server for the window's size, its framebuffer's size, the focus and the pointer each
// frame, each a round trip that wakes the main thread.
void Loop::new_frame(Host& host, Window& w) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(w.size_[0]), static_cast<float>(w.size_[1]));
    if (w.size_[0] > 0 && w.size_[1] > 0)
        io.DisplayFramebufferScale = ImVec2(static_cast<float>(w.framebuffer_[0]) / static_cast<float>(w.size_[0]),
                                            static_cast<float>(w.framebuffer_[1]) / static_cast<float>(w.size_[1]));
    const double now = glfwGetTime();
    io.DeltaTime = w.time_ > 0.0 ? static_cast<float>(now - w.time_) : 1.0f / 60.0f;
    w.time_ = now;

    // A press counts as held for this frame, so a click shorter than a frame is not missed.
    for (int i = 0; i < IM_ARRAYSIZE(io.MouseDown); ++i) {
        const bool pressed = i < static_cast<int>(w.pressed_.size()) && w.pressed_[i];
        io.MouseDown[i] = pressed || glfwGetMouseButton(w.window_, i) == GLFW_PRESS;
    }
    w.pressed_.fill(false);
    const ImVec2 previous = io.MousePos;
    if (io.WantSetMousePos && w.focused_) {
        glfwSetCursorPos(w.window_, previous.x, previous.y);
        w.pointer_ = std::array<double, 2>{previous.x, previous.y};
    }
    io.MousePos = w.pointer_ ? ImVec2(static_cast<float>((*w.pointer_)[0]), static_cast<float>((*w.pointer_)[1]))
                             : ImVec2(-FLT_MAX, -FLT_MAX);

    // The pointer's shape, set when it changes.
    if (io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange) return;
    const ImGuiMouseCursor shape = io.MouseDrawCursor ? ImGuiMouseCursor_None : ImGui::GetMouseCursor();
    if (shape == w.cursor_) return;
    w.cursor_ = shape;
    if (shape == ImGuiMouseCursor_None) {
        glfwSetInputMode(w.window_, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
        return;
    }
    if (host.cursors_.empty()) {
        host.cursors_.assign(ImGuiMouseCursor_COUNT, nullptr);
        host.cursors_[ImGuiMouseCursor_TextInput] = glfwCreateStandardCursor(GLFW_IBEAM_CURSOR);
        host.cursors_[ImGuiMouseCursor_ResizeNS] = glfwCreateStandardCursor(GLFW_VRESIZE_CURSOR);
        host.cursors_[ImGuiMouseCursor_ResizeEW] = glfwCreateStandardCursor(GLFW_HRESIZE_CURSOR);
        host.cursors_[ImGuiMouseCursor_Hand] = glfwCreateStandardCursor(GLFW_HAND_CURSOR);
    }
    // Shapes GLFW 3.3 has no cursor for show the arrow (none: the window's default).
    glfwSetCursor(w.window_, shape >= 0 && shape < ImGuiMouseCursor_COUNT ? host.cursors_[shape] : nullptr);
    glfwSetInputMode(w.window_, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
}

void Loop::draw_window(Host& host, App& app, Window& w) {
    glfwMakeContextCurrent(w.glfw());
    ImGui::SetCurrentContext(w.context());
    delete_textures_let_go();
    ImGui_ImplOpenGL3_NewFrame();
    new_frame(host, w);
    if (host.input_script) host.input_script(w);
    // The back-end makes a font texture of its own per context; all windows use the shared one.
    host.atlas->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(host.font_texture)));
    ImGui::NewFrame();
    drawing = &w;
    w.unfinished_ = false;
    app.ui(w);
    drawing = nullptr;
    ImGui::Render();
    // The framebuffer's size as the back-end read it for this frame.
    const ImGuiIO& io = ImGui::GetIO();
    const int fw = static_cast<int>(std::lround(io.DisplaySize.x * io.DisplayFramebufferScale.x));
    const int fh = static_cast<int>(std::lround(io.DisplaySize.y * io.DisplayFramebufferScale.y));
    glViewport(0, 0, fw, fh);
    // A window that wanted transparency but got no alpha is cleared to its own opaque colour.
    const auto c = w.opaque_clear_ && !w.transparent() ? *w.opaque_clear_ : app.clear_color();
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    w.screenshots_.clear();
    if (w.wants_screenshot_ && fw > 0 && fh > 0) {
        w.wants_screenshot_ = false;
        w.screenshots_.push_back(Screenshot{w.id(), read_framebuffer(fw, fh)});
        w.repaint_after(std::chrono::milliseconds(0));  // the picture arrives with the next frame
    }
    glfwSwapBuffers(w.glfw());
}

void want_frame() { repaint_drawing_after(std::chrono::milliseconds(0)); }

// ---- Window

Window::~Window() {
    if (context_) {
        if (window_) glfwMakeContextCurrent(window_);
        ImGui::SetCurrentContext(context_);
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext(context_);
    }
    if (window_) glfwDestroyWindow(window_);
}

std::array<int, 2> Window::size() const { return size_; }

// Whether the window is viewable is asked: a window manager that leaves the window's workspace
// unmaps its frame, which no event to the window tells.
bool Window::shown() const {
    if (!shown_) shown_ = !iconified_ && glfwGetWindowAttrib(window_, GLFW_VISIBLE);
    return *shown_;
}

bool Window::full_screen() const { return glfwGetWindowMonitor(window_) != nullptr; }

bool Window::transparent() const { return transparent_; }

void Window::show() {
    glfwShowWindow(window_);
    shown_.reset();
}

std::vector<Screenshot> Window::take_screenshots() { return std::move(screenshots_); }

void Window::focus() { glfwFocusWindow(window_); }
void Window::screenshot() { wants_screenshot_ = true; }
void Window::close() { glfwSetWindowShouldClose(window_, GLFW_TRUE); }
void Window::set_min_size(int width, int height) {
    glfwSetWindowSizeLimits(window_, width, height, GLFW_DONT_CARE, GLFW_DONT_CARE);
}
void Window::set_size(int width, int height) {
    glfwSetWindowSize(window_, width, height);
    work_area_.reset();
}
std::array<int, 2> Window::position() const {
    int x = 0, y = 0;
    glfwGetWindowPos(window_, &x, &y);
    return {x, y};
}
void Window::set_position(int x, int y) {
    glfwSetWindowPos(window_, x, y);
    work_area_.reset();
}
void Window::set_aspect(std::optional<std::array<int, 2>> aspect) {
    if (aspect) glfwSetWindowAspectRatio(window_, (*aspect)[0], (*aspect)[1]);
    else glfwSetWindowAspectRatio(window_, GLFW_DONT_CARE, GLFW_DONT_CARE);
}

std::optional<std::array<int, 4>> Window::work_area() const {
    if (!work_area_) work_area_ = ask_work_area();
    return *work_area_;
}

std::optional<std::array<int, 4>> Window::ask_work_area() const {
    GLFWmonitor* monitor = glfwGetWindowMonitor(window_);
    if (!monitor) {
        // The monitor under the window's centre, else the primary one.
        const auto [x, y] = position();
        const auto [w, h] = size();
        int count = 0;
        GLFWmonitor** monitors = glfwGetMonitors(&count);
        for (int i = 0; i < count && !monitor; ++i) {
            int mx = 0, my = 0, mw = 0, mh = 0;
            glfwGetMonitorWorkarea(monitors[i], &mx, &my, &mw, &mh);
            if (x + w / 2 >= mx && x + w / 2 < mx + mw && y + h / 2 >= my && y + h / 2 < my + mh) monitor = monitors[i];
        }
        if (!monitor) monitor = glfwGetPrimaryMonitor();
    }
    if (!monitor) return std::nullopt;
    int mx = 0, my = 0, mw = 0, mh = 0;
    glfwGetMonitorWorkarea(monitor, &mx, &my, &mw, &mh);
    if (mw <= 0 || mh <= 0) return std::nullopt;
    return std::array<int, 4>{mx, my, mw, mh};
}

void Window::repaint_after(std::chrono::milliseconds delay) {
    const auto at = Clock::now() + delay;
    if (!repaint_at_ || at < *repaint_at_) repaint_at_ = at;
}

// ---- Host

Window* Host::find(std::string_view id) {
    for (auto& w : windows)
        if (w->id() == id) return w.get();
    return nullptr;
}

std::expected<Window*, std::string> Host::open(const WindowOptions& o) {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, o.transparent ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, o.decorated ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, o.resizable ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_VISIBLE, o.visible ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, o.focus_on_show ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUSED, o.focus_on_show ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_FLOATING, o.floating ? GLFW_TRUE : GLFW_FALSE);
    GLFWwindow* share = windows.empty() ? nullptr : main().glfw();
    last_glfw_error().clear();
    GLFWwindow* gw = glfwCreateWindow(std::max(o.width, 1), std::max(o.height, 1), o.title.c_str(), nullptr, share);
    if (!gw) return std::unexpected(last_glfw_error().empty() ? std::string("no window") : last_glfw_error());

    auto w = std::unique_ptr<Window>(new Window());
    w->host_ = this;
    w->id_ = o.id;
    w->window_ = gw;
    w->opaque_clear_ = o.opaque_clear;
    // Asked once: the answer is a round trip to the X server (is a compositing manager running).
    w->transparent_ = glfwGetWindowAttrib(gw, GLFW_TRANSPARENT_FRAMEBUFFER) == GLFW_TRUE;
    glfwSetWindowUserPointer(gw, w.get());
    if (o.min_width > 0 || o.min_height > 0)
        glfwSetWindowSizeLimits(gw, o.min_width > 0 ? o.min_width : GLFW_DONT_CARE,
                                o.min_height > 0 ? o.min_height : GLFW_DONT_CARE, GLFW_DONT_CARE, GLFW_DONT_CARE);
    if (o.icon) {
        GLFWimage icon{o.icon->width, o.icon->height, const_cast<unsigned char*>(o.icon->rgba.data())};
        glfwSetWindowIcon(gw, 1, &icon);
    }
    glfwMakeContextCurrent(gw);
    glfwSwapInterval(0);  // the loop paces itself; vsync would block one window per other window

    if (!atlas) atlas = new ImFontAtlas();  // lives as long as the windows: contexts keep pointers to it
    w->context_ = ImGui::CreateContext(atlas);
    ImGui::SetCurrentContext(w->context_);
    ImGui::GetIO().IniFilename = nullptr;  // nothing of ImGui's own state is kept between runs
    ImGui_ImplGlfw_InitForOpenGL(gw, false);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    if (toolkit.build_style) toolkit.build_style(ImGui::GetStyle(), zoom);

    glfwSetWindowFocusCallback(gw, on_focus);
    glfwSetCursorEnterCallback(gw, on_enter);
    glfwSetMouseButtonCallback(gw, on_button);
    glfwSetScrollCallback(gw, on_scroll);
    glfwSetKeyCallback(gw, on_key);
    glfwSetCharCallback(gw, on_char);
    glfwSetCursorPosCallback(gw, on_cursor);
    glfwSetWindowSizeCallback(gw, on_resize);
    glfwSetFramebufferSizeCallback(gw, on_framebuffer);
    glfwSetWindowIconifyCallback(gw, on_iconify);
    // Asked once; the callbacks keep them from here on.
    glfwGetWindowSize(gw, &w->size_[0], &w->size_[1]);
    glfwGetFramebufferSize(gw, &w->framebuffer_[0], &w->framebuffer_[1]);
    w->focused_ = glfwGetWindowAttrib(gw, GLFW_FOCUSED) == GLFW_TRUE;
    w->iconified_ = glfwGetWindowAttrib(gw, GLFW_ICONIFIED) == GLFW_TRUE;

    windows.push_back(std::move(w));
    return windows.back().get();
}

void Host::close_window(Window& window) {
    if (&window == &main()) return;
    std::erase_if(windows, [&](const auto& w) { return w.get() == &window; });
}

void Host::again_after(std::chrono::milliseconds delay) {
    const auto at = Clock::now() + delay;
    if (!again_at_ || at < *again_at_) again_at_ = at;
}

std::optional<std::array<int, 2>> Host::monitor_room() const {
    if (windows.empty()) return std::nullopt;
    auto area = windows.front()->work_area();
    if (!area) return std::nullopt;
    return std::array<int, 2>{(*area)[2], (*area)[3]};
}

// ---- Frame loop

namespace {

// Whether a frame loop runs, for wake() on other threads. Made once and never destroyed: a worker
// may still wake the loop while the process exits.
struct Running {
    std::mutex mutex;
    bool on = false;
};
Running& running() {
    static Running* r = new Running;
    return *r;
}
void set_running(bool on) {
    std::lock_guard lock(running().mutex);
    running().on = on;
}

// One refresh of the primary display, as its video mode tells; 60 Hz where it tells none.
Clock::duration refresh_period() {
    int hz = 0;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor())
        if (const GLFWvidmode* mode = glfwGetVideoMode(monitor)) hz = mode->refreshRate;
    if (hz <= 0 || hz > 1000) hz = 60;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
}

}  // namespace

void wake() {
    std::lock_guard lock(running().mutex);
    if (running().on) glfwPostEmptyEvent();
}

std::expected<void, std::string> run(const WindowOptions& main, const Toolkit& toolkit, const Creator& creator) {
    glfwSetErrorCallback(on_glfw_error);
    if (!glfwInit()) return std::unexpected(last_glfw_error().empty() ? std::string("no display") : last_glfw_error());
    std::expected<void, std::string> result;
    {
        thread::Group workers;
        const thread::Scope scope(workers);
        Host host;
        host.toolkit = toolkit;
        auto opened = host.open(main);
        if (!opened) {
            glfwTerminate();
            return std::unexpected(opened.error());
        }
        apply_zoom(host);
        std::unique_ptr<App> app = creator(host);
        set_running(true);
        const Clock::duration refresh = refresh_period();

        while (!glfwWindowShouldClose(host.main().glfw())) {
            // No frame begins sooner than one refresh of the display after the last one: input
            // that streams in (a drag) or a frame asked for at once is drawn at the display's rate.
            const Clock::time_point earliest = Clock::now() + refresh;
            if (host.wanted_zoom != host.zoom || (host.toolkit.fonts_stale && host.toolkit.fonts_stale()))
                apply_zoom(host);
            const bool had_input = input_seen;
            input_seen = false;
            Loop::forget_again(host);
            for (auto& w : host.windows) Loop::forget_answers(*w);
            app->logic(host);
            for (size_t i = 0; i < host.windows.size(); ++i) {
                Window& w = *host.windows[i];
                Loop::forget_repaint(w);
                if (w.shown()) Loop::draw_window(host, *app, w);
            }
            if (glfwWindowShouldClose(host.main().glfw())) break;
            // Wait for input or the earliest frame the logic or any window asked for.
            std::optional<Clock::time_point> next = Loop::again_at(host);
            for (auto& w : host.windows)
                if (auto at = Loop::repaint_at(*w); at && (!next || *at < *next)) next = at;
            if (host.input_script) {
                glfwPollEvents();
            } else if (had_input) {
                // ImGui settles hover and clicks over a second frame.
                std::this_thread::sleep_until(earliest);
                glfwPollEvents();
            } else if (next) {
                next = std::max(*next, earliest);
                const double wait = std::chrono::duration<double>(*next - Clock::now()).count();
                if (wait > 0) glfwWaitEventsTimeout(wait);
                else glfwPollEvents();
            } else {
                glfwWaitEvents();
            }
        }
        set_running(false);
        app.reset();
        // What the application started stops with it (a thread that misses the limit is named
        // when the group ends).
        workers.stop();
        glfwMakeContextCurrent(host.main().glfw());
        end_pictures(host);
        delete_textures_let_go();
        if (host.font_texture) glDeleteTextures(1, &host.font_texture);
        // Other windows first: they share the main window's GL objects.
        while (host.windows.size() > 1) host.windows.pop_back();
        host.windows.clear();
        // The contexts that pointed at the atlas are gone with their windows.
        delete host.atlas;
        host.atlas = nullptr;
        if (host.toolkit.release_fonts) host.toolkit.release_fonts();
    }
    glfwTerminate();
    return result;
}

// ---- Pictures

namespace {

// The textures of pictures let go of, deleted at the next frame (a GL context is current there).
std::vector<unsigned>& textures_let_go() {
    static std::vector<unsigned> textures;
    return textures;
}
void let_go_of_dropped();
void delete_textures_let_go() {
    let_go_of_dropped();
    auto& textures = textures_let_go();
    if (textures.empty()) return;
    glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    textures.clear();
}

// What a picture needs beyond OpenGL 1.1, fetched from the driver once.
struct PictureGl {
    void (*gen_framebuffers)(GLsizei, GLuint*) = nullptr;
    void (*delete_framebuffers)(GLsizei, const GLuint*) = nullptr;
    void (*bind_framebuffer)(GLenum, GLuint) = nullptr;
    void (*framebuffer_texture_2d)(GLenum, GLenum, GLenum, GLuint, GLint) = nullptr;
    void (*blend_func_separate)(GLenum, GLenum, GLenum, GLenum) = nullptr;
    bool ok = false;
};
const PictureGl& picture_gl() {
    static const PictureGl gl = [] {
        PictureGl g;
        g.gen_framebuffers = reinterpret_cast<decltype(g.gen_framebuffers)>(glfwGetProcAddress("glGenFramebuffers"));
        g.delete_framebuffers = reinterpret_cast<decltype(g.delete_framebuffers)>(glfwGetProcAddress("glDeleteFramebuffers"));
        g.bind_framebuffer = reinterpret_cast<decltype(g.bind_framebuffer)>(glfwGetProcAddress("glBindFramebuffer"));
        g.framebuffer_texture_2d =
            reinterpret_cast<decltype(g.framebuffer_texture_2d)>(glfwGetProcAddress("glFramebufferTexture2D"));
        g.blend_func_separate = reinterpret_cast<decltype(g.blend_func_separate)>(glfwGetProcAddress("glBlendFuncSeparate"));
        g.ok = g.gen_framebuffers && g.delete_framebuffers && g.bind_framebuffer && g.framebuffer_texture_2d &&
               g.blend_func_separate;
        return g;
    }();
    return gl;
}

constexpr GLenum FRAMEBUFFER = 0x8D40;          // GL_FRAMEBUFFER
constexpr GLenum FRAMEBUFFER_BINDING = 0x8CA6;  // GL_FRAMEBUFFER_BINDING
constexpr GLenum COLOR_ATTACHMENT0 = 0x8CE0;    // GL_COLOR_ATTACHMENT0

// Binds `texture` and gives it a picture's storage of `width` × `height` pixels, sampled pixel for
// pixel.
void size_picture_texture(GLuint texture, int width, int height) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

// The picture holds premultiplied colours: laid over the frame as they are.
void blend_premultiplied(const ImDrawList*, const ImDrawCmd*) {
    picture_gl().blend_func_separate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace

// A picture to draw on the painter's thread: the shapes, handed over, and where they go.
struct PictureJob {
    // Read by the painter; freed on the main thread, as ImGui's allocator counts in the current
    // ImGui context.
    std::vector<std::unique_ptr<ImDrawList>> shapes;
    std::array<int, 4> bounds{0, 0, 0, 0};
    ImVec2 display_pos{0, 0}, display_size{0, 0}, scale{1, 1};
    // Guarded by the painter's mutex: set by the painter when the texture is drawn through.
    bool done = false;
    unsigned texture = 0;
};

namespace {

// The thread that draws pictures, with the GL context of a hidden window sharing the windows'
// textures (its framebuffer and vertex array are its own). The thread touches nothing of the main
// thread's but the queue.
struct Painter {
    GLFWwindow* window = nullptr;  // never shown; not one of the host's windows
    std::unique_ptr<ListRenderer> renderer;
    GLuint framebuffer = 0;
    std::mutex mutex;
    std::condition_variable_any changed;
    std::deque<std::shared_ptr<PictureJob>> queue;  // guarded by mutex
    bool drawing = false;                           // guarded by mutex: a job taken is being drawn
    // Main thread: jobs no picture wants any more that the painter may still be drawing; their
    // textures are let go of once they are done.
    std::vector<std::shared_ptr<PictureJob>> dropped;
};

// Main thread: the painter of this run of the frame loop, made at the first picture.
std::unique_ptr<Painter>& painter() {
    static std::unique_ptr<Painter> p;
    return p;
}
bool painter_tried = false;
bool off_frame_allowed = true;

// Painter thread: draws the job's shapes into a new texture, each part drawn through before the
// next is handed over (llvmpipe holds a part's triangles until it has drawn them).
GLuint draw_job(Painter& p, const PictureJob& job) {
    const PictureGl& gl = picture_gl();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    size_picture_texture(texture, job.bounds[2], job.bounds[3]);
    glBindTexture(GL_TEXTURE_2D, 0);
    gl.bind_framebuffer(FRAMEBUFFER, p.framebuffer);
    gl.framebuffer_texture_2d(FRAMEBUFFER, COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, job.bounds[2], job.bounds[3]);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    for (const auto& part : job.shapes) {
        p.renderer->draw(*part, job.display_pos, job.display_size, job.scale);
        glFinish();
    }
    if (job.shapes.empty()) glFinish();
    gl.framebuffer_texture_2d(FRAMEBUFFER, COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl.bind_framebuffer(FRAMEBUFFER, 0);
    return texture;
}

void paint(const std::stop_token& stop, Painter& p) {
    glfwMakeContextCurrent(p.window);
    std::unique_lock lock(p.mutex);
    while (p.changed.wait(lock, stop, [&] { return !p.queue.empty(); }) && !stop.stop_requested()) {
        // The picture (or the list of dropped jobs) holds the job until it is done and frees it:
        // a last reference dropped here would free its shapes on this thread.
        PictureJob& job = *p.queue.front();
        p.queue.pop_front();
        p.drawing = true;
        lock.unlock();
        const GLuint texture = draw_job(p, job);
        lock.lock();
        job.texture = texture;
        job.done = true;
        p.drawing = false;
        lock.unlock();
        wake();
        lock.lock();
    }
    lock.unlock();
    glfwMakeContextCurrent(nullptr);
}

// Main thread, in a window's frame: the painter, made at the first call of a run; none where no
// second context (or its renderer) could be made: pictures are drawn in the frame then.
Painter* painter_for(Window& w) {
    if (painter()) return painter().get();
    if (painter_tried || !off_frame_allowed) return nullptr;
    painter_tried = true;
    GLFWwindow* current = glfwGetCurrentContext();
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(1, 1, "pictures", nullptr, w.host().main().glfw());
    if (!window) return nullptr;
    auto p = std::make_unique<Painter>();
    p->window = window;
    glfwMakeContextCurrent(window);
    p->renderer = ListRenderer::make();
    if (p->renderer) picture_gl().gen_framebuffers(1, &p->framebuffer);
    // The thread makes the context current on itself: it is released here first.
    glfwMakeContextCurrent(current);
    if (p->renderer) {
        try {
            thread::current().spawn("pictures", [raw = p.get()](const std::stop_token& stop) { paint(stop, *raw); });
            painter() = std::move(p);
            return painter().get();
        } catch (const std::system_error&) {
        }
    }
    glfwMakeContextCurrent(window);
    if (p->framebuffer) picture_gl().delete_framebuffers(1, &p->framebuffer);
    p->renderer.reset();
    glfwMakeContextCurrent(current);
    glfwDestroyWindow(window);
    return nullptr;
}

// Main thread: lets go of the dropped jobs the painter is done with.
void let_go_of_dropped() {
    Painter* p = painter().get();
    if (!p || p->dropped.empty()) return;
    std::lock_guard lock(p->mutex);
    std::erase_if(p->dropped, [](const std::shared_ptr<PictureJob>& job) {
        if (!job->done) return false;
        if (job->texture) textures_let_go().push_back(job->texture);
        return true;
    });
}

void end_pictures(Host& host) {
    painter_tried = false;
    std::unique_ptr<Painter> p = std::move(painter());
    if (!p) return;
    for (const auto& job : p->dropped)
        if (job->texture) textures_let_go().push_back(job->texture);
    glfwMakeContextCurrent(p->window);
    if (p->framebuffer) picture_gl().delete_framebuffers(1, &p->framebuffer);
    p->renderer.reset();
    glfwMakeContextCurrent(host.main().glfw());
    glfwDestroyWindow(p->window);
}

}  // namespace

Picture::~Picture() {
    cancel();
    if (texture_) textures_let_go().push_back(texture_);
}

bool Picture::available() { return drawing && picture_gl().ok; }

void Picture::draw_off_frame(bool allowed) { off_frame_allowed = allowed; }

bool Picture::painting() {
    Painter* p = painter().get();
    if (!p) return false;
    std::lock_guard lock(p->mutex);
    return p->drawing || !p->queue.empty();
}

void Picture::collect() {
    Painter* p = painter().get();
    if (!job_ || !p) return;
    {
        std::lock_guard lock(p->mutex);
        if (!job_->done) return;
    }
    if (texture_) textures_let_go().push_back(texture_);
    texture_ = std::exchange(job_->texture, 0);
    bounds_ = job_->bounds;
    job_.reset();
}

void Picture::cancel() {
    if (!job_) return;
    const std::shared_ptr<PictureJob> job = std::move(job_);
    Painter* p = painter().get();
    if (!p) {
        if (job->texture) textures_let_go().push_back(job->texture);
        return;
    }
    std::lock_guard lock(p->mutex);
    if (const auto queued = std::ranges::find(p->queue, job); queued != p->queue.end()) {
        p->queue.erase(queued);
    } else if (job->done) {
        if (job->texture) textures_let_go().push_back(job->texture);
    } else {
        p->dropped.push_back(job);
    }
}

void Picture::lay(ImDrawList* dl) {
    collect();
    if (!drawing || !texture_) return;
    const ImVec2 fb = ImGui::GetIO().DisplayFramebufferScale;
    const auto [x0, y0, width, height] = bounds_;
    // OpenGL's rows run bottom to top.
    const ImVec2 pmin(static_cast<float>(x0) / fb.x, static_cast<float>(y0) / fb.y);
    const ImVec2 pmax(static_cast<float>(x0 + width) / fb.x, static_cast<float>(y0 + height) / fb.y);
    dl->AddCallback(blend_premultiplied, nullptr);
    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture_)), pmin, pmax, ImVec2(0, 1), ImVec2(1, 0));
    dl->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

bool Picture::show(ImDrawList* dl, std::vector<std::unique_ptr<ImDrawList>>& shapes, ImVec2 min, ImVec2 max, bool changed) {
    if (!available()) return false;
    const PictureGl& gl = picture_gl();
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 fb = io.DisplayFramebufferScale;
    // Whole pixels, so that the picture's pixels land on the framebuffer's one to one.
    const int x0 = static_cast<int>(std::floor(min.x * fb.x)), y0 = static_cast<int>(std::floor(min.y * fb.y));
    const int x1 = static_cast<int>(std::ceil(max.x * fb.x)), y1 = static_cast<int>(std::ceil(max.y * fb.y));
    const std::array<int, 4> bounds{x0, y0, x1 - x0, y1 - y0};
    if (bounds[2] <= 0 || bounds[3] <= 0) {
        shapes.clear();
        return true;
    }
    // The shapes are drawn as the back-end draws a window: the picture's pixels are the window's
    // pixels from the picture's corner on.
    const ImVec2 display_pos(static_cast<float>(x0) / fb.x, static_cast<float>(y0) / fb.y);
    const ImVec2 display_size(static_cast<float>(bounds[2]) / fb.x, static_cast<float>(bounds[3]) / fb.y);

    if (Painter* p = painter_for(*drawing)) {
        collect();
        const std::array<int, 4>& wanted = job_ ? job_->bounds : bounds_;
        if (changed || (!texture_ && !job_) || bounds != wanted) {
            // Only the newest drawing matters: one still waiting or in progress is dropped.
            cancel();
            job_ = std::make_shared<PictureJob>();
            job_->shapes = std::move(shapes);
            job_->bounds = bounds;
            job_->display_pos = display_pos;
            job_->display_size = display_size;
            job_->scale = fb;
            {
                std::lock_guard lock(p->mutex);
                p->queue.push_back(job_);
            }
            p->changed.notify_one();
        }
        shapes.clear();
        if (job_) drawing_unfinished();
        else lay(dl);
        return true;
    }

    GLint last_texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &last_texture);
    if (!texture_ || bounds[2] != bounds_[2] || bounds[3] != bounds_[3]) {
        if (!texture_) glGenTextures(1, &texture_);
        size_picture_texture(texture_, bounds[2], bounds[3]);
        changed = true;
    }
    if (changed || bounds != bounds_) {
        bounds_ = bounds;
        GLint last_framebuffer = 0;
        glGetIntegerv(FRAMEBUFFER_BINDING, &last_framebuffer);
        GLuint framebuffer = 0;
        gl.gen_framebuffers(1, &framebuffer);
        gl.bind_framebuffer(FRAMEBUFFER, framebuffer);
        gl.framebuffer_texture_2d(FRAMEBUFFER, COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        GLfloat last_clear[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, last_clear);
        GLint last_viewport[4];
        glGetIntegerv(GL_VIEWPORT, last_viewport);
        const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, bounds[2], bounds[3]);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // Each part is drawn through before the next is handed over: Mesa's llvmpipe keeps the
        // triangles it was handed (some 200 bytes each) until it has drawn them, in scenes of up to
        // tens of megabytes, several at once.
        for (const auto& part : shapes) {
            ImDrawData data;
            ImDrawList* lists[1] = {part.get()};
            data.Valid = true;
            data.CmdLists = lists;
            data.CmdListsCount = 1;
            data.TotalVtxCount = part->VtxBuffer.Size;
            data.TotalIdxCount = part->IdxBuffer.Size;
            data.DisplayPos = display_pos;
            data.DisplaySize = display_size;
            data.FramebufferScale = fb;
            ImGui_ImplOpenGL3_RenderDrawData(&data);
            glFinish();
        }
        gl.bind_framebuffer(FRAMEBUFFER, static_cast<GLuint>(last_framebuffer));
        gl.delete_framebuffers(1, &framebuffer);
        glViewport(last_viewport[0], last_viewport[1], last_viewport[2], last_viewport[3]);
        glClearColor(last_clear[0], last_clear[1], last_clear[2], last_clear[3]);
        if (scissor) glEnable(GL_SCISSOR_TEST);
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last_texture));
    shapes.clear();
    lay(dl);
    return true;
}

void repaint_drawing_after(std::chrono::milliseconds delay) {
    if (drawing) drawing->repaint_after(delay);
}

void drawing_unfinished() {
    if (drawing) drawing->unfinished_ = true;
}

std::optional<Image> decode_image(const unsigned char* bytes, std::size_t size) {
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &n, 4);
    if (!data) return std::nullopt;
    Image image{w, h, std::vector<uint8_t>(data, data + static_cast<size_t>(w) * h * 4)};
    stbi_image_free(data);
    return image;
}

}  // namespace kestrin::ui::host
