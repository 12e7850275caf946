// The gapping section of the bag tile: the request cycle of each frame, the table of clubs with
// their gap and overlap notes, and on wide tiles the top-down chart of every club's landing area.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/club/club.h"
#include "core/i18n/i18n.h"
#include "core/num/num.h"
#include "core/ui/host/host.h"
#include "core/ui/kit/kit.h"
#include "imgui_internal.h"
#include "premium/bag/tile/views.h"
#include "premium/text/texts.h"

namespace premium::bag::tile::views {

namespace kit = kestrin::ui::kit;
using kestrin::i18n::tr;
using kit::pt;

namespace {

// Shared by the gap notes, the overlap bar and the overlap text, so that both kinds of mark read
// as one warning colour.
constexpr ImU32 NOTE = kit::rgb(242, 179, 61);
constexpr ImU32 CHART_FILL = kit::rgb(35, 80, 47);
constexpr ImU32 CHART_LINE = kit::rgb(63, 107, 74);
// Premultiplied (72, 79, 74) at alpha 89, straight as the draw list takes it.
constexpr ImU32 CHART_CENTRE = kit::rgb(206, 226, 212, 89);
constexpr ImU32 CHART_LABEL = kit::rgb(207, 227, 212);
constexpr ImU32 STRIPE = kit::rgb(255, 255, 255, 8);

// Snaps a pixel coordinate to the nearest 1/32 of a point: to points, rounded, and back to pixels.
// At scale 1.5, 100 px is 66.667 points, which becomes 66.65625 points or 99.984 px.
float round_32(float px) {
    const float z = kit::scale();
    return std::round(px / z * 32) / 32 * z;
}

// Paints straight into the draw list: it submits no item, so the cursor stays where it is and no
// hover text can hang on it. Both ends of the text are passed because a string_view need not end
// in a null.
void text_at(ImDrawList* dl, float points, ImVec2 at, ImU32 colour, std::string_view text) {
    dl->AddText(kit::font(kit::Face::body, points), pt(points), at, colour, text.data(), text.data() + text.size());
}

// Size in pixels of the text on one unwrapped line. It uses the same face and size as text_at, so
// offsets worked out from it fit what is drawn.
ImVec2 extent(float points, std::string_view text) {
    return kit::font(kit::Face::body, points)
        ->CalcTextSizeA(pt(points), FLT_MAX, 0, text.data(), text.data() + text.size());
}

// Tests the item submitted last, so it must directly follow the cell_text it belongs to.
void tooltip(const std::string& text) {
    if (ImGui::IsItemHovered()) kit::tooltip(text);
}

// One line of text in a cell, as an item (so it can carry a hover text).
void cell_text(std::string_view text, float points, ImU32 colour) { label(text, points, colour); }

// Joins the name with the description from the bag. A club that is not in the bag, or has no
// description there, gets its name alone.
std::string club_hover(const Bag& bag, const std::string& code) {
    std::string name = kestrin::club::name(code);
    for (const Club& c : bag.clubs)
        if (c.code == code && !c.description.empty()) return fmt::format("{} \u00b7 {}", name, c.description);
    return name;
}

// Places the parts of the cell by hand from left to right, x being the left edge of the next part,
// and centres each on cy by its own height, since the text sizes differ.
void club_cell(ImU32 colour, const Bag& bag, const gapping::Row& row, const gapping::gaps::Mark* overlap) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float line_h = std::max(pt(16), ImGui::GetTextLineHeight());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float cy = at.y + line_h / 2;
    if (overlap) dl->AddRectFilled(ImVec2(at.x, cy - pt(8)), ImVec2(at.x + pt(3), cy + pt(8)), NOTE);
    // The 3-point bar and the 6-point gap are counted even without an overlap, so dots and codes
    // line up in every row: the dot's centre lies at 13 points and the code starts at 23.
    const float dot_x = at.x + pt(3) + pt(6) + pt(4);
    dl->AddCircleFilled(ImVec2(dot_x, cy), pt(4), colour);
    float x = dot_x + pt(4) + pt(6);
    ImGui::SetCursorScreenPos(ImVec2(x, cy - extent(13, row.code).y / 2));
    cell_text(row.code, 13, kit::WHITE);
    tooltip(club_hover(bag, row.code));
    x += extent(13, row.code).x + pt(6);
    // Moves x past what it wrote, so "not in Bag" follows the overlap note when a row has both.
    auto small = [&](const std::string& text, ImU32 colour) {
        ImGui::SetCursorScreenPos(ImVec2(x, cy - extent(11, text).y / 2));
        cell_text(text, 11, colour);
        x += extent(11, text).x + pt(6);
    };
    if (overlap) small(overlap_note(*overlap), NOTE);
    if (!row.in_bag) small(std::string(tr("not in Bag")), kit::DIM_TEXT);
    // The parts left the cursor at differing heights. It goes back to the cell's left edge, one
    // line down, and the empty item makes ImGui count that position in the cell's extent.
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + line_h));
    ImGui::Dummy(ImVec2(0, 0));
}

