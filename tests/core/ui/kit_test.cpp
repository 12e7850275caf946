// ImGui's vector operators, for pointer positions in the frame tests.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "core/ui/kit/kit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "imgui_internal.h"
#include "support/headless_ui.h"

using namespace kestrin::ui::kit;

namespace {

// Measures text as 10 pixels per byte, so wrapping is predictable.
float ten_per_byte(std::string_view t) { return 10.0f * static_cast<float>(t.size()); }

int alpha_of(ImU32 c) { return static_cast<int>((c >> IM_COL32_A_SHIFT) & 0xFF); }

::testing::AssertionResult near(ImVec2 a, ImVec2 b, float tolerance = 1e-3f) {
    if (std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ") is not (" << b.x << ", " << b.y << ")";
}

}  // namespace

TEST(KitStepper, StepsRoundToHundredthsThenClamp) {
    struct Case {
        float value, step;
        int dir;
        float min, max, want;
        const char* text;
    };
    const Case cases[] = {
        {0.1f, 0.2f, +1, 0, 10, 0.3f, "0.30 m"},      // lands between hundredths
        {2.1f, 0.05f, +1, 1.5f, 4, 2.15f, "2.15 m"},
        {2.1f, 0.05f, -1, 1.5f, 4, 2.05f, "2.05 m"},
        {4.0f, 0.05f, +1, 1.5f, 4, 4.0f, "4.00 m"},   // at the maximum it stays there
        {1.5f, 0.05f, -1, 1.5f, 4, 1.5f, "1.50 m"},   // and at the minimum
        {3.98f, 0.05f, +1, 1.5f, 4, 4.0f, "4.00 m"},  // overshoot is clamped
        {0.0f, 0.005f, +1, -1, 1, 0.01f, "0.01 m"},   // half a hundredth rounds away from zero
        {0.0f, 0.005f, -1, -1, 1, -0.01f, "-0.01 m"},
    };
    for (const auto& c : cases) {
        float got = stepper_step(c.value, c.step, c.dir, c.min, c.max);
        EXPECT_FLOAT_EQ(got, c.want) << c.value << " " << c.dir << " " << c.step;
        EXPECT_EQ(stepper_text(got, "m", c.step), c.text);
    }
    EXPECT_EQ(stepper_text(2.1f, "m", 0.05f), "2.10 m");
}

// A whole step counts in whole numbers: shots per club, a gap tolerance in metres or yards.
TEST(KitStepper, WholeStepsShowWholeNumbers) {
    struct Case {
        float value, step;
        const char* suffix;
        const char* text;
    };
    const Case cases[] = {
        {10, 1, "shots", "10 shots"}, {5, 1, "m", "5 m"}, {30, 1, "Schläge", "30 Schläge"},
        {2.1f, 0.05f, "m", "2.10 m"}, {0.3f, 0.2f, "m", "0.30 m"},
    };
    for (const auto& c : cases) EXPECT_EQ(stepper_text(c.value, c.suffix, c.step), c.text) << c.text;
}

TEST(KitSegmented, WidthCornersAndSeparators) {
    EXPECT_EQ(segment_width(std::nullopt, 1), 56);
    EXPECT_EQ(segment_width(20, 1), 56);          // short labels keep the minimum
    EXPECT_EQ(segment_width(40.2f, 1), 65);       // widest + 24, rounded up
    EXPECT_EQ(segment_width(20, 1.5f), 84);       // the minimum scales too

    EXPECT_EQ(segment_corners(0, 1), Corners::all);
    EXPECT_EQ(segment_corners(0, 3), Corners::left);
    EXPECT_EQ(segment_corners(1, 3), Corners::none);
    EXPECT_EQ(segment_corners(2, 3), Corners::right);

    // Three options, the middle one selected: no separator next to it.
    EXPECT_FALSE(segment_separator(0, 1));
    EXPECT_FALSE(segment_separator(1, 1));
    EXPECT_FALSE(segment_separator(2, 1));
    // First selected: only the line between the second and third.
    EXPECT_FALSE(segment_separator(1, 0));
    EXPECT_TRUE(segment_separator(2, 0));
    // Nothing selected: a line before every segment but the first.
    EXPECT_TRUE(segment_separator(1, std::nullopt));
    EXPECT_FALSE(segment_separator(0, std::nullopt));
}

TEST(KitSegmented, InterfaceScaleFitsTheRoom) {
    const std::optional<ImVec2> room = ImVec2(1200, 600);
    struct Case {
        std::optional<float> scale;
        bool fits;
    };
    const Case cases[] = {{std::nullopt, true}, {1.0f, true}, {1.25f, false}, {1.5f, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(scale_fits(c.scale, room), c.fits) << c.scale.value_or(0);
        EXPECT_TRUE(scale_fits(c.scale, std::nullopt));
    }
    // Half a point of slack: 1.2 needs 1200 × 564.
    EXPECT_TRUE(scale_fits(1.2f, ImVec2(1199.5f, 563.5f)));
    EXPECT_FALSE(scale_fits(1.2f, ImVec2(1199.4f, 600)));
}

TEST(KitConfirm, ResultOfEachWayOut) {
    struct Case {
        DialogEvents e;
        std::uint8_t want;
    };
    const Case cases[] = {
        {{}, CONFIRM_OPEN},
        {{.confirm_clicked = true}, CONFIRMED},
        {{.cancel_clicked = true}, CONFIRM_CANCELLED},
        {{.escape = true}, CONFIRM_CANCELLED},
        {{.backdrop_clicked = true}, CONFIRM_CANCELLED},
    };
    for (const auto& c : cases) EXPECT_EQ(confirm_result(c.e), c.want);
}

TEST(KitButton, ContentIsCentredAsOneGroup) {
    // Caption alone: centred.
    auto plain = button_content(100, 40, 0, 1);
    EXPECT_FLOAT_EQ(plain.caption_x, 80);
    // With an icon: the group is 26 + caption wide, icon 8 in, caption 26 in.
    auto with_icon = button_content(100, 40, 1, 1);
    EXPECT_FLOAT_EQ(with_icon.icon_x, 100 - 33 + 8);
    EXPECT_FLOAT_EQ(with_icon.caption_x, 100 - 33 + 26);
    auto scaled = button_content(100, 40, 2, 2);
    EXPECT_FLOAT_EQ(scaled.caption_x, 100 - 46 + 52);
}

TEST(KitButton, LookByKindAndState) {
    struct Case {
        bool primary, enabled, hovered, pressed;
        ImU32 fill, outline;
        bool shadow;
        float dy;
    };
    const Case cases[] = {
        {true, true, false, false, ACCENT, ACCENT, true, 0},
        {true, true, true, false, ACCENT_HOVER, ACCENT_HOVER, true, 0},
        {true, true, true, true, ACCENT_HOVER, ACCENT_HOVER, false, 1},
        {false, true, false, false, SECONDARY_BODY, SECONDARY_LINE, true, 0},
        {false, true, true, false, SECONDARY_BODY_HOVER, ACCENT, true, 0},
        // Disabled: the resting colours at 45 %, and a press does nothing.
        {true, false, true, true, rgb(61, 111, 230, 115), rgb(61, 111, 230, 115), true, 0},
        {false, false, true, false, rgb(34, 51, 90, 115), rgb(61, 85, 133, 115), true, 0},
    };
    for (const auto& c : cases) {
        auto look = button_look(c.primary, c.enabled, c.hovered, c.pressed, 1);
        EXPECT_EQ(look.fill, c.fill) << c.primary << c.enabled << c.hovered << c.pressed;
        EXPECT_EQ(look.outline, c.outline);
        EXPECT_EQ(look.shadow, c.shadow);
        EXPECT_FLOAT_EQ(look.body_dy, c.dy);
    }
    EXPECT_EQ(button_look(true, false, false, false, 1).text, rgb(255, 255, 255, 115));
    EXPECT_EQ(alpha_of(button_look(true, false, false, false, 1).highlight), 10);
    EXPECT_EQ(alpha_of(button_look(true, true, false, false, 1).highlight), 24);
    EXPECT_EQ(button_look(false, true, false, false, 1).icon, ICON_BLUE);
    EXPECT_EQ(button_look(true, true, false, false, 1).icon, WHITE);
}

TEST(KitToggle, KnobSlidesOverTheAnimationTime) {
    // A click turns the switch on: the knob moves a frame's share of the way each frame.
    float t = 0;
    const float frame = 1.0f / 60;
    int frames = 0;
    while (t < 1 && frames < 100) {
        t = animate_toward(t, true, frame);
        ++frames;
        if (frames == 1) {
            EXPECT_GT(t, 0.0f);
            EXPECT_LT(t, 1.0f);
        }
    }
    EXPECT_EQ(t, 1.0f);
    EXPECT_EQ(frames, static_cast<int>(std::ceil(TOGGLE_ANIMATION / frame - 1e-4f)));
    // Off again, and a long pause jumps straight to the end without overshooting.
    EXPECT_EQ(animate_toward(1, false, 5), 0.0f);
    EXPECT_EQ(animate_toward(0.5f, true, 0), 0.5f);
    EXPECT_EQ(animate_toward(0.3f, true, 0.01f, 0), 1.0f);

    EXPECT_FLOAT_EQ(knob_x(100, 0, 1), 111);
    EXPECT_FLOAT_EQ(knob_x(100, 1, 1), 127);
    EXPECT_FLOAT_EQ(knob_x(100, 0.5f, 2), 138);
}

TEST(KitCard, LayoutInItsRectangle) {
    auto c = card_layout(ImVec2(10, 20), ImVec2(310, 220), 1);
    EXPECT_FLOAT_EQ(c.icon_centre.x, 34);
    EXPECT_FLOAT_EQ(c.icon_centre.y, 41);
    EXPECT_FLOAT_EQ(c.title_left_centre.x, 48);
    EXPECT_FLOAT_EQ(c.title_left_centre.y, 44.75f);
    EXPECT_FLOAT_EQ(c.separator_a.x, 26);
    EXPECT_FLOAT_EQ(c.separator_b.x, 294);
    EXPECT_FLOAT_EQ(c.separator_a.y, 58);
    EXPECT_FLOAT_EQ(c.content_min.y, 68);
    EXPECT_FLOAT_EQ(c.content_max.y, 210);
}

TEST(KitIcons, KindsAndArcs) {
    const ImVec2 c(50, 50);
    EXPECT_TRUE(icon_shapes(0, c, 1).empty());
    // Above 8 draws the list.
    auto list = icon_shapes(8, c, 1);
    auto nine = icon_shapes(9, c, 1);
    auto max = icon_shapes(255, c, 1);
    ASSERT_EQ(list.size(), 3u);
    ASSERT_EQ(nine.size(), 3u);
    ASSERT_EQ(max.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(nine[i].points[1].x, list[i].points[1].x);
        EXPECT_EQ(max[i].points[0].y, list[i].points[0].y);
    }
    EXPECT_FLOAT_EQ(list[2].points[1].x, 52);  // the short last line

    auto a = arc(c, 10, 0, 90);
    ASSERT_EQ(a.size(), 17u);
    EXPECT_NEAR(a.front().x, 60, 1e-4);
    EXPECT_NEAR(a.back().y, 60, 1e-4);  // y grows downwards

    // The eye is one closed outline of two arcs plus the pupil.
    auto eye = icon_shapes(4, c, 1);
    ASSERT_EQ(eye.size(), 2u);
    EXPECT_EQ(eye[0].kind, IconShape::closed_polyline);
    EXPECT_EQ(eye[0].points.size(), 34u);
    // Shapes scale around the centre.
    auto play = icon_shapes(2, c, 2);
    EXPECT_FLOAT_EQ(play[0].points[1].x, 63);
}

TEST(KitDashes, PatternRunsOnAcrossCorners) {
    using Piece = std::pair<ImVec2, ImVec2>;
    const auto check = [](const std::vector<Piece>& got, const std::vector<Piece>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(near(got[i].first, want[i].first)) << i;
            EXPECT_TRUE(near(got[i].second, want[i].second)) << i;
        }
    };
    const std::vector<ImVec2> line = {{0, 0}, {20, 0}};
    check(dashes(line, 5, 4), {{{0, 0}, {5, 0}}, {{9, 0}, {14, 0}}, {{18, 0}, {20, 0}}});
    // A dash over the corner is cut there; the gap after it counts on along the next side.
    const std::vector<ImVec2> corner = {{0, 0}, {3, 0}, {3, 10}};
    check(dashes(corner, 5, 4), {{{0, 0}, {3, 0}}, {{3, 0}, {3, 2}}, {{3, 6}, {3, 10}}});
    const std::vector<ImVec2> dot = {{1, 1}};
    EXPECT_TRUE(dashes(dot, 5, 4).empty());
}

// A line of any length, such as an ellipse around a shot an outside figure put a billion metres
// away, is dashed with a bounded count: dash and gap grow alike and still cover the line.
TEST(KitDashes, AnyLengthGivesABoundedCount) {
    for (float length : {20.0f, 1e4f, 1e6f, 1e9f, 3e12f, 1e30f, 3e38f}) {
        SCOPED_TRACE(length);
        const std::vector<ImVec2> path = {{0, 0}, {length, 0}, {length, 1}, {-length, 1}};
        const auto d = dashes(path, 5, 4);
        ASSERT_FALSE(d.empty());
        EXPECT_LE(d.size(), 2 * MOST_DASHES + path.size());
        EXPECT_TRUE(near(d.front().first, ImVec2(0, 0)));
        // Dashes take 5 of every 9 parts of the line, short lines just as they were.
        double drawn = 0;
        for (const auto& [a, b] : d) drawn += std::hypot(double{b.x} - a.x, double{b.y} - a.y);
        EXPECT_NEAR(drawn / (3.0 * length + 1), 5.0 / 9, length < 100 ? 0.1 : 0.02);
    }
    // Points that are not finite add nothing.
    const std::vector<ImVec2> odd = {{0, 0}, {INFINITY, 0}, {NAN, 3}, {10, 0}};
    EXPECT_TRUE(dashes(odd, 5, 4).empty());
}

// Marks (stripes, gridlines) of a range of any size: the step, or 2, 5 or 10 times a power of ten
// of it, the least that keeps to the count.
TEST(KitMarks, TheStepWidensToKeepToTheCount) {
    struct Case { double step, span, most, want; };
    const Case cases[] = {
        {25, 300, 200, 25},        {25, 5000, 200, 25},      {25, 5001, 200, 50},    {25, 12'000, 200, 125},
        {25, 1e8, 200, 500'000},   {10, -1e6, 500, 2000},    {10, 1e300, 500, 2e297}, {10, INFINITY, 500, 10},
        {10, NAN, 500, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.step << " over " << c.span);
        const double got = mark_step(c.step, c.span, c.most);
        EXPECT_NEAR(got / c.want, 1.0, 1e-12);
        if (std::isfinite(c.span)) {
            EXPECT_LE(std::abs(c.span) / got, c.most);
        }
    }
}

TEST(KitMarks, PlacesAreTheNearestQuarterPixel) {
    struct Case {
        ImVec2 at;
        ImVec2 pixel;
        int step_x, step_y;
    };
    const Case cases[] = {
        {{20, 30}, {20, 30}, 0, 0},
        {{20.25f, 30.5f}, {20, 30}, 1, 2},
        {{20.37f, 30.9f}, {20, 31}, 1, 0},    // .9 rounds up to the next pixel
        {{20.12f, 30.125f}, {20, 30}, 0, 1},  // halfway rounds up
        {{-0.3f, -2.6f}, {-1, -3}, 3, 2},    // left of and above the origin
        {{1e6f + 0.75f, 0}, {1e6f, 0}, 3, 0},
    };
    for (const Case& c : cases) {
        const auto p = mark_place(c.at);
        ASSERT_TRUE(p) << c.at.x << "," << c.at.y;
        EXPECT_EQ(p->pixel.x, c.pixel.x) << c.at.x;
        EXPECT_EQ(p->pixel.y, c.pixel.y) << c.at.y;
        EXPECT_EQ(p->step_x, c.step_x) << c.at.x;
        EXPECT_EQ(p->step_y, c.step_y) << c.at.y;
        EXPECT_LE(std::abs(p->centre().x - c.at.x), 0.125f) << c.at.x;
        EXPECT_LE(std::abs(p->centre().y - c.at.y), 0.125f) << c.at.y;
    }
    EXPECT_FALSE(mark_place(ImVec2(std::nanf(""), 3)));
    EXPECT_FALSE(mark_place(ImVec2(3, INFINITY)));
    EXPECT_FALSE(mark_place(ImVec2(3e9f, 3)));
}

TEST(KitHelpers, FadeRightToLeftDashesAndWrap) {
    EXPECT_EQ(fade(WHITE, DISABLED), rgb(255, 255, 255, 115));
    EXPECT_EQ(fade(rgb(61, 111, 230, 128), 0.5f), rgb(61, 111, 230, 64));
    EXPECT_EQ(outline_for(false, false), CARD_LINE);
    EXPECT_EQ(outline_for(true, false), ACCENT);

    RightToLeft row{500, 8};
    EXPECT_FLOAT_EQ(row.take(100), 400);
    EXPECT_FLOAT_EQ(row.take(50), 342);
    EXPECT_FLOAT_EQ(row.right, 334);

    auto d = dashes(ImVec2(0, 0), ImVec2(25, 0), 4, 6);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_FLOAT_EQ(d[2].first.x, 20);
    EXPECT_FLOAT_EQ(d[2].second.x, 24);
    EXPECT_EQ(dashes(ImVec2(0, 0), ImVec2(0, 0), 4, 6).size(), 0u);
    EXPECT_FLOAT_EQ(dashes(ImVec2(0, 0), ImVec2(0, 22), 4, 6)[2].second.y, 22);  // last dash cut at the end

    struct Case {
        const char* text;
        float width;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"aa bb cc", 50, {"aa bb", "cc"}},
        {"aa bb cc", 80, {"aa bb cc"}},
        {"toolongword b", 30, {"toolongword", "b"}},
        {"one\ntwo three", 60, {"one", "two", "three"}},
        {"", 10, {""}},
    };
    for (const auto& c : cases) EXPECT_EQ(wrap_lines(c.text, c.width, ten_per_byte), c.want) << c.text;
}

// ---------------------------------------------------------------------------------------------
// The widgets in a real ImGui context without a window: frames are driven by hand.

namespace {

class KitFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ctx = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1000, 470);
        io.DeltaTime = 1.0f / 60;
        io.IniFilename = nullptr;
        io.KeyMap[ImGuiKey_Escape] = 256;  // as the GLFW back-end maps it
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    void TearDown() override { ImGui::DestroyContext(ctx); }

    // Runs one frame with the pointer at `mouse`, the left button as given, drawing `body`
    // inside a full-window panel.
    template <class F>
    void frame(ImVec2 mouse, bool down, F&& body, bool escape = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[io.KeyMap[ImGuiKey_Escape]] = escape;
        kestrin::test_support::begin_frame(mouse, down);
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        body();
        ImGui::End();
        ImGui::Render();
    }
    // A press and a release at a point, each its own frame.
    template <class F>
    void click(ImVec2 at, F&& body) {
        frame(at, true, body);
        frame(at, false, body);
    }

    ImGuiContext* ctx = nullptr;
};

}  // namespace

