/*
 * A scope guard for ImGui's style: constructing it pushes spacing, frame, colour and font
 * settings, and destroying it pops them. It must live as a named local around the card's content,
 * and anything else pushed inside that scope must be popped before it ends, since ImGui's stacks
 * are last in, first out.
 */
#pragma once
// The look every settings card's content shares (the fixed cards and the plugged-in ones):
// pushed for the content's scope and popped at its end.
#include <algorithm>

#include "core/ui/kit/kit.h"
#include "imgui.h"

namespace kestrin::ui {

class CardContentStyle {
public:
    CardContentStyle() {
        const float z = kit::scale();
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(12 * z, 10 * z));
        // Frames 34 points tall around 13-point text.
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14 * z, std::max((34 - 13) * z / 2, 0.0f)));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 5 * z);
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1 * z);
        ImGui::PushStyleColor(ImGuiCol_FrameBg, kit::rgb(11, 18, 32));
        ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, kit::rgb(11, 18, 32));
        ImGui::PushStyleColor(ImGuiCol_FrameBgActive, kit::rgb(11, 18, 32));
        ImGui::PushStyleColor(ImGuiCol_Button, kit::SECONDARY_BODY);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kit::SECONDARY_BODY_HOVER);
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, kit::SECONDARY_BODY_HOVER);
        ImGui::PushStyleColor(ImGuiCol_Border, kit::FIELD_LINE);
        ImGui::PushStyleColor(ImGuiCol_PopupBg, kit::CARD_FILL);
        ImGui::PushStyleColor(ImGuiCol_Header, kit::SECONDARY_BODY);
        ImGui::PushStyleColor(ImGuiCol_HeaderHovered, kit::SECONDARY_BODY_HOVER);
        ImGui::PushStyleColor(ImGuiCol_HeaderActive, kit::ACCENT);
        // ImGui makes a frame as tall as the font plus twice its vertical padding: 13 + 2 * 10.5 =
        // 34. Changing this size means changing the padding too.
        ImGui::PushFont(kit::font(kit::Face::body, 13));
    }
    ~CardContentStyle() {
        ImGui::PopFont();
        // Must equal the number of pushes in the constructor, here eleven colours and four
        // variables.
        ImGui::PopStyleColor(11);
        ImGui::PopStyleVar(4);
    }
    // A copy would pop the same entries a second time.
    CardContentStyle(const CardContentStyle&) = delete;
    CardContentStyle& operator=(const CardContentStyle&) = delete;
};

}  // namespace kestrin::ui
