/*
 * Drives notify::Notifier with a hand-moved clock and fake senders, and checks both what is sent
 * and what is logged. An alert passes the caller's switch and a limit per kind, is logged in
 * English, and is then handed to an executor that sends the translated text; send_now skips the
 * switch and the limit. Most tests run that work inline, so results can be read as soon as the
 * call returns, while one uses real threads to show that the caller isn't held up. Two more use
 * the platform's own sender with the session bus variables taken away. The language and the
 * environment belong to the whole process, so the tests that change them put them back.
 */
#include "core/notify/notify.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/i18n/i18n.h"
#include "core/log/log.h"
#include "core/thread/thread.h"
#include "support/env_guard.h"

using namespace kestrin;
using namespace std::chrono_literals;
using notify::Alert;

namespace {

struct Sent {
    std::string title;
    std::string body;
    bool operator==(const Sent&) const = default;
};

// Stands in for the desktop: it records every attempt and returns whatever outcome the test has
// set. The mutex guards the vectors, though tests read them directly once inline work has
// finished.
struct FakeSender final : notify::Sender {
    std::mutex mu;
    std::vector<Sent> sent;
    std::vector<std::string> identities;
    std::optional<std::string> fail_with;
    std::atomic<bool> answering{true};

    std::expected<void, std::string> set_identity(std::string_view id) override {
        std::lock_guard l(mu);
        identities.emplace_back(id);
        return {};
    }
    std::expected<void, std::string> send(std::string_view title, std::string_view body) override {
        std::lock_guard l(mu);
        // Recorded before the failure is returned, so a failed send still counts as an attempt in
        // sent.
        sent.push_back({std::string(title), std::string(body)});
        if (fail_with) return std::unexpected(*fail_with);
        return {};
    }
    // While this is false the notifier is expected to call neither send nor set_identity.
    bool answers() override { return answering; }
    std::vector<std::string> bodies() {
        std::lock_guard l(mu);
        std::vector<std::string> out;
        for (const auto& s : sent) out.push_back(s.body);
        return out;
    }
};

// Runs each notification's work inline, so the test sees its effect at once.
void inline_executor(std::function<void()> work) { work(); }

// A path with no application bundle around it, so tests using it register no identity.
std::optional<std::string> outside_bundle() { return "/usr/local/bin/kestrin-connect"; }

// Lines written to standard error while `f` runs.
template <class F>
std::string stderr_of(F&& f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

// The lines of a log without their "HH:MM:SS " time.
std::vector<std::string> lines_of(const std::string& log) {
    // Splits at newlines and cuts the first nine characters, eight of time and one space. A last
    // line without a newline is kept, and one shorter than nine characters is passed through
    // whole.
    std::vector<std::string> out;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        out.push_back(line.size() >= 9 ? line.substr(9) : line);
        start = end + 1;
    }
    return out;
}

// The clock and sender are declared before the notifier because members are built in that order
// and it is constructed from them. The language is set to English before and after each test, so
// one that switches to German can't affect the next.
struct NotifyFixture : testing::Test {
    clock::ManualClock clock;
    FakeSender sender;
    notify::Notifier notifier{clock, sender, inline_executor, outside_bundle};

    void SetUp() override { i18n::set(i18n::Language("en")); }
    void TearDown() override { i18n::set(i18n::Language("en")); }
};

}  // namespace