TEST_F(KitFrames, DisabledButtonNeverReportsAClick) {
    int clicks = 0;
    auto draw = [&](bool enabled) {
        return [&, enabled] {
            if (button(ImVec2(100, 100), ImVec2(300, 150), "SAVE", 0, true, enabled, "No changes")) ++clicks;
        };
    };
    frame(ImVec2(0, 0), false, draw(false));
    click(ImVec2(200, 125), draw(false));
    click(ImVec2(200, 125), draw(false));
    EXPECT_EQ(clicks, 0);
    click(ImVec2(200, 125), draw(true));
    EXPECT_EQ(clicks, 1);
}

TEST_F(KitFrames, ToggleFlipsOncePerClick) {
    bool value = false;
    int changes = 0;
    ImVec2 at;
    auto draw = [&] {
        at = ImGui::GetCursorScreenPos();
        if (toggle(value, "Open GSPro on start")) ++changes;
    };
    frame(ImVec2(-10, -10), false, draw);
    click(at + ImVec2(19, 17), draw);
    EXPECT_TRUE(value);
    EXPECT_EQ(changes, 1);
    frame(at + ImVec2(19, 17), false, draw);  // holding still changes nothing
    EXPECT_EQ(changes, 1);
    click(at + ImVec2(19, 17), draw);
    EXPECT_FALSE(value);
    EXPECT_EQ(changes, 2);
}

