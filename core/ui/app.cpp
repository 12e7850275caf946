// The application object: creation and the per-frame passes of the main window.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>

#include "core/engine/engine.h"
#include "core/launcher/launcher.h"
#include "core/log/log.h"
#include "core/ui/overlay/page.h"
#include "core/ui/pages/help.h"
#include "core/ui/pages/log.h"
#include "core/ui/pages/settings.h"
#include "core/ui/play/play.h"
#include "core/ui/style/style.h"
#include "core/ui/window/window.h"
#include "core/ui/ui.h"
#include "imgui.h"

namespace kestrin::ui {
namespace {

// The core pages that exist, in tab order. Each page's issue adds its line here.
PageList core_pages(host::Host& host) {
    PageList pages;
    pages.push_back(std::make_unique<PlayPage>(engine::test_shot));
    pages.push_back(std::make_unique<explorer::ShotsPage>());
    pages.push_back(std::make_unique<LogPage>());
    pages.push_back(std::make_unique<overlay::OverlayPage>());
    pages.push_back(std::make_unique<help::HelpPage>());
    // The program plugs in no settings cards of its own.
    pages.push_back(std::make_unique<SettingsPage>(SettingsCards{}, [&host]() -> std::optional<ImVec2> {
        if (auto room = window_room(host)) return ImVec2(room->w, room->h);
        return std::nullopt;
    }));
    return pages;
}

std::optional<std::filesystem::path> env_path(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::filesystem::path(v);
}

void log_lines(const std::vector<std::string>& lines) {
    for (const auto& line : lines) log::info(line);
}

// Resizes the main window keeping its top edge, then keeps it inside the work area (the top
// wins when it is too tall, the left when too wide).
void fit_main_window(host::Host& host, Size size, Size min) {
    host::Window& w = host.main();
    const auto [x, y] = w.position();
    const auto [ow, oh] = w.size();
    (void)ow;
    (void)oh;
    w.set_min_size(static_cast<int>(std::lround(min.w)), static_cast<int>(std::lround(min.h)));
    const int nw = static_cast<int>(std::lround(size.w));
    const int nh = static_cast<int>(std::lround(size.h));
    w.set_size(nw, nh);
    int nx = x, ny = y;
    if (auto area = w.work_area()) {
        const auto [ax, ay, aw, ah] = *area;
        ny = std::min(ny, ay + ah - nh);
        ny = std::max(ny, ay);
        nx = std::min(nx, ax + aw - nw);
        nx = std::max(nx, ax);
    }
    if (nx != x || ny != y) w.set_position(nx, ny);
}

}  // namespace

std::optional<Size> window_room(host::Host& host) {
    if (auto room = mac::content_room(APP_NAME)) return Size{static_cast<float>(room->x), static_cast<float>(room->y)};
    if (auto room = host.monitor_room()) return Size{static_cast<float>((*room)[0]), static_cast<float>((*room)[1])};
    return std::nullopt;
}

std::optional<overlay::Vec2> monitor_size(host::Host& host) {
    if (host.zoom <= 0) return std::nullopt;
    // The window layer keeps the screens and the window's place until the desktop reports a change;
    // the toolkit asks the X server each frame.
    if (auto room = mac::screen_size_of(APP_NAME))
        return overlay::Vec2{static_cast<float>(room->x) / host.zoom, static_cast<float>(room->y) / host.zoom};
    const auto room = host.monitor_room();
    if (!room) return std::nullopt;
    return overlay::Vec2{static_cast<float>((*room)[0]) / host.zoom, static_cast<float>((*room)[1]) / host.zoom};
}

bool any_window_visible(host::Host& host) {
    return std::ranges::any_of(host.windows, [](const auto& w) { return w->shown(); });
}

std::unique_ptr<App> create_app(host::Host& host, LinkSender link, settings::Settings loaded, PageList sections) {
    auto app = std::make_unique<App>();
    // The window layer finds the main window by its title.
    app->window_layer = mac::Installation(mac::x11_platform());
    mac::add_window(mac::id_of(host.main().glfw()), std::string(APP_NAME));
    app->link = std::move(link);
    if (loaded.arrangements.empty()) loaded.keep_arrangement();
    app->saved = std::move(loaded);
    app->settings = app->saved;
    if (!app->settings.launcher_path) take_found_launcher(app->settings, launcher::find_gspro_launchers());
    app->pages = place_sections(core_pages(host), std::move(sections), [](std::string_view line) { log::info(line); });
    app->current = start_page(app->pages, std::getenv("PELLIMOR_PAGE"));
    app->screenshots.main_path = env_path("PELLIMOR_SCREENSHOT");
    app->screenshots.overlay_path = env_path("PELLIMOR_SCREENSHOT_OVERLAY");
    app->screenshots.automated_run = app->screenshots.main_path || app->screenshots.overlay_path;
    app->screenshots.started = app->clock->now();
    // Kinds are registered at start-up, before the window opens; later ones are not seen.
    app->overlay_kinds = overlay::extension::overlay_kinds();
    return app;
}

void App::logic(host::Host& host) {
    std::vector<std::string> lines;
    if (screenshots.past_deadline(clock->now(), lines)) {
        log_lines(lines);
        host.main().close();
    }
    // The overlay drivers run here, once a frame whether or not a window is drawn: native
    // windows can only be opened and closed between the windows' frames.
    no_window_visible = !any_window_visible(host);
    overlay::update_overlays(*this, host);
    // A name typed on the overlay page is written even while the page is not drawn.
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (auto* page = dynamic_cast<overlay::OverlayPage*>(pages[i].get()))
            overlay::write_pending_name(*page, i == current, clock->now());
    // The next frame comes without input too, also while no window is shown: the overlays follow
    // the simulator's scene, and the play page and the overlays the engine's state.
    host.again_after(std::chrono::milliseconds(250));
}

void App::ui(host::Window& window) {
    if (window.id() != host::MAIN_VIEWPORT) {
        overlay::draw_overlay_window(*this, window);
        return;
    }
    host::Host& host = window.host();
    const auto [pw, ph] = window.size();
    const Size content{static_cast<float>(pw), static_cast<float>(ph)};
    const float z = host.zoom;

    // The central panel: the whole window, no margins, the panel colour.
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(11, 18, 32, 255));
    ImGui::Begin("central", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    draw_shell();
    ImGui::End();

    // Screenshot automation.
    if (screenshots.automated()) {
        auto step = screenshots.step(clock->now(), saved.overlay != settings::OverlayPos::Off,
                                     host.find("overlay") != nullptr, window.unfinished());
        log_lines(step.log);
        if (step.focus) window.focus();
        if (step.capture_main) window.screenshot();
        if (step.capture_overlay) host.find("overlay")->screenshot();
        save_screenshots(screenshots.main_path, screenshots.overlay_path, window.take_screenshots());
        if (screenshots.finished()) window.close();
    }

    // Interface scale (one the interface cannot be drawn at counts as automatic).
    const std::optional<float> s = interface_scale(saved.ui_scale);
    if (auto target = zoom_change(s, content, z)) host.set_zoom(*target);

    // Resize when the scale setting changed.
    if (scale_changed(scale_seen, s)) {
        const std::optional<Size> room = window_room(host);
        const Resize r = resize_for_scale(s, content, z, room);
        log::info(resize_log_line(s, content, r.size, room));
        if (!mac::fit_main_window(APP_NAME, r.size.w, r.size.h, r.min.w, r.min.h)) fit_main_window(host, r.size, r.min);
    }
    scale_seen = ScaleSeen::of(s);

    // Aspect lock: kept to the base aspect with the automatic scale, outside full screen.
    const AspectLock wanted = (!s && !window.full_screen()) ? AspectLock::Locked : AspectLock::Released;
    if (wanted != aspect_lock) {
        const auto aspect = wanted == AspectLock::Locked ? std::optional<mac::Point>(mac::Point{BASE.w, BASE.h}) : std::nullopt;
        if (!mac::set_aspect_lock(APP_NAME, aspect)) {
            if (aspect) window.set_aspect(std::array<int, 2>{static_cast<int>(BASE.w), static_cast<int>(BASE.h)});
            else window.set_aspect(std::nullopt);
        }
        aspect_lock = wanted;
    }

    // The minimum inner size holds even where no window manager keeps the window to it. It never
    // exceeds the room on the screen, and a window larger than that room (opened at 150 % on a
    // 1366 × 768 screen) is brought into it, so no control lies off the screen.
    const std::optional<Size> room = window_room(host);
    const Size min = minimum_size(s, room);
    if (min != min_applied) {
        window.set_min_size(static_cast<int>(round_half_away(min.w)), static_cast<int>(round_half_away(min.h)));
        min_applied = min;
    }
    if (room && !window.full_screen() && (content.w > room->w + 0.5f || content.h > room->h + 0.5f) &&
        content != shrunk_from) {
        window.set_size(static_cast<int>(round_half_away(std::min(content.w, room->w))),
                        static_cast<int>(round_half_away(std::min(content.h, room->h))));
        shrunk_from = content;
    }
    if (below_minimum(content, min) && !window.full_screen() && content != grown_from) {
        window.set_size(static_cast<int>(round_half_away(std::max(content.w, min.w))),
                        static_cast<int>(round_half_away(std::max(content.h, min.h))));
        grown_from = content;
    }

    // Window size persistence.
    if (auto size = size_saver.step(content, min, saved.window_size, clock->now())) {
        saved.window_size = size;
        settings.window_size = size;
        if (auto r = saved.save(); !r) log::info(fmt::format("Could not save the settings: {}", r.error()));
    }
}

void App::draw_page() {
    if (pages.empty()) return;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style::pt(8), style::pt(6)));
    page::PageContext context{saved, settings, link, &moving, this, &overlay_kinds, &explorer};
    pages[current]->ui(context);
    ImGui::PopStyleVar();
}

}  // namespace kestrin::ui