void gapping_table(const TileView& view, const Bag& bag, const Gapped& result, const units::Distance& unit,
                   ImVec2 size) {
    // Page and index make the ids distinct, so bag tiles shown together each keep their own scroll
    // position.
    const std::string scroll_id = fmt::format("bag-gapping-{}-{}", view.tile_key.page, view.tile_key.index);
    const std::string grid_id = fmt::format("bag-gapping-grid-{}-{}", view.tile_key.page, view.tile_key.index);
    ImGui::BeginChild(scroll_id.c_str(), size, false, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(pt(7), pt(2)));
    ImGui::PushStyleColor(ImGuiCol_TableRowBg, kit::rgb(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_TableRowBgAlt, STRIPE);
    struct Note {
        ImVec2 at;
        std::string text;
    };
    // Gap notes are gathered while the table is laid out and painted after it ends, because inside
    // the table a cell's clipping would cut them off at the first column.
    std::vector<Note> notes;
    // The grid scrolls both ways inside the area: a narrow part scrolls it sideways rather than
    // squeezing its columns.
    ImGuiWindow* grid = nullptr;
    if (ImGui::BeginTable(grid_id.c_str(), 6,
                          ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollX |
                              ImGuiTableFlags_ScrollY)) {
        // A scrolling table lives in an inner window of its own, which is current only between
        // BeginTable and EndTable. It is kept here for painting the notes; it stays null when
        // BeginTable answers false.
        grid = ImGui::GetCurrentWindow();
        const std::string label_unit(unit.label);
        const auto with_unit = [&](std::string_view word) {
            return fmt::format(fmt::runtime(text::WITH_UNIT), tr(word), label_unit);
        };
        const std::string heads[6] = {std::string(tr("Club")), with_unit("Carry"), with_unit("Total"),
                                      with_unit("Spread"),     with_unit("Side"),  std::string(tr("Shots"))};
        // The headings are an ordinary first row with no frozen rows set up, so they scroll away
        // with the clubs and count in the alternating stripes.
        ImGui::TableNextRow();
        for (const std::string& head : heads) {
            ImGui::TableNextColumn();
            cell_text(head, 11, kit::LABEL_TEXT);
        }
        for (const gapping::Row& row : result.rows) {
            const RowMarks marks = row_marks(result.marks, row.code);
            if (marks.gap) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                const ImVec2 at = ImGui::GetCursorScreenPos();
                // Reserves a 16-point line but only 1 point of width, so a long note does not
                // widen the club column.
                ImGui::Dummy(ImVec2(pt(1), pt(16)));
                const std::string note = gap_note(*marks.gap, unit);
                // The cursor position is already in screen coordinates with the scrolling applied,
                // so it can be used as it is after the table. The note is centred on the line's
                // middle, 8 points down.
                notes.push_back({ImVec2(at.x, at.y + pt(8) - extent(12, note).y / 2), note});
            }
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            club_cell(row_colour(result.rows, row.code), bag, row, marks.overlap);
            ImGui::TableNextColumn();
            // Both branches must end in the Side column, so that the shared step after them lands
            // on Shots. Here the message takes Carry and three steps pass over Total and Spread to
            // Side.
            if (!row.stats) {
                cell_text(tr("not enough shots"), 12, kit::DIM_TEXT);
                ImGui::TableNextColumn();
                ImGui::TableNextColumn();
                ImGui::TableNextColumn();
            } else {
                const gapping::Stats& s = *row.stats;
                cell_text(unit.whole(s.carry.median), 13, kit::TEXT);
                ImGui::TableNextColumn();
                cell_text(unit.whole(s.total.median), 13, kit::TEXT);
                ImGui::TableNextColumn();
                // The Spread column shows the 10th to 90th percentile of carry alone; the hover
                // text adds the same range for total and side.
                cell_text(unit.range(s.carry.p10, s.carry.p90), 13, kit::TEXT);
                tooltip(kestrin::i18n::fill(tr("Middle 80 %: carry {carry}, total {total}, side {side}"),
                                            {{"{carry}", unit.range(s.carry.p10, s.carry.p90)},
                                             {"{total}", unit.range(s.total.p10, s.total.p90)},
                                             {"{side}", unit.side_range(s.side.p10, s.side.p90)}}));
                ImGui::TableNextColumn();
                cell_text(side_cell(s.side.median, unit), 13, kit::TEXT);
            }
            ImGui::TableNextColumn();
            cell_text(std::to_string(row.shots), 13, kit::TEXT);
        }
        ImGui::EndTable();
    }
    // The gap notes run across the row, beyond their 1-point cell, inside the grid's visible part.
    if (grid) {
        // This clip replaces the one in force, so notes may cross columns, while those of rows
        // scrolled out of view do not spill outside the grid.
        grid->DrawList->PushClipRect(grid->InnerClipRect.Min, grid->InnerClipRect.Max);
        for (const Note& n : notes) text_at(grid->DrawList, 12, n.at, NOTE, n.text);
        grid->DrawList->PopClipRect();
    }
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar();
    // ImGui wants EndChild after every BeginChild, whatever that returned, so its result is not
    // tested.
    ImGui::EndChild();
}

