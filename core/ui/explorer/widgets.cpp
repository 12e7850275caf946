// The explorer's small widgets: filter chips, text buttons and frameless glyph buttons.
#include <algorithm>

#include "core/ui/explorer/explorer.h"
#include "core/ui/kit/kit.h"

namespace kestrin::ui::explorer {
// Draws small clickable widgets at ImGui's cursor and returns true in the frame of the click. The
// chip and the glyph button let an invisible ImGui button take the input and then paint their look
// on the window's draw list; the text button is a real ImGui button stripped of its frame. No
// state is kept here between frames, so the caller holds what is selected.
bool filter_chip(std::string_view caption, std::optional<ImU32> dot, bool selected) {
    using kit::pt;
    ImFont* f = kit::font(kit::Face::body, 12.5f);
    const float size = pt(12.5f);
    const ImVec2 extent = kit::text_size(f, size, caption);
    // 10 pt of padding on each side, and 14 pt more for a dot.
    const float w = extent.x + pt(20) + (dot ? pt(14) : 0);
    const float h = pt(24);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    kit::push_text_id(caption);
    const bool clicked = ImGui::InvisibleButton("chip", ImVec2(w, h));
    const bool hovered = ImGui::IsItemHovered();
    kit::report_access("button", caption);
    ImGui::PopID();
    const ImVec2 max(min.x + w, min.y + h);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (selected) dl->AddRectFilled(min, max, kit::SECONDARY_BODY, pt(12));
    const ImU32 outline = hovered ? kit::ICON_BLUE : selected ? kit::ACCENT : kit::FIELD_LINE;
    kit::stroke_inside(dl, min, max, pt(12), outline, pt(1));
    const float cy = (min.y + max.y) / 2;
    float text_left = min.x + pt(10);
    if (dot) {
        // The dot spans 10 to 18 pt from the left edge and the caption then starts at 24, which
        // leaves a 6 pt gap.
        dl->AddCircleFilled(ImVec2(min.x + pt(14), cy), pt(4), selected ? *dot : kit::fade(*dot, 0.4f));
        text_left += pt(14);
    }
    dl->AddText(f, size, ImVec2(text_left, cy - extent.y / 2), selected ? kit::WHITE : kit::DIM_TEXT, caption.data(),
                caption.data() + caption.size());
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return clicked;
}

bool text_button(std::string_view caption, ImU32 colour) {
    ImGui::PushFont(kit::font(kit::Face::body, 13));
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    // ImGui's Button needs a null-terminated string, which a string_view does not promise.
    const std::string label(caption);
    const bool clicked = ImGui::Button(label.c_str());
    kit::report_access("button", caption);
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(4);
    ImGui::PopFont();
    return clicked;
}

// Used for layout before the button is drawn and by icon_button itself, so both agree. At least
// one pixel each way, as InvisibleButton takes no zero size.
ImVec2 icon_button_size(std::string_view glyph, float points) {
    const ImVec2 e = kit::text_size(kit::font(kit::Face::body, points), kit::pt(points), glyph);
    return ImVec2(std::max(e.x, 1.0f), std::max(e.y, 1.0f));
}

bool icon_button(std::string_view id, std::string_view glyph, float points, ImU32 colour, std::string_view hover) {
    ImFont* f = kit::font(kit::Face::body, points);
    const float size = kit::pt(points);
    const ImVec2 extent = icon_button_size(glyph, points);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The inner button is called "icon" each time, so the caller's id is what tells two buttons in
    // the same row apart.
    ImGui::PushID(id.data(), id.data() + id.size());
    const bool clicked = ImGui::InvisibleButton("icon", extent);
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    ImGui::GetWindowDrawList()->AddText(f, size, at, colour, glyph.data(), glyph.data() + glyph.size());
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (!hover.empty()) kit::tooltip(hover);
    }
    return clicked;
}

}  // namespace kestrin::ui::explorer
