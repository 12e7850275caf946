// The help page's texts and its link.
#include <gtest/gtest.h>

#include "core/i18n/i18n.h"
#include "core/ui/pages/help_view.h"

namespace kestrin::ui::help {
namespace {

// The help texts are looked up in the current interface language, which is process-wide state set
// through i18n::set. The tests walk sections() and pass each paragraph through paragraph_text,
// which translates it and fills in the app's name, then compare the result in English and German.
// A test that switches to German has to leave English behind for the next one, which TearDown
// does. The https check for links is tested apart, without the fixture, because it doesn't depend
// on the language.
class HelpTexts : public ::testing::Test {
protected:
    // GoogleTest runs this after a failed ASSERT too, so a test that stops early in German can't
    // change what later tests see.
    void TearDown() override { i18n::set(i18n::Language("en")); }
};

TEST_F(HelpTexts, FiveSectionsTwoLeftThreeRightTheLastWithTheLink) {
    const auto all = sections();
    ASSERT_EQ(all.size(), 5u);
    // Pairs of heading and column let one comparison check the wording, the order and the side of
    // each section, and a failure prints the whole list.
    std::vector<std::pair<std::string_view, bool>> placed;
    for (const auto& s : all) placed.emplace_back(s.heading, s.right);
    EXPECT_EQ(placed, (std::vector<std::pair<std::string_view, bool>>{{"R10 NOT FOUND OR LOST", false},
                                                                      {"GSPRO NOT CONNECTED", false},
                                                                      {"CROSSOVER SETUP", true},
                                                                      {"OVERLAY NOT VISIBLE", true},
                                                                      {"ASKING FOR HELP", true}}));
    // Index 4 is ASKING FOR HELP, so that section alone may carry the link.
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].link, i == 4);
}

TEST_F(HelpTexts, EveryParagraphNamesTheAppInEnglishAndGerman) {
    for (const char* code : {"en", "de"}) {
        SCOPED_TRACE(code);
        i18n::set(i18n::Language(code));
        // Counts the paragraphs that hold the placeholder, so the name check below can't pass
        // merely because no paragraph was tested.
        size_t with_app = 0;
        for (const auto& s : sections()) {
            for (auto p : s.paragraphs) {
                const std::string shown = paragraph_text(p);
                EXPECT_EQ(shown.find("{app}"), std::string::npos) << shown;
                // The raw paragraph p is asked here, not the shown text, since the placeholder is
                // already replaced in the latter.
                if (p.find("{app}") != std::string_view::npos) {
                    ++with_app;
                    EXPECT_NE(shown.find("Kestrin Connect"), std::string::npos) << shown;
                }
            }
        }
        // The count is the same in both languages because p is the English source text, whichever
        // language is shown.
        EXPECT_EQ(with_app, 2u);
    }
}

TEST_F(HelpTexts, AdviceOnLinuxNamesLinuxPlacesInEnglishAndGerman) {
    struct Case {
        const char* code;
        // BlueZ, the pairing request, no pairing needed, the folders looked in
        std::vector<std::string_view> present;
        // A phrase here fails the test wherever it turns up on the page, so new advice must avoid
        // these words in the given language.
        std::vector<std::string_view> absent;  // macOS's settings, dialogs, folders and the Mac itself
    };
    const Case cases[] = {
        {"en",
         {"through BlueZ", "bluetoothctl power on", "pairing request of your desktop's Bluetooth settings",
          "needs no pairing in your desktop's Bluetooth settings", "bluetoothctl devices lists the R10",
          "the Bluetooth part on this computer through BlueZ", "~/.cxoffice", "WINEPREFIX", "~/.wine",
          "/Applications/CrossOver,"},
         {"System Settings", "macOS", "the Mac", "CrossOver/…"}},
        {"de",
         {"über BlueZ", "bluetoothctl power on", "Kopplungsanfrage der Bluetooth-Einstellungen des Desktops",
          "Bluetooth-Einstellungen des Desktops nicht gekoppelt", "zeigt bluetoothctl devices den R10",
          "den Bluetooth-Teil auf diesem Rechner über BlueZ", "~/.cxoffice", "WINEPREFIX", "~/.wine",
          "/Applications/CrossOver,"},
         {"Systemeinstellungen", "macOS", "dem Mac", "CrossOver/…"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        i18n::set(i18n::Language(c.code));
        // All paragraphs are joined because it doesn't matter which one holds a phrase. The
        // newline after each keeps a phrase from matching across the end of one paragraph and the
        // start of the next.
        std::string all;
        for (const auto& s : sections())
            for (auto p : s.paragraphs) all += paragraph_text(p) + "\n";
        for (auto want : c.present) EXPECT_NE(all.find(want), std::string::npos) << want << "\n" << all;
        for (auto unwanted : c.absent) EXPECT_EQ(all.find(unwanted), std::string::npos) << unwanted << "\n" << all;
    }
    // Every paragraph has its German text.
    for (const auto& s : sections())
        for (auto p : s.paragraphs) EXPECT_TRUE(i18n::german(p)) << p;
}

TEST_F(HelpTexts, GermanShowsTranslationsAndEnglishWhereThereIsNone) {
    i18n::set(i18n::Language("de"));
    EXPECT_EQ(i18n::tr("R10 NOT FOUND OR LOST"), "R10 NICHT GEFUNDEN ODER VERLOREN");
    EXPECT_EQ(paragraph_text("Copy the log (COPY LOG on the Log page) and open an issue on GitHub; paste the log into it."),
              "Das Log kopieren (LOG KOPIEREN auf der Log-Seite) und auf GitHub ein Issue eröffnen; das Log dort einfügen.");
    // A text without a German entry comes back in English, and its placeholder is still replaced.
    EXPECT_EQ(paragraph_text("Not a help text for {app}."), "Not a help text for Kestrin Connect.");
}

TEST(HelpLink, OnlyHttpsAddressesAreOpened) {
    struct Case {
        std::string_view url;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"https://github.com/kestrin-connect/kestrin-connect/issues", true},
        {"https://example.org", true},
        {"http://github.com/issues", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"https:///path", false},
        {"HTTPS://example.org", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n--new-window", false},
        {"--help", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_web_link(c.url), c.ok) << c.url;
    // The page's own link has to pass the same check, or open_link would refuse it when clicked.
    EXPECT_TRUE(is_web_link(issues_url())) << issues_url();
}

}  // namespace
}  // namespace kestrin::ui::help
