// The log page's copied text, its "Copied" confirmation and the debug switch.
#include <gtest/gtest.h>

#include <chrono>

#include "core/ui/pages/log_view.h"
#include "tests/core/settings_fixture.h"

namespace kestrin::ui {
namespace {

using namespace std::chrono_literals;

// The copied text is one heading line followed by the log lines.
TEST(CopiedLog, HeadsTheLinesWithNameVersionAndPlatform) {
    const std::string head = std::string("Kestrin Connect 2.0.0 (") + std::string(PLATFORM) + ")\n";
    struct Case {
        std::vector<std::string> lines;
        std::string text;
    };
    // The heading keeps its newline even when there are no lines. The lines are joined by newlines
    // with none after the last, so three lines give two newlines below the heading.
    const std::vector<Case> cases = {
        {{}, head},
        {{"10:00:01 one"}, head + "10:00:01 one"},
        {{"10:00:01 one", "10:00:02 two", "10:00:03 three"}, head + "10:00:01 one\n10:00:02 two\n10:00:03 three"},
    };
    for (const auto& c : cases) EXPECT_EQ(copied_log_text("2.0.0", c.lines), c.text);
}

TEST(CopiedLog, ConfirmationShowsForTwoSecondsThenClears) {
    const clock::Instant t0{100s};
    struct Case {
        const char* what;
        clock::Instant now;
        std::optional<clock::Duration> remaining;
        bool still_set;
    };
    // The end is exclusive: at 1999 ms there is 1 ms left, at exactly 2 s nothing. A time before
    // the click counts as zero elapsed, so t0 - 1s gives the full 2 s and not 3 s.
    const std::vector<Case> cases = {
        {"right after the click", t0, 2s, true},
        {"halfway", t0 + 1500ms, 500ms, true},
        {"just before the end", t0 + 1999ms, 1ms, true},
        {"at two seconds", t0 + 2s, std::nullopt, false},
        {"a clock that went back counts as no time", t0 - 1s, 2s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own copy, since copied_remaining clears the time it is given once
        // the two seconds are over.
        std::optional<clock::Instant> copied_at = t0;
        EXPECT_EQ(copied_remaining(copied_at, c.now), c.remaining);
        EXPECT_EQ(copied_at.has_value(), c.still_set);
    }
    // Without a click there is nothing to show, whatever the time.
    std::optional<clock::Instant> never;
    EXPECT_EQ(copied_remaining(never, t0), std::nullopt);
}

TEST(CopiedLog, ASecondClickRestartsTheTwoSeconds) {
    const clock::Instant t0{100s};
    std::optional<clock::Instant> copied_at = t0;
    copied_at = t0 + 1500ms;  // the second click
    // Counted from the second click, 2500 - 1500 = 1000 ms have passed, so 1 s is left. Counted
    // from the first, the confirmation would already be gone.
    EXPECT_EQ(copied_remaining(copied_at, t0 + 2500ms), 1s);
}

TEST(CopiedLog, ButtonIsCaptionPlusFortyAtLeast120Wide) {
    // 50 + 40 = 90 is raised to the minimum of 120, 80 + 40 meets it exactly, and 95.5 + 40 =
    // 135.5 is above it.
    EXPECT_EQ(copy_button_width(50), 120.0f);
    EXPECT_EQ(copy_button_width(80), 120.0f);
    EXPECT_EQ(copy_button_width(95.5f), 135.5f);
}

using DebugSwitch = testing_home::TempHome;

TEST_F(DebugSwitch, TakesEffectAtOnceAndIsSavedInBothCopies) {
    settings::Settings saved, working;
    working.gspro_addr = "10.0.0.2:921";  // an unsaved edit stays unsaved
    std::atomic<bool> flag{false};
    ASSERT_TRUE(set_debug(saved, working, true, flag));
    EXPECT_TRUE(flag.load());
    EXPECT_TRUE(saved.debug);
    EXPECT_TRUE(working.debug);
    // Read back from the file: the switch is on, but the address is still the default, so the
    // saved copy was written and not the working one with its open edit.
    const settings::Settings on_disk = settings::Settings::load();
    EXPECT_TRUE(on_disk.debug);
    EXPECT_EQ(on_disk.gspro_addr, "127.0.0.1:921");

    ASSERT_TRUE(set_debug(saved, working, false, flag));
    EXPECT_FALSE(flag.load());
    EXPECT_FALSE(settings::Settings::load().debug);
}

TEST_F(DebugSwitch, StaysInForceForThisRunWhenTheFileCannotBeWritten) {
    // HOME names a file, so the data folder cannot be made.
    write(home / "file", "x");
    ::setenv("HOME", (home / "file").c_str(), 1);
    settings::Settings saved, working;
    std::atomic<bool> flag{false};
    // Collects the log lines from here on, and lines() below hands them back.
    capture();
    const auto r = set_debug(saved, working, true, flag);
    const auto logged = lines();
    // Stops the test on success, because r.error() below may only be read when there is an error.
    ASSERT_FALSE(r);
    // The flag and both copies change even though the write failed. Only the returned error and
    // the one log line tell of it.
    EXPECT_TRUE(flag.load());
    EXPECT_TRUE(saved.debug);
    EXPECT_TRUE(working.debug);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "Could not save the settings: " + r.error());
}

}  // namespace
}  // namespace kestrin::ui
