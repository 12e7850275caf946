// The bag tile's header row: EDIT, the period chooser with its custom range dialog and the export
// control, placed from the right end leftwards as far as they fit. Nothing in a tile overlay
// window, nothing before the bag is read.
#include <fmt/format.h>

#include "core/i18n/i18n.h"
#include "core/ui/kit/kit.h"
#include "imgui_internal.h"
#include "premium/bag/tile/views.h"

namespace premium::bag::tile::views {

namespace kit = kestrin::ui::kit;
using gapping::Period;
using kestrin::i18n::tr;
using kit::pt;

namespace {

constexpr ImU32 WARNING = kit::rgb(242, 179, 61);

// The chooser's natural width (its closed text whole beside the arrow) and the least it may
// narrow to (the arrow and a few letters), in pixels.
std::pair<float, float> period_widths(const TileConfig& config) {
    const std::string closed = period_label(view_settings(config).period);
    // This must be the font period_chooser draws with, because both the text size and the frame
    // height below depend on the font in force.
    ImGui::PushFont(kit::font(kit::Face::body, 13));
    const ImGuiStyle& style = ImGui::GetStyle();
    const float arrow = ImGui::GetFrameHeight();
    // The natural width is the text, the padding on both of its sides and a square arrow as wide
    // as the frame is high; the second value is three such squares.
    const std::pair<float, float> widths(ImGui::CalcTextSize(closed.c_str()).x + style.FramePadding.x * 2 + arrow,
                                         arrow * 3);
    ImGui::PopFont();
    return widths;
}

// The chooser `width` pixels wide: narrower than its text, the text is cut at the arrow.
void period_chooser(HeaderRow& row, float width, TileConfig& config, BagTileState& state, bool has_sessions,
                    std::time_t now) {
    const Period current = view_settings(config).period;
    const std::string closed = period_label(current);
    ImGui::PushFont(kit::font(kit::Face::body, 13));
    row.place(ImVec2(width, ImGui::GetFrameHeight()));
    ImGui::SetNextItemWidth(width);
    // A pick is only noted while the list is open and applied after the combo and the font are
    // closed, so the ImGui calls stay paired whatever was chosen.
    std::optional<Period> chosen;
    bool custom = false;
    if (ImGui::BeginCombo("##bag-period", closed.c_str())) {
        for (const Period& p : period_choices(has_sessions)) {
            const bool selected = current.kind == p.kind;
            if (ImGui::Selectable(period_label(p).c_str(), selected)) chosen = p;
            if (selected) ImGui::SetItemDefaultFocus();
        }
        // Picking this entry leaves the config as it is; it only opens the range dialog, and the
        // period changes once APPLY accepts a range.
        if (ImGui::Selectable(std::string(tr("Custom\u2026")).c_str(), current.kind == Period::Kind::Custom))
            custom = true;
        ImGui::EndCombo();
    }
    ImGui::PopFont();
    if (chosen) set_period(config, *chosen);
    if (custom) {
        // The fields are refilled and an old error is cleared at each opening, so text left from a
        // cancelled dialog does not come back.
        std::tie(state.range_from, state.range_to) = range_prefill(current, gapping::local_date(now));
        state.range_open = true;
        state.range_error.reset();
    }
}

// Runs on each frame while range_open is set. The fields edit the text in the state directly, and
// the config is touched only by APPLY with a range that read_range accepts.
void range_dialog(TileConfig& config, BagTileState& state) {
    if (!state.range_open) return;
    constexpr float WIDTH = 320;
    if (!begin_dialog("bag-range", WIDTH)) return;
    label(tr("Custom range"), 16, kit::WHITE);
    ImGui::Dummy(ImVec2(0, pt(10)));

    ImGui::PushFont(kit::font(kit::Face::body, 13));
    for (const bool first : {true, false}) {
        const std::string_view name = first ? "From" : "To";
        const std::string_view shown = tr(name);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(pt(60), pt(24)));
        const ImVec2 e = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size());
        // The caption is centred in its 60 by 24 box: at a scale of 1, a text 30 wide starts 15
        // from the left edge.
        ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + (pt(60) - e.x) / 2, at.y + (pt(24) - e.y) / 2), kit::TEXT,
                                            shown.data(), shown.data() + shown.size());
        ImGui::SameLine(0, 0);
        ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, at.y + (pt(24) - ImGui::GetFrameHeight()) / 2));
        ImGui::SetNextItemWidth(pt(120));
        // The two ids differ so that ImGui keeps focus and editing apart for the fields; the ##
        // keeps them from being shown as labels.
        kit::text_field(first ? "##from" : "##to", first ? state.range_from : state.range_to, shown, "YYYY-MM-DD",
                        RANGE_FIELD_CHARS);
        // Each row starts 30 points below the last, 24 for the box and 6 between. The empty item
        // after the move makes ImGui count the new position in the window's content size.
        ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + pt(24) + pt(6)));
        ImGui::Dummy(ImVec2(0, 0));
    }
    ImGui::PopFont();
    if (state.range_error) label(tr(range_error_text(*state.range_error)), 12, WARNING);

    ImGui::Dummy(ImVec2(0, pt(14)));
    const ImVec2 row = ImGui::GetCursorScreenPos();
    // This reserves the strip for the layout; the buttons are then placed by absolute position,
    // measured from its right edge.
    ImGui::Dummy(ImVec2(pt(WIDTH), pt(34)));
    const float right = row.x + pt(WIDTH);
    bool close = false;
    if (kit::button(ImVec2(right - pt(130), row.y), ImVec2(right, row.y + pt(34)), tr("APPLY"), 0, true, true, "")) {
        auto read = read_range(state.range_from, state.range_to);
        if (read) {
            close = true;
            set_period(config, *read);
        } else {
            // The dialog stays open with the typed text, and the message stands until another
            // APPLY or a new opening replaces it.
            state.range_error = read.error();
        }
    }
    if (kit::button(ImVec2(right - pt(270), row.y), ImVec2(right - pt(140), row.y + pt(34)), tr("CANCEL"), 0, false,
                    true, ""))
        close = true;
    // Reached whichever button was pressed, so the modal begun above is ended on each frame it was
    // begun; it can also report a dismissal that came from neither button.
    const bool dismissed = kit::end_modal(close);
    if (close || dismissed) state.range_open = false;
}

}  // namespace

