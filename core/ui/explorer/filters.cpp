// The shots page's rules: the fresh shot, the selection and its clean-up, the filters, picks,
// the edit buttons and the club choices. Pure; the page only paints their answers.
#include <algorithm>

#include <fmt/format.h>

#include "core/club/club.h"
#include "core/history/history.h"
#include "core/i18n/i18n.h"
#include "core/text/texts.h"
#include "core/text/unicode.h"
#include "core/ui/explorer/explorer.h"

namespace kestrin::ui::explorer {

// Decides which shots the page shows and how arrivals and clicks change the selection, working on
// values the caller passes in. track_fresh notices a new shot by comparing the newest key with the
// one seen before; this overload only unpacks the page's state for it. When the scope changes,
// clean_selection belongs before shown_indices: with show_only on and the selected shots gone, the
// latter would return nothing. apply_pick keeps the same rule, that show_only never outlasts the
// selection.
void track_fresh(ExplorerState& state, const std::optional<ShotKey>& newest, clock::Instant now) {
    track_fresh(state.fresh, state.last_seen, newest, now);
}

// The outer optional of last_seen tells whether anything was recorded yet, the inner one whether
// there was a shot. The first call therefore only records, and a shot already there is not taken
// for fresh, while the first shot after an empty list is.
void track_fresh(std::optional<Fresh>& fresh, std::optional<std::optional<ShotKey>>& last_seen,
                 const std::optional<ShotKey>& newest, clock::Instant now) {
    if (last_seen) {
        const std::optional<ShotKey>& before = *last_seen;
        if (newest && (!before || *before != *newest)) fresh = Fresh{*newest, now};
    }
    last_seen = newest;
    // At exactly FRESH_FOR the shot still counts as fresh; it ends only beyond that.
    if (fresh && now - fresh->since > FRESH_FOR) fresh.reset();
}

// Adds whole seconds and the rest in nanoseconds: 2.5 s gives 2 + 500,000,000 / 1e9 = 2.5. A clock
// behind the start gives 0 rather than a negative age.
float fresh_age(const Fresh& fresh, clock::Instant now) {
    if (now < fresh.since) return 0.0f;
    const auto d = now - fresh.since;
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(d - whole);
    return static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;
}

bool clean_selection(std::set<ShotKey>& selected, bool& show_only, std::span<const history::ShotRecord> scope) {
    bool changed = false;
    if (!selected.empty()) {
        std::set<ShotKey> kept;
        for (const auto& shot : scope) {
            ShotKey key = ShotKey::of(shot);
            if (selected.contains(key)) kept.insert(std::move(key));
            if (kept.size() == selected.size()) break;
        }
        // kept holds only keys from selected, so equal sizes mean equal sets.
        if (kept.size() != selected.size()) {
            selected = std::move(kept);
            changed = true;
        }
    }
    // Also applies when the selection was empty on entry.
    if (selected.empty() && show_only) {
        show_only = false;
        changed = true;
    }
    return changed;
}

// Returns positions in scope, ascending, not copies of the shots. An empty optional in hidden
// hides the shots without a club code.
std::vector<size_t> shown_indices(std::span<const history::ShotRecord> scope,
                                  const std::set<std::optional<std::string>>& hidden, bool hide_excluded,
                                  bool show_only, const std::set<ShotKey>& selected) {
    std::vector<size_t> out;
    out.reserve(scope.size());
    ShotKey probe;
    for (size_t i = 0; i < scope.size(); ++i) {
        const history::ShotRecord& shot = scope[i];
        if (!hidden.empty() && hidden.contains(shot.club_code)) continue;
        if (hide_excluded && shot.excluded) continue;
        if (show_only) {
            probe.time = shot.time;
            probe.number = shot.shot_number;
            if (!selected.contains(probe)) continue;
        }
        out.push_back(i);
    }
    return out;
}

// Toggles the key. It is read again after the erase, so it must not refer to an element of
// selected itself.
void apply_pick(std::set<ShotKey>& selected, std::optional<ShotKey>& picked, bool& show_only, const ShotKey& key) {
    if (selected.erase(key)) {
        // Removing the picked shot moves the pick to the greatest remaining key in the set's
        // order, not to the one clicked before it. Removing another shot leaves the pick alone.
        if (picked == key) picked = selected.empty() ? std::nullopt : std::optional<ShotKey>(*selected.rbegin());
    } else {
        selected.insert(key);
        picked = key;
    }
    if (selected.empty()) show_only = false;
}

// False when the selected shots in scope are all excluded already, or none is in scope.
bool selection_can_exclude(const std::set<ShotKey>& selected, std::span<const history::ShotRecord> scope) {
    if (selected.empty()) return false;
    ShotKey probe;
    for (const auto& shot : scope) {
        if (shot.excluded) continue;
        probe.time = shot.time;
        probe.number = shot.shot_number;
        if (selected.contains(probe)) return true;
    }
    return false;
}

std::vector<std::string> club_choices(std::span<const history::ShotRecord> shots) {
    std::vector<std::string> codes;
    const auto add = [&](const std::optional<std::string>& code) {
        // A blank code is no club: a correction to it would be refused.
        if (!code || text::is_blank(*code)) return;
        if (std::find(codes.begin(), codes.end(), *code) == codes.end()) codes.push_back(*code);
    };
    for (const auto& shot : shots) {
        add(shot.club_code);
        add(shot.club_gspro);
    }
    // Stable, so codes of equal rank stay in the order they were first met.
    std::stable_sort(codes.begin(), codes.end(),
                     [](const std::string& a, const std::string& b) { return club::rank(a) < club::rank(b); });
    return codes;
}

// Each chip takes its caption plus 40. Captions of 30 and 50 need 150; a row of 600 with widths
// 100, 80 and 60 leaves 600 - 100 - 100 - 80 - 18 = 302, so they fit.
bool chips_fit(std::span<const float> caption_widths, float row_width, float selection_width, float hide_width,
               float gspro_width) {
    float need = 0;
    for (float w : caption_widths) need += w + 40;
    return need <= row_width - selection_width - (hide_width + 20) - (gspro_width + 20) - 18;
}

std::string clubs_caption(size_t shown, size_t total) {
    return fmt::format("{} {}/{}  \u25BC", i18n::tr("Clubs"), shown, total);
}

std::string chip_caption(const std::optional<std::string>& club) {
    return club ? *club : std::string(text::EN_DASH);
}

std::string club_row_caption(const std::optional<std::string>& club) {
    if (!club) return std::string(i18n::tr("Unknown"));
    return fmt::format("{} {} {}", *club, text::MIDDLE_DOT, club::name(*club));
}

std::string_view unreadable_text() { return i18n::tr("Saved shots can't be read \u2013 shots.jsonl is not a readable file."); }

history::Loaded shots_in_scope(const std::vector<history::ShotRecord>& session, std::stop_token stop) {
    if (history::PERSIST.load()) return history::load_shared(std::move(stop));
    // Copies the session, so later changes to it do not reach the result; the stop token plays no
    // part here.
    return history::Loaded{.records = std::make_shared<const std::vector<history::ShotRecord>>(session)};
}

}  // namespace kestrin::ui::explorer
