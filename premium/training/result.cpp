// A finished session's result per club, beside a compared session and all shots, with the
// picker of the compared session and BACK.
#include <algorithm>
#include <fmt/format.h>

#include "core/club/club.h"
#include "core/i18n/i18n.h"
#include "premium/text/texts.h"
#include "premium/training/panels.h"

namespace premium::training {

namespace kit = kestrin::ui::kit;
namespace i18n = kestrin::i18n;
using kit::pt;

namespace {

// The heads arrive as English texts and are translated here, at drawing time; the grid uses the
// untranslated texts to set up its columns.
void header_cell(std::string_view english) { label(i18n::tr(english), 11, kit::LABEL_TEXT); }

void club_cell(const compare::Row& row) {
    // Narrows just the vertical gap, so that code and name read as one entry; the horizontal
    // spacing keeps the style's value.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, pt(2)));
    label(row.code, 14, kit::WHITE);
    label(kestrin::club::name(row.code), 11, kit::DIM_TEXT);
    ImGui::PopStyleVar();
}

// Draws what result_cell decides. `base` is null for the session's own column, which has nothing
// to be compared with and so gets no words.
void result_cell_ui(const compare::Figures& figures, const compare::Figures* base, const units::Distance& unit) {
    const ResultCell cell = result_cell(figures, base, unit);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, pt(2)));
    ImGui::BeginGroup();
    // An item without height that makes the group at least 250 points wide, so a column that holds
    // just dashes does not shrink to the width of a dash.
    ImGui::Dummy(ImVec2(pt(250), 0));
    switch (cell.kind) {
        case ResultCell::Kind::Empty: label(text::DASH, 14, kit::DIM_TEXT); break;
        case ResultCell::Kind::NotEnough: hint(text::NOT_ENOUGH); break;
        case ResultCell::Kind::Figures:
            label(cell.figures, 14, kit::TEXT);
            if (cell.words) label(*cell.words, 12, kit::LABEL_TEXT);
            break;
    }
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

void result_grid(const runner::Report& report, const units::Distance& unit) {
    const std::vector<std::string_view> heads = grid_heads(report);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(pt(7), pt(4)));
    // The column count comes from the heads: four with a compared session, three without. The
    // cells below have to follow the same order.
    if (ImGui::BeginTable("training-result-grid", static_cast<int>(heads.size()), ImGuiTableFlags_SizingFixedFit)) {
        for (size_t i = 0; i < heads.size(); ++i)
            ImGui::TableSetupColumn(heads[i].data(), ImGuiTableColumnFlags_WidthFixed, i == 0 ? pt(120) : 0.0f);
        ImGui::TableNextRow();
        for (std::string_view head : heads) {
            ImGui::TableNextColumn();
            header_cell(head);
        }
        for (const compare::Row& row : report.rows) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            club_cell(row);
            ImGui::TableNextColumn();
            result_cell_ui(row.session, nullptr, unit);
            // The head depends on report.earlier and this cell on row.earlier. The two have to be
            // set together, or the cell for all shots would land under the compared session's
            // head.
            if (row.earlier) {
                ImGui::TableNextColumn();
                // The session is the base here and in the last column, so the words describe the
                // session and not the column they stand in.
                result_cell_ui(*row.earlier, &row.session, unit);
            }
            ImGui::TableNextColumn();
            result_cell_ui(row.all, &row.session, unit);
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

// Picking sends a command and changes nothing here: the text shown comes from the report, so it
// follows once a report with the new choice arrives.
void earlier_picker(Frame& frame, const runner::Report& report, const std::vector<session::Finished>& others) {
    const std::string shown = picker_text(report);
    ImGui::SetNextItemWidth(pt(360));
    ImGui::BeginDisabled(others.empty());
    if (kit::begin_combo_text("##training-earlier", shown)) {
        for (const session::Finished& s : others) {
            // Two sessions can have the same label, so the number keeps their ids apart.
            ImGui::PushID(static_cast<int>(s.number));
            const bool selected = report.earlier && report.earlier->number == s.number;
            if (kit::selectable_text(session_label(s), selected))
                if (auto command = pick(report, s)) frame.training.send(*command);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
}

// Lays out one row 34 points high by hand: everything is placed from `top`, because the items
// differ in height.
void result_header(Frame& frame, const runner::Report& report, const std::vector<session::Finished>& others) {
    const float top = ImGui::GetCursorScreenPos().y;
    // Moves the cursor down by half of the height left over: a 13 point text in the 34 point row
    // starts 10.5 points below `top`. It has to follow SameLine, which sets the cursor itself.
    const auto centred = [&](float height) {
        ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, top + (pt(34) - height) / 2));
    };
    centred(pt(13));
    label(i18n::tr(text::COMPARED_WITH), 13, kit::LABEL_TEXT);
    if (!report.earlier) {
        ImGui::SameLine();
        centred(pt(13));
        hint(text::NO_EARLIER);
    }
    ImGui::SameLine();
    centred(ImGui::GetFrameHeight());
    earlier_picker(frame, report, others);
    ImGui::SameLine();
    // Cursor plus remaining width gives the right edge of the content, whatever the picker took
    // up.
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    const Rect back{{right - pt(120), top}, {right, top + pt(34)}};
    if (button(frame, back, Button{text::BACK, 0, false, {}})) frame.training.send(runner::Command::of(runner::Command::Kind::Back));
    // BACK is placed by its rectangle, so the cursor goes back to the left edge and an empty item
    // takes up the row; the content that follows then starts below it.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetWindowPos().x + ImGui::GetStyle().WindowPadding.x, top));
    ImGui::Dummy(ImVec2(0, pt(34)));
}

}  // namespace

void result_panel(Frame& frame, const Rect& body, const runner::Report& report) {
    // The list can be missing; it then counts as empty, which disables the picker.
    const runner::FinishedList sessions = frame.training.sessions();
    panel(body, result_title(report), 8, [&] {
        const PanelStyle style;
        const std::vector<session::Finished> others =
            sessions ? other_sessions(*sessions, report) : std::vector<session::Finished>{};
        result_header(frame, report, others);
        // The header is drawn before this check, so BACK can be reached from an empty result too.
        // The return leaves just the lambda.
        if (report.rows.empty()) {
            hint(text::EMPTY_FINISH);
            return;
        }
        // Size 0 takes the rest of the panel, so a long grid scrolls while the header stays in
        // place.
        ImGui::BeginChild("training-result", ImVec2(0, 0), false);
        result_grid(report, frame.unit);
        ImGui::EndChild();
    });
}

}  // namespace premium::training
