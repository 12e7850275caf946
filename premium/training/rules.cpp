// What the training page computes: the body it shows, its layout, texts and control rules.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "core/club/club.h"
#include "core/i18n/i18n.h"
#include "core/text/unicode.h"
#include "core/timetext/timetext.h"
#include "premium/session/overlay.h"
#include "premium/text/texts.h"
#include "premium/training/training.h"

namespace premium::training {

namespace i18n = kestrin::i18n;
namespace settings = kestrin::settings;
using Kind = runner::Command::Kind;

namespace {

// A control that shows `tooltip` only while it is disabled.
Control control(bool enabled, std::string_view tooltip) { return {enabled, enabled ? std::string_view() : tooltip}; }

}  // namespace

// ---- Page body

Body body_of(const runner::View& view) {
    // A running session goes before a report: with both present the page shows the session.
    if (view.session) return Body::Running;
    if (view.report) return Body::Result;
    return Body::Start;
}

// The start panel takes at most 560 by 260 points, and the finished list gets what is left to its
// right after a gap of 14. A body 1000 wide leaves the list 426. A body 690 wide would leave 116,
// which is not above 120, so the list is not set.
StartLayout start_layout(const Rect& body) {
    StartLayout out;
    out.start = {body.min, {body.min.x + std::min(body.width(), 560.0f), body.min.y + std::min(body.height(), 260.0f)}};
    const Rect finished{{out.start.max.x + 14, body.min.y}, body.max};
    if (finished.width() > 120) out.finished = finished;
    return out;
}

// ---- Start panel

uint32_t start_count(float shots_per_club) {
    // std::round rounds halves away from zero; a stepper value is never NaN.
    return static_cast<uint32_t>(std::clamp(std::round(shots_per_club), 3.0f, 30.0f));
}

// A bag that is not known yet and an empty bag both give an empty list. Callers that have to tell
// them apart look at `clubs` itself.
std::vector<std::string> bag_codes(const std::optional<std::vector<bag::Club>>& clubs) {
    std::vector<std::string> codes;
    if (clubs)
        for (const bag::Club& c : *clubs) codes.push_back(c.code);
    return codes;
}

std::string bag_line(const std::vector<std::string>& codes) { return fmt::format("{}", fmt::join(codes, text::DOT_JOIN)); }

// START needs the loaded history and a bag with at least one club. The tooltip asks for a bag only
// when both are known, since then an empty bag is the one reason left; otherwise it says that
// something is still loading.
Control start_control(const runner::View& view, const std::optional<std::vector<bag::Club>>& clubs) {
    const bool has_clubs = clubs && !clubs->empty();
    return control(view.loaded && has_clubs, view.loaded && clubs ? text::DEFINE_BAG : text::LOADING);
}

// Only a count of 1 takes the singular text; 0 takes the plural one.
std::string shots_text(size_t count) {
    return i18n::fill(i18n::tr(count == 1 ? text::ONE_SHOT : text::N_SHOTS), "{n}", std::to_string(count));
}

std::string finished_row(const session::Finished& session) {
    return fmt::format("{}{}{}", session_label(session), text::DOT_JOIN, shots_text(session.members.size()));
}

// The outer optional says whether to save at all, the inner one which position to save. An overlay
// that is on saves its position when that differs from the last one stored. One that is off or has
// no entry saves on START, with an empty inner value.
std::optional<std::optional<settings::OverlayPos>> overlay_save(const settings::Settings& s, bool start_pressed) {
    using Save = std::optional<std::optional<settings::OverlayPos>>;
    const auto entry = std::ranges::find_if(s.extension_overlays,
                                            [](const settings::ExtensionOverlay& e) { return e.id == text::OVERLAY_ID; });
    if (entry != s.extension_overlays.end() && entry->pos != settings::OverlayPos::Off) {
        // Comparing with the stored position keeps this from asking for the same save on every
        // call.
        if (session::overlay::last_pos(entry->extra) != entry->pos) return Save(std::in_place, entry->pos);
        return std::nullopt;
    }
    // std::in_place is needed: a plain std::nullopt would make the outer optional empty, which
    // means that there is nothing to save.
    if (start_pressed) return Save(std::in_place, std::nullopt);
    return std::nullopt;
}

// Tries three steps in order: the title as it is, then tighter letter spacing, then no spacing and
// smaller letters. `width` measures the title for a given size and spacing.
TitleFit fit_title(float room, const std::function<float(float, float)>& width) {
    TitleFit fit;
    const float full = width(fit.points, fit.spacing);
    if (full <= room) return fit;
    const float plain = width(fit.points, 0);
    // Here full > room >= plain, so the division below has a positive divisor. With full 200,
    // plain 160 and room 180 the factor is 20 / 40, and half of the spacing remains.
    if (plain <= room) {
        // The spacing is spread over the gaps between the letters: it shrinks in proportion.
        fit.spacing = fit.spacing * (room - plain) / (full - plain);
        return fit;
    }
    fit.spacing = 0;
    // The size shrinks by the ratio of room to width: 150 of 200 gives three quarters of it. It
    // stops at 11 points, so in a very small room the title can still be wider than the room.
    fit.points = std::max(11.0f, fit.points * room / plain);
    return fit;
}

// ---- Running session

float action_width(float text_width, bool has_icon) { return std::max(text_width + 32 + (has_icon ? 26.0f : 0.0f), 140.0f); }

// Works in points. The left panel is 300 wide, and the right one starts 14 after it and takes the
// rest.
RunningLayout running_layout(const Rect& body, float take_back_text, float pause_text, bool paused, float finish_text) {
    const float x0 = body.min.x, y0 = body.min.y, x1 = body.max.x, y1 = body.max.y;
    RunningLayout l;
    l.left = {{x0, y0}, {x0 + 300, y1}};
    l.right = {{x0 + 314, y0}, {x1, y1}};
    // Kept at 0 or above for a low window; running_panel leaves the list out at 0.
    l.clubs_height = std::max(l.left.height() - 110, 0.0f);
    l.skip = {{x0 + 16, y1 - 54}, {x0 + 284, y1 - 14}};
    // Left to right, 12 apart, FINISH at the right edge. A button that does not fit beside the
    // ones before it (German captions in a narrow window) starts a row of its own above them, so
    // none runs past the panel.
    const float start = l.right.min.x + 16, end = x1 - 16;
    float top = y1 - 54;
    float x = start;
    // Opens a new row 52 higher, a button's 40 plus the gap of 12. The test x > start keeps the
    // first button of a row where it is even when it is too wide, since another row would give it
    // no more room.
    const auto room_for = [&](float width) {
        if (x > start && x + width > end) {
            top -= 40 + 12;
            x = start;
        }
    };
    // Leaves `x` 12 past the button just placed, so the calls have to be made from left to right.
    const auto place = [&](float width) {
        room_for(width);
        const Rect r{{x, top}, {x + width, top + 40}};
        x += width + 12;
        return r;
    };
    l.take_back = place(action_width(take_back_text, false));
    l.pause = place(action_width(pause_text, paused));
    // FINISH does not go through `place` because it is aligned to the right edge; it shares only
    // the check for room.
    const float finish_w = action_width(finish_text, false);
    room_for(finish_w);
    // Example: in a body from 0 to 800 the row runs from 330 to 784. With three buttons of 140,
    // `x` is 634 and FINISH starts at 644. With a PAUSE of 180, `x` is 674 and 674 + 140 passes
    // 784, so FINISH moves one row up, still starting at 644.
    const float left = std::max(x, end - finish_w);
    l.finish = {{left, top}, {left + finish_w, top + 40}};
    return l;
}

// `content_bottom` is in points, like the layout. The list grows upwards from the buttons and gets
// as many rows as fit under the content.
LastShotsPlace last_shots_place(const RunningLayout& layout, float content_bottom, size_t shots) {
    LastShotsPlace out;
    // Above the buttons' top row.
    const float b = std::min({layout.take_back.min.y, layout.pause.min.y, layout.finish.min.y}) - 6;
    // The height free for the list: a head of 18 and 21 for each shot. With 96 free, three rows
    // need 81 and fit, while four need 102 and do not.
    const float a = b - content_bottom - 4;
    while (out.rows < shots && 18 + 21 * static_cast<float>(out.rows + 1) <= a) ++out.rows;
    const float left = layout.right.min.x + 16;
    out.note = {left, b};
    // Without room for a single shot there is no list, not even its head; `note` is set in either
    // case, so the caller still has a place for a message.
    if (out.rows > 0)
        out.list = Rect{{left, b - (18 + 21 * static_cast<float>(out.rows))}, {layout.right.max.x - 16, b}};
    return out;
}

// While the history loads the tooltip says so, since a missing club means nothing yet.
Button skip_button(const runner::View& view, const runner::SessionView& session) {
    return {text::SKIP_CLUB, 0, false,
            control(view.loaded && session.asked.has_value(), view.loaded ? text::NO_CLUB_TO_SKIP : text::LOADING)};
}

Button take_back_button(const runner::View& view, const runner::SessionView& session) {
    using TB = runner::TakeBackState;
    const std::string_view caption = session.take_back == TB::Waiting ? text::TAKING_BACK : text::TAKE_BACK;
    // The first reason that applies wins, with loading ahead of the session's state. The text set
    // here remains for the other states; when the button is enabled, `control` drops it.
    std::string_view tooltip = text::NOTHING_TO_TAKE_BACK;
    if (!view.loaded) tooltip = text::LOADING;
    else if (session.take_back == TB::Waiting) tooltip = text::WAIT_SETTLE;
    else if (session.take_back == TB::NoClub) tooltip = text::LAST_HAS_NO_CLUB;
    return {caption, 0, false, control(view.loaded && session.take_back == TB::Ready, tooltip)};
}

// PAUSE and FINISH pressed while a shot hit before them settles wait for it as TAKE BACK does;
// while the session ends, PAUSE has nothing left to do.
Button pause_button(const runner::View& view, const runner::SessionView& session) {
    // Checked before `paused`, so a pause still waiting for its shot shows as waiting.
    if (session.pausing) return {text::PAUSING, 0, false, control(false, text::WAIT_SETTLE)};
    if (!session.paused) return {text::PAUSE, 0, false, control(!session.finishing, text::WAIT_SETTLE)};
    // Resuming needs the loaded history and the link; the tooltip names loading first. This is the
    // caption that comes with an icon, for which running_panel passes `paused` to running_layout.
    return {text::RESUME, 2, true, control(view.loaded && view.linked, view.loaded ? text::WAIT_LINK : text::LOADING)};
}

// Looks at nothing but `finishing`, so neither loading history nor a lost link keeps the user from
// ending the session.
Button finish_button(const runner::SessionView& session) {
    if (session.finishing) return {text::FINISHING, 0, false, control(false, text::WAIT_SETTLE)};
    return {text::FINISH, 0, false, {}};
}

std::string running_title(const runner::SessionView& session) {
    return i18n::fill(i18n::tr(text::RUNNING_TITLE), "{n}", std::to_string(session.n));
}

// Loading is checked first, so that a club not yet known is not taken for a completed bag; the
// title shows a dash until then.
std::string now_title(const runner::View& view, const runner::SessionView& session) {
    if (!view.loaded) return i18n::fill(i18n::tr(text::NOW_TITLE), "{club}", text::DASH);
    if (!session.asked) return std::string(i18n::tr(text::BAG_DONE_TITLE));
    return i18n::fill(i18n::tr(text::NOW_TITLE), "{club}", kestrin::text::to_upper(kestrin::club::name(*session.asked)));
}

// Empty when no club is asked; now_content then says that the bag is done.
std::optional<std::string> count_text(const runner::SessionView& session) {
    if (!session.asked) return std::nullopt;
    // Stays 0 when no row has the asked club, which gives a text such as "0 / 5".
    uint32_t count = 0;
    for (const session::ClubRow& row : session.rows)
        if (row.code == *session.asked) count = row.count;
    return fmt::format("{} / {}", count, session.n);
}

// Returns the untranslated text; the caller translates it.
std::optional<std::string_view> paused_note(const runner::View& view, const runner::SessionView& session) {
    if (!session.paused) return std::nullopt;
    return view.linked ? text::PAUSED_READY : text::PAUSED_WAITING;
}

std::optional<std::string> next_text(const runner::SessionView& session) {
    if (!session.next_club) return std::nullopt;
    return i18n::fill(i18n::tr(text::NEXT_CLUB), "{club}", kestrin::club::name(*session.next_club));
}

std::optional<Tinted> outcome_line(const session::Outcome& outcome) {
    using K = session::Outcome::Kind;
    switch (outcome.kind) {
        case K::Counted: return Tinted{i18n::fill(i18n::tr(text::COUNTED_FOR_CLUB), "{club}", outcome.code), {61, 220, 106}};
        case K::OtherClub:
            return Tinted{i18n::fill(i18n::tr(text::OTHER_CLUB_FOR_CLUB), "{club}", outcome.code), {242, 179, 61}};
        case K::NoClub: return Tinted{std::string(i18n::tr(text::NO_CLUB_FROM_GSPRO)), {127, 143, 176}};
        // An excluded shot gets no line at all.
        case K::Excluded: break;
    }
    return std::nullopt;
}

// Done goes before current, so the asked club shows as done once its count reaches `n`. A count
// above `n` is done as well. Skipping adds a word to the name and does not change the dot.
ClubRowLook club_row_look(const session::ClubRow& row, uint32_t n, bool current) {
    ClubRowLook look;
    if (row.count >= n) look.dot = ClubRowLook::Dot::Done;
    else if (current) look.dot = ClubRowLook::Dot::Current;
    look.white = look.dot != ClubRowLook::Dot::Open;
    look.name = kestrin::club::name(row.code);
    if (row.skipped) look.name = fmt::format("{}{}{}", look.name, text::DOT_JOIN, i18n::tr(text::SKIPPED_WORD));
    look.count = fmt::format("{} / {}", row.count, n);
    return look;
}

LastShotLook last_shot_look(const runner::LastShot& shot, const units::Distance& unit) {
    LastShotLook look;
    look.number = fmt::format("#{}", shot.shot_number);
    look.carry = fmt::format("{} {}", unit.whole(shot.carry), unit.label);
    look.struck = shot.struck;
    // The order matters: a shot taken back says so whether or not it had a club, and a shot
    // without a club is not counted.
    if (shot.struck) {
        look.note = i18n::tr(text::TAKEN_BACK_WORD);
    } else if (!shot.club) {
        look.note = i18n::tr(text::NOT_COUNTED);
    } else {
        look.note = i18n::fill(i18n::tr(text::COUNTED_ROW), "{club}", *shot.club);
        // Set in this branch alone. last_shot_row draws a dot only when a value is present, so the
        // other two notes stand without one.
        look.other_club = shot.other_club;
    }
    return look;
}

// ---- Result and comparison

std::string session_time(std::string_view id) {
    // A session's id is its time in RFC 3339 form, shown here in local time. An id that does not
    // parse is shown as it stands.
    const auto t = kestrin::timetext::parse_rfc3339(id);
    if (!t) return std::string(id);
    return kestrin::timetext::format_local(t->utc, text::SESSION_TIME.data());
}

std::string session_label(const session::Finished& session) {
    return fmt::format("{}{}{}", session_time(session.id), text::DOT_JOIN, fmt::join(session.codes, " "));
}

std::string result_title(const runner::Report& report) {
    return i18n::fill(i18n::tr(text::RESULT_TITLE), "{when}", session_time(report.session.id));
}

// Leaves out the report's own session, which cannot be compared with itself. Numbers identify
// sessions; labels could be equal.
std::vector<session::Finished> other_sessions(const std::vector<session::Finished>& sessions,
                                              const runner::Report& report) {
    std::vector<session::Finished> out;
    for (const session::Finished& f : sessions)
        if (f.number != report.session.number) out.push_back(f);
    return out;
}

std::string picker_text(const runner::Report& report) {
    return report.earlier ? session_label(*report.earlier) : std::string(text::DASH);
}

// Picking the session already compared gives no command, so the same comparison is not requested
// again.
std::optional<runner::Command> pick(const runner::Report& report, const session::Finished& entry) {
    if (report.earlier && report.earlier->number == entry.number) return std::nullopt;
    return runner::Command::of(Kind::CompareWith, entry.number);
}

// The order has to match the order in which result_grid fills its cells.
std::vector<std::string_view> grid_heads(const runner::Report& report) {
    if (report.earlier) return {text::HEAD_CLUB, text::HEAD_SESSION, text::HEAD_COMPARED, text::HEAD_ALL};
    return {text::HEAD_CLUB, text::HEAD_SESSION, text::HEAD_ALL};
}

// Three outcomes: no shots leave the cell untouched, shots without statistics are not enough, and
// the rest show figures. A base that is null or has no statistics of its own adds no words.
ResultCell result_cell(const compare::Figures& figures, const compare::Figures* base, const units::Distance& unit) {
    ResultCell cell;
    if (figures.shots == 0) return cell;
    if (!figures.stats) {
        cell.kind = ResultCell::Kind::NotEnough;
        return cell;
    }
    cell.kind = ResultCell::Kind::Figures;
    cell.figures = compare::figures(*figures.stats, unit);
    // The words say how the shown session (the base) compares with this column.
    if (base && base->stats) cell.words = compare::words(*base->stats, *figures.stats, unit);
    return cell;
}

}  // namespace premium::training
