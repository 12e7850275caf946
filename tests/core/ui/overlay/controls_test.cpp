// The controls of moving by hand, driven frame by frame in a window-less ImGui context: the
// position picker, the move control row, and dragging the window being moved.
#include <gtest/gtest.h>

#include <functional>

#include "core/ui/overlay/overlay.h"
#include "support/headless_ui.h"

namespace kestrin::ui::overlay {
namespace {

using P = settings::OverlayPos;

struct Controls : ::testing::Test {
    test_support::HeadlessUi ui;
    ImVec2 origin;  // where the control under test starts

    // One frame with the pointer at `mouse` and the button as given.
    void frame(ImVec2 mouse, bool down, const std::function<void()>& body) {
        test_support::begin_frame(mouse, down);
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        origin = ImGui::GetCursorScreenPos();
        body();
        ImGui::End();
        ImGui::Render();
    }
    void click(ImVec2 at, const std::function<void()>& body) {
        frame(at, true, body);
        frame(at, false, body);
    }
};

TEST_F(Controls, PickerWritesTheClickedCell) {
    // Cell centres: 10 + (c + 0.5) × 36 across, 7 + (r + 0.5) × 19.33 down.
    const auto centre = [&](int row, int col) {
        return ImVec2(origin.x + 10 + (col + 0.5f) * 36, origin.y + 7 + (row + 0.5f) * (58.0f / 3));
    };
    struct Case {
        const char* name;
        P start;
        bool by_hand;
        int row, col;
        P want;
    };
    const Case cases[] = {
        {"another cell", P::TopRight, false, 2, 0, P::BottomLeft},
        {"the current cell still reports a change", P::TopRight, false, 0, 2, P::TopRight},
        {"placed by hand, its own cell puts it back on the anchor", P::TopRight, true, 0, 2, P::TopRight},
        {"the centre turns the overlay off", P::Left, false, 1, 1, P::Off},
    };
    for (const auto& c : cases) {
        P pos = c.start;
        int changes = 0;
        const auto body = [&] { changes += spot_picker(pos, c.by_hand); };
        frame(ImVec2(-1, -1), false, body);
        frame(ImVec2(-1, -1), false, body);
        EXPECT_EQ(changes, 0) << c.name;
        click(centre(c.row, c.col), body);
        EXPECT_EQ(changes, 1) << c.name;
        EXPECT_EQ(pos, c.want) << c.name;
    }
}

TEST_F(Controls, MoveRowStartsAndEndsAMove) {
    std::optional<Moving> moving = Moving::of(OverlayWindow::tile(4));
    P pos = P::Off;
    const auto body = [&] { move_row(pos, false, "Under the overlays at its place.", moving, OverlayWindow::status()); };
    const auto action = [&] { return ImVec2(origin.x + 10, origin.y + 36 + 13 + 6); };
    frame(ImVec2(-1, -1), false, body);
    // Off: the control is not clickable and the other window's move goes on.
    click(action(), body);
    EXPECT_EQ(moving, Moving::of(OverlayWindow::tile(4)));

    pos = P::Bottom;
    click(action(), body);
    EXPECT_EQ(moving, Moving::of(OverlayWindow::status()));  // any other move ends
    click(action(), body);
    EXPECT_FALSE(moving);
}

TEST_F(Controls, DraggingFollowsThePointerAndDropsOnRelease) {
    // No window layer is installed: the native mouse is unknown, so the summed movement counts.
    Moving moving = Moving::of(OverlayWindow::status());
    const Rect content{{20, 20}, {220, 120}};
    const Vec2 window_pos{600, 40};
    std::optional<Vec2> drop;
    const auto body = [&] {
        if (auto p = move_overlay(content, moving, window_pos)) drop = p;
    };
    frame(ImVec2(100, 60), false, body);
    frame(ImVec2(100, 60), true, body);  // pressed: the drag begins
    EXPECT_EQ(moving.grab, (Vec2{0, 0}));
    EXPECT_EQ(moving.start, window_pos);
    frame(ImVec2(130, 80), true, body);
    frame(ImVec2(90, 100), true, body);
    EXPECT_EQ(moving.at, (Vec2{590, 80}));
    EXPECT_FALSE(drop);
    frame(ImVec2(90, 100), false, body);
    EXPECT_EQ(drop, (Vec2{590, 80}));

    // A press and release without moving drops where the window stands.
    moving = Moving::of(OverlayWindow::status());
    drop.reset();
    frame(ImVec2(50, 50), true, body);
    frame(ImVec2(50, 50), false, body);
    EXPECT_EQ(drop, window_pos);
}

}  // namespace
}  // namespace kestrin::ui::overlay
