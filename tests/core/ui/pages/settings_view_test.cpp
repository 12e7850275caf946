// The settings page's outcomes: SAVE and its status, reset, the interface scale, the launcher
// search and chooser, and the texts of its lines. Saving goes to a real file in a temporary HOME.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/i18n/i18n.h"
#include "core/ui/pages/settings_view.h"
#include "tests/core/settings_fixture.h"

namespace kestrin::ui {

// Readable failures.
void PrintTo(const SettingsStatus& s, std::ostream* os) {
    *os << "{" << (s.message ? "\"" + *s.message + "\"" : std::string("none")) << ", sticky " << s.sticky << "}";
}

namespace {

// A card whose outcome the test sets: changes makes it count as unsaved, fails makes its save
// return that error, and saves counts the calls.
struct FakeCard final : SettingsCard {
    bool changes = false;
    std::optional<std::string> fails;
    int saves = 0;
    std::string name() const override { return "fake"; }
    std::string title() const override { return "FAKE"; }
    uint8_t icon() const override { return 8; }
    void ui(settings::Settings&) override {}
    bool has_changes() const override { return changes; }
    std::optional<std::string> save() override {
        ++saves;
        // A failed save leaves the changes in place, so the card still counts as unsaved and the
        // next SAVE tries it again.
        if (!fails) changes = false;
        return fails;
    }
    float height() const override { return 80; }
    std::optional<std::string> badge() const override { return std::nullopt; }
    std::optional<std::string> greyed() const override { return std::nullopt; }
};

class SettingsPageModel : public testing_home::TempHome {
protected:
    // The expected texts are English, and the language is shared by the whole process, so it is
    // set after the temporary HOME is ready.
    void SetUp() override {
        TempHome::SetUp();
        i18n::set(i18n::Language("en"));
    }
    void TearDown() override {
        i18n::set(i18n::Language("en"));
        TempHome::TearDown();
    }
    // HOME names a file, so nothing can be written.
    void break_home() {
        write(home / "file", "x");
        ::setenv("HOME", (home / "file").c_str(), 1);
    }
    // The folder itself was left untouched by break_home, so pointing HOME back at it is enough.
    void mend_home() { ::setenv("HOME", home.c_str(), 1); }
    // Tells whether a save reached the disk, which the status text alone doesn't prove.
    bool file_written() const { return std::filesystem::exists(data() / "settings.json"); }

    settings::Settings saved;
    settings::Settings working;
    SettingsCards no_cards;
    SettingsStatus status;
};

// Each case makes one edit, saves it and checks the message, both copies and the file.
TEST_F(SettingsPageModel, SaveWritesTheWorkingCopyAndTellsWhatAppliesAfterARestart) {
    struct Case {
        const char* what;
        std::function<void(settings::Settings&)> edit;
        std::string message;
    };
    // Only the address and the ball distance need a restart. nextafter(1.5f, 3.0f) is one float
    // step above 1.5, about 0.00000012: enough to count as an unsaved change and be written, but
    // too little for the restart message.
    const std::vector<Case> cases = {
        {"ball distance", [](auto& s) { s.tee_distance = 2.15f; },
         "Saved. Address and distance apply after the next start."},
        {"address", [](auto& s) { s.gspro_addr = "192.168.1.20:921"; },
         "Saved. Address and distance apply after the next start."},
        {"distance within the float epsilon", [](auto& s) { s.tee_distance = std::nextafter(1.5f, 3.0f); }, "Saved."},
        {"units", [](auto& s) { s.metric = false; }, "Saved."},
        {"unknown entries kept from the file",
         [](auto& s) { s.extra["later"] = json::Value::boolean(true); }, "Saved."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both copies start anew from a distance of 1.5, so an edit of one case doesn't show up in
        // the next.
        saved = settings::Settings();
        saved.tee_distance = 1.5f;
        working = saved;
        // An old sticky message is put in first, so the check below also proves that a successful
        // save replaces the text and clears the flag.
        status = {std::string("old"), true};
        c.edit(working);
        ASSERT_TRUE(unsaved_changes(saved, working, no_cards));
        save_settings(saved, working, no_cards, status);
        EXPECT_EQ(status, (SettingsStatus{c.message, false}));
        EXPECT_EQ(saved, working);
        EXPECT_FALSE(unsaved_changes(saved, working, no_cards));
        // The file must give back everything, the unknown entry included, or settings that this
        // program doesn't know would be lost on the next save.
        EXPECT_EQ(settings::Settings::load(), working);
    }
}

TEST_F(SettingsPageModel, SavingALanguageSwitchesTheInterfaceLanguage) {
    working.language = i18n::Language("de");
    save_settings(saved, working, no_cards, status);
    EXPECT_EQ(i18n::current_code(), "de");
    // The message is already German, so the language has to be switched before the message is
    // made.
    EXPECT_EQ(status.message, "Gespeichert.");
    EXPECT_EQ(settings::Settings::load().language, i18n::Language("de"));
}

TEST_F(SettingsPageModel, AFailedSaveKeepsTheEditsSoItCanBeTriedAgain) {
    working.tee_distance = 2.5f;
    working.language = i18n::Language("de");
    // A copy from before the save, to prove that neither the failure nor the second try alters the
    // edits.
    const settings::Settings edited = working;
    break_home();
    capture();
    save_settings(saved, working, no_cards, status);
    const auto logged = lines();

    // Nothing claims success, the edits are still there and still unsaved.
    ASSERT_TRUE(status.message);
    EXPECT_TRUE(status.message->starts_with("Saving failed: ")) << *status.message;
    // Sticky keeps the failure in view although there are unsaved changes, which would otherwise
    // take over the status line.
    EXPECT_TRUE(status.sticky);
    EXPECT_EQ(working, edited);
    // The saved copy may change only after the write succeeded. If it took the edits earlier, the
    // two copies would be equal, nothing would count as unsaved and SAVE could not be tried again.
    EXPECT_EQ(saved, settings::Settings());
    EXPECT_TRUE(unsaved_changes(saved, working, no_cards));
    EXPECT_EQ(status_line(true, status), *status.message);
    // The language is part of the failed edits, so the interface stays English.
    EXPECT_EQ(i18n::current_code(), "en");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0].starts_with("Could not save the settings: ")) << logged[0];

