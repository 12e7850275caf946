// The second instance's message box: the commands it tries, each against the program this system
// installs, and the way it falls back when one refuses its arguments.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include <fmt/format.h>

#include "core/files/files.h"
#include "core/process/process.h"
#include "core/ui/dialog/dialog.h"
#include "support/env_guard.h"
#include "support/temp_home.h"

using namespace kestrin;
using namespace kestrin::ui::dialog;
using kestrin::test_support::EnvGuard;
using kestrin::test_support::TempDir;

namespace {

// The German message: zenity refused it now and then under a locale that is not UTF-8.
constexpr std::string_view TITLE = "Kestrin Connect";
constexpr std::string_view GERMAN = "Kestrin Connect läuft bereits.";

TEST(DialogMarkup, CharactersWithAMeaningBecomeEntities) {
    EXPECT_EQ(escape_markup("a <b> & \"c\" 'd' läuft"), "a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos; läuft");
    EXPECT_EQ(escape_markup(""), "");
}

TEST(DialogCommands, ZenityRunsUnderAUtf8LocaleWhenTheEnvironmentHasNone) {
    const auto plain = info_commands(TITLE, "a & b", true);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[0], (Command{"zenity", {"--info", "--no-markup", "--title=Kestrin Connect", "--text=a & b"}}));
    EXPECT_EQ(plain[1], (Command{"zenity", {"--info", "--title=Kestrin Connect", "--text=a &amp; b"}}));
    EXPECT_EQ(plain[2].program, "xmessage");
    const auto wrapped = info_commands(TITLE, "a & b", false);
    EXPECT_EQ(wrapped[0], (Command{"env", {"LC_ALL=C.UTF-8", "zenity", "--info", "--no-markup", "--title=Kestrin Connect",
                                           "--text=a & b"}}));
    EXPECT_EQ(wrapped[1].program, "env");
    EXPECT_EQ(wrapped[2], plain[2]);
}

TEST(DialogCommands, LocaleWithoutUtf8IsRecognised) {
    EnvGuard all("LC_ALL", std::string("POSIX"));
    EXPECT_FALSE(utf8_locale());
    ::setenv("LC_ALL", "xx_YY.UTF-8", 1);  // a locale this system does not have
    EXPECT_FALSE(utf8_locale());
    ::setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_TRUE(utf8_locale());
}

// A word for sh, quoted.
std::string sh_word(std::string_view word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// One command run under a locale, with extra arguments that end it by itself.
struct Run {
    Command command;
    std::string locale;
    std::vector<std::string> extra;
};

// Runs commands side by side under one virtual display; answers their exit codes.
std::vector<int> run_on_display(const std::vector<Run>& runs) {
    const TempDir dir("kestrin-dialog-run");
    std::string script;
    for (size_t i = 0; i < runs.size(); ++i) {
        const auto& [c, locale, extra] = runs[i];
        script += "(LC_ALL=" + sh_word(locale) + " " + sh_word(c.program);
        for (const auto& a : c.args) script += " " + sh_word(a);
        for (const auto& a : extra) script += " " + sh_word(a);
        script += " >/dev/null 2>&1; echo $? > " + sh_word((dir.path() / std::to_string(i)).string()) + ") &\n";
    }
    script += "wait\n";
    EXPECT_TRUE(files::replace(dir.path() / "run.sh", script));
    const std::vector<std::string> args{"-a", "-s", "-screen 0 800x600x24", "sh", (dir.path() / "run.sh").string()};
    EXPECT_TRUE(process::run("xvfb-run", args, false).has_value());
    std::vector<int> codes;
    for (size_t i = 0; i < runs.size(); ++i)
        codes.push_back(std::stoi(files::read_all(dir.path() / std::to_string(i)).value_or("-1")));
    return codes;
}

TEST(DialogCommands, InstalledZenityAndXmessageTakeTheArguments) {
    // Every locale the program may meet, with the German text beyond ASCII: zenity's time-out (5)
    // shows it took the arguments and showed the box; a refusal is 255. Under "POSIX" the bare
    // zenity refused it in about every second run.
    EnvGuard lang("LANG", std::nullopt);
    EnvGuard all("LC_ALL", std::string("POSIX"));
    const auto posix = info_commands(TITLE, GERMAN, utf8_locale());
    ::setenv("LC_ALL", "C.UTF-8", 1);
    const auto utf8 = info_commands(TITLE, GERMAN, utf8_locale());
    const std::vector<std::string> timeout{"--timeout=1"};
    const std::vector<int> codes = run_on_display({{posix[0], "POSIX", timeout},
                                                   {posix[0], "POSIX", timeout},
                                                   {posix[1], "POSIX", timeout},
                                                   {utf8[0], "C.UTF-8", timeout},
                                                   {utf8[2], "C.UTF-8", {"-timeout", "1"}}});
    EXPECT_THAT(codes, ::testing::ElementsAre(5, 5, 5, 5, 0));
}

// Stand-ins for zenity and xmessage on PATH that note their arguments and exit as told.
struct FakeTools : ::testing::Test {
    TempDir bin{"kestrin-dialog"};
    EnvGuard path{"PATH", bin.path().string() + ":/usr/bin:/bin"};
    EnvGuard display{"DISPLAY", std::string(":404")};
    EnvGuard all{"LC_ALL", std::string("C.UTF-8")};

    void tool(std::string_view name, int exit_code) {
        const auto file = bin.path() / name;
        ASSERT_TRUE(files::replace(file, fmt::format("#!/bin/sh\necho \"{} $*\" >> '{}'\nexit {}\n", name,
                                                          (bin.path() / "calls").string(), exit_code)));
        ::chmod(file.c_str(), 0755);
    }
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        const std::string text = files::read_all(bin.path() / "calls").value_or("");
        size_t start = 0;
        for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(text.substr(start, nl - start));
        return lines;
    }
};

TEST_F(FakeTools, ZenityThatRefusesNoMarkupGetsEscapedTextInstead) {
    // A zenity that knows no --no-markup: refused (255) with it, shown without it.
    const auto file = bin.path() / "zenity";
    ASSERT_TRUE(files::replace(
        file, fmt::format("#!/bin/sh\necho \"zenity $*\" >> '{}'\nfor a; do [ \"$a\" = --no-markup ] && exit 255; done\nexit 0\n",
                          (bin.path() / "calls").string())));
    ::chmod(file.c_str(), 0755);
    tool("xmessage", 0);
    LinuxDialogs().info(TITLE, "<b>1</b> & 2");
    EXPECT_THAT(calls(), ::testing::ElementsAre("zenity --info --no-markup --title=Kestrin Connect --text=<b>1</b> & 2",
                                                "zenity --info --title=Kestrin Connect --text=&lt;b&gt;1&lt;/b&gt; &amp; 2"));
}

TEST_F(FakeTools, XmessageShowsWhatZenityRefuses) {
    tool("zenity", 255);
    tool("xmessage", 0);
    LinuxDialogs().info(TITLE, GERMAN);
    const auto seen = calls();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2], "xmessage -center -title Kestrin Connect -buttons OK:0 -default OK Kestrin Connect läuft bereits.");
}

TEST_F(FakeTools, ZenityThatShowsTheMessageIsTheOnlyOneAsked) {
    for (int code : {0, 1}) {
        std::filesystem::remove(bin.path() / "calls");
        tool("zenity", code);
        tool("xmessage", 0);
        LinuxDialogs().info(TITLE, GERMAN);
        EXPECT_EQ(calls().size(), 1u) << code;
    }
}

}  // namespace
