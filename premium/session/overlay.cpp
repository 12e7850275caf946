// What the gapping-session overlay shows, where it stands, and its place in the settings.
#include "premium/session/overlay.h"

#include <algorithm>
#include <fmt/format.h>

#include "core/i18n/i18n.h"
#include "core/ui/host/host.h"
#include "core/ui/kit/kit.h"
#include "core/ui/style/style.h"
#include "premium/gapping/gapping.h"
#include "premium/text/texts.h"

namespace premium::session::overlay {

namespace i18n = kestrin::i18n;
namespace settings = kestrin::settings;

namespace {

// The count in the first row with this code; a club without a row counts as 0, so callers need not
// check that it is there.
uint32_t counted(const runner::SessionView& s, std::string_view code) {
    for (const ClubRow& row : s.rows)
        if (row.code == code) return row.count;
    return 0;
}

// "{:.0}" of the metres in the unit, a space and the unit's label.
std::string distance(double metres, const units::Distance& unit) { return fmt::format("{} {}", unit.whole(metres), unit.label); }

// Picks one line by priority: a pause hides everything else, then a club just completed, then the
// outcome of the last shot. `fresh_done` is set by view() only while the completed club is still
// in view.
std::optional<std::pair<Tone, std::string>> status_line(const runner::View& v, const runner::SessionView& s,
                                                        const std::optional<std::string>& fresh_done,
                                                        const units::Distance& unit) {
    if (s.paused) {
        const std::string_view text = v.link == 0   ? text::OVERLAY_PAUSED_R10
                                      : v.link == 1 ? text::OVERLAY_PAUSED_GSPRO
                                                    : text::OVERLAY_PAUSED;
        return std::pair{Tone::Warn, std::string(i18n::tr(text))};
    }
    if (fresh_done) {
        const std::string count = std::to_string(counted(s, *fresh_done)), n = std::to_string(s.n);
        return std::pair{Tone::Good, i18n::fill(i18n::tr(text::OVERLAY_DONE),
                                                {{"{club}", *fresh_done}, {"{count}", count}, {"{n}", n}})};
    }
    if (!v.last) return std::nullopt;
    // A shot without a carry shows the dash in its place, so the line still reads whole.
    const std::string carry = v.last_carry ? distance(*v.last_carry, unit) : std::string(text::DASH);
    switch (v.last->kind) {
        case Outcome::Kind::Counted:
            return std::pair{Tone::Good, i18n::fill(i18n::tr(text::OVERLAY_LAST_COUNTED),
                                                    {{"{carry}", carry}, {"{club}", v.last->code}})};
        case Outcome::Kind::OtherClub:
            return std::pair{Tone::Warn, i18n::fill(i18n::tr(text::OVERLAY_LAST_OTHER),
                                                    {{"{carry}", carry}, {"{club}", v.last->code}})};
        case Outcome::Kind::NoClub: return std::pair{Tone::Muted, std::string(i18n::tr(text::NO_CLUB_FROM_GSPRO))};
        // An excluded shot gets no line of its own and falls through to the empty result.
        case Outcome::Kind::Excluded: break;
    }
    return std::nullopt;
}

}  // namespace

std::string Figure::text() const {
    switch (headline.kind) {
        // Asked gives the club, the joining dot and the count, such as 3/10 for three shots of
        // ten. The other two kinds use no count, which is why view() fills theirs with zeros.
        case Headline::Kind::Asked: return fmt::format("{}{}{}/{}", headline.club, text::DOT_JOIN, headline.count, headline.n);
        case Headline::Kind::Next: return i18n::fill(i18n::tr(text::OVERLAY_NEXT), "{club}", headline.club);
        case Headline::Kind::AllDone: break;
    }
    return std::string(i18n::tr(text::OVERLAY_ALL_DONE));
}

std::optional<Figure> view(const runner::View& v, const units::Distance& unit) {
    // Before the load the session view has no counts: nothing is shown rather than a bag at zero.
    if (!v.session || !v.loaded) return std::nullopt;
    const runner::SessionView& s = *v.session;
    const auto& asked = s.asked;
    const auto& next = s.next_club;
    const auto& done = s.done_club;
    // A club completed by the last shot stays in view until the next club has a shot of its own.
    const bool fresh = done && (!asked || asked == next);

    Figure f;
    // No asked club means all are done. When the asked club equals the next club, it is announced
    // as next, without a count; otherwise the headline carries its count and the target.
    if (!asked) f.headline = {Headline::Kind::AllDone, {}, 0, 0};
    else if (asked == next) f.headline = {Headline::Kind::Next, *asked, 0, 0};
    else f.headline = {Headline::Kind::Asked, *asked, counted(s, *asked), s.n};

    // While the completed club is fresh, the median and progress are that club's, although the
    // headline already names the next one or says that all is done.
    const std::optional<std::string> club = fresh ? done : asked;
    f.median = std::string(text::DASH);
    // Stays full when there is no club to measure, which happens when none is asked and none was
    // just completed.
    f.progress = 1;
    if (club) {
        if (auto it = s.carries.find(*club); it != s.carries.end())
            if (auto m = gapping::median(it->second)) f.median = distance(*m, unit);
        // With n at 10, 4 shots give 0.4 and 12 shots are capped at 1. The lower bound of 1 on n
        // avoids a division by zero.
        f.progress = std::min(1.0f, static_cast<float>(counted(s, *club)) / static_cast<float>(std::max<uint32_t>(s.n, 1)));
    }
    // The position is that of the asked club, not of the completed one still in view. It counts
    // from 1, so the third of 14 rows fills in 3 and 14, and it stays unset when the club has no
    // row.
    if (asked) {
        for (size_t i = 0; i < s.rows.size(); ++i)
            if (s.rows[i].code == *asked) {
                f.position = i18n::fill(i18n::tr(text::OVERLAY_POSITION),
                                        {{"{i}", std::to_string(i + 1)}, {"{n}", std::to_string(s.rows.size())}});
                break;
            }
    }
    f.line = status_line(v, s, fresh ? done : std::nullopt, unit);
    return f;
}

// No figure means no size at all. Without a status line the height is fixed at 108; with one it is
// 126 plus the height of the wrapped lines, but at least 16 for them, so never below 142.
std::optional<Vec2> size(const std::optional<Figure>& figure, const Measure& measure) {
    if (!figure) return std::nullopt;
    if (!figure->line) return Vec2{WIDTH, 108};
    const auto lines = kestrin::ui::kit::wrap_lines(figure->line->second, LINE_WRAP, [&](std::string_view t) {
        return measure(kestrin::ui::kit::Face::body, 13, t);
    });
    const float h = LINE_HEIGHT * static_cast<float>(lines.size());
    return Vec2{WIDTH, 126 + std::max(16.0f, h)};
}

// Shrinks the headline from 40 in proportion when it is wider than its room. The room ends 12
// before the median or before 80 from the right edge, whichever comes first, and is at least 40.
// With left 0, right 300 and median_left 200 the room is 188: a width of 235 gives size 32, a
// width of 150 stays at 40.
float headline_size(float width, float left, float right, float median_left) {
    const float room = std::max(std::min(median_left, right - 80) - left - 12, 40.0f);
    return width > room ? 40 * room / width : 40;
}

std::optional<OverlayPos> last_pos(const settings::Extra& values) {
    const auto it = values.find(std::string(text::OVERLAY_LAST_POS));
    if (it == values.end()) return std::nullopt;
    const kestrin::json::Value& v = it->second;
    std::string_view name;
    // The position may be stored as a plain string or as an object with exactly one member, whose
    // key is then the name; the member's value is ignored. Any other shape counts as no stored
    // position.
    if (v.is_string()) name = v.str();
    else if (v.is_object() && v.members().size() == 1) name = v.members()[0].key;
    else return std::nullopt;
    // The index of a name is cast straight to the enum, so names_of must list the names in the
    // order of the enum's values, counting from 0.
    const auto names = settings::names_of(OverlayPos{});
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<OverlayPos>(i);
    return std::nullopt;
}

void apply(std::optional<OverlayPos> pos, settings::Settings& s) {
    auto entry = std::ranges::find_if(s.extension_overlays,
                                      [](const settings::ExtensionOverlay& e) { return e.id == text::OVERLAY_ID; });
    // Without a position this makes sure the overlay is shown: a missing entry is added at the top
    // right, one that is off returns to its remembered position or the top right, and one already
    // placed is left alone.
    if (!pos) {
        if (entry == s.extension_overlays.end()) {
            s.extension_overlays.push_back(
                settings::ExtensionOverlay{std::string(text::OVERLAY_ID), OverlayPos::TopRight, std::nullopt, {}});
        } else if (entry->pos == OverlayPos::Off) {
            entry->pos = last_pos(entry->extra).value_or(OverlayPos::TopRight);
        }
    } else if (entry != s.extension_overlays.end()) {
        // With a position, only the remembered one is written; `pos` of the entry is not changed
        // here. Without an entry nothing is remembered.
        entry->extra[std::string(text::OVERLAY_LAST_POS)] = kestrin::json::Value::string(std::string(settings::name(*pos)));
    }
    s.keep_arrangement();
}

// ---- The kind

std::string_view GappingOverlay::id() const { return text::OVERLAY_ID; }
// The name and short label are translated, while the id is not: apply() finds the settings entry
// by it.
std::string_view GappingOverlay::name() const { return i18n::tr(text::OVERLAY_NAME); }
std::string_view GappingOverlay::short_label() const { return i18n::tr(text::OVERLAY_SHORT); }

std::optional<Vec2> GappingOverlay::size() {
    watch_.repaint_with(kestrin::ui::host::wake);
    // Measured as the window draws it: overlay windows of kinds draw at scale 1.
    const kestrin::ui::style::ZoomScope zoom(1.0f);
    // The zoom scope above must still be alive while this measures the text, so the measuring
    // stays inside this function.
    return overlay::size(view(watch_.view(), unit()), kestrin::ui::overlay::font_measure());
}

void GappingOverlay::ui(const Rect& content) {
    // The view is built again rather than kept from size(), so a session that has gone in the
    // meantime paints nothing.
    if (auto figure = view(watch_.view(), unit())) paint(*figure, content);
}

}  // namespace premium::session::overlay
