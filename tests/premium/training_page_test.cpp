// The training page drawn frame by frame in a headless ImGui context over a real hub and session
// runner: what each frame pushes to the hub and the overlay, and what START does to the runner
// and to the gapping-session overlay's place in the settings.
#include "premium/training/page.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <algorithm>
#include <functional>
#include <thread>

#include "core/i18n/i18n.h"
#include "core/log/log.h"
#include "core/state/state.h"
#include "imgui.h"
#include "premium/training/panels.h"
#include "support/eventually.h"
#include "support/headless_ui.h"
#include "support/log_mark.h"
#include "support/temp_home.h"

using namespace kestrin;
using namespace std::chrono_literals;
namespace runner = premium::session::runner;
namespace training = premium::training;
using settings::OverlayPos;

namespace {

using test_support::eventually;

const settings::ExtensionOverlay* gapping_entry(const settings::Settings& s) {
    for (const auto& e : s.extension_overlays)
        if (e.id == "gapping-session") return &e;
    return nullptr;
}

struct TrainingPageFrames : ::testing::Test {
    test_support::TempHome home;
    premium::hub::Hub hub{premium::hub::HubState(true, 6s)};
    runner::Options options = [] {
        runner::Options o;
        o.pass_every = 20ms;
        return o;
    }();
    runner::Training training = runner::Training::start(hub, runner::Sessions{}, options);
    std::shared_ptr<premium::session::overlay::GappingOverlay> overlay =
        std::make_shared<premium::session::overlay::GappingOverlay>(training.watch(), true);
    std::optional<std::vector<premium::bag::Club>> bag = std::vector<premium::bag::Club>{{"DR", ""}, {"I7", ""}};
    training::TrainingPage page{hub, overlay, training, [this] { return bag; }};
    settings::Settings saved, working;
    LinkSender link = link_channel().first;
    std::optional<test_support::HeadlessUi> ui;

    void SetUp() override {
        i18n::set(i18n::Language("en"));
        ui.emplace();
        hub.with_state([](premium::hub::HubState& s) { s.load({}); });
        working.gspro_addr = "10.0.0.9:921";  // an edit the settings page has not saved
    }
    void TearDown() override { ui.reset(); }