TEST_F(NotifyFixture, OneNotificationPerKindPerSixtySecondsCountedFromTheLastShown) {
    // The calls fall at 0, 59, 61 and 120.999 seconds. The first and third are shown. The third
    // passes because it is 61 s after the last one shown; counted from the dropped one at 59 it
    // would be only 2 s and would be held back. The fourth is 59.999 s after the third, still
    // under sixty.
    std::string log = stderr_of([&] {
        notifier.alert(Alert::GsproLost, "GSPro connection lost", true);
        clock.advance(59s);
        notifier.alert(Alert::GsproLost, "GSPro connection lost", true);  // dropped
        clock.advance(2s);                                                 // 61 s after the first
        notifier.alert(Alert::GsproLost, "GSPro connection lost", true);
        clock.advance(59s + 999ms);  // 59 whole seconds after the one shown
        notifier.alert(Alert::GsproLost, "GSPro connection lost", true);
    });
    EXPECT_EQ(sender.bodies(), (std::vector<std::string>{"GSPro connection lost", "GSPro connection lost"}));
    // Dropped alerts leave no log line.
    size_t lines = 0;
    // Moving one past each match keeps find from returning the same place forever. The newline in
    // the pattern ties the match to the end of a log line.
    for (size_t at = 0; (at = log.find("Notification: GSPro connection lost\n", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 2u);
}

// The clock stands still, so three different kinds pass at the same instant and only the repeated
// R10Lost is dropped.
TEST_F(NotifyFixture, TheLimitIsCountedPerKind) {
    notifier.alert(Alert::GsproLost, "GSPro connection lost", true);
    notifier.alert(Alert::NotDelivered, "Shot was not delivered to GSPro", true);
    notifier.alert(Alert::R10Lost, "R10 connection lost", true);
    notifier.alert(Alert::R10Lost, "R10 connection lost", true);
    EXPECT_EQ(sender.bodies(), (std::vector<std::string>{"GSPro connection lost", "Shot was not delivered to GSPro",
                                                         "R10 connection lost"}));
}

// The last argument is the switch. Had the refused alert started the sixty seconds for its kind,
// the second one, sent with the clock unmoved, would be dropped.
TEST_F(NotifyFixture, AlertWhileSwitchedOffLeavesNoTrace) {
    std::string log = stderr_of([&] { notifier.alert(Alert::BatteryLow, "R10 battery low (12 %)", false); });
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_EQ(log, "");
    // The table was not touched: once on, the next alert of that kind is shown at once.
    notifier.alert(Alert::BatteryLow, "R10 battery low (11 %)", true);
    EXPECT_EQ(sender.bodies(), std::vector<std::string>{"R10 battery low (11 %)"});
}

// Two identical tests go out at the same instant, and the alert after them is still shown, so
// send_now neither obeys the limit nor uses it up.
TEST_F(NotifyFixture, TestNotificationIgnoresSwitchAndLimitAndHoldsNothingBack) {
    std::string log = stderr_of([&] {
        notifier.send_now("Notifications are working.");
        notifier.send_now("Notifications are working.");
        notifier.alert(Alert::DeviceError, "Device error", true);
    });
    EXPECT_EQ(sender.bodies(), (std::vector<std::string>{"Notifications are working.", "Notifications are working.",
                                                         "Device error"}));
    EXPECT_NE(log.find("Notification (test): Notifications are working.\n"), std::string::npos);
}

TEST_F(NotifyFixture, TitleIsTheApplicationNameAndTextIsTranslatedKeepingTheBracketedDetail) {
    i18n::set(i18n::Language("de"));
    std::string log = stderr_of([&] {
        notifier.alert(Alert::BatteryLow, "R10 battery low (7 %)", true);
        notifier.alert(Alert::GsproLost, "GSPro connection lost", true);
        notifier.send_now("Notifications are working.");
    });
    // The detail in brackets changes from alert to alert, so the translation has to match the text
    // around it and carry "(7 %)" over as it is.
    EXPECT_EQ(sender.sent, (std::vector<Sent>{{"Kestrin Connect", "R10-Akku schwach (7 %)"},
                                              {"Kestrin Connect", "GSPro-Verbindung verloren"},
                                              {"Kestrin Connect", "Mitteilungen funktionieren."}}));
    // The log keeps the English text.
    EXPECT_NE(log.find("Notification: R10 battery low (7 %)\n"), std::string::npos);
}

TEST_F(NotifyFixture, FailedSendIsLoggedOnceAndStillCountsForTheLimit) {
    sender.fail_with = "no notification service";
    std::string log = stderr_of([&] {
        notifier.alert(Alert::R10Lost, "R10 connection lost", true);
        clock.advance(30s);
        notifier.alert(Alert::R10Lost, "R10 connection lost", true);
    });
    // One attempt, not two: the failure at 0 s counts as shown, so the alert at 30 s is held back
    // rather than retried.
    EXPECT_EQ(sender.sent.size(), 1u);
    EXPECT_NE(log.find("Notification failed: no notification service\n"), std::string::npos);
}

TEST_F(NotifyFixture, WithoutANotificationServiceOnePlainLineIsLoggedAndNothingIsSent) {
    sender.answering = false;
    std::string log = stderr_of([&] {
        notifier.alert(Alert::GsproLost, "GSPro connection lost", true);
        notifier.send_now("Notifications are working.");
        notifier.alert(Alert::NotDelivered, "Shot was not delivered to GSPro", true);
    });
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_TRUE(sender.identities.empty());
    // Each notification is still logged, in call order. The line about the missing service follows
    // the first one and isn't repeated for the next two.
    EXPECT_EQ(lines_of(log), (std::vector<std::string>{"Notification: GSPro connection lost",
                                                        "Notifications: no notification service answers; none are shown",
                                                        "Notification (test): Notifications are working.",
                                                        "Notification: Shot was not delivered to GSPro"}));
    // A service that answers later shows the next one.
    sender.answering = true;
    // A kind not used before in this test, so the limit can't be what decides. The same notifier
    // asks the sender again instead of remembering the earlier answer.
    notifier.alert(Alert::R10Lost, "R10 connection lost", true);
    EXPECT_EQ(sender.bodies(), std::vector<std::string>{"R10 connection lost"});
}

// The line break is written to the log as a backslash and an n, so text from a device can't begin
// what looks like a new log entry. The sender still gets the text unchanged.
TEST_F(NotifyFixture, DeviceTextsReachTheLogWithControlCharactersEscaped) {
    std::string log = stderr_of([&] { notifier.alert(Alert::DeviceError, "Tilted\n12:00:00 forged line", true); });
    EXPECT_NE(log.find("Notification: Tilted\\n12:00:00 forged line\n"), std::string::npos);
    EXPECT_EQ(sender.bodies(), std::vector<std::string>{"Tilted\n12:00:00 forged line"});
}

TEST(NotifyIdentity, RegisteredOnceAndOnlyInsideAnApplicationBundle) {
    clock::ManualClock clock;
    struct Case {
        std::optional<std::string> exe;
        std::vector<std::string> identities;
    };
    const Case cases[] = {
        {"/Applications/Kestrin Connect.app/Contents/MacOS/kestrin-connect", {"com.kestrin.connect"}},
        {"/usr/local/bin/kestrin-connect", {}},
        {std::nullopt, {}},
    };
    // Each case gets its own notifier, since registration happens once per notifier: two sends
    // inside the bundle leave one identity. An unknown executable path is treated like one outside
    // a bundle.
    for (const auto& c : cases) {
        FakeSender sender;
        notify::Notifier n(clock, sender, inline_executor, [&] { return c.exe; });
        n.send_now("Notifications are working.");
        n.alert(Alert::GsproLost, "GSPro connection lost", true);
        EXPECT_EQ(sender.identities, c.identities);
        EXPECT_EQ(sender.sent.size(), 2u);  // sent with or without an identity
    }
}

TEST(NotifyThreads, AlertReturnsWhileTheDesktopIsStillBusy) {
    // A sender that holds every send until released, as a slow notification service would.
    struct SlowSender final : notify::Sender {
        std::mutex mu;
        std::condition_variable cv;
        bool released = false;
        int done = 0;
        std::expected<void, std::string> set_identity(std::string_view) override { return {}; }
        std::expected<void, std::string> send(std::string_view, std::string_view) override {
            std::unique_lock l(mu);
            // Waiting gives up the mutex, so both sends can be parked here at once and the caller
            // can still lock it.
            cv.wait(l, [&] { return released; });
            ++done;
            cv.notify_all();
            return {};
        }
    };
    clock::ManualClock clock;
    SlowSender sender;
    // own_thread runs each send away from the caller. With the inline executor the first alert
    // would wait for a release that comes only after it returns, and the test would hang.
    notify::Notifier notifier(clock, sender, notify::Notifier::own_thread(), outside_bundle);
    // Declared last, so it joins the notification threads before what they use goes. They are
    // started from a thread of this group and so belong to it.
    thread::Group threads;
    threads.spawn("caller", [&] {
        notifier.alert(Alert::GsproLost, "GSPro connection lost", true);
        notifier.send_now("Notifications are working.");
        std::unique_lock l(sender.mu);
        // Read under the lock and before released is set, so no send can have finished, however
        // the threads are scheduled.
        EXPECT_EQ(sender.done, 0);
        sender.released = true;
        // Senders and caller wait on the same condition variable for different things, so everyone
        // is woken and each rechecks its own condition. The caller's wait lets go of the mutex,
        // which the senders need to finish.
        sender.cv.notify_all();
        sender.cv.wait(l, [&] { return sender.done == 2; });
    });
    EXPECT_EQ(threads.stop(), std::vector<std::string>{});
}

// This goes through the free function, which takes its switch from notify::ENABLED instead of an
// argument. Off, it writes no log line either.
TEST(NotifySwitch, ProcessWideAlertDoesNothingWhileTheSwitchIsOff) {
    notify::ENABLED = false;
    std::string log = stderr_of([] { notify::alert(Alert::NotDelivered, "Shot was not delivered to GSPro"); });
    EXPECT_EQ(log, "");
}

TEST(NotifyLinux, SendingWithoutANotificationServiceFailsQuietly) {
    // No session bus to reach: the send reports an error instead of blocking or crashing.
    struct EnvGuard {
        std::vector<std::pair<std::string, std::optional<std::string>>> saved;
        void unset(const char* name) {
            const char* v = std::getenv(name);
            saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(name);
        }
        // Runs on every way out of the test, including the early return made by GTEST_SKIP. A
        // variable that was not set before is removed again rather than left as an empty string.
        ~EnvGuard() {
            for (auto& [k, v] : saved) {
                if (v) {
                    setenv(k.c_str(), v->c_str(), 1);
                } else {
                    unsetenv(k.c_str());
                }
            }
        }
    } env;
    env.unset("DBUS_SESSION_BUS_ADDRESS");
    env.unset("DISPLAY");
    env.unset("WAYLAND_DISPLAY");
    // Unset first only so that the old value is saved; the next line then points it at a folder
    // that isn't expected to exist.
    env.unset("XDG_RUNTIME_DIR");
    setenv("XDG_RUNTIME_DIR", "/nonexistent-kestrin-runtime", 1);
    auto r = notify::platform_sender().send("Kestrin Connect", "GSPro connection lost");
    if (r) GTEST_SKIP() << "a notification service is reachable here";
    EXPECT_FALSE(r.error().empty());
}

// The same outcome as with the fake sender that doesn't answer, but here the platform's sender has
// to find out by itself that nothing is there.
TEST(NotifyLinux, WithoutASessionBusTheLogHasOnePlainLine) {
    // As under a virtual display: no session bus to reach, nor one to start.
    test_support::EnvGuard bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    test_support::EnvGuard display("DISPLAY", std::nullopt);
    test_support::EnvGuard wayland("WAYLAND_DISPLAY", std::nullopt);
    test_support::EnvGuard runtime("XDG_RUNTIME_DIR", "/nonexistent-kestrin-runtime");
    clock::ManualClock clock;
    notify::Notifier notifier(clock, notify::platform_sender(), inline_executor, outside_bundle);
    std::string log = stderr_of([&] {
        notifier.alert(Alert::GsproLost, "GSPro connection lost", true);
        notifier.send_now("Notifications are working.");
    });
    EXPECT_EQ(lines_of(log), (std::vector<std::string>{"Notification: GSPro connection lost",
                                                        "Notifications: no notification service answers; none are shown",
                                                        "Notification (test): Notifications are working."}));
}

TEST(LogEscape, ControlCharactersAreEscapedAndTheRestKept) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain text – ⚠️ ok", "plain text – ⚠️ ok"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {std::string("nul\0end", 7), "nul\\u{00}end"},
        {"esc\x1b[31mred", "esc\\u{1B}[31mred"},
        {"del\x7f", "del\\u{7F}"},
        {"c1\xC2\x85next", "c1\\u{85}next"},
        {"nbsp\xC2\xA0kept", "nbsp\xC2\xA0kept"},
        {"bad\xFF" "byte", "bad\xFF" "byte"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(log::escape_controls(in), out);
}
