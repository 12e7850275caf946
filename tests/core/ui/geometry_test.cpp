/*
 * Checks the arithmetic behind the main window's geometry by calling it with plain numbers,
 * without opening a window. The saved scale and size go in first, giving the opening size and the
 * minimum, which main_window_options hands on as window options. Later cases take the content size
 * to a zoom, a changed scale to a new window size within the screen's room, and a size that has
 * stayed different to a pair worth saving. Most expectations rest on a base of 1000 × 470, so
 * heights are 0.47 of the width. Time comes from a clock moved by hand, so no test waits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "core/clock/clock.h"
#include "core/files/files.h"

#include <filesystem>
#include "core/ui/ui.h"

using namespace kestrin;
using namespace kestrin::ui;
using namespace std::chrono_literals;

namespace {

TEST(InitialWindowSize, FollowsSavedScaleAndSize) {
    struct Case {
        std::optional<float> scale;
        std::optional<settings::Pair> saved;
        Size inner;
        Size min;
    };
    // With a scale, both saved sides are kept but raised to the scaled minimum: at 1.5 the saved
    // 1200 × 500 becomes 1500 × 705, while at 0.8 the minimum is only 800 × 376 and the saved size
    // stands.
    const Case cases[] = {
        {std::nullopt, std::nullopt, {1000, 470}, {1000, 470}},
        {1.5f, std::nullopt, {1500, 705}, {1500, 705}},
        {1.5f, settings::Pair{1200, 500}, {1500, 705}, {1500, 705}},
        {0.8f, settings::Pair{1200, 500}, {1200, 500}, {800, 376}},
        // Without a scale the saved height is ignored: 1333 × 0.47 = 626.51 rounds up.
        {std::nullopt, settings::Pair{1333, 900}, {1333, 627}, {1000, 470}},
        {std::nullopt, settings::Pair{1100, 200}, {1100, 517}, {1000, 470}},
        // A damaged or hand-edited size never opens the window below its minimum.
        {std::nullopt, settings::Pair{-5, -5}, {1000, 470}, {1000, 470}},
        {std::nullopt, settings::Pair{1, 1}, {1000, 470}, {1000, 470}},
        {1.25f, settings::Pair{0, -300}, {1250, 587.5f}, {1250, 587.5f}},
        // A scale the interface cannot use counts as automatic.
        {0.0f, settings::Pair{1, 1}, {1000, 470}, {1000, 470}},
        {-2.0f, std::nullopt, {1000, 470}, {1000, 470}},
        {0.01f, std::nullopt, {1000, 470}, {1000, 470}},
        {1e9f, std::nullopt, {1000, 470}, {1000, 470}},
    };
    for (const auto& c : cases) {
        const InitialSize got = initial_size(c.scale, c.saved);
        EXPECT_FLOAT_EQ(got.inner.w, c.inner.w);
        EXPECT_FLOAT_EQ(got.inner.h, c.inner.h);
        EXPECT_FLOAT_EQ(got.min.w, c.min.w);
        EXPECT_FLOAT_EQ(got.min.h, c.min.h);
    }
}

TEST(MainWindowOptions, OpenAtTheInitialSizeWithTheScaledMinimum) {
    settings::Settings s;
    // A scale below 1 keeps the opening size and the minimum apart, so swapping the two would
    // show.
    s.ui_scale = 0.8f;
    s.window_size = settings::Pair{1200, 500};
    const host::WindowOptions o = main_window_options(s);
    EXPECT_EQ(o.title, "Kestrin Connect");
    EXPECT_EQ(o.width, 1200);
    EXPECT_EQ(o.height, 500);
    EXPECT_EQ(o.min_width, 800);
    EXPECT_EQ(o.min_height, 376);
    EXPECT_TRUE(o.transparent);
}

TEST(AutomaticZoom, FitsTheBaseNeverBelowOneTruncated) {
    struct Case {
        Size content;
        float zoom;
    };
    // The smaller of width / 1000 and height / 470 decides: 3000 × 600 gives min(3, 1.276…), cut
    // to 1.27. Content smaller than the base stays at 1.
    const Case cases[] = {
        {{1500, 700}, 1.48f},  // min(1.5, 1.489…) truncated
        {{900, 400}, 1.0f},
        {{1000, 470}, 1.0f},
        {{1200, 564}, 1.2f},
        {{2000, 940}, 2.0f},
        {{3000, 600}, 1.27f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(auto_zoom(c.content), c.zoom) << c.content.w << "×" << c.content.h;
}

TEST(ZoomChange, IgnoresDifferencesBelowOneHundredth) {
    EXPECT_EQ(zoom_change(1.005f, {1000, 470}, 1.0f), std::nullopt);
    EXPECT_EQ(zoom_change(1.2f, {1000, 470}, 1.0f), 1.2f);
    // No scale means the automatic zoom of the content, here 1.48; once that is the current zoom
    // there is nothing to change.
    EXPECT_EQ(zoom_change(std::nullopt, {1500, 700}, 1.0f), 1.48f);
    EXPECT_EQ(zoom_change(std::nullopt, {1500, 700}, 1.48f), std::nullopt);
}

TEST(ScaleChange, FirstFrameOnlyRecords) {
    // A default ScaleSeen means no scale was seen yet, which differs from having seen the
    // automatic one: only the latter can report a change.
    EXPECT_FALSE(scale_changed(ScaleSeen{}, 1.2f));
    EXPECT_FALSE(scale_changed(ScaleSeen::of(std::nullopt), std::nullopt));
    EXPECT_FALSE(scale_changed(ScaleSeen::of(1.2f), 1.2f));
    EXPECT_TRUE(scale_changed(ScaleSeen::of(1.0f), 1.2f));
    EXPECT_TRUE(scale_changed(ScaleSeen::of(1.2f), std::nullopt));
    // Automatic and a fixed 1.0 count as different settings, even where both would give the same
    // zoom.
    EXPECT_TRUE(scale_changed(ScaleSeen::of(std::nullopt), 1.0f));
}

TEST(ResizeForScale, FollowsTheNewScaleWithinTheRoom) {
    struct Case {
        std::optional<float> scale;
        Size current;
        float zoom;
        std::optional<Size> room;
        Resize want;
    };
    // A fixed scale enlarges the current size, not the base: 1000 × 600 at 2.0 would be 2000 ×
    // 1200, and the room cuts the height to 1050. Automatic sizes the window so that the zoom in
    // use still fits: zoom 1.2 gives 1200 × 564, whose automatic zoom is 1.2 again, while the
    // minimum returns to the base.
    const Case cases[] = {
        {1.2f, {1000, 470}, 1.0f, Size{1920, 1050}, {{1200, 564}, {1200, 564}}},
        {std::nullopt, {1000, 470}, 1.2f, Size{1920, 1050}, {{1200, 564}, {1000, 470}}},
        // Too little room: the room wins over the scaled size and over the scaled base, which
        // the minimum never passes either (150 % on a 1366 × 768 screen less a 26-pixel title bar).
        {1.0f, {1500, 705}, 1.5f, Size{900, 400}, {{900, 400}, {900, 400}}},
        {1.5f, {1000, 470}, 1.0f, Size{1366, 742}, {{1366, 705}, {1366, 705}}},
        {2.0f, {1000, 470}, 1.0f, Size{1920, 1050}, {{1920, 940}, {1920, 940}}},
        {2.0f, {1000, 600}, 1.0f, Size{2560, 1050}, {{2000, 1050}, {2000, 940}}},
        // The automatic width keeps the aspect inside the room's height.
        {std::nullopt, {1000, 470}, 2.0f, Size{1920, 900}, {{1915, 900}, {1000, 470}}},
        {std::nullopt, {1000, 470}, 1.3f, std::nullopt, {{1300, 611}, {1000, 470}}},
    };
    for (const auto& c : cases) EXPECT_EQ(resize_for_scale(c.scale, c.current, c.zoom, c.room), c.want);
}

TEST(ResizeForScale, LogLineNamesScaleSizesAndRoom) {
    EXPECT_EQ(resize_log_line(1.2f, {1000, 470}, {1200, 564}, Size{1920, 1050}),
              "Interface size 120 %: window 1000×470 → 1200×564 (screen room 1920×1050)");
    EXPECT_EQ(resize_log_line(std::nullopt, {1200, 564}, {1200, 564}, std::nullopt),
              "Interface size auto: window 1200×564 → 1200×564 (screen room unknown)");
}

TEST(SizeSaver, SavesOnceTheSizeDifferedForASecond) {
    clock::ManualClock clock;
    SizeSaver saver;
    const std::optional<settings::Pair> saved = settings::Pair{1000, 470};
    EXPECT_EQ(saver.step({1000, 470}, BASE, saved, clock.now()), std::nullopt);
    // This first differing size starts the second. Further changes do not restart it, so 1150 ×
    // 540 at 999 ms still waits on the same start.
    EXPECT_EQ(saver.step({1100.4f, 517.5f}, BASE, saved, clock.now()), std::nullopt);
    clock.advance(999ms);
    EXPECT_EQ(saver.step({1150, 540}, BASE, saved, clock.now()), std::nullopt);
    clock.advance(1ms);
    // What is saved is the size at the moment the second is over, not the one that started it,
    // rounded to whole pixels: 1200.5 becomes 1201 and 564.4 becomes 564.
    EXPECT_EQ(saver.step({1200.5f, 564.4f}, BASE, saved, clock.now()), (settings::Pair{1201, 564}));
    // The next change starts a new second.
    EXPECT_EQ(saver.step({1300, 611}, BASE, settings::Pair{1201, 564}, clock.now()), std::nullopt);
    clock.advance(1s);
    EXPECT_EQ(saver.step({1300, 611}, BASE, settings::Pair{1201, 564}, clock.now()), (settings::Pair{1300, 611}));
}

TEST(SizeSaver, SizeBackToTheSavedOneInTimeIsNotSaved) {
    clock::ManualClock clock;
    SizeSaver saver;
    const std::optional<settings::Pair> saved = settings::Pair{1000, 470};
    EXPECT_EQ(saver.step({1100, 517}, BASE, saved, clock.now()), std::nullopt);
    clock.advance(500ms);
    // Being back at the saved size drops the running wait. Without that, the step at 1300 ms would
    // save at once instead of starting a new second.
    EXPECT_EQ(saver.step({1000, 470}, BASE, saved, clock.now()), std::nullopt);
    clock.advance(800ms);
    EXPECT_EQ(saver.step({1100, 517}, BASE, saved, clock.now()), std::nullopt);
}

TEST(SizeSaver, SizeBelowTheMinimumIsNeverSaved) {
    clock::ManualClock clock;
    SizeSaver saver;
    const Size min = minimum_size(1.25f);  // 1250 × 587.5: a 588-pixel-high window is the least
    // Too small on both sides, on the width alone by one pixel, and on the height alone by half a
    // pixel: one short side is enough to refuse the size.
    for (const Size small : {Size{1, 1}, Size{1249, 700}, Size{1300, 587}}) {
        EXPECT_EQ(saver.step(small, min, std::nullopt, clock.now()), std::nullopt);
        clock.advance(2s);
        EXPECT_EQ(saver.step(small, min, std::nullopt, clock.now()), std::nullopt) << small.w << "×" << small.h;
    }
    // Time spent below the minimum does not count towards the second, so the first acceptable size
    // has to wait its own.
    EXPECT_EQ(saver.step({1250, 588}, min, std::nullopt, clock.now()), std::nullopt);
    clock.advance(1s);
    EXPECT_EQ(saver.step({1250, 588}, min, std::nullopt, clock.now()), (settings::Pair{1250, 588}));
}

TEST(MinimumSize, BaseTimesAUsableScale) {
    EXPECT_EQ(minimum_size(std::nullopt), BASE);
    EXPECT_EQ(minimum_size(1.5f), (Size{1500, 705}));
    // Never more than the room on the screen.
    EXPECT_EQ(minimum_size(1.5f, Size{1366, 742}), (Size{1366, 705}));
    // The room caps each side by itself and only when it is smaller; the 1366 × 705 above keeps
    // its full height although the width was cut.
    EXPECT_EQ(minimum_size(1.5f, Size{1920, 1050}), (Size{1500, 705}));
    EXPECT_EQ(minimum_size(std::nullopt, Size{800, 450}), (Size{800, 450}));
    EXPECT_EQ(minimum_size(1.5f, Size{0, 0}), (Size{1500, 705}));  // no room known
    EXPECT_EQ(minimum_size(0.0f), BASE);
    // NaN fails every ordered comparison, so a check that only refused values below or above the
    // limits would let it through.
    EXPECT_EQ(minimum_size(std::nanf("")), BASE);
    // Both ends of the usable range, 0.5 and 4, belong to it.
    EXPECT_EQ(interface_scale(0.5f), 0.5f);
    EXPECT_EQ(interface_scale(4.0f), 4.0f);
    EXPECT_EQ(interface_scale(0.49f), std::nullopt);
    EXPECT_EQ(interface_scale(4.01f), std::nullopt);
    // The zoom never follows an unusable scale: the automatic one is taken instead.
    EXPECT_EQ(zoom_change(0.0f, {1000, 470}, 1.0f), std::nullopt);
    // The automatic zoom of 1500 × 705 is 1.5, which shows that the fallback is computed from the
    // content and is not simply 1.
    EXPECT_EQ(zoom_change(-1.0f, {1500, 705}, 1.0f), 1.5f);
    EXPECT_EQ(resize_for_scale(0.0f, {1000, 470}, 1.0f, std::nullopt).min, BASE);
}

TEST(SizeSaver, NoSavedSizeCountsAsDifferent) {
    clock::ManualClock clock;
    SizeSaver saver;
    // Even the base size is saved after its second when nothing was stored before.
    EXPECT_EQ(saver.step({1000, 470}, BASE, std::nullopt, clock.now()), std::nullopt);
    clock.advance(1s);
    EXPECT_EQ(saver.step({1000, 470}, BASE, std::nullopt, clock.now()), (settings::Pair{1000, 470}));
}

}  // namespace

namespace {

TEST(MainWindowOptions, IconThatDoesNotDecodeLeavesTheWindowWithout) {
    const settings::Settings s;
    // Starts like a PNG but breaks off after the first four signature bytes, so a matching start
    // alone must not yield an icon.
    const unsigned char junk[] = {0x89, 'P', 'N', 'G', 0, 1, 2, 3};
    EXPECT_FALSE(main_window_options(s, junk).icon);
    EXPECT_FALSE(main_window_options(s).icon);

    const auto path = std::filesystem::temp_directory_path() / "kestrin-icon-test.png";
    // 24 bytes are 2 × 3 pixels of four bytes each. The sides differ so that swapping width and
    // height would be noticed.
    ASSERT_TRUE(write_image(path, host::Image{2, 3, std::vector<uint8_t>(24, 7)}));
    const auto bytes = files::read_all(path);
    // Removed before the result is checked, because a failing ASSERT returns at once and would
    // leave the file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(bytes);
    // The span only borrows the bytes, so they have to outlive this call.
    const auto o = main_window_options(s, std::span(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size()));
    ASSERT_TRUE(o.icon);
    EXPECT_EQ(o.icon->width, 2);
    EXPECT_EQ(o.icon->height, 3);
}

}  // namespace
