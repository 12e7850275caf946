#pragma once
// The training page ("training", tab TRAINING, right after SHOTS): the start panel with the
// finished sessions beside it, the running session, and a finished session's result compared
// with an earlier session and with all shots.
//
// The page holds no session logic: each frame it draws a copy of the session runner's view and
// sends commands through the runner handle. What the panels compute — which body, the layout,
// the texts, the enable and tooltip rules — are pure functions below, tested without a window;
// the drawing code in the .cpp files only paints them. Sizes are points unless said otherwise.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/settings.h"
#include "core/ui/overlay/types.h"
#include "premium/bag/bag.h"
#include "premium/compare/compare.h"
#include "premium/session/finished.h"
#include "premium/session/runner.h"
#include "premium/units/units.h"

namespace premium::training {

using kestrin::ui::overlay::Rect;
using kestrin::ui::overlay::Vec2;
namespace runner = session::runner;

// ---------------------------------------------------------------------------------------------
// Page body

// What the body shows: a running session, else a shown result, else the start panel.
enum class Body : uint8_t { Running, Result, Start };
Body body_of(const runner::View& view);

// The start panel at the top left, at most 560 × 260; the finished sessions right of it, 14
// points apart and the full height, only when that leaves them more than 120 points.
struct StartLayout {
    Rect start;
    std::optional<Rect> finished;
    bool operator==(const StartLayout&) const = default;
};
StartLayout start_layout(const Rect& body);

// A panel title's size and extra letter spacing (points): 15 and 1.5 when the title fits `room`,
// else less spacing (down to none), else a smaller size (down to 11). `width` measures the title
// at a size and spacing.
struct TitleFit {
    float points = 15;
    float spacing = 1.5f;
    bool operator==(const TitleFit&) const = default;
};
TitleFit fit_title(float room, const std::function<float(float points, float spacing)>& width);

// ---------------------------------------------------------------------------------------------
// Start panel

// A control's state: enabled, else the English text of its tooltip (empty: none).
struct Control {
    bool enabled = true;
    std::string_view tooltip;
    bool operator==(const Control&) const = default;
};

// The shots per club START sends: the stepper value rounded half away from zero, 3 to 30.
uint32_t start_count(float shots_per_club);
// The bag's club codes in bag order; empty while the bag is not loaded.
std::vector<std::string> bag_codes(const std::optional<std::vector<bag::Club>>& clubs);
// The codes joined by " · ".
std::string bag_line(const std::vector<std::string>& codes);
// START: enabled when the runner has loaded and the bag has clubs; else "Define your Bag in SHOTS
// first." once both the runner and the bag are loaded, "Loading…" before.
Control start_control(const runner::View& view, const std::optional<std::vector<bag::Club>>& clubs);

// "{n} shot" or "{n} shots", translated and filled.
std::string shots_text(size_t count);
// A row of the finished list: "{label} · {n} shots".
std::string finished_row(const session::Finished& session);

// The overlay step after START: none when nothing is saved; else the position to save with
// (none: show the overlay). START (`start_pressed`) shows a gapping-session overlay that is off
// or has no entry; an overlay shown at a position other than its "last_pos" has it remembered.
std::optional<std::optional<kestrin::settings::OverlayPos>> overlay_save(const kestrin::settings::Settings& settings,
                                                                        bool start_pressed);

// ---------------------------------------------------------------------------------------------
// Running session

// The bottom buttons' width: text + 32 (+ 26 with an icon), at least 140.
float action_width(float text_width, bool has_icon);

struct RunningLayout {
    Rect left;               // the clubs panel, 300 wide
    Rect right;              // the NOW panel, 14 points right of it
    float clubs_height = 0;  // the clubs' scroll area: the left panel's height less 110, at least 0
    Rect skip;               // under the clubs
    // The NOW panel's buttons, 12 apart, FINISH at the right edge; a button with no room beside
    // the ones before it starts a row above them.
    Rect take_back;
    Rect pause;
    Rect finish;
    bool operator==(const RunningLayout&) const = default;
};
// The caption widths are of the translated "TAKE BACK LAST SHOT", PAUSE or RESUME (with its icon
// while paused) and "FINISH SESSION" in the condensed face at 19 points.
RunningLayout running_layout(const Rect& body, float take_back_text, float pause_text, bool paused, float finish_text);

// The last shots between the NOW content's bottom and the buttons: as many rows as fit (a header
// of 18 and 21 a row), none when even one does not; without rows a failed take-back is said alone
// with its left-bottom corner at `note`.
struct LastShotsPlace {
    size_t rows = 0;
    std::optional<Rect> list;
    Vec2 note;
    bool operator==(const LastShotsPlace&) const = default;
};
LastShotsPlace last_shots_place(const RunningLayout& layout, float content_bottom, size_t shots);

// A bottom button: its English caption, icon kind, primary flag and state.
struct Button {
    std::string_view text;
    uint8_t icon = 0;
    bool primary = false;
    Control control;
    bool operator==(const Button&) const = default;
};
Button skip_button(const runner::View& view, const runner::SessionView& session);
Button take_back_button(const runner::View& view, const runner::SessionView& session);
Button pause_button(const runner::View& view, const runner::SessionView& session);
Button finish_button(const runner::SessionView& session);

// The left panel's title: "GAPPING SESSION · {n} PER CLUB", translated and filled.
std::string running_title(const runner::SessionView& session);
// The NOW panel's title: "NOW: {club}" with the asked club's name in capitals, or "BAG DONE";
// "NOW: –" while the history loads (the asked club is not known yet).
std::string now_title(const runner::View& view, const runner::SessionView& session);
// The asked club's count, "3 / 10"; none when the bag is done.
std::optional<std::string> count_text(const runner::SessionView& session);
// The amber note while paused: whether the player paused with both links up.
std::optional<std::string_view> paused_note(const runner::View& view, const runner::SessionView& session);
// "Next: {club}. Switch the club in GSPro." with the club's name; none without a next club.
std::optional<std::string> next_text(const runner::SessionView& session);

// A line with a dot: its text and its colour as (r,g,b).
struct Tinted {
    std::string text;
    std::array<uint8_t, 3> rgb{};
    bool operator==(const Tinted&) const = default;
};
// None for an excluded shot, which the view never reports.
std::optional<Tinted> outcome_line(const session::Outcome& outcome);

// A club row: its dot (filled green when complete, filled blue when current, else a ring), the
// colour of its texts, the name (with " · skipped") and "count / n".
struct ClubRowLook {
    enum class Dot : uint8_t { Done, Current, Open };
    Dot dot = Dot::Open;
    bool white = false;  // white texts, else the label colour
    std::string name;
    std::string count;
    bool operator==(const ClubRowLook&) const = default;
};
ClubRowLook club_row_look(const session::ClubRow& row, uint32_t n, bool current);

// A last-shot row: "#12", "152 m", and either "Taken back", "Not counted" or "Counted for {club}"
// behind a green dot (amber for another club than the asked one).
struct LastShotLook {
    std::string number;
    std::string carry;
    bool struck = false;
    std::string note;
    std::optional<bool> other_club;  // the dot: present only before "Counted for"
    bool operator==(const LastShotLook&) const = default;
};
LastShotLook last_shot_look(const runner::LastShot& shot, const units::Distance& unit);

// ---------------------------------------------------------------------------------------------
// Result and comparison

// A session's start time in local time, "2025-05-01 18:04"; the id itself when it does not read
// as RFC 3339.
std::string session_time(std::string_view id);
// "{time} · DR W3 I7".
std::string session_label(const session::Finished& session);
// "SESSION {when}", translated and filled.
std::string result_title(const runner::Report& report);
// The finished sessions other than the shown one, in list order.
std::vector<session::Finished> other_sessions(const std::vector<session::Finished>& sessions,
                                              const runner::Report& report);
// The picker's text: the compared session's label, or "–".
std::string picker_text(const runner::Report& report);
// Picking an entry: CompareWith its number, or none when it is the one compared already.
std::optional<runner::Command> pick(const runner::Report& report, const session::Finished& entry);
// The grid's header, English keys: Club, This session, (Compared session,) All shots.
std::vector<std::string_view> grid_heads(const runner::Report& report);

// One figures cell: "–" without shots, "not enough shots" below three, else the figures and,
// against a base with statistics, the words comparing the shown session (the base) with it.
struct ResultCell {
    enum class Kind : uint8_t { Empty, NotEnough, Figures };
    Kind kind = Kind::Empty;
    std::string figures;
    std::optional<std::string> words;
    bool operator==(const ResultCell&) const = default;
};
ResultCell result_cell(const compare::Figures& figures, const compare::Figures* base, const units::Distance& unit);

}  // namespace premium::training
