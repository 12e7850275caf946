// The table tile: one row per shot (newest first) or one row per club with its means and
// spreads, columns fitted to the tile's width, only the rows on screen built. Its header
// switches and option rows are with the tile configurations (config.cpp).
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/club/club.h"
#include "core/flight/distances.h"
#include "core/i18n/i18n.h"
#include "core/num/num.h"
#include "core/text/texts.h"
#include "core/ui/explorer/tile_bodies.h"
#include "core/ui/kit/kit.h"
#include "core/ui/play/play.h"

namespace kestrin::ui::explorer {

using kit::tooltip;

// Stored metres are multiplied by the factor just before formatting, so 150 m becomes 164.04 and
// is shown as 164 in yards.
DistanceUnit distance_unit(bool meters) { return meters ? DistanceUnit{"m", 1.0} : DistanceUnit{"yd", 1.093613}; }

// Callers convert first, so the half-unit limit for "0" applies to the shown unit: 0.48 m reads
// "0" in metres but is 0.52 yd, which rounds to 1 on the right.
std::string side_words(double v, std::string_view unit) { return directed(0, v, unit, "R", "L"); }

// Loading is checked before unreadable, so a list still being read never reports an error; the two
// no-shots texts come last because they claim the list really is empty.
std::string empty_text(const TileView& view) {
    if (view.loading) return std::string(i18n::tr("Loading \u2026"));
    if (view.unreadable) return std::string(unreadable_text());
    return std::string(view.all_time ? i18n::tr("No shots saved yet \u2013 shots hit with the R10 are saved, test shots aren't.")
                                     : i18n::tr("No shots yet."));
}

namespace table {
namespace {

using kit::pt;

// In points. The dot is centred at 6 with radius 3.5, so it ends at 9.5, clear of the text. The
// default `start` of column_offsets in the header repeats this number: change both together, or
// the fitted total and the drawn offsets disagree.
constexpr float START = 14.0f;    // left edge of the first column (the club dot sits before it)
constexpr float PADDING = 12.0f;  // added to each column's natural width
// In points, for the header as well as the rows. The scroll-bar estimate, the clipper and the row
// buttons all count on the same height.
constexpr float ROW_H = 21.0f;
constexpr ImU32 HEADER_TEXT = kit::DIM_TEXT;
constexpr ImU32 CELL_TEXT = kit::TEXT;
constexpr ImU32 EXCLUDED_TEXT = kit::DIM_TEXT;
constexpr ImU32 AMBER = kit::rgb(242, 179, 61);
constexpr ImU32 SELECTED_ROW = kit::rgb(42, 63, 108);
constexpr ImU32 HOVER_ROW = kit::HOVER_FILL;
constexpr ImU32 ODD_ROW = kit::rgb(255, 255, 255, 4);

// The asterisk is more than decoration: draw_header searches for it to decide which headers get
// the tooltip about estimates.
std::string estimated(std::string_view key) { return fmt::format("{}*", i18n::tr(key)); }

// "Carry* (yd)": a distance header; "Ball (km/h)": a speed header.
std::string with_distance(std::string_view key, std::string_view unit) {
    return fmt::format("{}* ({})", i18n::tr(key), unit);
}
std::string with_speed(std::string_view key, std::string_view unit) { return fmt::format("{} ({})", i18n::tr(key), unit); }

std::string dash() { return std::string(text::EN_DASH); }

// The averages computed for one list of shots.
struct AveragesState {
    uint64_t version = 0;
    bool gspro = false;
    // Null until the first computation, which is what forces that computation even if the view's
    // version is also 0.
    std::shared_ptr<const std::vector<history::ClubStats>> stats;
};

std::vector<history::ClubStats> compute_stats(const TileView& view) {
    const auto shots = view.shots();
    const auto summaries = view.summaries();
    std::vector<history::Distances> distances;
    distances.reserve(shots.size());
    for (size_t i = 0; i < shots.size(); ++i) {
        // The summaries may be fewer than the shots. A placeholder keeps `distances` the same
        // length as `shots`, since the two are matched by index.
        const FlightSummary s = i < summaries.size() ? summaries[i] : not_ready_summary();
        distances.push_back({s.carry, s.total, s.carry_side, s.total_side, s.apex, false});
    }
    return history::club_stats_of(shots, distances);
}

}  // namespace

// The order must match the array in shot_cells, because the indices chosen by fit_columns pick
// from both. "Club" appears twice: first the club code, later the club speed. The three columns of
// priority 0 need at least 14 + 64 + 36 + 40 = 154 points, padding included, or 186 in "All time".
std::vector<Column> shot_columns(bool all_time) {
    return {
        {std::string(i18n::tr("Time")), all_time ? 84.0f : 52.0f, 0},
        {std::string(i18n::tr("Club")), 24, 0},
        {estimated("Carry"), 28, 0},
        {estimated("Total"), 28, 3},
        {estimated("Side"), 34, 2},
        {std::string(i18n::tr("Ball")), 36, 1},
        {"VLA", 30, 1},
        {"HLA", 30, 4},
        {std::string(i18n::tr("Spin")), 34, 1},
        {std::string(i18n::tr("Axis")), 30, 5},
        {std::string(i18n::tr("Club")), 36, 6},
        {std::string(i18n::tr("Smash")), 30, 2},
        {std::string(i18n::tr("Face to Path")), 40, 7},
        {std::string(i18n::tr("Tempo")), 24, 8},
        {std::string(i18n::tr("Shape")), 66, 3},
    };
}

// Same order as the array in average_cells. The units stand in the headers because the cells hold
// bare numbers.
std::vector<Column> average_columns(bool metric, bool meters) {
    // The temporary DistanceUnit is gone after this line, but its `unit` views a string literal,
    // so `d` stays valid.
    const std::string_view d = distance_unit(meters).unit;
    const std::string_view s = speed_unit(metric).unit;
    return {
        {std::string(i18n::tr("Club")), 90, 0},
        {std::string(i18n::tr("Shots")), 20, 0},
        {with_distance("Carry", d), 50, 0},
        {with_distance("Total", d), 50, 2},
        {with_distance("Side", d), 56, 1},
        {with_distance("Width", d), 30, 1},
        {with_speed("Ball", s), 70, 1},
        {with_speed("Club", s), 70, 4},
        {std::string(i18n::tr("Smash")), 70, 3},
        {"VLA", 56, 3},
        {std::string(i18n::tr("Spin")), 70, 3},
        {"HLA", 56, 5},
        {std::string(i18n::tr("Face to Path")), 56, 6},
        {std::string(i18n::tr("Tempo")), 50, 7},
    };
}

// Only the header is measured, never the cells: a 20-point header with a minimum of 28 gives 40.
// Longer cell texts are shortened when drawn.
float natural_width(const Column& column, const Measure& measure) {
    return std::max(measure(column.header), column.min_width) + PADDING;
}

// Example with the shots form at 200 points, every header narrower than its minimum: Time, Club
// and Carry bring the total to 154. Ball (48) would make 202 and is left out, VLA (42) makes 196
// and is taken, and nothing later fits in the remaining 4.
std::vector<size_t> fit_columns(std::span<const Column> columns, float width, const Measure& measure) {
    std::vector<size_t> order(columns.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stable, so columns of equal priority are tried from left to right.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return columns[a].priority < columns[b].priority; });
    std::vector<size_t> shown;
    float total = START;
    for (size_t i : order) {
        const float w = natural_width(columns[i], measure);
        // Priority 0 sorts first and is taken even when it overflows; the total then exceeds the
        // width, and no other column can follow.
        if (total + w <= width || columns[i].priority == 0) {
            shown.push_back(i);
            total += w;
        }
    }
    // The picks were made by priority; ascending indices restore the display order.
    std::sort(shown.begin(), shown.end());
    return shown;
}

// The result is indexed by position in `shown`, not by column index, as are the offsets made from
// it.
std::vector<float> column_widths(std::span<const Column> columns, std::span<const size_t> shown, const Measure& measure) {
    std::vector<float> widths;
    widths.reserve(shown.size());
    for (size_t i : shown) widths.push_back(natural_width(columns[i], measure));
    return widths;
}

// Widths 64, 36, 40 and 42 with the start of 14 make 196; in 200 points each column gets 1 more.
float extra_width(std::span<const float> widths, float width) {
    if (widths.empty()) return 0;
    float total = START;
    for (float w : widths) total += w;
    // Without the lower bound, columns of priority 0 that overflow a narrow tile would get a
    // negative share and be pushed into each other.
    return std::max((width - total) / static_cast<float>(widths.size()), 0.0f);
}

// Widths 64, 36, 40 and 42 with extra 1 give 14, 79, 116 and 157, and the last column then ends at
// 200.
std::vector<float> column_offsets(std::span<const float> widths, float extra, float start) {
    std::vector<float> offsets;
    offsets.reserve(widths.size());
    float x = start;
    for (float w : widths) {
        offsets.push_back(x);
        x += w + extra;
    }
    return offsets;
}

std::string time_text(std::string_view stored, bool all_time) {
    // Positions 11 to 19 of "2026-10-21T14:03:27" are "14:03:27"; positions 5 to 16, used below,
    // are "10-21T14:03".
    if (!all_time) return std::string(time_cut(stored, 11, 19).value_or(stored));
    std::string out(time_cut(stored, 5, 16).value_or(stored));
    std::replace(out.begin(), out.end(), 'T', ' ');
    return out;
}

RowDistances row_distances(const history::ShotRecord& shot, const FlightSummary& summary, bool gspro_results) {
    if (ready(summary)) return {summary.carry, summary.total, summary.carry_side};
    // Reached only while the summary is not ready. Nothing is kept, so a visible row repeats this
    // on each frame until then.
    const history::Distances d = history::Distances::of(shot, gspro_results);
    return {d.carry, d.total, d.carry_side};
}

// The order must match shot_columns. All fifteen texts are built even when the tile shows fewer
// columns, since draw_cells picks them by column index.
std::array<std::string, 15> shot_cells(const history::ShotRecord& shot, const RowDistances& d, bool metric, bool meters,
                                       bool all_time) {
    const double df = distance_unit(meters).factor;
    const double sf = speed_unit(metric).factor;
    const GsBall& b = shot.ball;
    const auto& c = shot.club;
    std::string tempo = dash();
    if (shot.tempo) {
        const double ratio = shot.tempo->backswing / shot.tempo->downswing;
        // A backswing of 0.75 over a downswing of 0.25 gives 3.0; a ratio that is not finite
        // leaves the dash.
        if (std::isfinite(ratio)) tempo = num(1, ratio);
    }
    // Speeds and distances are converted here, but smash_text gets both speeds as stored. Face to
    // path is a difference of angles: a face of 2.0 and a path of -1.5 give 3.5.
    return {
        time_text(shot.time, all_time),
        shot.club_code ? *shot.club_code : dash(),
        num(0, d.carry * df),
        num(0, d.total * df),
        side_words(d.side * df),
        num(1, b.Speed * sf),
        num(1, b.VLA),
        num(1, b.HLA),
        num(0, b.TotalSpin),
        num(1, b.SpinAxis),
        c ? num(1, c->Speed * sf) : dash(),
        c ? smash_text(b.Speed, c->Speed).value_or(dash()) : dash(),
        c ? side_text("O", "C", c->FaceToTarget - c->Path) : dash(),
        tempo,
        shape_text(shape_of(b.HLA, b.SpinAxis)),
    };
}

// Mean and deviation take the same factor, as the conversion has no offset: 150 m ±5 m becomes
// "164 ±5" in yards. `count` is the club's number of shots, and a single shot has no spread to
// show.
std::string stat_text(const std::optional<history::Stat>& stat, size_t count, double factor, unsigned decimals) {
    if (!stat) return dash();
    if (count <= 1) return num(decimals, stat->mean * factor);
    return fmt::format("{} {}{}", num(decimals, stat->mean * factor), text::PLUS_MINUS, num(decimals, stat->std_dev * factor));
}

// The deviation has no direction, so it follows the side word as a plain number: a mean of -4 m
// with a deviation of 6 m gives 4 to the left, ±7, in yards.
std::string side_stat_text(const std::optional<history::Stat>& stat, size_t count, double factor) {
    if (!stat) return dash();
    std::string out = side_words(stat->mean * factor);
    if (count > 1) out += fmt::format(" {}{}", text::PLUS_MINUS, num(0, stat->std_dev * factor));
    return out;
}

// The order must match average_columns. Ratios, angles and spin pass a factor of 1 because they
// have no unit to switch.
std::array<std::string, 14> average_cells(const history::ClubStats& s, bool metric, bool meters) {
    const double df = distance_unit(meters).factor;
    const double sf = speed_unit(metric).factor;
    const size_t n = s.shots;
    return {
        s.club ? club::name(*s.club) : std::string(i18n::tr("Unknown")),
        std::to_string(n),
        stat_text(s.carry, n, df, 0),
        stat_text(s.total, n, df, 0),
        side_stat_text(s.carry_side, n, df),
        s.carry_side_spread ? num(0, *s.carry_side_spread * df) : dash(),
        stat_text(s.ball_speed, n, sf, 1),
        stat_text(s.club_speed, n, sf, 1),
        stat_text(s.smash, n, 1, 2),
        stat_text(s.launch_angle, n, 1, 1),
        stat_text(s.spin, n, 1, 0),
        stat_text(s.launch_direction, n, 1, 1),
        stat_text(s.face_to_path, n, 1, 1),
        stat_text(s.tempo, n, 1, 1),
    };
}

// The cached statistics stay in metres and mph and are converted in average_cells, so `metric` and
// `meters` are not part of the cache key and switching units recomputes nothing.
std::shared_ptr<const std::vector<history::ClubStats>> club_stats(TileView& view) {
    // Without a state store there is nowhere to keep the result, so each call computes it afresh.
    if (!view.states) return std::make_shared<const std::vector<history::ClubStats>>(compute_stats(view));
    auto state = view.states->of_tile<AveragesState>(view);
    if (!state->stats || state->version != view.version() || state->gspro != view.gspro_results) {
        // A new vector replaces the old one instead of changing it, so a caller still holding the
        // earlier pointer keeps a consistent list.
        state->stats = std::make_shared<const std::vector<history::ClubStats>>(compute_stats(view));
        state->version = view.version();
        state->gspro = view.gspro_results;
    }
    return state->stats;
}

// ---------------------------------------------------------------------------------------------
// Drawing

namespace {

// `offsets` runs parallel to `shown`: entry k belongs to column shown[k]. Everything is in points
// and becomes pixels only when drawn.
struct Layout {
    float width = 0;  // points
    std::vector<size_t> shown;
    std::vector<float> offsets;
};

Measure header_measure() {
    // The size must equal the one draw_header paints with, or headers would not fit the columns
    // measured for them.
    return [](std::string_view text) { return text_points(text, 12); };
}

// Columns fitted to the tile: the scroll bar's width comes off when the rows overflow, so the
// header and the rows share one layout.
Layout layout_for(std::span<const Column> columns, size_t rows) {
    const float z = kit::scale();
    // Read before the header is drawn, so the height still includes the header's row; the test
    // below takes that row off.
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float spacing = ImGui::GetStyle().ItemSpacing.y / z;
    // The last row has no gap after it. Ten rows with a spacing of 4 need 10 × 25 − 4 = 246
    // points; in a tile 270 high, 245 remain below the header, so the scroll bar's width is taken
    // off. Callers return early on an empty list, so `rows` is at least 1.
    const float list_h = rows * (ROW_H + spacing) - spacing;
    Layout l;
    l.width = avail.x / z;
    if (list_h > avail.y / z - ROW_H - spacing) l.width -= ImGui::GetStyle().ScrollbarSize / z;
    const Measure measure = header_measure();
    l.shown = fit_columns(columns, l.width, measure);
    const auto widths = column_widths(columns, l.shown, measure);
    l.offsets = column_offsets(widths, extra_width(widths, l.width));
    return l;
}


void draw_header(std::span<const Column> columns, const Layout& l) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // Painting on the draw list does not move the cursor; this item reserves the header's space so
    // that the rows start below it.
    ImGui::Dummy(ImVec2(std::max(pt(l.width), 1.0f), pt(ROW_H)));
    const float cy = min.y + pt(ROW_H) / 2;
    ImFont* f = kit::font(kit::Face::body, 12);
    const float size = pt(12);
    const ImVec2 clip_min = dl->GetClipRectMin(), clip_max = dl->GetClipRectMax();
    for (size_t k = 0; k < l.shown.size(); ++k) {
        const std::string& text = columns[l.shown[k]].header;
        const ImVec2 left(min.x + pt(l.offsets[k]), cy);
        kit::draw_text_centred_y(dl, f, size, left, HEADER_TEXT, text);
        if (text.find('*') == std::string::npos) continue;
        // The estimate's explanation on the header's painted text, within what is visible.
        const ImVec2 e = kit::text_size(f, size, text);
        const ImVec2 a(std::max(left.x, clip_min.x), std::max(cy - e.y / 2, clip_min.y));
        const ImVec2 b(std::min(left.x + e.x, clip_max.x), std::min(cy + e.y / 2, clip_max.y));
        // The first two tests drop a header that is clipped away entirely, and IsWindowHovered
        // keeps the tooltip from showing through another window lying on top.
        if (a.x < b.x && a.y < b.y && ImGui::IsMouseHoveringRect(a, b) && ImGui::IsWindowHovered())
            tooltip(i18n::tr("Estimated from the launch data (no wind, sea level); GSPro may show other numbers"));
    }
}

// A row's cell texts, painted directly; an excluded shot's texts are struck through.
void draw_cells(ImDrawList* dl, ImVec2 row_min, float cy, const Layout& l, std::span<const std::string> cells,
                ImU32 colour, ImU32 first_colour, bool struck) {
    ImFont* f = kit::font(kit::Face::body, 12.5f);
    const float size = pt(12.5f);
    for (size_t k = 0; k < l.shown.size(); ++k) {
        // A cell keeps to its column (a long club code or name is shortened), half the padding
        // before the next one.
        const float right = k + 1 < l.shown.size() ? l.offsets[k + 1] - PADDING / 2 : l.width;
        // The last column has no neighbour and may run to the full width.
        const std::string text = kit::fit_text(f, size, cells[l.shown[k]], pt(right - l.offsets[k]));
        const ImU32 c = k == 0 ? first_colour : colour;
        const ImVec2 left(row_min.x + pt(l.offsets[k]), cy);
        kit::draw_text_centred_y(dl, f, size, left, c, text);
        if (struck) {
            // Measured on the shortened text, so the line ends where the visible text ends.
            const float w = kit::text_width(f, size, text);
            dl->AddLine(ImVec2(left.x, cy), ImVec2(left.x + w, cy), EXCLUDED_TEXT, pt(1));
        }
    }
}

void empty_label(const TileView& view) {
    const std::string text = empty_text(view);
    ImGui::PushStyleColor(ImGuiCol_Text, kit::DIM_TEXT);
    // The text goes through "%s" so that a percent sign in a translation is not read as a format.
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopStyleColor();
}

// The scroll area of `rows` rows below the header; `row(i, min, max, hovered, clicked)` paints
// row i, built only while it is visible.
template <class Row>
void row_list(std::string_view id, size_t rows, const Layout& l, Row&& row) {
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // ImGui takes a child size of 0 as "use the remaining space", so a tile with no room is left
    // out here.
    if (avail.x < 1 || avail.y < 1) return;
    // Without padding the rows begin at the same left edge as the header, whose offsets they
    // share.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    const std::string name(id);
    const bool open = ImGui::BeginChild(name.c_str(), avail, false, ImGuiWindowFlags_NoBackground);
    // Popped as soon as the child has begun, open or not, so the zero padding does not reach
    // tooltips opened by the rows.
    ImGui::PopStyleVar();
    if (open) {
        const float spacing = ImGui::GetStyle().ItemSpacing.y;
        ImGuiListClipper clipper;
        // The clipper turns the scroll position into row numbers with this height, so it must
        // equal what one row really takes: the button plus the item spacing.
        clipper.Begin(static_cast<int>(rows), pt(ROW_H) + spacing);
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                ImGui::PushID(i);
                // ImGui rejects a button of zero size, hence the minimum of one pixel. The pushed
                // row index keeps the equal "row" names apart.
                const bool clicked = ImGui::InvisibleButton("row", ImVec2(std::max(pt(l.width), 1.0f), pt(ROW_H)));
                // Hover state and rectangle belong to the last item submitted, so they are read
                // before `row` runs and could add items of its own.
                const bool hovered = ImGui::IsItemHovered();
                ImGui::PopID();
                row(static_cast<size_t>(i), ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), hovered, clicked);
            }
        }
        clipper.End();
    }
    // ImGui requires EndChild even when BeginChild returned false.
    ImGui::EndChild();
}

