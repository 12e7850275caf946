// The overlay windows in the program's own frame loop under a virtual display: the real desktop
// keeps whole pixels, so an overlay whose wanted frame has fractions must still come to rest once
// placed instead of being sent its frame again every frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "core/i18n/i18n.h"
#include "core/settings/settings.h"
#include "core/ui/ui.h"
#include "core/ui/window/window.h"
#include "support/frame_script.h"
#include "support/temp_home.h"
#include "support/xvfb.h"

namespace kestrin::ui::overlay {
namespace {

using P = settings::OverlayPos;

TEST(OverlayWindowsDriven, AStatusOverlayWithFractionalFrameIsSentNoMoreFramesOncePlaced) {
    test_support::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb could not be started";
    test_support::TempHome home{"kestrin-overlay-frames"};
    settings::Settings loaded;
    loaded.ui_scale = 1.0f;
    loaded.window_size = settings::Pair{1200, 700};

    struct Case {
        const char* name;
        const char* language;
        P pos;
        std::optional<settings::Pair> spot;
        bool one_line;
    };
    const Case cases[] = {
        {"at the right, 125 %", "en", P::Right, std::nullopt, false},
        {"German at the default spot, 125 %", "de", P::TopRight, std::nullopt, false},
        {"placed by hand in one line, 125 %", "en", P::TopRight, settings::Pair{0.37f, 0.61f}, true},
    };
    test_support::FrameScript script;
    auto start = std::make_shared<std::uint64_t>(0);
    auto placed = std::make_shared<std::uint64_t>(0);
    for (const Case& c : cases) {
        script.wait_for([c, start](App& app) {
            i18n::set(i18n::Language(c.language));
            app.settings.overlay = c.pos;
            app.settings.overlay_spot = c.spot;
            app.settings.overlay_style.scale = 1.25f;
            app.settings.overlay_style.one_line = c.one_line;
            *start = mac::frames_sent();
            return true;
        });
        // Moved to its new frame, and drawn there a while (its measured size may still grow it).
        script.wait_for([start](App&) { return mac::frames_sent() > *start; });
        script.frames_idle(6);
        script.wait_for([placed](App&) {
            *placed = mac::frames_sent();
            return true;
        });
        script.frames_idle(12);
        script.wait_for([c, placed](App&) {
            EXPECT_EQ(mac::frames_sent(), *placed) << c.name;
            return true;
        });
    }
    test_support::run_main_window(loaded, "play", script);
    i18n::set(i18n::Language("en"));
}

}  // namespace
}  // namespace kestrin::ui::overlay