    void frame(ImVec2 mouse = {-1, -1}, bool down = false) {
        test_support::begin_frame(mouse, down);
        ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        kestrin::ui::page::PageContext ctx{saved, working, link};
        page.ui(ctx);
        ImGui::End();
        ImGui::Render();
        ui->rebake();
    }
    // Where the page drew an enabled button in the last frame.
    std::optional<ImVec2> centre_of(std::string_view caption) {
        const auto at = page.controls().find(caption);
        if (at == page.controls().end()) return std::nullopt;
        return ImVec2((at->second.min.x + at->second.max.x) / 2, (at->second.min.y + at->second.max.y) / 2);
    }
    void click_at(ImVec2 centre) {
        frame(centre, false);
        frame(centre, true);
        frame(centre, false);
    }
    void click(std::string_view caption) {
        frame();
        const auto centre = centre_of(caption);
        ASSERT_TRUE(centre) << caption;
        click_at(*centre);
    }
};

TEST_F(TrainingPageFrames, SlotsPlaceThePageAfterShots) {
    EXPECT_EQ(page.id(), "training");
    EXPECT_EQ(page.label(), "TRAINING");
    EXPECT_EQ(page.after(), "shots");
    EXPECT_FALSE(page.badge());
    EXPECT_FALSE(page.greyed());
}

TEST_F(TrainingPageFrames, SettingsReachTheHubOnceAndTheOverlayEveryFrame) {
    working.gspro_results = false;
    working.meters = false;
    frame();
    EXPECT_FALSE(hub.use_gspro_results());
    EXPECT_FALSE(overlay->metres);
    EXPECT_EQ(page.unit(), premium::units::Distance::yards());

    // Pushed only when the setting changes: a switch made elsewhere stays until then.
    hub.set_gspro_results(true);
    frame();
    EXPECT_TRUE(hub.use_gspro_results());
    working.gspro_results = true;
    working.meters = true;
    hub.set_gspro_results(false);
    frame();
    EXPECT_TRUE(hub.use_gspro_results());
    EXPECT_TRUE(overlay->metres);
    EXPECT_EQ(page.unit(), premium::units::Distance::metres());
}

TEST_F(TrainingPageFrames, StartRunsASessionAndShowsTheOverlayWhereItWasRemembered) {
    // The overlay was switched off at the left; START brings it back there.
    settings::ExtensionOverlay off{"gapping-session", OverlayPos::Off, std::nullopt, {}};
    off.extra["last_pos"] = json::Value::string("left");
    saved.extension_overlays.push_back(off);
    working.extension_overlays.push_back(off);
    ASSERT_TRUE(saved.save());

    ASSERT_TRUE(eventually([&] { return training.view().loaded; }));
    page.shots_per_club = 4.5f;
    click("START");
    ASSERT_TRUE(eventually([&] { return training.view().session.has_value(); }));
    EXPECT_EQ(training.view().session->n, 5u);
    EXPECT_EQ(training.view().session->rows.size(), 2u);
    for (const settings::Settings* s : {&saved, &working}) {
        ASSERT_NE(gapping_entry(*s), nullptr);
        EXPECT_EQ(gapping_entry(*s)->pos, OverlayPos::Left);
    }
    const settings::Settings on_disk = settings::Settings::load();
    ASSERT_NE(gapping_entry(on_disk), nullptr);
    EXPECT_EQ(gapping_entry(on_disk)->pos, OverlayPos::Left);
    EXPECT_EQ(on_disk.gspro_addr, "127.0.0.1:921");

    // Moved elsewhere (as the overlay page does): remembered once, in both copies and the file.
    for (settings::Settings* s : {&saved, &working}) s->extension_overlays[0].pos = OverlayPos::Bottom;
    frame();
    EXPECT_EQ(premium::session::overlay::last_pos(gapping_entry(working)->extra), OverlayPos::Bottom);
    EXPECT_EQ(premium::session::overlay::last_pos(gapping_entry(saved)->extra), OverlayPos::Bottom);
    EXPECT_EQ(premium::session::overlay::last_pos(gapping_entry(settings::Settings::load())->extra),
              OverlayPos::Bottom);

    // The running panel now: FINISH ends the session, and the result is shown.
    click("FINISH SESSION");
    ASSERT_TRUE(eventually([&] { return !training.view().session.has_value(); }));
}

TEST_F(TrainingPageFrames, StartStaysDisabledWhileTheBagIsLoadingOrEmpty) {
    ASSERT_TRUE(eventually([&] { return training.view().loaded; }));
    frame();
    const auto start = centre_of("START");
    ASSERT_TRUE(start);
    for (const auto& clubs : {std::optional<std::vector<premium::bag::Club>>(),
                              std::optional(std::vector<premium::bag::Club>{})}) {
        bag = clubs;
        click_at(*start);
        EXPECT_FALSE(centre_of("START"));
        frame();
        EXPECT_FALSE(training.view().session.has_value());
        EXPECT_EQ(gapping_entry(working), nullptr);
    }
}

TEST_F(TrainingPageFrames, AFailedSaveIsLoggedAndTheOverlayIsShownAllTheSame) {
    // HOME names a file, so the data folder cannot be made.
    test_support::write_file(home.path() / "file", "x");
    test_support::EnvGuard home_file("HOME", (home.path() / "file").native());
    test_support::LogMark mark("overlay save");
    kestrin::ui::page::PageContext ctx{saved, working, link};
    const auto r = training::save_overlay_position(ctx, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(gapping_entry(saved)->pos, OverlayPos::TopRight);
    EXPECT_EQ(gapping_entry(working)->pos, OverlayPos::TopRight);
    const auto lines = mark.lines();
    EXPECT_TRUE(std::ranges::any_of(
        lines, [&](const std::string& l) { return l.ends_with("Could not save the settings: " + r.error()); }));
}

// A label as the first line of a panel (the running panel's count "3 / 10" in the condensed face at
// 40): nothing of it is drawn above the place it starts at, where the panel's clip would cut it.
TEST(TrainingLabels, NothingIsDrawnAboveWhereALabelStarts) {
    test_support::HeadlessUi ui;
    namespace kit = kestrin::ui::kit;
    struct Case {
        const char* text;
        float points;
        kit::Face face;
    };
    const Case cases[] = {
        {"3 / 10", 40, kit::Face::cond}, {"10 / 10", 40, kit::Face::cond}, {"DR", 19, kit::Face::cond},
        {"Bag done", 18, kit::Face::body}, {"Next: I7", 14, kit::Face::body},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float top = 0, highest = 0;
        // The second frame draws with the size the first one asked for.
        for (int frame = 0; frame < 2; ++frame) {
            test_support::begin_frame({-1, -1}, false);
            ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            ImDrawList* dl = ImGui::GetWindowDrawList();
            const int first = dl->VtxBuffer.Size;
            top = ImGui::GetCursorScreenPos().y;
            training::label(c.text, c.points, kit::WHITE, c.face);
            highest = FLT_MAX;
            for (int i = first; i < dl->VtxBuffer.Size; ++i) highest = std::min(highest, dl->VtxBuffer[i].pos.y);
            ImGui::End();
            ImGui::Render();
            ui.rebake();
        }
        EXPECT_GE(highest, top);
    }
}

}  // namespace
