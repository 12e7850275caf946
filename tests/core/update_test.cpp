/*
 * Checks how one update check turns a source's answer into a stored release, a status and a line
 * on stderr, and how a source is registered once and then asked on another thread. A fake source
 * supplies the answer and can be held inside its check, so the state can be looked at while the
 * check still runs. Release and status live in the process-wide state, which the tests do not
 * reset, so each assertion follows a write made just before it.
 */
#include "core/update/update.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "core/state/state.h"
#include "support/eventually.h"

using namespace kestrin;
using update::CheckResult;
using update::CheckStatus;
using update::Release;

namespace {

struct FakeSource final : update::UpdateSource {
    std::string version = "2.0.0";
    CheckResult answer = std::optional<Release>{};
    // When set, check waits until released.
    bool hold = false;
    // Guards released and finished, which the test and the checking thread share. One condition
    // variable carries signals both ways, the release and the finish, so both sides wait with a
    // predicate.
    std::mutex mu;
    std::condition_variable cv;
    bool released = false;
    bool finished = false;

    std::string installed() const override { return version; }
    CheckResult check() override {
        std::unique_lock l(mu);
        cv.wait(l, [&] { return !hold || released; });
        finished = true;
        cv.notify_all();
        return answer;
    }
};

// Copies both fields under one lock, so the pair belongs to a single moment and the lock is gone
// before anything is compared.
std::pair<std::optional<Release>, std::optional<CheckStatus>> update_state() {
    auto s = state::lock();
    return {s->release, s->update_status};
}

template <class F>
std::string stderr_of(F&& f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

// Counts matches that do not overlap: the search goes on behind the whole match, so "aa" is found
// twice in "aaaa". part must not be empty, or the position would never advance.
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
    return n;
}

const Release NEWER{"2.0.1", "https://kestrin.example/releases/2.0.1"};

}  // namespace

TEST(UpdateCheck, EachAnswerIsLoggedAndKeptInTheState) {
    struct Case {
        CheckResult answer;
        std::optional<Release> release;
        CheckStatus status;
        std::string line;
    };
    const Case cases[] = {
        {std::optional<Release>{NEWER}, NEWER, CheckStatus::available(),
         "Update available: 2.0.1 (https://kestrin.example/releases/2.0.1)\n"},
        {std::optional<Release>{}, std::nullopt, CheckStatus::up_to_date(), "No update available.\n"},
        {std::optional<Release>{NEWER}, NEWER, CheckStatus::available(), "Update available: 2.0.1"},
        {std::unexpected(std::string("latest.json answered HTTP 204")), std::nullopt,
         CheckStatus::failed("latest.json answered HTTP 204"), "Update check failed: latest.json answered HTTP 204\n"},
    };
    // Run in order: a stored release is replaced by each later answer, and cleared by one
    // without a release or by a failure.
    for (const auto& c : cases) {
        FakeSource source;
        source.answer = c.answer;
        std::string log = stderr_of([&] { update::run_check(source); });
        auto [release, status] = update_state();
        EXPECT_EQ(release, c.release);
        EXPECT_EQ(status, c.status);
        // A substring match, so text written before the message does not matter; where the
        // expected line ends in a newline, it also pins the end of the message.
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
}

TEST(UpdateCheck, FailureTextReachesTheLogOnOneLine) {
    FakeSource source;
    source.answer = std::unexpected(std::string("bad\nline"));
    std::string log = stderr_of([&] { update::run_check(source); });
    EXPECT_NE(log.find("Update check failed: bad\\nline\n"), std::string::npos) << log;
    // Only the log line is escaped; the status keeps the real line break.
    EXPECT_EQ(update_state().second, CheckStatus::failed("bad\nline"));
}

// The registered source is process-wide and set once, so its whole life is one test.
TEST(UpdateRegistry, FirstSourceStaysAndChecksRunInTheBackground) {
    EXPECT_EQ(update::installed(), "1.2.0");
    // Nothing registered: no check, the status stays as it was.
    state::set_update_status(CheckStatus::up_to_date());
    update::check_in_background();
    EXPECT_EQ(update_state().second, CheckStatus::up_to_date());

    auto owned = std::make_unique<FakeSource>();
    // Moving the unique_ptr hands over the same object, so this reference still reaches the source
    // once the registry owns it. hold and answer are set before any check can read them.
    FakeSource& source = *owned;
    source.hold = true;
    source.answer = std::optional<Release>{NEWER};
    update::register_source(std::move(owned));
    EXPECT_EQ(update::installed(), "2.0.0");

    auto second = std::make_unique<FakeSource>();
    second->version = "9.9.9";
    std::string log = stderr_of([&] { update::register_source(std::move(second)); });
    EXPECT_EQ(count(log, "An update source is already registered; the new one is ignored.\n"), 1u);
    EXPECT_EQ(update::installed(), "2.0.0");

    // Checking is set before the call returns, while the source is still asking.
    update::check_in_background();
    EXPECT_EQ(update_state().second, CheckStatus::checking());
    {
        // The flag changes under the mutex, so the check either has yet to test it or is already
        // waiting, and the wake-up cannot be missed.
        std::unique_lock l(source.mu);
        source.released = true;
        source.cv.notify_all();
        source.cv.wait(l, [&] { return source.finished; });
    }
    // The thread sets the state right after the source answers.
    EXPECT_TRUE(test_support::eventually([&] { return update_state().second != CheckStatus::checking(); }));
    EXPECT_EQ(update_state(), std::make_pair(std::optional<Release>{NEWER}, std::optional<CheckStatus>{CheckStatus::available()}));
}
