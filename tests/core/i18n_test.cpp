/*
 * Checks how the interface language is chosen and how texts are translated in it. A stored setting
 * and a list of preferred locales go into i18n::set, which picks one current language for the
 * whole process; tr, tr_detail and club::name then answer in that language. Translations come from
 * the built-in German catalogue first and then from providers that the tests register, with the
 * English source as the last resort. Because registrations pile up in the process, checks look up
 * codes through position and listed instead of relying on the length of the list.
 */
#include "core/i18n/i18n.h"

#include "core/club/club.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace kestrin;
using i18n::FixedPreferredLanguages;
using i18n::Language;

namespace {

// Providers are process-wide and never removed, so each test registers codes of its own and
// only checks what those codes add. Every test leaves the interface in English.
class I18n : public ::testing::Test {
protected:
    // The current language outlives the fixture object. Left in German, it would change what the
    // next test sees, for example one that reads current_index before its first call of use.
    void TearDown() override { use("en"); }

    // The empty default for the locale keeps the machine's own environment out of the choice:
    // "system" with no locale gives English here, whatever LANG says.
    static void use(std::string_view setting, std::vector<std::string> locale = {}) {
        i18n::set(Language(setting), FixedPreferredLanguages(std::move(locale)));
    }

    // Asks for the list afresh on each call, since a registration may have made it longer. An
    // unlisted code gives nullopt, which has to be ruled out before the result is dereferenced.
    static std::optional<std::size_t> position(std::string_view code) {
        const auto list = i18n::languages();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].code == code) return i;
        return std::nullopt;
    }

    // Goes on counting after the first hit, so a code listed twice by a second registration shows
    // up as 2; position would not notice it.
    static std::size_t listed(std::string_view code) {
        std::size_t n = 0;
        for (const auto& l : i18n::languages()) n += l.code == code;
        return n;
    }
};

// A provider answering from a fixed table.
i18n::Provider table(std::map<std::string, std::string> entries) {
    // The views handed out below point into this map's strings. Each copy of the returned function
    // shares the one map and keeps it alive, so a view stays valid as long as some copy of the
    // provider exists.
    auto shared = std::make_shared<const std::map<std::string, std::string>>(std::move(entries));
    return [shared](std::string_view source) -> std::optional<std::string_view> {
        // The map compares std::string keys only, so the view has to be turned into a string for
        // the search.
        const auto it = shared->find(std::string(source));
        // An empty answer means "no entry here" and lets the next provider, or the English source,
        // take over. An empty string would count as a translation.
        if (it == shared->end()) return std::nullopt;
        return std::string_view(it->second);
    };
}

