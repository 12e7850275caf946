// The application object in a window of its own, with one overlay window put into move mode as
// the overlay page's move control does, for the tests that drag an overlay under a virtual
// display with xdotool. Prints each step of the move and keeps running until it is ended, at
// most 60 s. Or, over the demo's session, a picture of a tile overlay window, which the
// program's own screenshots do not take.
//
//   overlay_drive status          moves the status overlay
//   overlay_drive tile            moves the first tile overlay
//   overlay_drive capture PATH [N]  writes tile overlay window N (1, the first, by default) to
//                                   PATH (PNG) and ends
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/engine/engine.h"
#include "core/i18n/i18n.h"
#include "core/settings/settings.h"
#include "core/state/state.h"
#include "core/ui/style/style.h"
#include "core/ui/ui.h"

namespace {

using namespace kestrin;

std::size_t captured_tile = 0;
std::string tile_viewport() { return ui::overlay::viewport_id(ui::OverlayWindow::tile(captured_tile)); }

// The application, ending the run when the move is over.
class Drive final : public ui::host::App {
public:
    explicit Drive(std::unique_ptr<ui::App> app, std::optional<std::filesystem::path> capture)
        : app_(std::move(app)), capture_(std::move(capture)) {}
    // Tells how the move goes, so a test waits for each step instead of a while: "began" when
    // the drag began, "at X Y" each time the window moved, "dropped" at the end.
    void logic(ui::host::Host& host) override {
        app_->logic(host);
        if (std::chrono::steady_clock::now() - started_ > std::chrono::seconds(60)) host.main().close();
        if (capture_) {
            // Once the window has drawn a few frames, so its fonts are baked.
            ui::host::Window* tile = host.find(tile_viewport());
            if (tile && ++tile_frames_ == 5) tile->screenshot();
            return;
        }
        const auto& moving = app_->moving;
        if (moving && moving->grab && !began_) {
            began_ = true;
            say("began");
        }
        if (moving && moving->at && moving->at != at_) {
            at_ = moving->at;
            say(fmt::format("at {} {}", at_->x, at_->y));
        }
        if (!moving && !dropped_) {
            dropped_ = true;
            say("dropped");
        }
    }
    void ui(ui::host::Window& window) override {
        if (capture_ && window.id() == tile_viewport()) {
            for (auto& shot : window.take_screenshots()) {
                auto written = ui::write_image(*capture_, ui::unpremultiply(std::move(shot.image)));
                say(written ? "captured" : "capture failed: " + written.error());
                window.host().main().close();
            }
        }
        app_->ui(window);
    }
    std::array<float, 4> clear_color() const override { return app_->clear_color(); }

private:
    std::unique_ptr<ui::App> app_;
    std::optional<std::filesystem::path> capture_;
    int tile_frames_ = 0;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    bool began_ = false;
    bool dropped_ = false;
    std::optional<ui::overlay::Vec2> at_;

    static void say(const std::string& line) {
        std::puts(line.c_str());
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const std::string_view which = argc > 1 ? argv[1] : "status";
    std::optional<std::filesystem::path> capture;
    if (which == "capture") {
        if (argc < 3) {
            std::fprintf(stderr, "capture needs a path\n");
            return 2;
        }
        capture = argv[2];
        if (argc > 3) captured_tile = std::max(1, std::atoi(argv[3])) - 1;
        state::start_demo();
    }
    const ui::OverlayWindow window = which == "tile" ? ui::OverlayWindow::tile(0) : ui::OverlayWindow::status();
    settings::Settings loaded = settings::Settings::load();
    i18n::set(loaded.language);
    auto [link, unused] = link_channel();
    auto ran = ui::host::run(ui::main_window_options(loaded), ui::style::setup_style(),
                             [&](ui::host::Host& host) -> std::unique_ptr<ui::host::App> {
                                 auto app = ui::create_app(host, link, loaded, {});
                                 if (!capture) app->moving = ui::overlay::Moving::of(window);
                                 return std::make_unique<Drive>(std::move(app), capture);
                             });
    if (!ran) {
        std::fprintf(stderr, "no window: %s\n", ran.error().c_str());
        return 1;
    }
    return 0;
}