void draw_shots(TileView& view) {
    const auto shots = view.shots();
    const auto summaries = view.summaries();
    if (shots.empty()) {
        empty_label(view);
        return;
    }
    const auto columns = shot_columns(view.all_time);
    const Layout l = layout_for(columns, shots.size());
    draw_header(columns, l);

    ImDrawList* dl = nullptr;
    // The click is only noted while the rows are painted and is applied to the view after the
    // list, so all rows of a frame see the same selection.
    std::optional<size_t> clicked;
    const size_t n = shots.size();
    // The tile's index in the id gives each table its own child window and scroll position.
    row_list(fmt::format("shots-table-{}", view.tile_key.index), n, l,
             [&](size_t i, ImVec2 min, ImVec2 max, bool hovered, bool click) {
                 // Fetched inside the callback because the rows are painted in the child window;
                 // the list taken outside would be the parent's, without the child's clipping.
                 dl = ImGui::GetWindowDrawList();
                 // With five shots, row 0 shows index 4 and row 4 shows index 0; the pick after
                 // the list uses the same formula.
                 const size_t at = n - 1 - i;  // newest first
                 const history::ShotRecord& shot = *shots[at];
                 const FlightSummary summary = at < summaries.size() ? summaries[at] : not_ready_summary();
                 const float cy = (min.y + max.y) / 2;
                 // Selection wins over hover, and hover over the stripes. Stripes follow the row's
                 // place on screen, not the shot.
                 if (view.is_selected(ShotKey::of(shot)))
                     dl->AddRectFilled(min, max, SELECTED_ROW, pt(3));
                 else if (hovered)
                     dl->AddRectFilled(min, max, HOVER_ROW, pt(3));
                 else if (i % 2 == 1)
                     dl->AddRectFilled(min, max, ODD_ROW);
                 dl->AddCircleFilled(ImVec2(min.x + pt(6), cy), pt(3.5f), view.club_color(shot.club_code));
                 const auto cells = shot_cells(shot, row_distances(shot, summary, view.gspro_results), view.metric,
                                               view.meters, view.all_time);
                 const ImU32 colour = shot.excluded ? EXCLUDED_TEXT : CELL_TEXT;
                 // An undelivered shot keeps its amber first cell even when it is excluded and the
                 // rest of its row is dimmed. That cell is the time, since its column is never
                 // dropped.
                 draw_cells(dl, min, cy, l, cells, colour, shot.delivered ? colour : AMBER, shot.excluded);
                 if (hovered) {
                     ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                     if (!shot.delivered) tooltip(i18n::tr("Not delivered to GSPro"));
                 }
                 if (click) clicked = i;
             });
    if (clicked) view.picked = ShotKey::of(*shots[n - 1 - *clicked]);
}

