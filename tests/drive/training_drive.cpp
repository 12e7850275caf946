// The program in demo mode with its training features, taken through two gapping sessions under
// a virtual display: the training page's START, three demo shots counted for the club the
// simulator names, FINISH SESSION, BACK, and the same again. Clicks go into the frame loop as pointer input; at each step the main
// window is captured, and once the gapping-session overlay while the session runs. Prints each
// step, and "stuck at {step}" when one does not come within 90 s.
//
//   training_drive <folder>   writes start.png, running.png, overlay.png and result.png there
//
// Run it with PELLIMOR_DEMO set and HOME naming a data folder with a bag.json; the settings name
// the simulator's address.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/hub/hub.h"
#include "core/engine/engine.h"
#include "core/i18n/i18n.h"
#include "core/settings/settings.h"
#include "core/thread/thread.h"
#include "core/ui/overlay/overlay.h"
#include "core/ui/style/style.h"
#include "core/ui/ui.h"
#include "imgui.h"
#include "premium/build.h"
#include "premium/training/page.h"

namespace {

using namespace kestrin;
namespace fs = std::filesystem;
namespace runner = premium::session::runner;

void say(std::string_view line) {
    std::fputs(fmt::format("{}\n", line).c_str(), stdout);
    std::fflush(stdout);
}

// The steps, each waiting for its condition in the main window's frames; a capture is written
// with the frame after the one it was taken in.
class Script {
public:
    Script(fs::path folder, LinkSender link) : folder_(std::move(folder)), link_(std::move(link)) {}

    void frame(ui::host::Window& window, ui::App& app) {
        if (window.id() != ui::host::MAIN_VIEWPORT) {
            if (window.id() == ui::overlay::viewport_id(ui::OverlayWindow::extension(0))) overlay_frame(window);
            return;
        }
        save(window, main_shot_);
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = pointer_;
        io.MouseDown[0] = down_;
        if (done_) return;
        if (std::chrono::steady_clock::now() - step_began_ > std::chrono::seconds(90)) {
            say(fmt::format("stuck at {}", step_));
            done_ = true;
            window.close();
            return;
        }
        premium::training::TrainingPage* page = training_page(app);
        if (!page) return;
        const runner::View view = page->training().view();
        advance(window, *page, view);
    }

private:
    fs::path folder_;
    LinkSender link_;
    // Each step has its own 90 s: the two sessions wait twice for their shots to settle, and a
    // loaded machine stretches every step, so a bound on the whole run would end a slow but
    // healthy run.
    std::chrono::steady_clock::time_point step_began_ = std::chrono::steady_clock::now();
    std::string step_ = "start panel";
    int wait_ = 0;  // frames left before the next step looks
    ImVec2 pointer_{-1, -1};
    bool down_ = false;
    int press_ = 0;
    bool done_ = false;
    bool overlay_wanted_ = false;
    std::optional<fs::path> main_shot_, overlay_shot_;
    int round_ = 1;
    static constexpr uint32_t SHOTS = 3;

    static premium::training::TrainingPage* training_page(ui::App& app) {
        for (auto& p : app.pages)
            if (p->id() == "training") return dynamic_cast<premium::training::TrainingPage*>(p.get());
        return nullptr;
    }

    static void save(ui::host::Window& window, std::optional<fs::path>& slot) {
        std::optional<fs::path> none;
        auto shots = window.take_screenshots();
        if (!shots.empty() && slot) ui::save_screenshots(slot, none, std::move(shots));
    }

    void overlay_frame(ui::host::Window& window) {
        std::optional<fs::path> none;
        auto shots = window.take_screenshots();
        if (!shots.empty() && overlay_shot_) {
            // The overlay's picture is filed under the overlay slot.
            for (auto& s : shots) s.viewport = "overlay";
            ui::save_screenshots(none, overlay_shot_, std::move(shots));
        }
        if (overlay_wanted_) {
            overlay_wanted_ = false;
            overlay_shot_ = folder_ / "overlay.png";
            window.screenshot();
        }
    }

    void capture(ui::host::Window& window, std::string_view name) {
        main_shot_ = folder_ / fmt::format("{}.png", name);
        window.screenshot();
    }