// A multiset ignores the order but keeps the number: "{n}-Iron" and "Eisen {n}" both give one {n},
// while a translation that used {n} twice would differ.
std::multiset<std::string> placeholders(std::string_view text) {
    // Matches lower-case names, and "{}" as well; braces around digits or capitals are not counted
    // as placeholders.
    static const std::regex brace(R"(\{[a-z]*\})");
    std::multiset<std::string> out;
    // The iterator refers to this string while it runs, so the copy has to outlive the loop.
    const std::string s(text);
    for (auto it = std::sregex_iterator(s.begin(), s.end(), brace); it != std::sregex_iterator(); ++it)
        out.insert(it->str());
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Language setting

TEST_F(I18n, LanguageReadsFormerNamesAndKeepsEverythingElse) {
    // Only the two exact former names are turned into codes. "German" with a capital stays as it
    // is, and so do unknown codes and the empty text, so a setting is not lost by reading it.
    const std::pair<const char*, const char*> cases[] = {
        {"german", "de"}, {"english", "en"}, {"de", "de"},         {"en", "en"},
        {"system", "system"}, {"German", "German"}, {"pt-br", "pt-br"}, {"", ""},
    };
    for (const auto& [stored, want] : cases) EXPECT_EQ(Language(stored).text(), want) << stored;
    EXPECT_EQ(Language().text(), "system");
    // Equality is that of the converted code, so a setting stored under its former name does not
    // look like a change.
    EXPECT_EQ(Language("german"), Language("de"));
}

TEST_F(I18n, LanguageLabelIsTheNativeNameOrSystem) {
    EXPECT_EQ(Language("de").label(), "Deutsch");
    EXPECT_EQ(Language("en").label(), "English");
    EXPECT_EQ(Language("system").label(), "System");
    // A code that is not listed is labelled like "system", which fits the way it is resolved: the
    // locale decides then.
    EXPECT_EQ(Language("xx").label(), "System");
    // The labels must read the same under a German interface; a language is named in its own
    // words, not translated.
    use("de");
    EXPECT_EQ(Language("system").label(), "System");
    EXPECT_EQ(Language("en").label(), "English");
    EXPECT_EQ(Language("de").label(), "Deutsch");
}

// ---------------------------------------------------------------------------------------------
// Choosing the current language

TEST_F(I18n, SetFollowsTheSettingThenTheSystemLocale) {
    struct Case {
        const char* setting;
        std::vector<std::string> locale;
        const char* want;
    };
    // In a locale, a code has to match a whole leading part, in upper or lower case, that ends at
    // "-", "_" or the end of the text. So de_CH and DE-de give de, while deu does not. Where
    // nothing matches, the result is English.
    const Case cases[] = {
        {"de", {"fr-FR"}, "de"},
        {"de", {}, "de"},
        {"en", {"de-DE"}, "en"},
        {"german", {"en-US"}, "de"},
        {"system", {"de-AT"}, "de"},
        {"system", {"de_CH"}, "de"},
        {"system", {"de"}, "de"},
        {"system", {"DE-de"}, "de"},
        {"system", {"en-GB"}, "en"},
        {"system", {"fr-FR"}, "en"},
        {"system", {}, "en"},
        {"system", {""}, "en"},
        {"system", {"deu"}, "en"},
        {"system", {"fr-FR", "de-DE"}, "en"},  // only the first preference counts
        {"DE", {"fr-FR"}, "en"},               // codes compare exactly; not listed goes to the locale
        {"DE", {"de-DE"}, "de"},
        {"xx", {"de"}, "de"},
    };
    for (const auto& c : cases) {
        use("de");  // a stale choice must not survive
        use(c.setting, c.locale);
        EXPECT_EQ(i18n::current_code(), c.want)
            << c.setting << " / " << (c.locale.empty() ? "(none)" : c.locale.front());
    }
}

TEST_F(I18n, CurrentIndexFollowsTheLanguageList) {
    // English stands at 0 and German at 1 however many languages earlier tests have added, since
    // new codes go behind the built-in ones.
    EXPECT_EQ(i18n::current_index(), 0u);
    use("de");
    EXPECT_EQ(i18n::current_index(), 1u);
}

// ---------------------------------------------------------------------------------------------
// System preferred languages on Linux

TEST_F(I18n, EnvironmentGivesPreferredLanguagesInGettextOrder) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        Env env;
        std::vector<std::string> want;
    };
    // The first of LC_ALL, LC_MESSAGES and LANG that is not empty gives the locale, cut at "." or
    // "@". LANGUAGE is a list put in front of it, without its empty and "C" parts: "de_CH:fr::C"
    // with LANG=en_US.UTF-8 becomes de_CH, fr, en_US.
    const Case cases[] = {
        {{}, {}},
        {{{"LANG", "de_DE.UTF-8"}}, {"de_DE"}},
        {{{"LANG", "sr_RS.UTF-8@latin"}}, {"sr_RS"}},
        {{{"LANG", "de_CH@euro"}}, {"de_CH"}},
        {{{"LC_ALL", "fr_FR.UTF-8"}, {"LC_MESSAGES", "sv_SE"}, {"LANG", "de_DE"}}, {"fr_FR"}},
        {{{"LC_MESSAGES", "sv_SE"}, {"LANG", "de_DE"}}, {"sv_SE"}},
        {{{"LC_ALL", ""}, {"LANG", "de_DE"}}, {"de_DE"}},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "de_CH:fr::C"}}, {"de_CH", "fr", "en_US"}},
        // Without a real locale gettext ignores LANGUAGE, and so do we.
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, {}},
        {{{"LANG", "POSIX"}}, {}},
        {{{"LANGUAGE", "de"}}, {}},
    };
    for (const auto& c : cases) {
        // The lookup behaves like getenv: nullptr for a variable that is not set, a pointer to ""
        // for one set to nothing. The pointers lead into c.env, which outlives env.
        const i18n::EnvPreferredLanguages env([&](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        });
        std::string described;
        for (const auto& [k, v] : c.env) described += k + "=" + v + " ";
        EXPECT_EQ(env.preferred(), c.want) << described;
    }
}

