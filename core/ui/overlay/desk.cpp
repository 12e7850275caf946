// The overlay windows on the desktop: each declared window is a native window of the host with
// its own ImGui context, opened the first frame it is declared and closed the first frame it is
// not; the window layer finds it by its title.
#include <algorithm>
#include <cmath>

#include "core/state/state.h"
#include "core/ui/overlay/overlay.h"
#include "core/ui/style/style.h"
#include "core/ui/ui.h"
#include "core/ui/window/window.h"
#include "imgui_internal.h"

namespace kestrin::ui::overlay {

namespace {

class HostDesk final : public Desk {
public:
    HostDesk(host::Host& host, App& app) : host_(host), app_(app), measure_(font_measure()) {}

    std::optional<Vec2> monitor_size() override { return ui::monitor_size(host_); }
    float zoom() override { return host_.zoom; }
    std::optional<Rect> screen_room() override {
        auto room = mac::screen_room();
        if (!room) return std::nullopt;
        return Rect{{room->min_x, room->min_y}, {room->max_x, room->max_y}};
    }
    gspro_log::Scene scene() override {
        const std::optional<uint8_t> where = state::lock()->gspro_where;
        return where ? static_cast<gspro_log::Scene>(*where) : gspro_log::Scene::Unknown;
    }
    state::OverlaySnapshot overlay_snapshot() override { return state::overlay_snapshot(); }
    std::pair<std::vector<history::ShotRecord>, std::optional<std::string>> session_and_club() override {
        return state::session_and_club();
    }
    const Measure& measure() override { return measure_; }
    void declare(Declared window) override { app_.overlay_frame.push_back(std::move(window)); }
    void set_passthrough(const std::string& viewport, bool on) override { commands_.emplace_back(viewport, on); }

    // After the drivers: the native windows follow the declarations.
    void finish() {
        const auto declared = [&](std::string_view id) {
            return std::ranges::any_of(app_.overlay_frame, [&](const Declared& d) { return d.viewport == id; });
        };
        for (std::size_t i = host_.windows.size(); i-- > 1;) {
            host::Window& w = *host_.windows[i];
            if (declared(w.id())) continue;
            mac::remove_window(mac::id_of(w.glfw()));
            host_.close_window(w);
        }
        for (const Declared& d : app_.overlay_frame) {
            if (host_.find(d.viewport)) continue;
            host::WindowOptions o;
            o.id = d.viewport;
            o.title = d.title;
            o.width = std::max(1, static_cast<int>(std::lround(d.declared_size.x)));
            o.height = std::max(1, static_cast<int>(std::lround(d.declared_size.y)));
            o.transparent = true;
            o.decorated = false;
            o.resizable = false;
            o.visible = false;
            o.focus_on_show = false;
            o.floating = true;
            o.opaque_clear = std::array<float, 4>{11 / 255.0f, 18 / 255.0f, 32 / 255.0f, 1.0f};
            auto opened = host_.open(o);
            if (!opened) continue;  // tried again next frame
            const mac::WindowId id = mac::id_of((*opened)->glfw());
            mac::add_window(id, d.title);
            mac::make_overlay(id);
            mac::set_window_frame(d.title, d.declared_pos.x, d.declared_pos.y, d.declared_size.x, d.declared_size.y);
            mac::set_mouse_passthrough(id, d.passthrough);
            (*opened)->show();
        }
        for (const auto& [viewport, on] : commands_)
            if (host::Window* w = host_.find(viewport)) mac::set_mouse_passthrough(mac::id_of(w->glfw()), on);
        // Every frame, also for windows the layer has hidden and the frame loop does not draw:
        // their place, and the level pass that shows or hides them as the simulator comes and goes.
        // All follow the simulator alike while any is moved: windows that each decided for
        // themselves would be hidden and shown again in turn, frame after frame.
        const bool pinned = std::ranges::any_of(app_.overlay_frame, [](const Declared& d) { return d.keep; });
        for (const Declared& d : app_.overlay_frame) {
            mac::follow_simulator(d.title, pinned);
            mac::set_window_frame(d.title, d.pos.x, d.pos.y, d.size.x, d.size.y);
        }
    }

private:
    host::Host& host_;
    App& app_;
    Measure measure_;
    std::vector<std::pair<std::string, bool>> commands_;
};

}  // namespace

void update_overlays(App& app, host::Host& host) {
    app.overlay_frame.clear();
    HostDesk desk(host, app);
    show_status_overlay(app, desk);
    show_tile_overlays(app, desk);
    show_extension_overlays(app, desk);
    desk.finish();
}

void draw_overlay_window(App& app, host::Window& window) {
    const auto it = std::ranges::find_if(app.overlay_frame, [&](const Declared& d) { return d.viewport == window.id(); });
    if (it == app.overlay_frame.end() || it->no_window_visible) return;
    const Declared& d = *it;

    const style::ZoomScope zoom(d.zoom);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // An ImGui window over the whole native window, without background or decoration.
    const auto begin = [&](const char* name, ImGuiWindowFlags more) {
        ImGui::SetNextWindowPos(vp->Pos);
        ImGui::SetNextWindowSize(vp->Size);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        ImGui::Begin(name, nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse | more);
        ImGui::PopStyleVar(2);
    };
    begin("overlay", ImGuiWindowFlags_NoBringToFrontOnFocus);
    const float z = d.zoom;
    const Rect content{{2 * z, 2 * z}, {(d.content_size.x + 2) * z, (d.content_size.y + 2) * z}};
    {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->PushClipRect(ImVec2(content.min.x, content.min.y), ImVec2(content.max.x, content.max.y), true);
        if (d.draw) d.draw(content);
        dl->PopClipRect();
    }
    if (d.window.kind == OverlayWindow::Kind::Status)
        save_screenshots(app.screenshots.main_path, app.screenshots.overlay_path, window.take_screenshots());
    ImGui::End();
    if (d.moved && app.moving && app.moving->window == d.window) {
        // A window of its own above the content, whose tile may hold child windows that would
        // otherwise take the pointer from the drag area.
        begin("move-overlay", 0);
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        if (auto p = move_overlay(content, *app.moving, d.pos)) app.dropped = std::pair{d.window, *p};
        ImGui::End();
        // The drag needs no frames of its own: the pointer's and the window's events bring them.
    }
    window.repaint_after(std::chrono::milliseconds(250));
}

}  // namespace kestrin::ui::overlay
