/*
 * Tests the German table of the premium texts: exact lookup, the form of its entries, and its
 * place behind the core catalogue. The table is first checked directly, then as a provider
 * registered with i18n. That last test changes the language tr uses, and sets it to English before
 * it ends.
 */
#include "premium/text/german.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "core/i18n/i18n.h"

using namespace kestrin;

namespace {

TEST(GermanTexts, LookupIsByTheWholeTextByteForByte) {
    struct Case {
        std::string_view english;
        std::optional<std::string_view> german;
    };
    // A miss is nullopt, not the English text, so PAUSE can be told from a missing entry. The last
    // case states its length because the NUL belongs to the text; a comparison stopping there
    // would find an entry.
    const Case cases[] = {
        {"Gapping session", "Gapping-Session"},
        {"gapping session", std::nullopt},
        {"Gapping session ", std::nullopt},
        {"PAUSE", "PAUSE"},  // the same word, but found
        {"SESSION {when}", "SESSION {when}"},
        {"Custom\u2026", "Eigener Zeitraum \u2026"},
        {"Custom...", std::nullopt},
        {"{day} {month} {year}", "{day}. {month} {year}"},
        {"Mar", "M\u00e4rz"},
        {"Sep", "Sept."},
        {"Oct", "Okt."},
        {"My bag", "Meine Bag"},
        {"GAPPING SESSION \u00b7 {n} PER CLUB", "GAPPING-SESSION \u00b7 {n} PRO SCHL\u00c4GER"},
        {"{n} {unit} more left", "{n} {unit} weiter links"},
        {"", std::nullopt},
        {"SHOTS", std::nullopt},  // a core text: the core's own catalogue answers it
        {std::string_view("Gapping session\0", 16), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(premium::translate_de(c.english), c.german) << c.english;
}

// Each German text keeps its English text's placeholders, and puts a space before an ellipsis
// that follows a word.
TEST(GermanTexts, EveryEntryKeepsItsPlaceholdersAndItsEllipsis) {
    const std::regex placeholder(R"(\{[a-z]+\})");
    const auto placeholders = [&](std::string_view text) {
        std::vector<std::string> found;
        const std::string s(text);
        for (auto it = std::sregex_iterator(s.begin(), s.end(), placeholder); it != std::sregex_iterator(); ++it)
            found.push_back(it->str());
        // A German text may reorder or repeat placeholders. std::unique removes just neighbouring
        // repeats, so the sort has to come first.
        std::ranges::sort(found);
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    };
    const auto texts = premium::german_texts();
    // Changes with each entry added or removed, and keeps the loop from passing on an empty table.
    ASSERT_EQ(texts.size(), 126u);
    for (const auto& e : texts) {
        EXPECT_EQ(placeholders(e.source), placeholders(e.german)) << e.source;
        EXPECT_FALSE(e.german.empty()) << e.source;
        if (e.source.ends_with("\u2026") && !e.source.ends_with(" \u2026")) {
            EXPECT_TRUE(e.german.ends_with(" \u2026")) << e.source;
        }
        // Two entries with the same English but different German would fail here, as the lookup
        // gives back one answer.
        EXPECT_EQ(premium::translate_de(e.source), e.german) << e.source;
    }
}

// Registered for "de", the table answers after the core's own catalogue.
TEST(GermanTexts, AsAProviderTheyFollowTheCoreCatalogue) {
    i18n::register_provider("de", premium::translate_de);
    i18n::set(i18n::Language("de"), i18n::FixedPreferredLanguages({}));
    EXPECT_EQ(i18n::tr("Gapping session"), "Gapping-Session");
    EXPECT_EQ(i18n::tr("DONE"), "FERTIG");
    // The premium table has no entry for this text, so the answer shows that registering a
    // provider leaves the core catalogue in use.
    EXPECT_EQ(i18n::lookup("de", "SHOTS"), "SCHL\u00c4GE");
    EXPECT_EQ(i18n::tr("Not a text of anyone"), "Not a text of anyone");
    i18n::set(i18n::Language("en"), i18n::FixedPreferredLanguages({}));
    EXPECT_EQ(i18n::tr("Gapping session"), "Gapping session");
}

}  // namespace
