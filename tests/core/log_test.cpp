/*
 * Checks what log text looks like once the home folder and mail addresses are masked, and that a
 * written line is the same on standard error and in the ring kept by state. The redaction tests
 * are tables of input and expected text, with the home folder passed in as an argument. The tests
 * built on LogEnv change the real HOME variable instead, because log::home reads the environment
 * at each call. The last test changes TZ, which the whole process shares, and puts it back itself.
 */
#include "core/log/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

#include "core/state/state.h"
#include "core/timetext/timetext.h"
#include "support/env_guard.h"

using namespace kestrin;

namespace {

// Tests that set $HOME get the old value back afterwards.
class LogEnv : public ::testing::Test {
    test_support::EnvGuard home_{"HOME"};
};

}  // namespace

// The home given here ends in a slash, yet "home is /Users/me" still becomes "home is ~", so a
// trailing slash is dropped before matching. A match counts only if the next character can't
// continue the name: a colon, space, slash or the end will do, but not a letter, dot, underscore
// or hyphen.
TEST(LogRedactHome, ReplacesTheHomeFolderOnlyWhereItEndsAName) {
    const std::optional<std::string> home = "/Users/me/";
    struct Case { const char* in; const char* want; };
    const Case cases[] = {
        {"/Users/me/Library/Application Support", "~/Library/Application Support"},
        {"home is /Users/me", "home is ~"},
        {"/Users/me:", "~:"},
        {"/Users/meg/x", "/Users/meg/x"},
        {"/Users/me.old", "/Users/me.old"},
        {"/Users/me_2", "/Users/me_2"},
        {"/Users/me-x", "/Users/me-x"},
        {"/Users/m\xC3\xA9", "/Users/m\xC3\xA9"},
        {"/Users/me\xC3\xA9", "/Users/me\xC3\xA9"},  // a non-ASCII letter continues the name
        {"/Users/me /Users/meg /Users/me/a", "~ /Users/meg ~/a"},
        {"x/Users/me/y", "x~/y"},  // the character before is not looked at
        {"/Users/me/Users/me", "~~"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(log::redact_home(c.in, home), c.want) << c.in;
}

TEST(LogRedactHome, NoHomeOrOnlySlashesLeavesTheTextAlone) {
    for (const std::optional<std::string>& home :
         {std::optional<std::string>{}, std::optional<std::string>{""}, std::optional<std::string>{"/"},
          std::optional<std::string>{"///"}})
        EXPECT_EQ(log::redact("/ /Users/me/x a@b.com", home), "/ /Users/me/x <email>");
}

TEST_F(LogEnv, HomeIsReadAfreshAndMustBeUtf8) {
    setenv("HOME", "/home/anna", 1);
    EXPECT_EQ(log::home(), "/home/anna");
    setenv("HOME", "/home/\xC3\xA9va", 1);
    EXPECT_EQ(log::home(), "/home/\xC3\xA9va");
    // A lone 0xFF byte is never valid UTF-8, so home() gives nothing, just as when HOME is unset.
    // An empty HOME is still returned as an empty string.
    setenv("HOME", "/home/\xFF", 1);
    EXPECT_FALSE(log::home());
    unsetenv("HOME");
    EXPECT_FALSE(log::home());
    setenv("HOME", "", 1);
    EXPECT_EQ(log::home(), "");
}

TEST(LogRedactEmail, MasksAddressesOnly) {
    struct Case { const char* in; const char* want; };
    const Case cases[] = {
        {"write to anna.b+golf@mail.example.com now", "write to <email> now"},
        {"Mail me at a@b.com.", "Mail me at <email>."},
        {"a@b.com-", "<email>-"},
        {"user@localhost", "user@localhost"},
        {"@example.com", "@example.com"},
        {"x @example.com", "x @example.com"},
        {"a@.example.com", "a@.example.com"},
        {"a@example..com", "a@example..com"},
        {"a@b.com@c.org", "<email>@c.org"},
        {"a@b.com and c@d.org", "<email> and <email>"},
        {"j\xC3\xBCrgen@m\xC3\xBCller.de", "<email>"},
        {"\xE5\xB1\xB1\xE7\x94\xB0@\xE4\xBE\x8B\xE3\x81\x88.jp", "<email>"},
        {"(a%b_c-d@x-y.io)", "(<email>)"},
        {"foo@@bar.com", "foo@@bar.com"},
        {"no at sign here.", "no at sign here."},
        {"\xFF" "a@b.com", "\xFF<email>"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(log::redact(c.in, std::nullopt), c.want) << c.in;
}

TEST(LogRedact, HomeFirstThenEmail) {
    EXPECT_EQ(log::redact("/home/me/me@x.org", std::string("/home/me")), "~/<email>");
}

TEST_F(LogEnv, LinesCarryTimeAndTagAndReachTheRingMasked) {
    setenv("HOME", "/home/tester", 1);
    const std::regex time_of_day("^([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$");

    // The time fills columns 0 to 7 and the tag runs from 8 up to column. Both bracketed tags are
    // padded to nine characters, so their texts start together at 17.
    struct Case { void (*fn)(std::string_view); size_t column; const char* tag; };
    const Case cases[] = {
        {log::r10, 17, " [R10]   "},
        {log::gspro, 17, " [GSPro] "},
        {log::info, 9, " "},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        c.fn("\u26A0\uFE0F  Could not read /home/tester/x for a@b.com\nsecond line");
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string line = state::log_lines().back();
        EXPECT_EQ(err, line + "\n");
        EXPECT_TRUE(std::regex_match(line.substr(0, 8), time_of_day)) << line;
        EXPECT_EQ(line.substr(8, c.column - 8), c.tag);
        EXPECT_EQ(line.substr(c.column), "\u26A0\uFE0F  Could not read ~/x for <email>\nsecond line");
    }
}

TEST(LogTimeOfDay, LocalMidnightReadsZeroHours) {
    const char* saved = std::getenv("TZ");
    // The value is copied because the pointer from getenv may no longer hold once setenv replaces
    // TZ.
    const std::optional<std::string> tz = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    EXPECT_EQ(timetext::time_of_day(1792620001), "00:00:01");  // just after midnight, summer time
    EXPECT_EQ(timetext::time_of_day(1774821599), "23:59:59");
    if (tz) setenv("TZ", tz->c_str(), 1);
    else unsetenv("TZ");
    tzset();
}