void header(const BagTile& tile, HeaderRow& row, TileConfig& config, TileView& view) {
    if (view.overlay) return;
    bool loaded = false;
    Bag bag;
    {
        // Loaded flag and bag are copied together under the lock, which the bag worker also takes,
        // and the drawing below works on the copy without holding it.
        std::lock_guard lock(tile.shared()->mutex);
        loaded = tile.shared()->state.loaded;
        bag = tile.shared()->state.bag;
    }
    if (!loaded) return;

    // Page and index keep the ids of several bag tiles apart, popups included. From PushID on
    // there must be no early return before PopID.
    const std::string id = fmt::format("bag-header-{}-{}", view.tile_key.page, view.tile_key.index);
    ImGui::PushID(id.c_str());
    auto state = state_of(tile, view);

    // What fits of the three on this tile's row (a narrow tile has room for EDIT alone).
    const std::string_view edit = tr("EDIT");
    // An empty bag gives a width of zero, which header_plan takes as no chooser wanted, so its
    // room goes to EXPORT.
    const auto [period_w, period_min] = bag.clubs.empty() ? std::pair(0.0f, 0.0f) : period_widths(config);
    const HeaderPlan plan = header_plan(row.right() - row.left(), row.spacing(), text_button_size(edit).x, period_w,
                                        period_min, text_button_size(tr("EXPORT")).x);
    if (plan.edit) {
        row.place(text_button_size(edit));
        if (text_button(edit, true)) state->editor_open = true;
    }

    if (!bag.clubs.empty()) {
        const session::runner::FinishedList finished = tile.finished().list();
        // The dialog is called outside this condition, so a range being typed stays open when the
        // tile becomes too narrow for the chooser.
        if (plan.period > 0) period_chooser(row, plan.period, config, *state, finished && !finished->empty(), tile.now());
        range_dialog(config, *state);
    }

    // Comes after the chooser, so a period picked in this frame is already in the config when the
    // export builds its key.
    if (plan.export_control) export_control(tile, row, config, view, bag, *state);
    ImGui::PopID();
}

}  // namespace premium::bag::tile::views
