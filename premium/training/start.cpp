// The start panel (shots per club, the bag, START) and the list of finished sessions beside it.
#include <algorithm>
#include <fmt/format.h>

#include "core/i18n/i18n.h"
#include "imgui_internal.h"
#include "premium/text/texts.h"
#include "premium/training/panels.h"

namespace premium::training {

namespace kit = kestrin::ui::kit;
namespace i18n = kestrin::i18n;
using kit::pt;

namespace {

// In points. The setting labels and centred_label share it, so a label and its value line up.
constexpr float ROW = 34;

// A label whose line sits in the middle of a row of the given height that starts at `top`.
void centred_label(float top, float row, std::string_view text, float points, ImU32 colour) {
    // Half of the height left over goes above the text: 13 points in a row of 34 start 10.5 points
    // below `top`.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, top + (pt(row) - pt(points)) / 2));
    label(text, points, colour);
}

}  // namespace

void start_panel(Frame& frame, const Rect& rect, const runner::View& view,
                 const std::optional<std::vector<bag::Club>>& clubs, float& shots_per_club, bool& start_pressed) {
    // One list for both uses, so START sends the very clubs that the bag line shows.
    const std::vector<std::string> codes = bag_codes(clubs);
    panel(rect, i18n::tr(text::START_TITLE), 8, [&] {
        const PanelStyle style;
        if (view.empty_finish) hint(text::EMPTY_FINISH);

        // The id is the untranslated text, so it stays the same when the language changes.
        ImGui::PushID(text::SHOTS_PER_CLUB.data());
        kit::setting_label(i18n::tr(text::SHOTS_PER_CLUB), ROW);
        ImGui::SameLine();
        // The range has to agree with start_count, which clamps to the same 3 to 30 before the
        // value is sent.
        kit::stepper(shots_per_club, {3.0f, 30.0f}, i18n::tr(text::SHOTS_UNIT), 1.0f);
        ImGui::PopID();

        ImGui::PushID(text::BAG.data());
        // Taken before the label is drawn, since the label moves the cursor.
        const float bag_top = ImGui::GetCursorScreenPos().y;
        kit::setting_label(i18n::tr(text::BAG), ROW);
        ImGui::SameLine();
        // `clubs` is checked before `codes`, because the codes are empty for an unknown bag as
        // well; the other order would ask the user to define a bag that is still loading.
        if (!clubs) centred_label(bag_top, ROW, i18n::tr(text::LOADING), 13, kit::DIM_TEXT);
        else if (codes.empty()) centred_label(bag_top, ROW, i18n::tr(text::DEFINE_BAG), 13, kit::DIM_TEXT);
        else centred_label(bag_top, ROW, bag_line(codes), 14, kit::TEXT);
        // The centred text can end above the row's bottom. The next item starts at least 10 points
        // below the row, or lower if the cursor is already further down.
        ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, std::max(ImGui::GetCursorScreenPos().y,
                                                                                 bag_top + pt(ROW) + pt(10))));
        ImGui::PopID();

        if (view.in_memory) not_saved_note();

        const ImVec2 at = ImGui::GetCursorScreenPos();
        const Rect start{{at.x, at.y}, {at.x + pt(160), at.y + pt(40)}};
        const Control state = start_control(view, clubs);
        if (button(frame, start, Button{text::START, 2, true, state})) {
            frame.training.send(runner::Command::start(codes, start_count(shots_per_club)));
            // Set here and not cleared, so resetting it is up to the caller.
            start_pressed = true;
        }
        // The button is placed by its rectangle; this item takes up the same 160 by 40 points in
        // the panel.
        ImGui::Dummy(ImVec2(pt(160), pt(40)));
    });
}

void finished_panel(Frame& frame, const Rect& rect) {
    const runner::FinishedList sessions = frame.training.sessions();
    panel(rect, i18n::tr(text::FINISHED_TITLE), 8, [&] {
        const PanelStyle style;
        // A missing list reads the same as an empty one. The return comes before the child and the
        // pushes, so nothing is left open.
        if (!sessions || sessions->empty()) {
            hint(text::NO_FINISHED);
            return;
        }
        ImGui::BeginChild("training-finished", ImVec2(0, 0), false);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, pt(2)));
        // Puts the text at the left and halfway down the row, which is 26 points high and so
        // taller than its text.
        ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.0f, 0.5f));
        ImGui::PushFont(kit::font(kit::Face::body, 13));
        ImGui::PushStyleColor(ImGuiCol_Text, kit::TEXT);
        for (const session::Finished& s : *sessions) {
            // The session's number serves as the id, since two rows can have the same text.
            ImGui::PushID(static_cast<int>(s.number));
            if (kit::selectable_text(finished_row(s), false, ImVec2(0, pt(26))))
                frame.training.send(runner::Command::of(runner::Command::Kind::Show, s.number));
            ImGui::PopID();
        }
        ImGui::PopStyleColor();
        ImGui::PopFont();
        // Takes off both style variables pushed above; the count has to change with them.
        ImGui::PopStyleVar(2);
        ImGui::EndChild();
    });
}

}  // namespace premium::training