// Draws only through the draw list and submits no items; the caller reserves the space. Width and
// height go to chart_scale in points, while drawing is in pixels.
void chart(const Gapped& result, const units::Distance& unit, ImVec2 min, ImVec2 max) {
    const float z = kit::scale();
    const float w = (max.x - min.x) / z, h = (max.y - min.y) / z;
    const std::optional<ChartScale> scale = chart_scale(result.rows, unit, w, h);
    if (!scale) return;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(min, max, true);
    dl->AddRectFilled(min, max, CHART_FILL, pt(4));
    const float cx = (min.x + max.x) / 2;
    dl->AddLine(ImVec2(cx, min.y), ImVec2(cx, max.y), CHART_CENTRE, pt(1));

    ChartScale px = *scale;  // display units per pixel
    // chart_point works on screen pixels, so the scale per point is divided by the interface
    // scale: 0.5 yd per point at scale 2 is 0.25 yd per pixel. chart_lines below still takes the
    // per-point scale, matching h.
    px.s = scale->s / z;
    const ImVec2 base(cx, max.y);
    const std::string label_unit(unit.label);
    for (double c : chart_lines(*scale, h)) {
        const float y = chart_point(px, base, 0, c).y;
        dl->AddLine(ImVec2(min.x, y), ImVec2(max.x, y), CHART_LINE, pt(1));
        const std::string text = fmt::format("{} {}", kestrin::num(0, c), label_unit);
        text_at(dl, 10.5f, ImVec2(min.x + pt(4), y - pt(2) - extent(10.5f, text).y), CHART_LABEL, text);
    }
    for (const gapping::Row& row : result.rows) {
        // Rows without statistics are left out here, which the uses of row.stats below depend on.
        if (!on_chart(row, unit)) continue;
        const ImU32 colour = row_colour(result.rows, row.code);
        const std::vector<ImVec2> outline = ellipse_points(*row.stats, unit, px, base);
        dl->AddPolyline(outline.data(), static_cast<int>(outline.size()), colour, ImDrawFlags_Closed, pt(1.5f));
        // Statistics are in metres, so the medians are multiplied by the unit factor before they
        // are placed on a chart scaled in display units.
        const ImVec2 dot = chart_point(px, base, unit.factor * row.stats->side.median,
                                       unit.factor * row.stats->carry.median);
        dl->AddCircleFilled(dot, pt(3.5f), colour);
        text_at(dl, 10.5f, ImVec2(dot.x + pt(6), dot.y - pt(6) - extent(10.5f, row.code).y), colour, row.code);
    }
    dl->PopClipRect();
}

}  // namespace

