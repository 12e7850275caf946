// The training page's panel frame, panel style, labels and buttons.
#include <algorithm>
#include <cmath>

#include "core/i18n/i18n.h"
#include "imgui_internal.h"
#include "premium/text/texts.h"
#include "premium/training/panels.h"

namespace premium::training {

namespace kit = kestrin::ui::kit;
using kit::pt;

namespace {
constexpr int STYLE_VARS = 6;
constexpr int STYLE_COLOURS = 10;
}  // namespace

PanelStyle::PanelStyle() {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(pt(12), pt(10)));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(pt(14), pt(8)));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, pt(5));
    ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, pt(5));
    ImGui::PushStyleVar(ImGuiStyleVar_GrabRounding, pt(5));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, pt(1));
    const ImU32 inactive = kit::rgb(34, 51, 90), hovered = kit::rgb(42, 63, 108);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, inactive);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, hovered);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, hovered);
    ImGui::PushStyleColor(ImGuiCol_Button, inactive);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, hovered);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, hovered);
    ImGui::PushStyleColor(ImGuiCol_Border, kit::FIELD_LINE);
    ImGui::PushStyleColor(ImGuiCol_PopupBg, kit::PAGE_BG);
    ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, kit::PAGE_BG);
    ImGui::PushStyleColor(ImGuiCol_Header, hovered);
}

PanelStyle::~PanelStyle() {
    ImGui::PopStyleColor(STYLE_COLOURS);
    ImGui::PopStyleVar(STYLE_VARS);
}

void panel(const Rect& rect, std::string_view title, uint8_t icon, const std::function<void()>& content) {
    // The kit names the content area after the title it draws: the panel's own title keeps the
    // areas of two panels apart.
    kit::push_text_id(title);
    kit::card(im(rect.min), im(rect.max), "", icon, content);
    ImGui::PopID();
    // The kit's title, letter-spaced, but kept inside the panel: a long title ("GAPPING-SESSION ·
    // 10 PRO SCHLÄGER" over the 300-point clubs panel) first loses its extra spacing, then shrinks.
    const float z = kit::scale();
    const kit::CardLayout c = kit::card_layout(im(rect.min), im(rect.max), z);
    const TitleFit fit = fit_title(rect.max.x / z - 16 - c.title_left_centre.x / z,
                                   [&](float points, float spacing) {
                                       return kit::spaced_width(kit::font(kit::Face::cond, 15), points * z, title,
                                                                spacing * z) / z;
                                   });
    kit::draw_spaced(ImGui::GetWindowDrawList(), kit::font(kit::Face::cond, 15), fit.points * z,
                     ImVec2(c.title_left_centre.x, c.title_left_centre.y - fit.points * z / 2), kit::LABEL_TEXT, title,
                     fit.spacing * z);
}

namespace {

// How far the text's glyphs rise above the top of its line box, in pixels at `size` (0 when none
// does): the stand-in condensed face draws its figures higher than its ascent says.
float glyph_rise(ImFont* font, float size, std::string_view text) {
    float top = 0;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
        unsigned int c = 0;
        const int n = ImTextCharFromUtf8(&c, at, end);
        if (n <= 0) break;
        at += n;
        if (const ImFontGlyph* g = font->FindGlyph(static_cast<ImWchar>(c))) top = std::min(top, g->Y0);
    }
    return -top * size / font->FontSize;
}

}  // namespace

void label(std::string_view text, float points, ImU32 colour, kit::Face face) {
    ImFont* f = kit::font(face, points);
    // Glyphs that rise above the line box are given that room above it: as a panel's first line,
    // the panel's clip would cut their tops off.
    if (const float rise = glyph_rise(f, pt(points), text); rise > 0) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + std::ceil(rise)));
    }
    ImGui::PushFont(f);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

void hint(std::string_view english) { label(kestrin::i18n::tr(english), 13, kit::DIM_TEXT); }

void not_saved_note() { label(kestrin::i18n::tr(text::NOT_SAVED), 12, AMBER); }

bool button(Frame& frame, const Rect& rect, const Button& b) {
    if (b.control.enabled) frame.controls[std::string(b.text)] = rect;
    const std::string_view tooltip = b.control.tooltip.empty() ? std::string_view() : kestrin::i18n::tr(b.control.tooltip);
    return kit::button(im(rect.min), im(rect.max), kestrin::i18n::tr(b.text), b.icon, b.primary, b.control.enabled,
                       tooltip);
}

Rect to_points(const Rect& r) {
    const float z = kit::scale();
    return {{r.min.x / z, r.min.y / z}, {r.max.x / z, r.max.y / z}};
}

Rect to_pixels(const Rect& r) {
    const float z = kit::scale();
    return {{r.min.x * z, r.min.y * z}, {r.max.x * z, r.max.y * z}};
}

}  // namespace premium::training
