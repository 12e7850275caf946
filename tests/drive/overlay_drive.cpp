// The application object in a window of its own, with one overlay window put into move mode as
// the overlay page's move control does, for the tests that drag an overlay under a virtual
// display with xdotool. Prints each step of the move and keeps running until it is ended, at
// most 60 s.
//
//   overlay_drive status   moves the status overlay
//   overlay_drive tile     moves the first tile overlay
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/engine/engine.h"
#include "core/settings/settings.h"
#include "core/ui/style/style.h"
#include "core/ui/ui.h"

namespace {

using namespace kestrin;

// The application, ending the run when the move is over.
class Drive final : public ui::host::App {
public:
    explicit Drive(std::unique_ptr<ui::App> app) : app_(std::move(app)) {}
    // Tells how the move goes, so a test waits for each step instead of a while: "began" when
    // the drag began, "at X Y" each time the window moved, "dropped" at the end.
    void logic(ui::host::Host& host) override {
        app_->logic(host);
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
        if (std::chrono::steady_clock::now() - started_ > std::chrono::seconds(60)) host.main().close();
    }
    void ui(ui::host::Window& window) override { app_->ui(window); }
    std::array<float, 4> clear_color() const override { return app_->clear_color(); }

private:
    std::unique_ptr<ui::App> app_;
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
    const ui::OverlayWindow window = which == "tile" ? ui::OverlayWindow::tile(0) : ui::OverlayWindow::status();
    settings::Settings loaded = settings::Settings::load();
    auto [link, unused] = link_channel();
    auto ran = ui::host::run(ui::main_window_options(loaded), ui::style::setup_style(),
                             [&](ui::host::Host& host) -> std::unique_ptr<ui::host::App> {
                                 auto app = ui::create_app(host, link, loaded, {});
                                 app->moving = ui::overlay::Moving::of(window);
                                 return std::make_unique<Drive>(std::move(app));
                             });
    if (!ran) {
        std::fprintf(stderr, "no window: %s\n", ran.error().c_str());
        return 1;
    }
    return 0;
}
