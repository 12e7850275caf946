#pragma once
// Translations of the interface texts. Every text is written in English in the code and that
// English text is its key: callers pass the English text and get it back in the current interface
// language, or unchanged where there is no translation. English and German are built in; further
// languages, and further German texts, come from providers registered at start-up.
// Placeholders in braces ("{n}", "{app}", …) are part of both texts; callers fill them in after
// translating, so a translation may move them.
#include <concepts>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrin::i18n {

// ---------------------------------------------------------------------------------------------
// Language setting

// The stored interface language: "system" (follow the operating system) or a lower-case code.
class Language {
public:
    // "system".
    Language();
    // From a stored text: "german" reads as "de", "english" as "en", anything else as it stands.
    explicit Language(std::string_view stored);

    // The text to store: "system" or the code.
    const std::string& text() const { return value_; }

    // The name to show for this setting: the native name of the listed language whose code
    // equals it ("Deutsch" in every interface language), otherwise tr("System").
    std::string_view label() const;

    friend bool operator==(const Language&, const Language&) = default;

private:
    std::string value_;
};

// ---------------------------------------------------------------------------------------------
// Translating

// The text in the current language; the text itself where there is no translation. Hands out
// either a text that lives as long as the program or the caller's own text, and never copies;
// the result must not outlive the argument. In English it returns at once.
std::string_view tr(std::string_view english);
// A temporary string would leave the result dangling when it has no translation.
template <class T>
    requires std::same_as<T, std::string>
std::string_view tr(T&& english) = delete;

// Like tr, and in addition a text with no entry of its own that ends in a bracketed detail,
// "R10 battery low (7 %)", is translated by the part before its last " (" and keeps the rest.
std::string tr_detail(std::string_view text);

// Placeholders ("{n}", "{e}", "{app}") are filled after translating, so a translation may move
// them: the text with every `key` replaced by `value`.
std::string fill(std::string_view text, std::string_view key, std::string_view value);
// Several placeholders in one pass over the text: at each place the first key that matches
// there is replaced by its value, and no value is searched for keys again (a club code "{n}"
// stays as it is).
std::string fill(std::string_view text, std::initializer_list<std::pair<std::string_view, std::string_view>> pairs);

// Whether `text` is the source text or its translation in any listed language. Recognises a
// stored default title saved in some language.
bool is_text(std::string_view source, std::string_view text);

// ---------------------------------------------------------------------------------------------
// Languages and providers

// One entry of the language list. Both texts live as long as the program.
struct Lang {
    std::string_view code;
    std::string_view name;
    friend bool operator==(const Lang&, const Lang&) = default;
};

// Maps a source text to its translation, which must live as long as the program. Besides the
// interface texts a provider answers "@native-name" with the native name of its language.
using Provider = std::function<std::optional<std::string_view>(std::string_view source)>;

// The reserved source text a provider answers with the native name of its language.
inline constexpr std::string_view NATIVE_NAME = "@native-name";

// Adds a provider for a language code (lower case). Providers are kept in registration order
// and never removed; several may share a code and are asked in that order. Call at start-up,
// before set. A provider is called under the providers' read lock and must not register another.
// (Named register_provider: `register` is a reserved word in C++.)
void register_provider(std::string_view code, Provider provider);

// The languages offered: English, Deutsch, then each registered code once, in the order of its
// first registration, named by the first of its providers that answers "@native-name" (else by
// the code). A new list on every call.
std::vector<Lang> languages();

// ---------------------------------------------------------------------------------------------
// Current language

// Where the operating system's preferred languages come from, most preferred first, as locale
// tags such as "de-DE" or "de_CH". An empty list means the system states no preference.
class PreferredLanguages {
public:
    virtual ~PreferredLanguages() = default;
    virtual std::vector<std::string> preferred() const = 0;
};

// Linux: the gettext order. LC_ALL, else LC_MESSAGES, else LANG names the messages locale; when
// that is set and not "C" or "POSIX", the colon-separated LANGUAGE list comes first, then the
// locale itself. Encodings and modifiers ("de_DE.UTF-8@euro") are stripped.
class EnvPreferredLanguages final : public PreferredLanguages {
public:
    using Getenv = std::function<const char*(const char* name)>;
    EnvPreferredLanguages();  // reads the process environment
    explicit EnvPreferredLanguages(Getenv getenv);
    std::vector<std::string> preferred() const override;

private:
    Getenv getenv_;
};

// A fixed list, for tests and for callers that know the answer.
class FixedPreferredLanguages final : public PreferredLanguages {
public:
    explicit FixedPreferredLanguages(std::vector<std::string> tags) : tags_(std::move(tags)) {}
    std::vector<std::string> preferred() const override { return tags_; }

private:
    std::vector<std::string> tags_;
};

// Makes a language current: the listed language whose code equals the setting exactly; else
// (for "system" or a code not listed) the language of the system's first preferred tag —
// lower-cased, "_" as "-", matched by a code equal to it or followed by "-" in it, the longest
// such code winning; else English. Takes effect for every text translated afterwards.
// set(language) asks EnvPreferredLanguages.
void set(const Language& language);
void set(const Language& language, const PreferredLanguages& system);

// The index of the current language in languages(): 0 English, 1 German, 2 and up registered.
std::size_t current_index();
// The code of the current language; "en" when the index lies beyond the list.
std::string_view current_code();

// ---------------------------------------------------------------------------------------------
// Catalogue

// The translation of `source` in the language `code`, without falling back to English: for
// "en" none at once; for "de" the German catalogue, then the providers of "de"; for any other
// code its providers in registration order.
std::optional<std::string_view> lookup(std::string_view code, std::string_view source);

// The built-in German catalogue.
struct Entry {
    std::string_view source;
    std::string_view german;
};
std::optional<std::string_view> german(std::string_view source);
// All its entries, ordered by byte length and then by bytes.
std::span<const Entry> german_catalogue();

// The order of every compiled-in table of entries: by byte length, then by bytes. A lookup then
// compares lengths first and only ever compares the bytes of entries as long as the text.
constexpr bool catalogue_order(std::string_view a, std::string_view b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}
// Whether a table is in that order without repeats (for a static_assert next to the table).
constexpr bool in_catalogue_order(std::span<const Entry> table) {
    for (std::size_t i = 1; i < table.size(); ++i)
        if (!catalogue_order(table[i - 1].source, table[i].source)) return false;
    return true;
}
// The entry of a table in that order whose source is exactly `source`, byte for byte.
std::optional<std::string_view> find_entry(std::span<const Entry> table, std::string_view source);

}  // namespace kestrin::i18n