    // Over a control the page drew enabled in the last frame: moves there, presses, releases
    // (one frame each); true once released.
    bool click(const premium::training::TrainingPage& page, std::string_view caption) {
        const auto it = page.controls().find(caption);
        if (it == page.controls().end()) return false;
        pointer_ = ImVec2((it->second.min.x + it->second.max.x) / 2, (it->second.min.y + it->second.max.y) / 2);
        const int phase = press_++ % 3;
        down_ = phase == 1;
        return phase == 2;
    }

    void next(std::string step, int wait = 3) {
        say(fmt::format("{} done", step_));
        step_ = std::move(step);
        step_began_ = std::chrono::steady_clock::now();
        wait_ = wait;
    }

    // Two sessions of three shots each, so the second one's result is compared with the first.
    void advance(ui::host::Window& window, premium::training::TrainingPage& page, const runner::View& view) {
        // What is set here takes effect in the next frame: a click's release has gone out by now,
        // so the pointer leaves the page and nothing shows hovered in a capture.
        if (!down_ && press_ % 3 == 0) pointer_ = ImVec2(-1, -1);
        if (wait_ > 0) {
            --wait_;
            return;
        }
        const bool second = round_ == 2;
        if (step_ == "start panel") {
            // Linked first: a session started without the simulator begins paused.
            if (!page.controls().contains("START") || !view.linked) return;
            if (second) capture(window, "start");
            next("START");
        } else if (step_ == "START") {
            if (click(page, "START")) next("session");
        } else if (step_ == "session") {
            if (!view.session || !view.linked) return;
            // The demo's shots, as its launch monitor would send them.
            for (uint32_t i = 0; i < SHOTS; ++i) {
                const engine::TestShot t = engine::test_shot();
                link_.send(LinkMessage{LinkMessage::Shot{t.ball, t.club, Tempo{0.81, 0.27}, false}});
            }
            next("shots counted");
        } else if (step_ == "shots counted") {
            if (!view.session || view.session->rows.empty() || view.session->rows[0].count < SHOTS) return;
            say(fmt::format("counted {} for {}", view.session->rows[0].count, view.session->rows[0].code));
            next(second ? "running panel" : "FINISH SESSION", 10);
        } else if (step_ == "running panel") {
            capture(window, "running");
            overlay_wanted_ = true;
            next("FINISH SESSION", 10);
        } else if (step_ == "FINISH SESSION") {
            if (click(page, "FINISH SESSION")) next("result panel");
        } else if (step_ == "result panel") {
            if (!view.report) return;
            if (second) {
                capture(window, "result");
                next("end");
            } else {
                next("BACK");
            }
        } else if (step_ == "BACK") {
            if (!click(page, "BACK")) return;
            ++round_;
            next("start panel");
        } else if (step_ == "end") {
            done_ = true;
            window.close();
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: training_drive <folder>\n", stderr);
        return 2;
    }
    (void)settings::Settings::claim_data_dir();
    settings::Settings loaded = settings::Settings::load();
    i18n::set(loaded.language);
    LinkSender link = engine::start(loaded.to_config());
    const std::optional<premium::hub::Hub> hub = app::setup_hub(true, loaded);
    if (!hub) {
        std::fputs("the data folder is held by another instance\n", stderr);
        return 1;
    }
    ui::PageList sections = premium::build(*hub, loaded);
    Script script(argv[1], link);
    auto ran = ui::host::run(ui::main_window_options(loaded), ui::style::setup_style(),
                             [&](ui::host::Host& host) -> std::unique_ptr<ui::host::App> {
                                 auto app = ui::create_app(host, link, loaded, std::move(sections));
                                 app->current = ui::start_page(app->pages, "training");
                                 ui::App* raw = app.get();
                                 host.input_script = [&script, raw](ui::host::Window& w) { script.frame(w, *raw); };
                                 return app;
                             });
    if (!ran) std::fprintf(stderr, "no window: %s\n", ran.error().c_str());
    // The workers stop and are joined before the statics go, as at the end of the program.
    return thread::finish(ran ? 0 : 1);
}
