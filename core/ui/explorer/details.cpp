// The details tile: the focus shot's header line and its values in one or two columns; and the
// shot-shape rule the table and the overlay windows share.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/club/club.h"
#include "core/flight/distances.h"
#include "core/flight/flight.h"
#include "core/i18n/i18n.h"
#include "core/num/num.h"
#include "core/text/texts.h"
#include "core/ui/explorer/tile_bodies.h"
#include "core/ui/kit/kit.h"
#include "core/ui/play/play.h"

namespace kestrin::ui::explorer {

using kit::tooltip;

// Both bounds are inclusive and anything between them keeps the default: an hla of -3 with a
// spin_axis of -10 gives Pull and Hook, while 2.9 and 3 give only Fade. NaN fails every
// comparison, so it also leaves that part at its default.
shape::Shape shape_of(double hla, double spin_axis) {
    shape::Shape s;
    if (hla <= -3)
        s.direction = shape::Direction::Pull;
    else if (hla >= 3)
        s.direction = shape::Direction::Push;
    // The outer limit is tested before the inner one on each side. An axis of -12 also satisfies
    // -3, so with the order swapped it would come out as Draw.
    if (spin_axis <= -10)
        s.curve = shape::Curve::Hook;
    else if (spin_axis <= -3)
        s.curve = shape::Curve::Draw;
    else if (spin_axis >= 10)
        s.curve = shape::Curve::Slice;
    else if (spin_axis >= 3)
        s.curve = shape::Curve::Fade;
    return s;
}

std::string shape_text(shape::Shape shape) {
    // A default Shape is what shape_of returns when neither angle reaches a limit.
    if (shape == shape::Shape{}) return std::string(i18n::tr("Straight"));
    return shape.name();
}

namespace details {
namespace {

using kit::pt;

constexpr ImU32 GRID_LABEL = kit::LABEL_TEXT;
constexpr ImU32 GRID_VALUE = kit::WHITE;
constexpr ImU32 AMBER = kit::rgb(242, 179, 61);
constexpr ImU32 GREEN = kit::rgb(61, 220, 106);
// Row height and column gap are in unscaled points. The scroll test in body and the layout in
// value_grid both use ROW_H, so they agree on the grid's height.
constexpr float ROW_H = 18.0f;
constexpr float COLUMN_GAP = 18.0f;

std::string with_degrees(std::string value) { return value + std::string(text::DEGREE); }

}  // namespace

// Flies the ball on each call and lets Distances choose between model and simulator figures. The
// descent starts as the flight's own and is replaced only when the simulator's figures were
// chosen, so all five values share one source.
ShotDistances distances_of(const history::ShotRecord& shot, bool gspro_results) {
    const flight::Flight f = flight::fly(shot.ball);
    const history::Distances d = history::Distances::of_flight(f, shot.gspro, gspro_results);
    ShotDistances out{d.carry, d.total, d.carry_side, d.apex, f.descent, d.from_simulator};
    // Relies on from_simulator being set only for a shot that has a simulator result, since gspro
    // is dereferenced unchecked.
    if (d.from_simulator) out.descent = shot.gspro->descent;
    return out;
}

std::vector<Item> items(const history::ShotRecord& shot, const ShotDistances& d, bool metric, bool meters) {
    const DistanceUnit du = distance_unit(meters);
    const SpeedUnit su = speed_unit(metric);
    // Adds a star to a value that comes from the flight model. Rows passing false are never
    // starred.
    const auto label = [&](std::string_view key, bool estimate) {
        std::string text(i18n::tr(key));
        if (estimate && !d.from_simulator) text += '*';
        return text;
    };
    const auto distance = [&](double metres) { return fmt::format("{} {}", num(0, metres * du.factor), du.unit); };
    const GsBall& b = shot.ball;
    std::vector<Item> out = {
        {label("Carry", true), distance(d.carry)},
        {label("Total", true), distance(d.total)},
        {label("Side", true), side_words(d.side * du.factor, du.unit)},
        {label("Apex", true), distance(d.apex)},
        {label("Descent", true), with_degrees(num(0, d.descent))},
        {label("Ball Speed", false), fmt::format("{} {}", num(1, b.Speed * su.factor), su.unit)},
        {"VLA", with_degrees(num(1, b.VLA))},
        {"HLA", with_degrees(num(1, b.HLA))},
        {label("Total Spin", false), fmt::format("{} rpm", num(0, b.TotalSpin))},
        {label("Spin Axis", false), with_degrees(num(1, b.SpinAxis))},
        {label("Shape", false), shape_text(shape_of(b.HLA, b.SpinAxis))},
    };
    // Club and tempo rows appear only when the shot has that data, so the list runs from 11 items
    // to 18. Callers must size the grid from the list.
    if (const auto& c = shot.club) {
        out.push_back({label("Club Speed", false), fmt::format("{} {}", num(1, c->Speed * su.factor), su.unit)});
        out.push_back({label("Smash Factor", false), smash_text(b.Speed, c->Speed).value_or(std::string(text::EN_DASH))});
        out.push_back({label("Club AoA", false), side_text("U", "D", c->AngleOfAttack)});
        out.push_back({label("Club Path", false), side_text("I-O", "O-I", c->Path)});
        out.push_back({label("Face to Target", false), side_text("O", "C", c->FaceToTarget)});
        // Derived from two readings: a face of 1 and a path of 3 give -2.
        out.push_back({label("Face to Path", false), side_text("O", "C", c->FaceToTarget - c->Path)});
    }
    if (shot.tempo) out.push_back({label("Tempo", false), tempo_text(shot.tempo).value_or(std::string(text::EN_DASH))});
    return out;
}

// With a stored text shaped YYYY-MM-DDTHH:MM:SS, the session form is HH:MM:SS and the all-time
// form is YYYY-MM-DD HH:MM. When the cut yields nothing, the whole stored text is shown instead.
std::string time_text(std::string_view stored, bool all_time) {
    if (!all_time) return std::string(time_cut(stored, 11, 19).value_or(stored));
    std::string out(time_cut(stored, 0, 16).value_or(stored));
    std::replace(out.begin(), out.end(), 'T', ' ');
    return out;
}

std::string misread_text(history::Misread reason) { return std::string(misread_reason_text(reason)); }

std::string corrected_club_text(std::string_view gspro_club) {
    return i18n::fill(i18n::tr("GSPro: {club}"), "{club}", gspro_club.empty() ? text::EN_DASH : gspro_club);
}

size_t columns_for(float width) { return width >= 360.0f ? 2 : 1; }

// Fills down the first column before starting the next: with 9 rows, item 10 lands in column 1,
// row 1. Zero rows returns the default cell, avoiding a division by zero.
Cell cell_of(size_t k, size_t rows) {
    if (rows == 0) return {};
    return {k / rows, k % rows};
}

// ---------------------------------------------------------------------------------------------
// Drawing

namespace {


// A text item of the header line in a face size and colour; answers whether it is hovered.
bool header_text(std::string_view text, float points, ImU32 colour) {
    ImGui::PushFont(kit::font(kit::Face::body, points));
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    // Passes both ends because a string_view need not be null-terminated.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
    // Refers to the last submitted item, so no other item may come between the text and this
    // query.
    return ImGui::IsItemHovered();
}

void header_line(const std::string& club_name, const std::string& time, ImU32 club_colour, const history::ShotRecord& shot,
                 bool from_simulator) {
    ImGui::BeginGroup();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Draw-list shapes take no layout room, so this reserves the dot's space. The cursor position
    // is read beforehand because the dummy moves it.
    ImGui::Dummy(ImVec2(pt(10), pt(16)));
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(at.x + pt(5), at.y + pt(8)), pt(4), club_colour);
    ImGui::SameLine();
    header_text(club_name, 13, kit::WHITE);
    if (shot.club_gspro) {
        ImGui::SameLine();
        if (header_text(corrected_club_text(*shot.club_gspro), 12, AMBER))
            tooltip(i18n::tr("The club GSPro sent; the shot was corrected to another club"));
    }
    ImGui::SameLine();
    header_text(time, 12, kit::DIM_TEXT);
    if (shot.excluded) {
        ImGui::SameLine();
        if (header_text(i18n::tr("excluded"), 12, AMBER) && shot.misread)
            tooltip(i18n::fill(i18n::tr("Left out on its own: possible misread ({r}). Count takes it back."), "{r}",
                               misread_text(*shot.misread)));
    }
    if (from_simulator) {
        ImGui::SameLine();
        if (header_text(i18n::tr("from GSPro"), 12, GREEN))
            tooltip(i18n::tr("Carry, total, apex, side and landing angle as GSPro computed them"));
    }
    ImGui::EndGroup();
}

void value_grid(float width, size_t columns, size_t rows, std::span<const Item> list) {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // Reserves the whole grid, since the text drawn below adds nothing to the content height and
    // the child could not scroll. The floor of one pixel covers an empty list or a negative width.
    ImGui::Dummy(ImVec2(std::max(pt(width), 1.0f), std::max(pt(rows * ROW_H), 1.0f)));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImFont* f = kit::font(kit::Face::body, 12.5f);
    const float size = pt(12.5f);
    // Column width in points, after 12 points of margin and the gaps: a width of 400 with two
    // columns gives (400 - 12 - 18) / 2 = 185, so the second column starts at 203.
    const float cw = (width - 12 - (columns - 1.0f) * COLUMN_GAP) / static_cast<float>(columns);
    for (size_t k = 0; k < list.size(); ++k) {
        const Cell cell = cell_of(k, rows);
        const float x = min.x + pt(cell.column * (cw + COLUMN_GAP));
        const float y = min.y + pt(cell.row * ROW_H + ROW_H / 2);
        kit::draw_text_centred_y(dl, f, size, ImVec2(x, y), GRID_LABEL, list[k].label);
        const std::string& v = list[k].value;
        const float w = kit::text_width(f, size, v);
        // Subtracting the text width right-aligns the value to its column's edge.
        kit::draw_text_centred_y(dl, f, size, ImVec2(x + pt(cw) - w, y), GRID_VALUE, v);
    }
}

}  // namespace

void Details::body(settings::Tile&, TileView& view) const {
    if (!view.focus) {
        const std::string text = empty_text(view);
        ImGui::PushStyleColor(ImGuiCol_Text, kit::DIM_TEXT);
        // Goes through "%s" so that a percent sign in the text is not read as a format.
        ImGui::TextWrapped("%s", text.c_str());
        ImGui::PopStyleColor();
        return;
    }
    const history::ShotRecord& shot = *view.focus;
    const ShotDistances d = distances_of(shot, view.gspro_results);
    const std::vector<Item> list = items(shot, d, view.metric, view.meters);
    const std::string club_name = shot.club_code ? club::name(*shot.club_code) : std::string(i18n::tr("Unknown"));
    // Converted from pixels to points, the unit columns_for and value_grid expect.
    const float width = ImGui::GetContentRegionAvail().x / kit::scale();

    header_line(club_name, time_text(shot.time, view.all_time), view.club_color(shot.club_code), shot, d.from_simulator);
    ImGui::Dummy(ImVec2(0, pt(2)));

    const size_t columns = columns_for(width);
    // Rounds up so the last item gets a row: 11 items in two columns make 6 rows, the second
    // column holding 5.
    const size_t rows = (list.size() + columns - 1) / columns;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // BeginChild gives zero and negative sizes a meaning of their own, so an area this small is
    // left before the call.
    if (avail.x < 1 || avail.y < 1) return;
    // The shot number in the id gives shots with different numbers separate scroll positions.
    const std::string id = fmt::format("details-{}", shot.shot_number);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    const bool open = ImGui::BeginChild(id.c_str(), avail, false, ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar();
    // A grid taller than the area scrolls; the scroll bar's width comes off the grid.
    const float grid_w = rows * ROW_H > avail.y / kit::scale() ? width - ImGui::GetStyle().ScrollbarSize / kit::scale() : width;
    if (open) value_grid(grid_w, columns, rows, list);
    // ImGui requires this call even when BeginChild returned false.
    ImGui::EndChild();
}

}  // namespace details
}  // namespace kestrin::ui::explorer
