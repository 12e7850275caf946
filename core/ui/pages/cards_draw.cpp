// Drawing the plugged-in settings cards.
#include "core/ui/kit/kit.h"
#include "core/ui/pages/card_style.h"
#include "core/ui/pages/cards.h"
#include "imgui.h"
#include "imgui_internal.h"

namespace kestrin::ui {
namespace {

// The card's painting uses fixed colours, which the style's opacity does not reach: a greyed
// card has the opacity of everything it added to the draw list scaled instead.
void fade_since(ImDrawList* dl, int first_vertex, float k) {
    for (int i = first_vertex; i < dl->VtxBuffer.Size; ++i) {
        ImU32& col = dl->VtxBuffer.Data[i].col;
        const ImU32 a = (col >> IM_COL32_A_SHIFT) & 0xFF;
        col = (col & ~IM_COL32_A_MASK) | (static_cast<ImU32>(a * k + 0.5f) << IM_COL32_A_SHIFT);
    }
}

}  // namespace

void lay_out_cards(SettingsCards& cards, settings::Settings& saved, float x, float y, float w) {
    const float z = kit::scale();
    std::vector<float> heights;
    heights.reserve(cards.size());
    for (const auto& card : cards) heights.push_back(card->height());
    const std::vector<Rect> rects = card_rects(heights, 0, 10, w / z);

    for (size_t i = 0; i < cards.size(); ++i) {
        SettingsCard& card = *cards[i];
        const ImVec2 min(x + rects[i].x0 * z, y + rects[i].y0 * z);
        const ImVec2 max(x + rects[i].x1 * z, y + rects[i].y1 * z);
        const std::string heading = card_heading(card);
        const std::optional<std::string> reason = card.greyed();
        const float k = reason ? kit::DISABLED : 1.0f;
        const std::string name = card.name();

        ImGui::PushID(name.c_str());
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * k);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const int first = dl->VtxBuffer.Size;
        kit::card(min, max, heading, card.icon(), [&] {
            ImDrawList* inner = ImGui::GetWindowDrawList();
            const int inner_first = inner->VtxBuffer.Size;
            {
                CardContentStyle style;
                card.ui(saved);
            }
            if (reason) fade_since(inner, inner_first, k);
        });
        if (reason) fade_since(dl, first, k);
        ImGui::PopStyleVar();

        // The heading strip tells the whole heading, and why the card is greyed.
        const ImRect strip(min, ImVec2(max.x, min.y + 38 * z));
        const ImGuiID id = ImGui::GetID("heading");
        if (ImGui::ItemAdd(strip, id) && ImGui::IsItemHovered())
            kit::tooltip(card_hover(heading, reason));
        ImGui::PopID();
    }
}

}  // namespace kestrin::ui
