/*
 * Translates interface texts, using the English text as the key, and decides which language is
 * current. The shared state is a locked list of providers and one atomic index. Registration
 * appends to the list, set stores the index, and tr reads it and goes through lookup, falling back
 * to the English text. The index counts positions in languages(), which puts the built-in
 * languages first and then new codes as they were registered. Since the list only grows, a stored
 * index keeps its meaning.
 */
#include "core/i18n/i18n.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <shared_mutex>

namespace kestrin::i18n {

namespace {

// ---------------------------------------------------------------------------------------------
// Built-in languages and the process-wide state

struct Builtin {
    std::string_view code;
    std::string_view name;
};
// The positions carry meaning: tr takes index 0 as English, and lookup ties entry 1 to the German
// catalogue.
constexpr std::array<Builtin, 2> BUILTIN{{{"en", "English"}, {"de", "Deutsch"}}};

constexpr std::string_view SYSTEM = "system";

struct Registered {
    std::string code;  // owned here; a deque never moves its elements, so views of it stay valid
    Provider provider;
};

// Lookups share the lock, while registration takes it exclusively.
struct Providers {
    std::shared_mutex lock;
    std::deque<Registered> list;  // only grows
};

Providers& providers() {
    static Providers& p = *new Providers;  // lives to the very end: any thread translates
    return p;
}

// Index into languages(). One word, written by set and read by any thread without a lock: a
// translation racing a change may use either language.
std::atomic<std::size_t> current{0};

// The providers of `code`, in registration order, until one answers. Caller holds the read lock.
std::optional<std::string_view> ask(const std::deque<Registered>& list, std::string_view code,
                                    std::string_view source) {
    for (const auto& r : list) {
        if (r.code != code) continue;
        if (auto t = r.provider(source)) return t;
    }
    return std::nullopt;
}

// Built-in codes are answered without the lock. Others build a fresh list, yet the returned view
// outlives it because it points into the deque. Don't call this with the providers' lock held, as
// languages() takes it too.
std::string_view code_at(std::size_t index) {
    if (index < BUILTIN.size()) return BUILTIN[index].code;
    const auto list = languages();
    return index < list.size() ? list[index].code : BUILTIN[0].code;
}

// "de_CH.UTF-8@euro" -> "de_CH".
std::string_view strip_locale(std::string_view value) {
    return value.substr(0, value.find_first_of(".@"));
}

// Expects a stripped tag, so "C.UTF-8" arrives here as "C".
bool is_c_locale(std::string_view tag) { return tag.empty() || tag == "C" || tag == "POSIX"; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Language setting

Language::Language() : value_(SYSTEM) {}

// The code is not checked against the list, so a setting whose provider is not registered keeps
// its text; set does the falling back.
Language::Language(std::string_view stored) {
    if (stored == "german") value_ = "de";
    else if (stored == "english") value_ = "en";
    else value_ = stored;
}

std::string_view Language::label() const {
    for (const auto& l : languages())
        if (l.code == value_) return l.name;
    return tr("System");
}

// ---------------------------------------------------------------------------------------------
// Lookup and translating

std::optional<std::string_view> lookup(std::string_view code, std::string_view source) {
    // English has no catalogue and its providers are never asked: the source texts are English.
    if (code == BUILTIN[0].code) return std::nullopt;
    if (code == BUILTIN[1].code)
        if (auto t = german(source)) return t;
    // For German this point is reached only when the catalogue has no entry, so a provider can add
    // German texts but not replace built-in ones.
    auto& p = providers();
    std::shared_lock guard(p.lock);
    return ask(p.list, code, source);
}

std::string_view current_code() { return code_at(current.load(std::memory_order_relaxed)); }

std::size_t current_index() { return current.load(std::memory_order_relaxed); }

std::string_view tr(std::string_view english) {
    // Read once, so the test for English and the lookup agree on the language even if set runs in
    // between.
    const std::size_t index = current.load(std::memory_order_relaxed);
    if (index == 0) return english;
    return lookup(code_at(index), english).value_or(english);
}

// The search resumes behind the inserted value, so a value containing the key is not expanded
// again. "{n} of {n}" with "12" becomes "12 of {n}", then "12 of 12". The key must not be empty,
// as an empty text is found at every position.
std::string fill(std::string_view text, std::string_view key, std::string_view value) {
    std::string out(text);
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size()))
        out.replace(at, key.size(), value);
    return out;
}

std::string fill(std::string_view text, std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        bool replaced = false;
        for (const auto& [key, value] : pairs) {
            // An empty key would match without moving `at` forward, so it is skipped. Where one
            // key is the start of another, the longer must come first in `pairs`.
            if (!key.empty() && text.substr(at).starts_with(key)) {
                out += value;
                at += key.size();
                replaced = true;
                break;
            }
        }
        // Copies single bytes; multi-byte UTF-8 characters come through whole because their bytes
        // follow one another unchanged.
        if (!replaced) out += text[at++];
    }
    return out;
}