TEST_F(KitFrames, StepperButtonsStepAndClamp) {
    float value = 3.95f;
    ImVec2 at;
    auto draw = [&] {
        at = ImGui::GetCursorScreenPos();
        stepper(value, {1.5f, 4.0f}, "m", 0.05f);
    };
    frame(ImVec2(-10, -10), false, draw);
    click(at + ImVec2(140 - 16, 17), draw);
    EXPECT_FLOAT_EQ(value, 4.0f);
    click(at + ImVec2(140 - 16, 17), draw);
    EXPECT_FLOAT_EQ(value, 4.0f);
    click(at + ImVec2(16, 17), draw);
    EXPECT_FLOAT_EQ(value, 3.95f);
}

TEST_F(KitFrames, SegmentedSetsTheClickedValue) {
    bool metric = false;
    const std::pair<bool, std::string> options[] = {{true, "km/h"}, {false, "mph"}};
    ImVec2 at;
    bool changed = false;
    auto draw = [&] {
        at = ImGui::GetCursorScreenPos();
        changed = segmented<bool>(metric, options) || changed;
    };
    frame(ImVec2(-10, -10), false, draw);
    click(at + ImVec2(10, 17), draw);
    EXPECT_TRUE(metric);
    EXPECT_TRUE(changed);
    changed = false;
    click(at + ImVec2(10, 17), draw);  // the selected one again: no change
    EXPECT_FALSE(changed);

    // A scale that does not fit cannot be chosen.
    std::optional<float> scale;
    const std::pair<std::optional<float>, std::string> scales[] = {
        {std::nullopt, "Auto"}, {1.0f, "100 %"}, {1.25f, "125 %"}, {1.5f, "150 %"}};
    float w = 0;
    auto draw_scale = [&] {
        at = ImGui::GetCursorScreenPos();
        segmented_scale(scale, scales, ImVec2(1200, 600), "Too large for this screen");
        w = ImGui::GetItemRectSize().x / 4;
    };
    frame(ImVec2(-10, -10), false, draw_scale);
    click(at + ImVec2(w * 2.5f, 17), draw_scale);
    EXPECT_EQ(scale, std::nullopt);
    click(at + ImVec2(w * 1.5f, 17), draw_scale);
    EXPECT_EQ(scale, 1.0f);
}