void gapping_section(const BagTile& tile, TileConfig& config, TileView& view, const Bag& bag, BagTileState& state) {
    const std::time_t now = tile.now();
    const GappingKey key = gapping_key(view_settings(config), view.gspro_results, now, bag, tile.finished().list());
    // None while the worker computes this key or the hub loads the history: the last result (or a
    // stand-in) is drawn meanwhile.
    if (GappedRef result = tile.gapping(key, now)) state.gapped = std::move(result);
    else stand_in_drawn(tile);
    // The next shot to settle changes the figures without any input.
    if (auto next = tile.hub().next_settle()) {
        // A settle moment already past gives zero instead of a negative wait. Rounding up to whole
        // milliseconds keeps the frame from coming too early: 0.2 ms left becomes 1 ms.
        const auto left = std::max(*next - tile.hub().clock().now(), kestrin::clock::Duration::zero());
        kestrin::ui::host::repaint_drawing_after(std::chrono::ceil<std::chrono::milliseconds>(left));
    }

    // Holding a reference of its own keeps the result alive for the whole draw.
    const GappedRef shown = state.gapped;
    if (!shown) {
        label(tr("Loading\u2026"), 13, kit::DIM_TEXT);
        return;
    }
    if (!has_shots(*shown)) {
        label(tr("No shots in this period."), 13, kit::DIM_TEXT);
        return;
    }
    const units::Distance unit = units::Distance::of(view.meters);
    if (!wide_size(config.size)) {
        // A zero size lets the child window fill the room that is left.
        gapping_table(view, bag, *shown, unit, ImVec2(0, 0));
        return;
    }

    const float z = kit::scale();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // Both corners are snapped first, and the table, the chart and the reserved area are all
    // measured from them, so their edges agree.
    const ImVec2 min(round_32(origin.x), round_32(origin.y));
    const ImVec2 max(round_32(origin.x + avail.x), round_32(origin.y + avail.y));
    const float table_w = table_width((max.x - min.x) / z);
    ImGui::SetCursorScreenPos(min);
    gapping_table(view, bag, *shown, unit, ImVec2(table_w * z, max.y - min.y));
    const ImVec2 chart_min(min.x + (table_w + 10) * z, min.y);
    const bool any_charted =
        std::any_of(shown->rows.begin(), shown->rows.end(), [&](const gapping::Row& r) { return on_chart(r, unit); });
    // The chart needs more than 60 points beside the table and its 10-point gap. At 700 points the
    // table takes 406 and leaves 284; at 430 it takes its minimum of 360 and leaves exactly 60, so
    // no chart is drawn.
    if ((max.x - chart_min.x) / z > 60 && any_charted) chart(*shown, unit, chart_min, max);
    // Reserves the whole area as one item, because the chart itself took no layout space.
    ImGui::SetCursorScreenPos(min);
    ImGui::Dummy(ImVec2(max.x - min.x, max.y - min.y));
}

}  // namespace premium::bag::tile::views