void draw_averages(TileView& view) {
    // Holding the shared pointer keeps the statistics alive while the rows refer into them.
    const auto stats = club_stats(view);
    if (stats->empty()) {
        empty_label(view);
        return;
    }
    const auto columns = average_columns(view.metric, view.meters);
    const Layout l = layout_for(columns, stats->size());
    draw_header(columns, l);
    row_list(fmt::format("averages-table-{}", view.tile_key.index), stats->size(), l,
             [&](size_t i, ImVec2 min, ImVec2 max, bool hovered, bool) {
                 ImDrawList* dl = ImGui::GetWindowDrawList();
                 const history::ClubStats& s = (*stats)[i];
                 const float cy = (min.y + max.y) / 2;
                 if (hovered)
                     dl->AddRectFilled(min, max, HOVER_ROW, pt(3));
                 else if (i % 2 == 1)
                     dl->AddRectFilled(min, max, ODD_ROW);
                 dl->AddCircleFilled(ImVec2(min.x + pt(6), cy), pt(3.5f), view.club_color(s.club));
                 const auto cells = average_cells(s, view.metric, view.meters);
                 draw_cells(dl, min, cy, l, cells, CELL_TEXT, CELL_TEXT, false);
                 if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
             });
}

}  // namespace

// The configuration is loaded on each call, so a switch between the two forms shows the next time
// the tile is drawn.
void Table::body(settings::Tile& tile, TileView& view) const {
    if (Config::load(tile).averages)
        draw_averages(view);
    else
        draw_shots(view);
}

}  // namespace table
}  // namespace kestrin::ui::explorer
