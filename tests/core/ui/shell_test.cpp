// The shell driven frame by frame in a headless ImGui context.
#include <gtest/gtest.h>

#include <optional>

#include "core/state/state.h"
#include "core/ui/style/style.h"
#include "core/ui/ui.h"
#include "imgui.h"
#include "support/headless_ui.h"

using namespace kestrin;

namespace {

struct CountingPage final : ui::page::Page {
    std::string id_;
    std::optional<std::string> badge_;
    int drawn = 0;
    CountingPage(std::string id, std::optional<std::string> badge = std::nullopt) : id_(std::move(id)), badge_(std::move(badge)) {}
    std::string id() const override { return id_; }
    std::string label() const override { return id_ == "play" ? "PLAY" : "LOG"; }
    std::optional<std::string> badge() const override { return badge_; }
    void ui(ui::page::PageContext&) override { ++drawn; }
};

struct Shell : ::testing::Test {
    std::optional<test_support::HeadlessUi> ui_;
    ui::App app;
    CountingPage* play = nullptr;
    CountingPage* log = nullptr;

    void SetUp() override {
        ui_.emplace();
        auto p = std::make_unique<CountingPage>("play");
        auto l = std::make_unique<CountingPage>("log", "3");
        play = p.get();
        log = l.get();
        app.pages.push_back(std::move(p));
        app.pages.push_back(std::move(l));
    }
    void TearDown() override { ui_.reset(); }

    void frame(ImVec2 mouse, bool down) { test_support::shell_frame(app, mouse, down); }
    void click(ImVec2 at) {
        frame(at, false);
        frame(at, true);
        frame(at, false);
    }
};

TEST_F(Shell, DrawsTheCurrentPageAndATabClickSwitchesAtOnce) {
    frame(ImVec2(-1, -1), false);
    EXPECT_EQ(play->drawn, 1);
    EXPECT_EQ(log->drawn, 0);
    // The last tab ends 18 points from the right edge; its area reaches 6 points beyond.
    click(ImVec2(1000 - 18 + 5, 26));
    EXPECT_EQ(app.current, 1u);
    EXPECT_EQ(log->drawn, 1);  // the click's own frame already draws the new page
    // Below the title bar nothing switches.
    click(ImVec2(1000 - 18 - 5, 60));
    EXPECT_EQ(app.current, 1u);
}

// An overlay left taking the mouse to be moved would block clicks in GSPro: the move ends with
// the page it was started on, and goes on while that page stays open.
TEST_F(Shell, LeavingThePageEndsAMoveByHand) {
    struct Case {
        const char* name;
        std::size_t tab;
        bool goes_on;
    };
    const Case cases[] = {
        {"the open page's tab clicked again", 1, true},
        {"another page's tab", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.current = 1;
        app.moving = ui::overlay::Moving::of(ui::OverlayWindow::status());
        frame(ImVec2(-1, -1), false);
        // The middle of the tab, as the shell lays the row out (at scale 1 points are pixels).
        ImFont* font = ui::style::font(ui::style::Face::Cond, 19);
        const ui::TabRow row = ui::layout_tabs({{"PLAY", std::nullopt}, {"LOG", "3"}}, 1000, [&](std::string_view text) {
            return ui::kit::text_size(font, font->FontSize, text).x;
        });
        const ui::TabPlace& tab = row.tabs.at(c.tab);
        click(ImVec2((tab.area_left + tab.area_right) / 2, 26));
        EXPECT_EQ(app.current, c.goes_on ? 1u : 0u);
        EXPECT_EQ(app.moving.has_value(), c.goes_on);
    }
}

TEST_F(Shell, UpdateNoticeDrawsWhenANewerReleaseIsKnown) {
    state::set_update(update::Release{"2.1.0", "https://example.invalid/release"});
    frame(ImVec2(-1, -1), false);
    const int with_notice = ImGui::GetDrawData()->TotalVtxCount;
    state::clear_update();
    frame(ImVec2(-1, -1), false);
    EXPECT_GT(with_notice, ImGui::GetDrawData()->TotalVtxCount);
    EXPECT_EQ(play->drawn, 2);
}

}  // namespace