TEST_F(KitFrames, ConfirmResultsFrameByFrame) {
    std::uint8_t result = 0;
    auto draw = [&] { result = confirm("remove-page", "Remove this page?", "Its tiles go too.", "REMOVE"); };
    frame(ImVec2(-10, -10), false, draw);
    EXPECT_EQ(result, CONFIRM_OPEN);
    frame(ImVec2(-10, -10), false, draw);
    EXPECT_EQ(result, CONFIRM_OPEN);
    frame(ImVec2(-10, -10), false, draw, true);
    EXPECT_EQ(result, CONFIRM_CANCELLED);

    // Opened again: a click on the backdrop dismisses it.
    frame(ImVec2(-10, -10), false, draw);
    frame(ImVec2(-10, -10), false, draw);
    EXPECT_EQ(result, CONFIRM_OPEN);
    frame(ImVec2(5, 5), true, draw);
    EXPECT_EQ(result, CONFIRM_CANCELLED);
    frame(ImVec2(5, 5), false, [] {});

    // Opened again: the confirm button sits at the right end of the button row, 20 inside.
    frame(ImVec2(-10, -10), false, draw);
    frame(ImVec2(-10, -10), false, draw);
    ImGuiWindow* modal = ImGui::FindWindowByName("remove-page");
    ASSERT_NE(modal, nullptr);
    ImVec2 confirm_at(modal->Pos.x + modal->Size.x - 20 - 65, modal->Pos.y + modal->Size.y - 20 - 17);
    frame(confirm_at, false, draw);
    frame(confirm_at, true, draw);
    EXPECT_EQ(result, CONFIRM_OPEN);
    frame(confirm_at, false, draw);
    EXPECT_EQ(result, CONFIRMED);
}

