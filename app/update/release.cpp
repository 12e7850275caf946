// Reading the release record and comparing versions.
#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "app/update/update.h"
#include "core/json/json.h"

namespace kestrin::app::update {

using kestrin::update::CheckResult;
using kestrin::update::Release;

// ---- Dotted versions ----

std::optional<std::vector<uint64_t>> parse_version_parts(std::string_view text) {
    std::vector<uint64_t> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = text.find('.', start);
        std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // from_chars takes no plus sign, so one is removed here; in "++1" the second stays and the
        // part fails.
        if (!part.empty() && part.front() == '+') part.remove_prefix(1);
        if (part.empty()) return std::nullopt;
        uint64_t value = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        // The end check refuses trailing characters: "1b" reads as 1 but stops before the b. A
        // value over 64 bits sets ec.
        if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
        parts.push_back(value);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    while (!parts.empty() && parts.back() == 0) parts.pop_back();
    // For "14.0.0" this is {14}, and for "0.0" an empty list, which is a valid version and not the
    // same as nullopt.
    return parts;
}

bool version_greater(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    // The lists are passed swapped, since b < a means a > b: {14, 1} is greater than {14, 0, 1}
    // because of the second part.
    return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
}

// ---- Semantic versions ----

namespace {

bool is_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_ident_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Reads one of the three core numbers: "0" passes, while "01" and a value over 64 bits give
// nullopt.
std::optional<uint64_t> numeric(std::string_view s) {
    if (!is_digits(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Splits at the dots and checks each identifier, for both tails of a semantic version. An empty
// one fails, as in "beta..1"; "007" passes only as build metadata.
std::optional<std::vector<std::string>> identifiers(std::string_view s, bool pre_release) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t dot = s.find('.', start);
        std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (id.empty() || !std::all_of(id.begin(), id.end(), is_ident_char)) return std::nullopt;
        // Numeric pre-release identifiers carry no leading zeros.
        if (pre_release && is_digits(id) && id.size() > 1 && id.front() == '0') return std::nullopt;
        out.emplace_back(id);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return out;
}

std::string join(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) {
        if (!out.empty()) out.push_back('.');
        out += id;
    }
    return out;
}

// Orders two pre-release identifiers. Numbers are compared as text, so they may exceed 64 bits:
// "9" is below "10" by length. This relies on identifiers having refused leading zeros.
int compare_ids(const std::string& a, const std::string& b) {
    bool an = is_digits(a), bn = is_digits(b);
    if (an && bn) {
        // Without leading zeros, the longer number is the greater.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
    }
    if (an != bn) return an ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

std::string SemVer::text() const {
    std::string out = fmt::format("{}.{}.{}", major, minor, patch);
    if (!pre.empty()) out += "-" + join(pre);
    if (!build.empty()) out += "+" + join(build);
    return out;
}

// Cuts off the build part, then the pre-release, and reads the rest as three numbers:
// "2.1.0-beta.1+build.7" gives build {build, 7}, pre {beta, 1} and 2, 1, 0.
std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    // The plus is looked for first because build metadata may hold a hyphen: the one in
    // "1.0.0+a-b" starts no pre-release.
    size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        auto build = identifiers(text.substr(plus + 1), false);
        if (!build) return std::nullopt;
        v.build = std::move(*build);
        text = text.substr(0, plus);
    }
    size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        auto pre = identifiers(text.substr(dash + 1), true);
        if (!pre) return std::nullopt;
        v.pre = std::move(*pre);
        text = text.substr(0, dash);
    }
    uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        size_t dot = text.find('.', start);
        if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
        auto n = numeric(text.substr(start, i < 2 ? dot - start : std::string_view::npos));
        if (!n) return std::nullopt;
        *fields[i] = *n;
        start = dot + 1;
    }
    return v;
}

int compare_precedence(const SemVer& a, const SemVer& b) {
    auto core_a = std::tie(a.major, a.minor, a.patch);
    auto core_b = std::tie(b.major, b.minor, b.patch);
    if (core_a != core_b) return core_a < core_b ? -1 : 1;
    // A pre-release ranks below its release.
    if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : a.pre.empty() ? 1 : -1;
    for (size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
        if (int c = compare_ids(a.pre[i], b.pre[i])) return c;
    }
    // All shared identifiers are equal here, so the longer list ranks higher: beta is below
    // beta.1.
    return a.pre.size() == b.pre.size() ? 0 : a.pre.size() < b.pre.size() ? -1 : 1;
}

// ---- The release record ----