TEST_F(I18n, SetWithoutASourceReadsTheProcessEnvironment) {
    // A copy of each value is kept, because the pointer from getenv may no longer hold after
    // setenv or unsetenv. An unset variable stays distinct from an empty one, so both can be put
    // back as they were.
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
        // All four are cleared first: a LANGUAGE from the tester's own session would come before
        // the LC_ALL set below and change the result.
        unsetenv(name);
    }
    setenv("LC_ALL", "de_AT.UTF-8", 1);
    // Without a second argument the locale is read from the process itself: de_AT.UTF-8 is cut to
    // de_AT, which matches de.
    i18n::set(Language("system"));
    // Taken as a string before the environment is put back, so the check at the end no longer
    // depends on either.
    const auto chosen = std::string(i18n::current_code());
    for (const auto& s : saved) {
        if (s.value) setenv(s.name, s.value->c_str(), 1);
        else unsetenv(s.name);
    }
    EXPECT_EQ(chosen, "de");
}

// ---------------------------------------------------------------------------------------------
// Translating

TEST_F(I18n, EnglishHandsBackTheCallersText) {
    const std::string_view text = "Top";
    // Compares addresses, not letters: in English the view returned is the caller's own buffer,
    // with no copy made. It is therefore valid only as long as that buffer is.
    EXPECT_EQ(i18n::tr(text).data(), text.data());
    const std::string owned = "{n}-Iron";
    EXPECT_EQ(i18n::tr(owned).data(), owned.data());
}

TEST_F(I18n, GermanTranslatesCatalogueTextsAndLeavesOthersInEnglish) {
    use("de");
    // The source has to match byte for byte. "top" and "Top " with a blank find nothing and come
    // back in English, while two sources such as "Top" and "Above" may share one translation.
    const std::pair<const char*, const char*> cases[] = {
        {"Top", "Oben"},
        {"Above", "Oben"},
        {"Spin", "Spin"},
        {"spin", "Spin"},
        {"{n}-Iron", "Eisen {n}"},
        {"{n}-Wood", "Holz {n}"},
        {"{n}-Hybrid", "Hybrid {n}"},
        {"Club AoA", "Anstellwinkel"},
        {"Remove the page “{name}”?", "Seite „{name}“ entfernen?"},
        {"Searching for R10 …", "Suche R10 …"},
        {"SPIN", "SPIN"},
        {"top", "top"},
        {"Top ", "Top "},
        {"", ""},
        {"ab", "ab"},
    };
    for (const auto& [en, de] : cases) EXPECT_EQ(i18n::tr(en), de) << en;

    const std::string untranslated = "SPIN";
    // A miss in German also hands back the caller's buffer, so the lifetime rule is the same as in
    // English.
    EXPECT_EQ(i18n::tr(untranslated).data(), untranslated.data());
}