// The dialogs of the explorer's export and of the bag tile share one modal: its content and what
// follows it draw in the style as it was (nothing it pushed is left over), it has the width and
// rounding asked for, and Escape or a click beside it dismisses it; a click inside or its own
// closing does not.
TEST_F(KitFrames, ModalLeavesTheStyleAsItWasAndIsDismissedOnlyByEscapeOrABackdropClick) {
    const ImGuiStyle style = ImGui::GetStyle();
    bool open = false, dismissed = false, close = false;
    ImVec2 content_padding, content_spacing;
    auto draw = [&] {
        dismissed = false;
        open = begin_modal("dialog", 300, 12);
        if (!open) return;
        content_padding = ImGui::GetStyle().WindowPadding;
        content_spacing = ImGui::GetStyle().ItemSpacing;
        ImGui::Dummy(ImVec2(260, 40));
        dismissed = end_modal(close);
    };
    const auto same = [](ImVec2 a, ImVec2 b) { return a.x == b.x && a.y == b.y; };

    frame(ImVec2(-10, -10), false, draw);
    frame(ImVec2(-10, -10), false, draw);
    ASSERT_TRUE(open);
    EXPECT_TRUE(same(content_padding, style.WindowPadding));
    EXPECT_TRUE(same(content_spacing, style.ItemSpacing));
    EXPECT_TRUE(same(ImGui::GetStyle().WindowPadding, style.WindowPadding));
    EXPECT_EQ(ImGui::GetStyle().WindowRounding, style.WindowRounding);
    const ImGuiWindow* modal = ImGui::FindWindowByName("dialog");
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->Size.x, 300);
    EXPECT_EQ(modal->Pos.x, 350);  // centred on the 1000-wide display
    EXPECT_EQ(modal->WindowRounding, 12);
    EXPECT_TRUE(same(modal->WindowPadding, ImVec2(20, 20)));

    click(ImVec2(500, modal->Pos.y + 25), draw);  // inside
    EXPECT_TRUE(open);
    EXPECT_FALSE(dismissed);
    frame(ImVec2(-10, -10), false, draw, true);  // Escape
    EXPECT_TRUE(dismissed);
    frame(ImVec2(-10, -10), false, draw);  // wanted again: it opens again
    frame(ImVec2(-10, -10), false, draw);
    EXPECT_TRUE(open);
    frame(ImVec2(5, 5), true, draw);  // beside it
    EXPECT_TRUE(dismissed);
    frame(ImVec2(5, 5), false, [] {});
    close = true;
    frame(ImVec2(-10, -10), false, draw);
    EXPECT_TRUE(open);
    EXPECT_FALSE(dismissed);
}

