/*
 * Checks an automated screenshot run and the image functions it ends in, without opening a window.
 * A manual clock supplies the time and each call of step plays one drawn frame, whose answer says
 * whether to focus, what to capture and what to log. The paths in Screenshots are the shared
 * state: a capture stays open until its path is reset, and finished and past_deadline read what is
 * left to decide when the run closes. The later tests pass small images through unpremultiply,
 * write_image and save_screenshots, using real files in a temporary directory.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/clock/clock.h"
#include "core/files/files.h"
#include "core/ui/ui.h"
#include "stb_image.h"
#include "support/temp_home.h"

using namespace kestrin;
using namespace kestrin::ui;
using namespace std::chrono_literals;
using Step = Screenshots::Step;

namespace {

struct Automation : ::testing::Test {
    clock::ManualClock clock;
    Screenshots shots;
    // Sets the paths a run would be given and starts its time at the present clock value. With
    // neither path the run is not automated, which is what keeps step, past_deadline and finished
    // quiet in the last of these tests.
    void start(bool main, bool overlay) {
        if (main) shots.main_path = "/tmp/main.png";
        if (overlay) shots.overlay_path = "/tmp/overlay.png";
        shots.automated_run = main || overlay;
        shots.started = clock.now();
    }
};

TEST_F(Automation, FocusesForThreeAndAHalfSecondsThenCapturesOnce) {
    start(true, true);
    EXPECT_EQ(shots.step(clock.now(), true, true), (Step{.focus = true}));
    clock.advance(3499ms);
    EXPECT_EQ(shots.step(clock.now(), true, true), (Step{.focus = true}));
    clock.advance(1ms);
    EXPECT_EQ(shots.step(clock.now(), true, true), (Step{.capture_main = true, .capture_overlay = true}));
    // The paths are still set here, so it is the earlier request and not a missing path that keeps
    // the capture from being asked for twice.
    EXPECT_EQ(shots.step(clock.now(), true, true), Step{});
    // Not finished until both paths are used up.
    EXPECT_FALSE(shots.finished());
    shots.main_path.reset();
    EXPECT_FALSE(shots.finished());
    shots.overlay_path.reset();
    EXPECT_TRUE(shots.finished());
    EXPECT_FALSE(shots.finished());  // the close is given once
}

TEST_F(Automation, OverlayOffDropsItsPathWithALogLine) {
    start(false, true);
    EXPECT_EQ(shots.step(clock.now(), false, false),
              (Step{.focus = true, .log = {"Screenshot: overlay is off (Settings) – skipping it."}}));
    EXPECT_FALSE(shots.overlay_path);
    // Counting starts at 2 because the step above, which dropped the overlay path, was already the
    // first frame.
    for (int frame = 2; frame < SCREENSHOT_SETTLED_FRAMES; ++frame)
        EXPECT_EQ(shots.step(clock.now(), false, false), (Step{.focus = true}));
    clock.advance(3500ms);
    EXPECT_EQ(shots.step(clock.now(), false, false), Step{});
    // Nothing was left to capture: the automated run ends.
    EXPECT_TRUE(shots.finished());
}

// The overlay is switched on but has no window. Its path is therefore kept through the early
// frames, in case the window still appears, and dropped only in the frame that captures; otherwise
// finished would wait for an image that cannot come.
TEST_F(Automation, OverlayCaptureWithNoOverlayWindowIsDroppedSoTheRunEnds) {
    start(true, true);
    for (int frame = 1; frame < SCREENSHOT_SETTLED_FRAMES; ++frame)
        EXPECT_EQ(shots.step(clock.now(), true, false), (Step{.focus = true}));
    clock.advance(3500ms);
    EXPECT_EQ(shots.step(clock.now(), true, false),
              (Step{.capture_main = true, .log = {"Screenshot: no overlay window is shown – skipping it."}}));
    shots.main_path.reset();  // written by the main window
    EXPECT_TRUE(shots.finished());
}

TEST_F(Automation, DeadlineEndsARunWhoseCaptureNeverArrives) {
    // The first frame may come late (a slow start): the capture still gets its whole wait.
    for (auto first_frame : {3500ms, 20000ms}) {
        SCOPED_TRACE(first_frame.count());
        // A fresh object clears the captured state, the frame count and the given close of the
        // previous round, while the clock runs on; start then takes the new start time from it.
        shots = {};
        start(true, false);
        clock.advance(first_frame);
        // The first frames are never captured: a table shown in them has not fitted its content.
        for (int frame = 1; frame < SCREENSHOT_SETTLED_FRAMES; ++frame)
            EXPECT_EQ(shots.step(clock.now(), true, false), (Step{.focus = true}));
        EXPECT_EQ(shots.step(clock.now(), true, false), (Step{.capture_main = true}));
        std::vector<std::string> log;
        // The wait is measured from the frame that asked for the capture. With a first frame at 20
        // s, a deadline measured from the start would have used up part of it already.
        clock.advance(SCREENSHOT_DEADLINE - 1ms);
        EXPECT_FALSE(shots.past_deadline(clock.now(), log));
        clock.advance(1ms);
        EXPECT_TRUE(shots.past_deadline(clock.now(), log));
        EXPECT_EQ(log, std::vector<std::string>{"Screenshot: /tmp/main.png was not written in time – closing."});
        // Either way of ending the run gives the close only once, so after the deadline has given
        // it neither function answers true again.
        EXPECT_FALSE(shots.past_deadline(clock.now(), log));
        EXPECT_FALSE(shots.finished());
    }
}

TEST_F(Automation, DeadlineEndsARunWhoseWindowNeverDraws) {
    start(true, false);
    std::vector<std::string> log;
    // No step is ever called, so there is no capture time to measure from; the limit is the normal
    // capture time after the start plus the whole wait.
    clock.advance(SCREENSHOT_AFTER + SCREENSHOT_DEADLINE - 1ms);
    EXPECT_FALSE(shots.past_deadline(clock.now(), log));
    clock.advance(1ms);
    EXPECT_TRUE(shots.past_deadline(clock.now(), log));
    EXPECT_EQ(log, std::vector<std::string>{"Screenshot: /tmp/main.png was not written in time – closing."});
}

// A frame that shows a result a worker is still making (a tile's last scene) is not captured, nor
// the first finished frames after it (a table shown for the first time fits its columns and its
// scroll bar in later frames); the third finished frame in a row is. A worker that never finishes
// cannot keep the run open past the deadline.
TEST_F(Automation, CapturesWaitForFramesInARowWithoutUnfinishedResults) {
    start(true, false);
    for (int frame = 1; frame < SCREENSHOT_SETTLED_FRAMES; ++frame)
        EXPECT_EQ(shots.step(clock.now(), true, false, false), (Step{.focus = true}));
    clock.advance(3500ms);
    // The fourth argument reports an unfinished result. It sets the count of finished frames back
    // to none, so the two good frames above no longer help even though the capture time has come.
    EXPECT_EQ(shots.step(clock.now(), true, false, true), (Step{.focus = true}));
    clock.advance(5s);
    EXPECT_EQ(shots.step(clock.now(), true, false, true), (Step{.focus = true}));
    for (int frame = 1; frame < SCREENSHOT_SETTLED_FRAMES; ++frame)
        EXPECT_EQ(shots.step(clock.now(), true, false, false), (Step{.focus = true}));
    EXPECT_FALSE(shots.finished());
    EXPECT_EQ(shots.step(clock.now(), true, false, false), (Step{.capture_main = true}));
    // Captured once: a later unfinished frame changes nothing.
    EXPECT_EQ(shots.step(clock.now(), true, false, true), Step{});

    shots = {};
    start(true, false);
    std::vector<std::string> log;
    clock.advance(SCREENSHOT_AFTER + SCREENSHOT_DEADLINE - 1ms);
    // Only an unfinished frame is drawn, so no capture is requested and the limit still counts
    // from the start, as if nothing had been drawn.
    EXPECT_EQ(shots.step(clock.now(), true, false, true), (Step{.focus = true}));
    EXPECT_FALSE(shots.past_deadline(clock.now(), log));
    clock.advance(1ms);
    EXPECT_TRUE(shots.past_deadline(clock.now(), log));
    EXPECT_EQ(log, std::vector<std::string>{"Screenshot: /tmp/main.png was not written in time – closing."});
}

TEST_F(Automation, WithoutVariablesNothingHappens) {
    start(false, false);
    clock.advance(20s);
    std::vector<std::string> log;
    EXPECT_EQ(shots.step(clock.now(), true, true), Step{});
    EXPECT_FALSE(shots.past_deadline(clock.now(), log));
    EXPECT_FALSE(shots.finished());
}

TEST(Unpremultiply, DividesOutPartialAlphaOnly) {
    // Four pixels, one per case: alpha 0 cannot be divided by and stays, alpha 255 needs no
    // change, and alpha 128 turns 64 into 64 * 255 / 128 = 127.5, rounded to 128. With alpha 100
    // the value 200 would become 510 and is held at 255.
    host::Image image{4, 1, {10, 20, 30, 0, 10, 20, 30, 255, 64, 32, 128, 128, 200, 100, 0, 100}};
    const host::Image out = unpremultiply(image);
    EXPECT_EQ(out.rgba, (std::vector<uint8_t>{10, 20, 30, 0, 10, 20, 30, 255, 128, 64, 255, 128, 255, 255, 0, 100}));
}

// The directory path is taken from tmp, so tmp must stay declared before dir.
struct InTempDir : ::testing::Test {
    test_support::TempDir tmp{"kestrin-shot"};
    const std::filesystem::path dir = tmp.path();
};

using WriteImage = InTempDir;

TEST_F(WriteImage, EncodesByExtension) {
    const host::Image image{3, 2, std::vector<uint8_t>(3 * 2 * 4, 200)};
    // The upper-case extension must work like the lower-case one. Only the dimensions are compared
    // after decoding, because JPEG does not keep exact pixel values.
    for (const char* name : {"a.png", "b.PNG", "c.jpg", "d.bmp", "e.tga"}) {
        ASSERT_TRUE(write_image(dir / name, image)) << name;
        auto bytes = files::read_all(dir / name);
        ASSERT_TRUE(bytes);
        int w = 0, h = 0, n = 0;
        unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes->data()),
                                                  static_cast<int>(bytes->size()), &w, &h, &n, 4);
        ASSERT_NE(px, nullptr) << name;
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 2);
        stbi_image_free(px);
    }
}

TEST_F(WriteImage, RefusesShortPixelsUnknownExtensionAndUnwritablePaths) {
    // A 3 by 2 image needs 3 * 2 * 4 = 24 bytes, so 23 is one short and must be refused before the
    // encoder reads past the end.
    EXPECT_EQ(write_image(dir / "a.png", host::Image{3, 2, std::vector<uint8_t>(23)}).error(), "bad image size");
    const host::Image image{1, 1, {1, 2, 3, 4}};
    EXPECT_EQ(write_image(dir / "a.gif", image).error(), "unsupported file extension: .gif");
    EXPECT_FALSE(write_image(dir / "missing" / "a.png", image));
}

using SaveScreenshots = InTempDir;

TEST_F(SaveScreenshots, EachViewportUsesUpItsOwnPathAndAFailureCountsAsUsed) {
    std::optional<std::filesystem::path> main = dir / "main.png";
    // The parent directory does not exist, so writing fails. The path must be cleared all the
    // same, or the run would wait for it until the deadline.
    std::optional<std::filesystem::path> overlay = dir / "missing" / "overlay.png";
    const host::Image image{2, 2, std::vector<uint8_t>(16, 255)};
    save_screenshots(main, overlay, {{"overlay", image}});
    EXPECT_FALSE(overlay);
    EXPECT_TRUE(main);
    // The overlay image arrives again with its path already used up and is passed over, while the
    // main image is written.
    save_screenshots(main, overlay, {{std::string(host::MAIN_VIEWPORT), image}, {"overlay", image}});
    EXPECT_FALSE(main);
    EXPECT_TRUE(std::filesystem::exists(dir / "main.png"));
}

}  // namespace