    // Once the folder can be written, SAVE succeeds with the same edits.
    mend_home();
    save_settings(saved, working, no_cards, status);
    // This save succeeds and switches to German, hence the German message. It names the restart
    // because the distance went from its default to 2.5.
    EXPECT_EQ(status, (SettingsStatus{"Gespeichert. Adresse und Abstand gelten ab dem nächsten Start.", false}));
    EXPECT_EQ(saved, edited);
    EXPECT_EQ(settings::Settings::load(), edited);
}

TEST_F(SettingsPageModel, SaveNeverReportsSavedWhenNothingWasWritten) {
    // Any earlier message will do here. It has to survive, since a save with nothing to do leaves
    // the status alone.
    status = {std::string("Shots view reset."), false};
    save_settings(saved, working, no_cards, status);
    EXPECT_EQ(status, (SettingsStatus{std::string("Shots view reset."), false}));
    // With both copies equal the settings file isn't even created.
    EXPECT_FALSE(file_written());

    // A card without changes is not saved, and nothing is reported.
    SettingsCards cards;
    cards.push_back(std::make_unique<FakeCard>());
    // The list owns the card. The plain pointer is for looking into it and is valid as long as
    // cards lives.
    auto* card = static_cast<FakeCard*>(cards.back().get());
    save_settings(saved, working, cards, status);
    EXPECT_EQ(card->saves, 0);
    EXPECT_EQ(status.message, "Shots view reset.");
}

TEST_F(SettingsPageModel, CardChangesCountAsUnsavedAndTheirErrorsAreShown) {
    SettingsCards cards;
    cards.push_back(std::make_unique<FakeCard>());
    auto* card = static_cast<FakeCard*>(cards.back().get());
    card->changes = true;
    EXPECT_TRUE(unsaved_changes(saved, working, cards));

    // Only the card changed: it is saved and "Saved." is shown without writing the settings.
    save_settings(saved, working, cards, status);
    // Settings and cards are saved independently: the card's change alone leads to its save, while
    // the equal settings copies are not written.
    EXPECT_EQ(card->saves, 1);
    EXPECT_EQ(status, (SettingsStatus{"Saved.", false}));
    EXPECT_FALSE(file_written());

    // The card fails: its error is shown and sticks.
    card->changes = true;
    // The text comes back from save() as it is, and the page puts "Saving failed: " in front.
    card->fails = "bag file locked";
    capture();
    save_settings(saved, working, cards, status);
    (void)lines();
    EXPECT_EQ(status, (SettingsStatus{"Saving failed: bag file locked", true}));

    // Settings and card both fail: the settings error wins.
    working.metric = false;
    // The card still has its changes and its error from the failed save above, and the edit to
    // metric makes the settings need a write too, which now fails as well.
    break_home();
    capture();
    save_settings(saved, working, cards, status);
    const auto logged = lines();
    ASSERT_TRUE(status.message);
    // The status has room for one error, so the test makes sure that it isn't the card's.
    EXPECT_NE(*status.message, "Saving failed: bag file locked");
    EXPECT_TRUE(status.message->starts_with("Saving failed: "));
    // One line for the settings and one for the card: the card is still tried after the settings
    // failed, and its error is found in the log.
    EXPECT_EQ(logged.size(), 2u);
}

TEST_F(SettingsPageModel, StatusLineShowsUnsavedChangesUnlessAFailureSticks) {
    struct Case {
        bool unsaved;
        const char* message;  // none when null
        bool sticky;
        std::string line;
    };
    // A sticky message comes first, then "Unsaved changes", then an ordinary message, and an empty
    // line if there is none of them. So a launcher message that isn't sticky is hidden by open
    // edits, while a failed save is not.
    const std::vector<Case> cases = {
        {false, nullptr, false, ""},
        {true, nullptr, false, "Unsaved changes"},
        {false, "Saved.", false, "Saved."},
        {true, "No GSPro launcher found under ~/Applications/CrossOver.", false, "Unsaved changes"},
        {true, "Saving failed: x", true, "Saving failed: x"},
        {false, "Saving failed: x", true, "Saving failed: x"},
    };
    for (const auto& c : cases) {
        SettingsStatus s;
        // A null message leaves the optional empty, which is not the same as an empty text.
        if (c.message) s.message = c.message;
        s.sticky = c.sticky;
        EXPECT_EQ(status_line(c.unsaved, s), c.line);
    }
}

TEST_F(SettingsPageModel, ResetPutsTheDefaultShotsViewIntoBothCopiesAndSavesIt) {
    // The reset is offered only while the saved shots view differs from the defaults. Removing a
    // page below makes it differ.
    EXPECT_FALSE(reset_enabled(saved));
    saved.explorer.pages.pop_back();
    working = saved;
    working.metric = false;  // an unsaved edit is left alone
    ASSERT_TRUE(reset_enabled(saved));
    // The reset has to replace a sticky failure of an earlier save too.
    status = {std::string("Saving failed: earlier"), true};

    reset_shots_view(saved, working, status);
    EXPECT_EQ(status, (SettingsStatus{"Shots view reset.", false}));
    EXPECT_EQ(saved.explorer, settings::Explorer::defaults());
    EXPECT_EQ(working.explorer, settings::Explorer::defaults());
    EXPECT_FALSE(working.metric);
    EXPECT_FALSE(reset_enabled(saved));
    EXPECT_EQ(settings::Settings::load().explorer, settings::Explorer::defaults());
    // Metric is still true in the file though the working copy says false: the reset writes the
    // saved copy, so other open edits are not saved along with it.
    EXPECT_TRUE(settings::Settings::load().metric);
}

TEST_F(SettingsPageModel, AFailedResetIsShownButDoesNotStick) {
    // The view must differ from the defaults, or the check at the end would hold without a reset.
    saved.explorer.pages.clear();
    break_home();
    capture();
    reset_shots_view(saved, working, status);
    EXPECT_EQ(lines().size(), 1u);
    ASSERT_TRUE(status.message);
    EXPECT_TRUE(status.message->starts_with("Saving failed: "));
    // A failed save sticks because edits are still waiting for it. Here both the text and the flag
    // are set so that "Unsaved changes" may take the line over.
    EXPECT_FALSE(status.sticky);
    // The defaults are in force in memory even though the file could not be written, unlike SAVE,
    // which leaves the saved copy as it was.
    EXPECT_EQ(saved.explorer, settings::Explorer::defaults());
}

// The scale skips the SAVE button: save_ui_scale sets it in both copies and writes the file at
// once.
TEST_F(SettingsPageModel, InterfaceScaleAppliesAtOnceWithoutMarkingChanges) {
    ASSERT_TRUE(save_ui_scale(saved, working, 1.25f));
    EXPECT_EQ(saved.ui_scale, 1.25f);
    EXPECT_EQ(working.ui_scale, 1.25f);
    // Both copies got the same value, so they don't differ. Had only one been set, the page would
    // ask for a SAVE that isn't needed.
    EXPECT_FALSE(unsaved_changes(saved, working, no_cards));
    EXPECT_EQ(settings::Settings::load().ui_scale, 1.25f);
    // An empty scale is a value of its own and must survive the file, so it replaces the 1.25
    // stored before.
    ASSERT_TRUE(save_ui_scale(saved, working, std::nullopt));
    EXPECT_EQ(settings::Settings::load().ui_scale, std::nullopt);

    break_home();
    capture();
    EXPECT_FALSE(save_ui_scale(saved, working, 1.5f));
    EXPECT_EQ(lines().size(), 1u);
    // The new scale stays in force after the failed write, which shows only in the returned false
    // and one log line.
    EXPECT_EQ(saved.ui_scale, 1.5f);
}

TEST_F(SettingsPageModel, FindTakesTheBestLauncherOrSaysNoneWasFound) {
    status = {std::string("Saved."), false};
    // The list comes with the best match first, and the first entry is taken without looking at
    // the others. The status keeps its text, since the path in the box already shows the result.
    apply_found_launchers(working, status, {"/Applications/CrossOver/GSPro Launcher.app", "/x/gspro.app"});
    EXPECT_EQ(working.launcher_path, std::filesystem::path("/Applications/CrossOver/GSPro Launcher.app"));
    EXPECT_EQ(status.message, "Saved.");

    status = {std::string("Saving failed: x"), true};
    // An empty list replaces even a sticky failure, and the new message doesn't stick.
    apply_found_launchers(working, status, {});
    EXPECT_EQ(status, (SettingsStatus{"No GSPro launcher found under ~/Applications/CrossOver.", false}));
    // Finding nothing keeps the launcher chosen earlier.
    EXPECT_EQ(working.launcher_path, std::filesystem::path("/Applications/CrossOver/GSPro Launcher.app"));
    // With unsaved edits the line says so instead.
    EXPECT_EQ(status_line(true, status), "Unsaved changes");
}

TEST_F(SettingsPageModel, ChooserAnswersSetTheLauncherOnlyWhenAPathWasChosen) {
    const std::filesystem::path before = "/before.app";
    working.launcher_path = before;
    // An empty optional means that the dialog was cancelled: the path stays and nothing is
    // reported.
    apply_chosen_launcher(working, std::optional<std::filesystem::path>());
    EXPECT_EQ(working.launcher_path, before);

    capture();
    apply_chosen_launcher(working, std::unexpected(std::string("no display")));
    // An error goes to the log and leaves the path alone. The status is not passed in, so it can't
    // change.
    EXPECT_EQ(lines(), std::vector<std::string>{"Could not show the file dialog: no display"});
    EXPECT_EQ(working.launcher_path, before);

    apply_chosen_launcher(working, std::optional<std::filesystem::path>("/Applications/CrossOver/GSPro.app"));
    EXPECT_EQ(working.launcher_path, std::filesystem::path("/Applications/CrossOver/GSPro.app"));
}

TEST_F(SettingsPageModel, LauncherBoxShowsTheHomeFolderAsTilde) {
    EXPECT_EQ(launcher_box_text(std::nullopt), "– not selected –");
    // The home folder is the temporary one, so the path begins with HOME and that part becomes
    // "~". A path outside it is shown in full.
    EXPECT_EQ(launcher_box_text(home / "Applications/CrossOver/GSPro.app"), "~/Applications/CrossOver/GSPro.app");
    EXPECT_EQ(launcher_box_text(std::filesystem::path("/Applications/CrossOver/GSPro.app")),
              "/Applications/CrossOver/GSPro.app");
    i18n::set(i18n::Language("de"));
    EXPECT_EQ(launcher_box_text(std::nullopt), "– nicht ausgewählt –");
}

TEST_F(SettingsPageModel, TheNotificationTestSaysWhereToLookOnThisDesktopInEnglishAndGerman) {
    struct Case {
        const char* code;
        std::vector<std::string_view> present;
        std::vector<std::string_view> absent;  // macOS's settings
    };
    const Case cases[] = {
        {"en", {"your desktop's notification settings", "Do Not Disturb", "no notification service answers"},
         {"System Settings"}},
        {"de", {"Benachrichtigungseinstellungen des Desktops", "„Nicht stören“", "kein Benachrichtigungsdienst antwortet"},
         {"Systemeinstellungen"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        i18n::set(i18n::Language(c.code));
        // The hint is the English text and serves as the key for its translation, so it has to go
        // through tr before the phrases are looked for.
        const std::string_view hint = i18n::tr(notification_test_hint());
        // Only the phrases that name a place or a setting are checked, so the rest of the sentence
        // may be reworded freely.
        for (auto want : c.present) EXPECT_NE(hint.find(want), std::string_view::npos) << want << "\n" << hint;
        for (auto unwanted : c.absent) EXPECT_EQ(hint.find(unwanted), std::string_view::npos) << unwanted << "\n" << hint;
    }
}

TEST_F(SettingsPageModel, DeviceLineNamesTheDeviceAndItsBattery) {
    struct Case {
        std::optional<std::string> device;
        std::optional<uint8_t> battery;
        uint8_t code;
        DeviceLine line;
    };
    // The name is cut to eight characters, counted as characters and not as bytes: "Müllers-" is
    // eight characters but nine bytes in UTF-8, and a cut by bytes would lose the hyphen. The
    // third field keeps the full name. Code 2 gives green, 0 and 1 give amber, and without a
    // device the line is red whatever the battery and code say. An unknown battery level drops its
    // part of the text.
    const std::vector<Case> cases = {
        {"R10-ABCDEFGHIJ", 80, 2, {"Approach R10 · R10-ABCD · Battery 80 %", GREEN, "R10-ABCDEFGHIJ"}},
        {"R10-ABCDEFGHIJ", std::nullopt, 1, {"Approach R10 · R10-ABCD", AMBER, "R10-ABCDEFGHIJ"}},
        {"R10", 5, 0, {"Approach R10 · R10 · Battery 5 %", AMBER, "R10"}},
        {"Müllers-R10", 100, 2, {"Approach R10 · Müllers- · Battery 100 %", GREEN, "Müllers-R10"}},
        {std::nullopt, 80, 2, {"Not connected", RED, std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(device_line(c.device, c.battery, c.code), c.line);
    // Only the word for the battery changes with the language. "R10-1" has fewer than eight
    // characters and stays whole.
    i18n::set(i18n::Language("de"));
    EXPECT_EQ(device_line("R10-1", 80, 2).text, "Approach R10 · R10-1 · Akku 80 %");
}

TEST_F(SettingsPageModel, VersionLineFollowsTheUpdateCheck) {
    using update::CheckStatus;
    struct Case {
        std::optional<CheckStatus> status;
        std::optional<std::string> release;
        VersionLine line;
    };
    // The first text is the line itself, the second a longer form that differs only after a failed
    // check, where the reason follows on a second line. Without a status there has been no check
    // to tell of, so the version stands alone. The release number is used only when an update is
    // available.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, {"Installed: 1.2.0", "Installed: 1.2.0"}},
        {CheckStatus::checking(), std::nullopt, {"Installed: 1.2.0 · checking …", "Installed: 1.2.0 · checking …"}},
        {CheckStatus::up_to_date(), std::nullopt, {"Installed: 1.2.0 · up to date", "Installed: 1.2.0 · up to date"}},
        {CheckStatus::available(), "2.1.0",
         {"Installed: 1.2.0 · update 2.1.0 available", "Installed: 1.2.0 · update 2.1.0 available"}},
        {CheckStatus::failed("timed out"), std::nullopt,
         {"Installed: 1.2.0 · check failed", "Installed: 1.2.0 · check failed\ntimed out"}},
    };
    for (const auto& c : cases) EXPECT_EQ(version_line("1.2.0", c.status, c.release), c.line);
    i18n::set(i18n::Language("de"));
    EXPECT_EQ(version_line("2.0.0", CheckStatus::up_to_date(), std::nullopt).text, "Installiert: 2.0.0 · aktuell");
}

TEST_F(SettingsPageModel, LanguageChoicesStartWithSystem) {
    const auto choices = language_choices();
    // At least three, so that a further language may be added after these without changing the
    // test. It also stops the test before the indexes below could run past the end.
    ASSERT_GE(choices.size(), 3u);
    // The first entry is the code "system" and not a language. The languages below are named in
    // their own tongue.
    EXPECT_EQ(choices[0], (LanguageChoice{"system", "System"}));
    EXPECT_EQ(choices[1], (LanguageChoice{"en", "English"}));
    EXPECT_EQ(choices[2], (LanguageChoice{"de", "Deutsch"}));
}

}  // namespace
}  // namespace kestrin::ui