TEST_F(I18n, DetailKeepsTheBracketedRestAfterTheLastOpening) {
    use("de");
    // The whole text is looked up first. Failing that, a text ending in ")" is split at its last "
    // (", the front is translated and the rest is appended unchanged. With "(a) (b)" the front
    // still holds "(a)", has no entry, and the text stays English as a whole.
    const std::pair<const char*, const char*> cases[] = {
        {"R10 battery low (7 %)", "R10-Akku schwach (7 %)"},
        {"R10 battery low (7 %", "R10 battery low (7 %"},        // no closing bracket at the end
        {"R10 battery low (7 %) now", "R10 battery low (7 %) now"},
        {"R10 battery low(7 %)", "R10 battery low(7 %)"},        // no blank before the bracket
        {"Low fuel (7 %)", "Low fuel (7 %)"},                    // the part before has no entry
        {"Misread? ({r})", "Fehlmessung? ({r})"},                // the whole text has an entry
        {"Ready – hit away (demo) (2)", "Bereit – Schlag frei (Demo) (2)"},  // last " (" wins
        {"R10 battery low (a) (b)", "R10 battery low (a) (b)"},
        {"Top", "Oben"},
        {"SPIN", "SPIN"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(i18n::tr_detail(text), want) << text;

    use("en");
    EXPECT_EQ(i18n::tr_detail("R10 battery low (7 %)"), "R10 battery low (7 %)");
}

TEST_F(I18n, IsTextKnowsASourceInAnyListedLanguage) {
    // The interface is in English throughout this test; the listed languages are compared
    // whichever of them is current, and the source itself counts too.
    EXPECT_TRUE(i18n::is_text("Data", "Data"));
    EXPECT_TRUE(i18n::is_text("Data", "Daten"));
    EXPECT_FALSE(i18n::is_text("Data", "Datum"));
    EXPECT_FALSE(i18n::is_text("Range", "Platz"));
    i18n::register_provider("nl", table({{"@native-name", "Nederlands"}, {"Ball flight", "Balvlucht"}}));
    EXPECT_TRUE(i18n::is_text("Ball flight", "Balvlucht"));
    EXPECT_TRUE(i18n::is_text("Ball flight", "Ballflug"));
    // The Dutch word exists, but for another source. A match has to belong to the source that was
    // asked for.
    EXPECT_FALSE(i18n::is_text("Data", "Balvlucht"));
}

// ---------------------------------------------------------------------------------------------
// Providers

TEST_F(I18n, RegisteredLanguageIsListedAfterTheBuiltInOnesWithItsNativeName) {
    i18n::register_provider("pt", table({{"@native-name", "Português"}, {"Top", "Topo"}}));
    const auto list = i18n::languages();
    // At least three, not exactly three: other tests in the same process may have registered
    // languages before this one.
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list[0], (i18n::Lang{"en", "English"}));
    EXPECT_EQ(list[1], (i18n::Lang{"de", "Deutsch"}));
    const auto pt = position("pt");
    ASSERT_TRUE(pt);
    EXPECT_EQ(list[*pt].name, "Português");
    EXPECT_EQ(Language("pt").label(), "Português");

    // pt-BR has no entry of its own and falls back to its leading part, pt.
    use("system", {"pt-BR"});
    EXPECT_EQ(i18n::current_code(), "pt");
    EXPECT_EQ(i18n::current_index(), *pt);
    EXPECT_EQ(i18n::tr("Top"), "Topo");
    // A gap in this table gives the English source, not the German "Oben": one language never
    // fills in for another.
    EXPECT_EQ(i18n::tr("Above"), "Above");
    EXPECT_EQ(i18n::tr_detail("Top (1)"), "Topo (1)");
    EXPECT_EQ(Language("system").label(), "System");
}

TEST_F(I18n, ProviderWithoutNativeNameIsListedUnderItsCode) {
    i18n::register_provider("it", table({{"Top", "Alto"}}));
    const auto it = position("it");
    ASSERT_TRUE(it);
    EXPECT_EQ(i18n::languages()[*it].name, "it");
}

TEST_F(I18n, LanguagesKeepTheOrderOfFirstRegistration) {
    // The second table for fi offers another native name. It neither replaces the first one nor
    // moves the language behind da.
    i18n::register_provider("fi", table({{"@native-name", "Suomi"}}));
    i18n::register_provider("da", table({{"@native-name", "Dansk"}}));
    i18n::register_provider("fi", table({{"@native-name", "Finnish"}}));
    ASSERT_TRUE(position("fi") && position("da"));
    EXPECT_LT(*position("fi"), *position("da"));
    EXPECT_EQ(listed("fi"), 1u);
    EXPECT_EQ(Language("fi").label(), "Suomi");
    EXPECT_EQ(Language("da").label(), "Dansk");
}

TEST_F(I18n, ProvidersOfOneCodeAreAskedInRegistrationOrder) {
    // The first table lacks a native name, so the name comes from the second. For "Top" both have
    // an answer and the earlier one wins; "Left" falls through to the second, and "Right" falls
    // through both to English.
    i18n::register_provider("sv", table({{"Top", "Topp"}}));
    i18n::register_provider("sv", table({{"@native-name", "Svenska"}, {"Top", "Överst"}, {"Left", "Vänster"}}));
    EXPECT_EQ(listed("sv"), 1u);
    EXPECT_EQ(i18n::languages()[*position("sv")].name, "Svenska");

    use("sv");
    EXPECT_EQ(i18n::current_code(), "sv");
    EXPECT_EQ(i18n::tr("Top"), "Topp");
    EXPECT_EQ(i18n::tr("Left"), "Vänster");
    EXPECT_EQ(i18n::tr("Right"), "Right");
}

TEST_F(I18n, LongestMatchingCodeWinsForTheLocale) {
    i18n::register_provider("es", table({{"@native-name", "Español"}, {"Top", "Arriba"}}));
    // es_MX matches es as well as es-mx. The longer code wins although es was registered first,
    // and "_" in the locale counts as "-" in the code.
    i18n::register_provider("es-mx", table({{"@native-name", "Español (México)"}, {"Top", "Arriba (MX)"}}));
    use("system", {"es_MX"});
    EXPECT_EQ(i18n::current_code(), "es-mx");
    use("system", {"es-AR"});
    EXPECT_EQ(i18n::current_code(), "es");
    // es is a prefix of esp, but no separator follows it, so this is another language and English
    // is used.
    use("system", {"esp"});
    EXPECT_EQ(i18n::current_code(), "en");
}

TEST_F(I18n, GermanCatalogueComesBeforeGermanProviders) {
    // Providers outlive the test, so the counter is shared with them rather than borrowed.
    auto asked = std::make_shared<std::atomic<int>>(0);
    i18n::register_provider("de", [asked](std::string_view source) -> std::optional<std::string_view> {
        ++*asked;
        // This source has a catalogue entry too, so "Ganz oben" would come out if providers were
        // asked first. The literals returned here live as long as the program, so views of them
        // stay valid.
        if (source == "Top") return "Ganz oben";
        if (source == "Gapping card") return "Gapping-Karte";
        return std::nullopt;
    });
    EXPECT_EQ(listed("de"), 1u);
    use("de");
    EXPECT_EQ(i18n::tr("Top"), "Oben");
    EXPECT_EQ(asked->load(), 0);  // a catalogue hit never takes the providers' lock
    EXPECT_EQ(i18n::tr("Gapping card"), "Gapping-Karte");
    // The part before the bracket takes the same path as tr: catalogue first, then provider.
    EXPECT_EQ(i18n::tr_detail("Gapping card (3)"), "Gapping-Karte (3)");
    use("en");
    EXPECT_EQ(i18n::tr("Gapping card"), "Gapping card");
}

TEST_F(I18n, ProviderForEnglishIsNeverAsked) {
    auto asked = std::make_shared<std::atomic<int>>(0);
    i18n::register_provider("en", [asked](std::string_view) -> std::optional<std::string_view> {
        ++*asked;
        // Answers every source, including the one for the native name. Had it been asked for the
        // label, "Translated" would stand in place of "English".
        return "Translated";
    });
    EXPECT_EQ(listed("en"), 1u);
    EXPECT_EQ(Language("en").label(), "English");
    use("en");
    EXPECT_EQ(i18n::tr("Top"), "Top");
    EXPECT_EQ(i18n::tr_detail("Top (1)"), "Top (1)");
    // For English there is no translation to find, so lookup returns nothing at all; it is tr that
    // supplies the source text.
    EXPECT_FALSE(i18n::lookup("en", "Top"));
    EXPECT_EQ(asked->load(), 0);
}

// ---------------------------------------------------------------------------------------------
// The German catalogue

TEST(GermanCatalogue, HoldsTheInterfaceTextsOnce) {
    const auto all = i18n::german_catalogue();
    // The exact count has to be changed along with the catalogue. It catches a row that was
    // dropped or added by mistake, which the checks per row below cannot see.
    ASSERT_EQ(all.size(), 347u);
    std::set<std::string_view> sources;
    std::size_t shortest = SIZE_MAX, longest = 0;
    for (const auto& e : all) {
        EXPECT_TRUE(sources.insert(e.source).second) << e.source;
        shortest = std::min(shortest, e.source.size());
        longest = std::max(longest, e.source.size());
        // The list and the search function must agree: each row has to be found through its own
        // source and give its own German text.
        const auto found = i18n::german(e.source);
        ASSERT_TRUE(found) << e.source;
        EXPECT_EQ(*found, e.german);
    }
    // Lengths are in bytes of UTF-8, where "…" takes three, not in characters. A new source
    // shorter than 3 or longer than 286 bytes needs these bounds adjusted.
    EXPECT_EQ(shortest, 3u);
    EXPECT_EQ(longest, 286u);

    // One text of every length band, with their dashes, quotes and ellipses as they are written.
    for (const char* source : {
             "PLAY", "SHOTS", "Descent", "SETTINGS", "Choose …", "Face to Path", "CROSSOVER SETUP",
             "GSPRO NOT CONNECTED", "– not selected –", "Remove the page “{name}”?",
             "GSPro disconnected – reconnecting …", "Backswing : downswing (↑ backswing, ↓ downswing)",
             "GSPro Connect doesn't answer – press Reset GSPro Connect in GSPro's settings",
             "Correlation of the two values (−1 to 1) over the shots shown, excluded ones left out",
             "The copied log shows ~ for your home folder, <email> for email addresses and <device> "
             "for other Bluetooth devices nearby. Nothing else is masked – look the log over before "
             "you post it.",
         })
        EXPECT_TRUE(i18n::german(source)) << source;

    // Near misses: other capitals, a trailing blank, a piece of a longer entry, added quotes and
    // an added letter. None of them may be taken for the entry it resembles.
    for (const char* absent : {"SPIN", "spin axis ", "Reset GSPro Connect", "\"Top\"", "Tops"})
        EXPECT_FALSE(i18n::german(absent)) << absent;
}

TEST(GermanCatalogue, KeepsPlaceholdersAndUsesGermanTypography) {
    for (const auto& e : i18n::german_catalogue()) {
        EXPECT_EQ(placeholders(e.german), placeholders(e.source)) << e.source;
        EXPECT_FALSE(e.german.empty()) << e.source;
        if (e.source.find("…") != std::string_view::npos) {
            EXPECT_NE(e.german.find("…"), std::string_view::npos) << e.source;
        }
        if (e.source.find("“") != std::string_view::npos) {
            EXPECT_NE(e.german.find("„"), std::string_view::npos) << e.source;
            // German closes a quotation with the same sign that English opens it with, so “ is
            // allowed in the translation, while ” would be a leftover from the source.
            EXPECT_EQ(e.german.find("”"), std::string_view::npos) << e.source;
        }
        // These must appear unchanged in the translation. The decimal point in "2.10 m", for
        // example, may not become a comma.
        for (std::string_view kept : {"GSPro", "R10", "Kestrin Connect", "127.0.0.1:921", "2.10 m"})
            if (e.source.find(kept) != std::string_view::npos) {
                EXPECT_NE(e.german.find(kept), std::string_view::npos) << e.source << " / " << kept;
            }
    }
}

TEST(GermanCatalogue, TellingRows) {
    const std::pair<const char*, const char*> rows[] = {
        {"{n}-Iron", "Eisen {n}"},
        {"{n}-Wood", "Holz {n}"},
        {"{n}-Hybrid", "Hybrid {n}"},
        {"R10 battery low", "R10-Akku schwach"},
        {"Unknown device error", "Unbekannter Gerätefehler"},
        {"Searching for R10 …", "Suche R10 …"},
        {"Ready – hit away", "Bereit – Schlag frei"},
        {"Misread? ({r})", "Fehlmessung? ({r})"},
        {"update {v} available", "Update {v} verfügbar"},
        {"Remove the page “{name}”?", "Seite „{name}“ entfernen?"},
        {"Top", "Oben"},
        {"Above", "Oben"},
        {"Spin", "Spin"},
        {"spin", "Spin"},
        {"Club AoA", "Anstellwinkel"},
        {"Imperial (mph)", "Imperial (mph)"},
        {"System", "System"},
        {"LOG", "LOG"},
        {"Carry", "Carry"},
        {"Range", "Range"},
        {"GSPro: {club}", "GSPro: {club}"},
        {"UPDATE {v}", "UPDATE {v}"},
        {"Sends a notification now. If none appears, allow notifications for Kestrin Connect in "
         "System Settings → Notifications.",
         "Sendet jetzt eine Mitteilung. Erscheint keine, Mitteilungen für Kestrin Connect in "
         "Systemeinstellungen → Mitteilungen erlauben."},
    };
    for (const auto& [source, german] : rows) {
        const auto found = i18n::german(source);
        // Several rows read the same in both languages, such as "Carry". tr would give that text
        // even without an entry, so only the direct search shows that the row exists.
        ASSERT_TRUE(found) << source;
        EXPECT_EQ(*found, german) << source;
    }
}

TEST_F(I18n, ClubNamesFollowTheInterfaceLanguage) {
    // The name is put together at each call in the language current then, and the number changes
    // its place with the pattern: "{n}-Iron" gives 7-Iron, "Eisen {n}" gives Eisen 7.
    use("de");
    EXPECT_EQ(club::name("I7"), "Eisen 7");
    EXPECT_EQ(club::name("W3"), "Holz 3");
    EXPECT_EQ(club::name("H4"), "Hybrid 4");
    EXPECT_EQ(club::name("DR"), "Driver");
    use("en");
    EXPECT_EQ(club::name("I7"), "7-Iron");
}

namespace {

TEST(Fill, ReplacesEachPlaceholderOnceAndNeverRefillsAValue) {
    struct Case {
        std::string_view text;
        std::string_view n;
        std::string_view unit;
        std::string_view want;
    };
    // Replacing {n} first and {unit} afterwards over the whole text would turn the third case into
    // "m m longer"; the other order would break the fourth into "2 2". Both orders are covered, so
    // values have to be put in without being scanned again. Repeated placeholders are each filled,
    // and an unclosed "{n" stays.
    const Case cases[] = {
        {"{n} {unit} longer", "3", "m", "3 m longer"},
        {"{unit}{n}{unit}", "1", "yd", "yd1yd"},
        // A value that holds a placeholder is left as it is.
        {"{n} {unit} longer", "{unit}", "m", "{unit} m longer"},
        {"{n} {unit}", "2", "{n}", "2 {n}"},
        {"no placeholder", "1", "m", "no placeholder"},
        {"{n", "1", "m", "{n"},
        {"", "1", "m", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(i18n::fill(c.text, {{"{n}", c.n}, {"{unit}", c.unit}}), c.want) << c.text;
}

}  // namespace