std::string tr_detail(std::string_view text) {
    const std::string_view code = current_code();
    // The whole text goes first, so an entry that itself ends in brackets wins over the split.
    if (auto t = lookup(code, text)) return std::string(*t);
    const auto at = text.rfind(" (");
    if (at == std::string_view::npos || !text.ends_with(')')) return std::string(text);
    // For "R10 battery low (7 %)" the split is at 15: "R10 battery low" is looked up and " (7 %)"
    // is appended untranslated.
    if (auto t = lookup(code, text.substr(0, at))) {
        std::string out(*t);
        out += text.substr(at);
        return out;
    }
    return std::string(text);
}

bool is_text(std::string_view source, std::string_view text) {
    // Covers English, for which lookup gives nothing.
    if (text == source) return true;
    for (const auto& l : languages())
        if (auto t = lookup(l.code, source); t && *t == text) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Languages and providers

void register_provider(std::string_view code, Provider provider) {
    auto& p = providers();
    // push_back on a deque keeps references valid but not iterators, so the loops in ask and
    // languages() must be shut out meanwhile.
    std::unique_lock guard(p.lock);
    p.list.push_back(Registered{std::string(code), std::move(provider)});
}

std::vector<Lang> languages() {
    std::vector<Lang> out;
    for (const auto& b : BUILTIN) out.push_back(Lang{b.code, b.name});
    auto& p = providers();
    std::shared_lock guard(p.lock);
    for (const auto& r : p.list) {
        // Checks the list built so far, which also drops providers for "en" and "de". Registering
        // "fr", "de", "fr" yields en, de, fr, with "fr" at index 2.
        const bool listed =
            std::ranges::any_of(out, [&](const Lang& l) { return l.code == r.code; });
        if (listed) continue;
        // Uses ask rather than lookup because this thread already holds the lock, and a
        // shared_mutex must not be locked twice by one thread.
        const auto name = ask(p.list, r.code, NATIVE_NAME);
        out.push_back(Lang{r.code, name.value_or(std::string_view(r.code))});
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Current language

EnvPreferredLanguages::EnvPreferredLanguages()
    : getenv_([](const char* name) { return std::getenv(name); }) {}

EnvPreferredLanguages::EnvPreferredLanguages(Getenv getenv) : getenv_(std::move(getenv)) {}

std::vector<std::string> EnvPreferredLanguages::preferred() const {
    auto var = [&](const char* name) -> std::string_view {
        const char* v = getenv_(name);
        // An unset variable reads as empty, so set-but-empty and unset are treated alike.
        return v ? std::string_view(v) : std::string_view();
    };
    std::string_view locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = var(name);
        // The first non-empty variable decides even if it is "C": LC_ALL=C hides LANG=de_DE, and
        // the result is empty.
        if (!locale.empty()) break;
    }
    locale = strip_locale(locale);
    // As gettext does: without a real locale, LANGUAGE is not consulted either.
    if (is_c_locale(locale)) return {};

    std::vector<std::string> out;
    std::string_view list = var("LANGUAGE");
    // With LANG=de_CH.UTF-8 and LANGUAGE=fr:C:en the result is "fr", "en", "de_CH". Empty entries
    // between colons are dropped along with "C".
    while (!list.empty()) {
        const auto colon = list.find(':');
        const auto tag = strip_locale(list.substr(0, colon));
        if (!is_c_locale(tag)) out.emplace_back(tag);
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    out.emplace_back(locale);
    return out;
}

void set(const Language& language) { set(language, EnvPreferredLanguages()); }

void set(const Language& language, const PreferredLanguages& system) {
    const auto list = languages();
    const std::string& setting = language.text();
    std::size_t chosen = 0;
    bool exact = false;
    if (setting != SYSTEM) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].code == setting) {
                chosen = i;
                exact = true;
                break;
            }
        }
    }
    if (!exact) {
        // Only the first tag counts: "fr" before "de" gives English when no French is registered.
        const auto tags = system.preferred();
        if (!tags.empty() && !tags.front().empty()) {
            std::string tag = tags.front();
            // Changes ASCII letters only, whatever the C locale. Codes are not normalised, so one
            // registered as "de_CH" cannot match a system tag.
            for (char& c : tag) {
                if (c == '_') c = '-';
                else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            }
            std::size_t longest = 0;
            for (std::size_t i = 0; i < list.size(); ++i) {
                const std::string_view code = list[i].code;
                // "de_CH" is now "de-ch" and matches "de", because a hyphen follows; "den" does
                // not. If "de-ch" is registered too, its length of 5 beats 2.
                const bool match =
                    tag == code ||
                    (tag.size() > code.size() && tag.starts_with(code) && tag[code.size()] == '-');
                if (match && code.size() > longest) {
                    chosen = i;
                    longest = code.size();
                }
            }
        }
    }
    // Still 0, and so English, when neither the setting nor the tag matched. Relaxed order is
    // enough, as the index publishes no other data and the provider list has its own lock.
    current.store(chosen, std::memory_order_relaxed);
}

}  // namespace kestrin::i18n