namespace {

// The members as read. Null and missing both end up absent; newer_release decides which ones it
// needs.
struct LatestJson {
    std::optional<std::string> version;
    std::optional<std::string> url;
    std::optional<std::string> notes;  // read and not used
    std::optional<std::string> min_macos;
};

std::string shape_error(json::Position pos) {
    return fmt::format("latest.json has an unexpected shape (line {}, column {})", pos.line, pos.column);
}

// A member's value: a string, or absent for null.
std::expected<std::optional<std::string>, std::string> member_text(const json::Value& v) {
    if (v.is_null()) return std::nullopt;
    // A wrong type fails the whole record, even in notes.
    if (!v.is_string()) return std::unexpected(shape_error(v.pos()));
    return v.str();
}

std::expected<LatestJson, std::string> read_record(std::string_view body) {
    auto doc = json::parse(body);
    if (!doc) {
        return std::unexpected(fmt::format("latest.json is not valid JSON (line {}, column {})", doc.error().pos.line,
                                           doc.error().pos.column));
    }
    LatestJson record;
    // Same order as names below, so one index serves both.
    std::optional<std::string>* fields[] = {&record.version, &record.url, &record.notes, &record.min_macos};
    constexpr std::string_view names[] = {"version", "url", "notes", "min_macos"};

    // The record may also be an array of exactly four values, taken in the order of names.
    if (doc->is_array()) {
        if (doc->items().size() != 4) return std::unexpected(shape_error(doc->pos()));
        for (size_t i = 0; i < 4; ++i) {
            auto text = member_text(doc->items()[i]);
            if (!text) return std::unexpected(text.error());
            *fields[i] = std::move(*text);
        }
        return record;
    }
    if (!doc->is_object()) return std::unexpected(shape_error(doc->pos()));
    bool seen[4] = {};
    for (const auto& m : doc->members()) {
        auto at = std::find(std::begin(names), std::end(names), m.key);
        if (at == std::end(names)) continue;  // other members are ignored
        size_t i = static_cast<size_t>(at - std::begin(names));
        // Tracked apart from the fields because a null leaves its field absent, and a second "url"
        // after a null one must still fail.
        if (seen[i]) return std::unexpected(shape_error(m.key_pos));
        seen[i] = true;
        auto text = member_text(m.value);
        if (!text) return std::unexpected(text.error());
        *fields[i] = std::move(*text);
    }
    return record;
}

// Code points of valid UTF-8 (JSON strings are).
template <class F>
bool all_code_points(std::string_view s, F&& ok) {
    // The lead byte gives the length and the first bits, and each following byte adds six: E2 80
    // A8 becomes 0x2, 0x80, then 0x2028.
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < n && i + static_cast<size_t>(k) < s.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
        }
        if (!ok(c)) return false;
        i += static_cast<size_t>(n);
    }
    return true;
}

// Unicode White_Space, and the C0 and C1 control characters.
bool space_or_control(char32_t c) {
    // The second range joins DEL, the C1 controls and the no-break space 0xA0.
    if (c <= 0x20 || (c >= 0x7F && c <= 0xA0)) return true;
    switch (c) {
        case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

bool https_address(std::string_view url) {
    return url.starts_with("https://") && all_code_points(url, [](char32_t c) { return !space_or_control(c); });
}

}  // namespace

// Gives an error text, an empty optional for nothing newer, or the release. The version is
// compared before min_macos is looked at, so a release that is not newer causes no macOS error.
CheckResult newer_release(std::string_view body, std::string_view installed, std::string_view macos_version) {
    auto record = read_record(body);
    if (!record) return std::unexpected(record.error());
    if (!record->version) return std::unexpected(std::string("latest.json has no version"));
    if (!record->url) return std::unexpected(std::string("latest.json has no url"));
    auto feed = parse_semver(*record->version);
    if (!feed) return std::unexpected(std::string("the version in latest.json is not a semantic version"));
    if (!https_address(*record->url)) return std::unexpected(std::string("the url in latest.json is not an https address"));
    auto own = parse_semver(installed);
    if (!own) return std::unexpected(fmt::format("the app's own version {} is not a semantic version", installed));
    // Pre-releases are never offered.
    if (!feed->pre.empty()) return std::optional<Release>{};
    // Build metadata does not count: with 2.0.0 installed, a feed version of 2.0.0+5 compares as 0
    // and is not offered.
    if (compare_precedence(*feed, *own) <= 0) return std::optional<Release>{};

    Release release{feed->text(), *record->url};
    if (!record->min_macos) return release;
    // Parsed before the running version, so a malformed min_macos is an error even where the macOS
    // version is unknown.
    auto needed = parse_version_parts(*record->min_macos);
    if (!needed) return std::unexpected(std::string("the min_macos in latest.json is not a version"));
    // An unknown version arrives as the empty text, whose single part is empty, so this gives
    // nullopt.
    auto running = parse_version_parts(macos_version);
    if (!running) return release;  // not known: no check
    // A minimum of 14.0 accepts 14, as both are {14}; a minimum of 14.1 refuses 14.0.1.
    if (version_greater(*needed, *running)) {
        return std::unexpected(fmt::format("version {} needs macOS {}, this Mac runs {}", release.version,
                                           *record->min_macos, macos_version));
    }
    return release;
}

}  // namespace kestrin::app::update
