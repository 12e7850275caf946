// The shell frame: title bar with wordmark, flight arc, page tabs and update notice, then the
// body frame of the current page.
#include <fmt/format.h>

#include "core/i18n/i18n.h"
#include "core/state/state.h"
#include "core/ui/pages/platform.h"
#include "core/ui/style/style.h"
#include "core/ui/ui.h"
#include "imgui.h"

namespace kestrin::ui {
namespace {

constexpr ImU32 TITLE_FILL = IM_COL32(16, 26, 45, 255);
constexpr ImU32 TITLE_LINE = IM_COL32(34, 49, 79, 255);
constexpr ImU32 WHITE = IM_COL32(255, 255, 255, 255);
constexpr ImU32 AMBER = IM_COL32(242, 179, 61, 255);
constexpr ImU32 TAB_IDLE = IM_COL32(127, 143, 176, 255);
constexpr ImU32 BLUE = IM_COL32(61, 111, 230, 255);
constexpr ImU32 BLUE_HOVER = IM_COL32(82, 129, 240, 255);

// A colour times k in all four channels, as premultiplied colours dim (alpha 255 × 0.45 = 115).
ImU32 dim(ImU32 colour, float k) {
    ImVec4 c = ImGui::ColorConvertU32ToFloat4(colour);
    // ImGui blends straight alpha: the premultiplied product over alpha keeps the colour.
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.x, c.y, c.z, c.w * k));
}

// At the font's own size.
ImVec2 text_size(ImFont* font, std::string_view text) { return kit::text_size(font, font->FontSize, text); }

// Draws text with its left edge at x and the middle of its line at y.
void text_at(ImDrawList* dl, ImFont* font, float x, float y, ImU32 colour, std::string_view text) {
    dl->AddText(font, font->FontSize, ImVec2(x, y - font->FontSize / 2), colour, text.data(), text.data() + text.size());
}

}  // namespace

void App::draw_shell() {
    using style::pt;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const float bar_h = pt(52);
    const ImVec2 bar_min = origin;
    const ImVec2 bar_max(origin.x + width, origin.y + bar_h);
    const float middle = origin.y + bar_h / 2;

    // Title bar.
    ImGui::Dummy(ImVec2(width, bar_h));
    dl->AddRectFilled(bar_min, bar_max, TITLE_FILL);
    // A filled strip rather than a line, so it covers whole pixel rows.
    dl->AddRectFilled(ImVec2(bar_min.x, bar_max.y - pt(1)), bar_max, TITLE_LINE);

    // Wordmark and the flight arc above it.
    ImFont* mark = style::font(style::Face::Cond, 28);
    const float left = bar_min.x + pt(18);
    const float first_w = text_size(mark, "KESTRIN").x;
    text_at(dl, mark, left, middle + pt(13), WHITE, "KESTRIN");
    const float second_x = left + first_w + pt(6);
    text_at(dl, mark, second_x, middle + pt(13), AMBER, "CONNECT");
    const float w = second_x + text_size(mark, "CONNECT").x - left;
    const ImVec2 arc_end(left + 0.7f * w, middle - pt(10.08f));
    dl->AddBezierQuadratic(ImVec2(left + pt(2), middle - pt(6.08f)), ImVec2(left + 0.35f * w, middle - pt(21.08f)), arc_end,
                           WHITE, pt(1.5f));
    dl->AddCircleFilled(arc_end, pt(2.8f), AMBER);

    // Tabs, right-aligned, drawn from the last page to the first.
    ImFont* tab_font = style::font(style::Face::Cond, 19);
    std::vector<std::pair<std::string, std::optional<std::string>>> labels;
    for (const auto& p : pages) labels.emplace_back(p->label(), p->badge());
    const auto measure = [&](std::string_view text) { return text_size(tab_font, text).x / pt(1); };
    const TabRow row = layout_tabs(labels, bar_max.x / pt(1), measure, (left + w) / pt(1) + 12);
    for (size_t k = pages.size(); k-- > 0;) {
        const TabPlace& tab = row.tabs[k];
        const ImVec2 a_min(pt(tab.area_left), bar_min.y), a_max(pt(tab.area_right), bar_max.y);
        ImGui::SetCursorScreenPos(a_min);
        ImGui::PushID(tab.text.c_str());
        const bool clicked = ImGui::InvisibleButton("tab", ImVec2(a_max.x - a_min.x, a_max.y - a_min.y));
        const bool hovered = ImGui::IsItemHovered();
        ImGui::PopID();
        if (clicked) {
            // A move by hand lasts only while the overlay page, where it began, is open: an
            // overlay left taking the mouse would block clicks in GSPro.
            if (k != current) moving.reset();
            current = k;  // the tabs still to come and the body already use it
        }
        const auto greyed = pages[k]->greyed();
        ImU32 colour = (k == current || hovered) ? WHITE : TAB_IDLE;
        if (greyed) colour = dim(colour, 0.45f);
        text_at(dl, tab_font, pt(tab.text_left), middle + pt(4.75f), colour, tab.text);
        if (k == current)
            dl->AddLine(ImVec2(pt(tab.text_left), middle + pt(16)), ImVec2(pt(tab.text_right), middle + pt(16)), BLUE, pt(2));
        if (hovered) {
            if (greyed) kit::tooltip(*greyed);
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        }
    }

    // Update notice, when the check found a newer release.
    std::optional<update::Release> release;
    {
        auto st = state::lock();
        release = st->release;
    }
    if (release) {
        std::string text(i18n::tr("UPDATE {v}"));
        if (auto at = text.find("{v}"); at != std::string::npos) text.replace(at, 3, release->version);
        ImFont* notice_font = style::font(style::Face::Cond, 16);
        const float tw = text_size(notice_font, text).x;
        const float r = pt(row.next_right);
        const ImVec2 n_min(r - tw - pt(16), middle - pt(13)), n_max(r + pt(8), middle + pt(13));
        ImGui::SetCursorScreenPos(n_min);
        const bool clicked = ImGui::InvisibleButton("update", ImVec2(n_max.x - n_min.x, n_max.y - n_min.y));
        const bool hovered = ImGui::IsItemHovered();
        dl->AddRectFilled(n_min, n_max, hovered ? BLUE_HOVER : BLUE, pt(13));
        text_at(dl, notice_font, (n_min.x + n_max.x - tw) / 2, middle + pt(4), WHITE, text);
        if (hovered) {
            kit::tooltip(i18n::tr("A newer version is available – click to open its page"));
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        }
        if (clicked) {
            platform::XdgOpener browser;
            platform::open_link(browser, release->url);
        }
    }

    // Body frame: 18 points left and right, 14 top and bottom, no fill or stroke.
    ImGui::SetCursorScreenPos(ImVec2(bar_min.x, bar_max.y));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(pt(18), pt(14)));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    ImGui::BeginChild("body", ImVec2(width, ImGui::GetContentRegionAvail().y), false, ImGuiWindowFlags_AlwaysUseWindowPadding);
    draw_page();
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    ImGui::PopStyleVar();
}

}  // namespace kestrin::ui