// ---------------------------------------------------------------------------------------------
// The text field: what a key does to the text it keeps.

namespace {

class TextField : public ::testing::Test {
protected:
    kestrin::test_support::HeadlessUi ui;
    ImRect field;
    std::string clipboard;

    TextField() {
        ImGuiIO& io = ImGui::GetIO();
        for (ImGuiKey key : {ImGuiKey_Backspace, ImGuiKey_End, ImGuiKey_Home, ImGuiKey_Escape, ImGuiKey_V})
            io.KeyMap[key] = key;
        io.ClipboardUserData = &clipboard;
        io.GetClipboardTextFn = [](void* data) { return static_cast<std::string*>(data)->c_str(); };
    }

    // One frame of a field limited to 40 characters over `text` with the pointer as given; true
    // when it changed the text.
    bool frame(std::string& text, ImVec2 mouse = {-1, -1}, bool down = false) {
        kestrin::test_support::begin_frame(mouse, down);
        ImGui::Begin("fields", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::SetNextItemWidth(170);
        const bool changed = text_field("##field", text, "Description", "Description", 40);
        field = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ImGui::End();
        ImGui::Render();
        ui.rebake();
        return changed;
    }
    // A key pressed for one frame (with Ctrl when asked) and let go in the next; whether the
    // field reported a change in either.
    bool key(std::string& text, ImGuiKey key, bool ctrl = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[key] = true;
        io.KeyCtrl = ctrl;
        bool changed = frame(text);
        io.KeysDown[key] = false;
        io.KeyCtrl = false;
        changed |= frame(text);
        return changed;
    }
    void type(std::string& text, ImWchar c) {
        ImGui::GetIO().AddInputCharacter(c);
        frame(text);
    }
    // Clicks into the field and puts the cursor after the last character.
    void focus(std::string& text) {
        frame(text);
        const ImVec2 centre = field.GetCenter();
        frame(text, centre, false);
        frame(text, centre, true);
        frame(text, centre, false);
        ASSERT_TRUE(ImGui::IsAnyItemActive());
        key(text, ImGuiKey_End);
    }
};

std::string chars(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

}  // namespace

TEST_F(TextField, KeepsTheStoredTextWholeAndRefusesOnlyGrowthPastTheLimit) {
    struct Case {
        const char* what;
        std::string stored;
        std::string after_backspace;
        std::string after_typing;  // then "x" typed twice
    };
    const std::string long_text = chars(56);
    const Case cases[] = {
        {"short", chars(10), chars(9), chars(9) + "xx"},
        {"at the limit", chars(40), chars(39), chars(39) + "x"},
        {"longer than the limit, from a file", long_text, long_text.substr(0, 55), long_text.substr(0, 55)},
        {"longer than the field's old buffer", chars(1500), chars(1499), chars(1499)},
        {"several bytes a character", std::string(45, 'a') + "\u00e4\u00e4", std::string(45, 'a') + "\u00e4",
         std::string(45, 'a') + "\u00e4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.stored;
        focus(text);
        EXPECT_EQ(text, c.stored) << "changed by a click";
        key(text, ImGuiKey_Backspace);
        EXPECT_EQ(text, c.after_backspace);
        type(text, 'x');
        type(text, 'x');
        EXPECT_EQ(text, c.after_typing);
        ImGui::ClearActiveID();
    }
}

// In a full field an insertion anywhere is refused whole: typed at the start, the text stays as it
// was (its tail is not pushed out) and the cursor where it stood; a paste longer than the room
// left is not cut to fit.
TEST_F(TextField, AnInsertionPastTheLimitIsRefusedWhole) {
    std::string text = chars(40);
    focus(text);
    key(text, ImGuiKey_Home);
    type(text, 'X');
    EXPECT_EQ(text, chars(40));
    key(text, ImGuiKey_Backspace);  // nothing before the cursor
    EXPECT_EQ(text, chars(40));

    text = chars(37);
    ImGui::ClearActiveID();
    focus(text);
    clipboard = "1234";
    EXPECT_FALSE(key(text, ImGuiKey_V, true));
    EXPECT_EQ(text, chars(37));
    clipboard = "123";
    EXPECT_TRUE(key(text, ImGuiKey_V, true));
    EXPECT_EQ(text, chars(37) + "123");
}

// Escape leaves the field with what was typed: the text the field held when entered is not put
// back (and so not kept over the typed text by whoever stores it as typed).
TEST_F(TextField, EscapeLeavesTheFieldKeepingWhatWasTyped) {
    std::string text = "Old";
    focus(text);
    type(text, ' ');
    type(text, '9');
    ASSERT_EQ(text, "Old 9");
    EXPECT_FALSE(key(text, ImGuiKey_Escape));
    EXPECT_EQ(text, "Old 9");
    EXPECT_FALSE(ImGui::IsAnyItemActive());
}

// Outside text (club codes) in a row's id and on its controls: "A###B" and "C###B" are two rows,
// each control answers for its own row, and each is as wide as the whole text.
TEST_F(KitFrames, OutsideTextKeepsItsOwnIdAndIsShownWhole) {
    const std::string codes[] = {"A###B", "C###B"};
    bool checked[2] = {false, false};
    int pressed[2] = {0, 0};
    auto draw = [&] {
        for (int i = 0; i < 2; ++i) {
            push_text_id(codes[i]);
            if (button_text(codes[i])) ++pressed[i];
            ImGui::SameLine();
            checkbox_text(codes[i], checked[i]);
            ImGui::PopID();
        }
    };
    frame(ImVec2(-10, -10), false, draw);
    frame(ImVec2(-10, -10), false, draw);
    const auto node = [](std::string_view role, std::string_view label, int nth) {
        for (const auto& n : access_nodes())
            if (n.role == role && n.label == label && nth-- == 0) return std::optional<AccessNode>(n);
        return std::optional<AccessNode>();
    };
    const float whole = ImGui::CalcTextSize(codes[1].c_str(), nullptr, false).x;
    const auto button_node = node("button", codes[1], 0);
    const auto box_node = node("check box", codes[1], 0);
    ASSERT_TRUE(button_node && box_node);
    EXPECT_GE(button_node->max.x - button_node->min.x, whole);
    EXPECT_GE(box_node->max.x - box_node->min.x, whole);

    const auto centre = [](const AccessNode& n) { return (n.min + n.max) * 0.5f; };
    frame(centre(*button_node), false, draw);
    click(centre(*button_node), draw);
    EXPECT_EQ(pressed[0], 0);
    EXPECT_EQ(pressed[1], 1);
    frame(centre(*box_node), false, draw);
    click(centre(*box_node), draw);
    EXPECT_FALSE(checked[0]);
    EXPECT_TRUE(checked[1]);
}

// The stepper's value stays between its two buttons (140 less 2 × 36 points) in the program's
// fonts: at 14 points when it fits, smaller for a long unit, and shortened only below 10 points.
TEST(KitStepperLook, TheValueStaysBetweenTheButtons) {
    kestrin::test_support::HeadlessUi ui;
    font(Face::body, 14);
    ui.rebake();
    struct Case {
        float value, step;
        const char* suffix;
        bool whole;  // shown whole
    };
    const Case cases[] = {
        {10, 1, "shots", true},  {30, 1, "Schläge", true}, {20, 1, "yd", true},
        {2.1f, 0.05f, "m", true}, {30, 1, "Schläge pro Schläger und Runde", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        const FittedText shown = stepper_value(1, c.value, c.suffix, c.step);
        EXPECT_LE(text_width(font(Face::body, 14), shown.size, shown.text), 140 - 2 * 36 + 0.5f) << shown.text;
        EXPECT_GE(shown.size, 10);
        EXPECT_EQ(shown.text == stepper_text(c.value, c.suffix, c.step), c.whole) << shown.text;
    }
}

// A long hover text (a status with an error's text in it) wraps inside the window, wherever the
// pointer is: never one line running past the window's right edge.
TEST_F(KitFrames, ALongHoverTextWrapsInsideTheWindow) {
    const std::string status =
        "R10: Connection lost – org.bluez.Error.Failed: le-connection-abort-by-local (the adapter stopped "
        "answering)\nGSPro: Connected to 127.0.0.1:921, waiting for the ball to be teed up on the range";
    for (const ImVec2 pointer : {ImVec2(20, 20), ImVec2(700, 200), ImVec2(990, 460)}) {
        auto draw = [&] {
            ImGui::Dummy(ImVec2(1000, 470));
            if (ImGui::IsItemHovered()) tooltip(status);
        };
        for (int i = 0; i < 3; ++i) frame(pointer, false, draw);
        const ImGuiWindow* shown = nullptr;
        for (const ImGuiWindow* w : GImGui->Windows)
            if ((w->Flags & ImGuiWindowFlags_Tooltip) && w->Active) shown = w;
        ASSERT_NE(shown, nullptr);
        EXPECT_GE(shown->Pos.x, 0) << pointer.x;
        EXPECT_LE(shown->Pos.x + shown->Size.x, 1000) << pointer.x;
        EXPECT_LE(shown->Size.x, 420 + 2 * ImGui::GetStyle().WindowPadding.x + 1) << pointer.x;
        EXPECT_GT(shown->Size.y, 4 * ImGui::GetTextLineHeight()) << "wrapped onto more lines";
    }
}

// A cell's outside text keeps to its column: whole when it fits, else shortened with "…" to the
// column's width (a long club code or name), nothing when not even "…" fits.
TEST(KitFitText, WholeOrShortenedToTheWidth) {
    kestrin::test_support::HeadlessUi ui;
    ImFont* f = font(Face::body, 12.5f);
    ui.rebake();
    f = font(Face::body, 12.5f);
    const std::string code = "CUSTOM-LONG-CLUB";
    const float whole = text_width(f, 12.5f, code);
    EXPECT_EQ(fit_text(f, 12.5f, code, whole), code);
    for (const float width : {whole - 1, whole / 2, 20.0f}) {
        const std::string shown = fit_text(f, 12.5f, code, width);
        EXPECT_TRUE(shown.ends_with("\u2026")) << shown;
        EXPECT_TRUE(code.starts_with(shown.substr(0, shown.size() - 3))) << shown;
        EXPECT_LE(text_width(f, 12.5f, shown), width + 0.5f) << shown;
    }
    EXPECT_EQ(fit_text(f, 12.5f, code, 2), "");
}
