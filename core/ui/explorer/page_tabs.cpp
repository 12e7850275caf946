// The explorer's page tabs and page actions: choosing, renaming, moving, adding and removing
// pages, and the shown name of a page.
#include <algorithm>

#include "core/i18n/i18n.h"
#include "core/text/unicode.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/kit/kit.h"
#include "imgui_stdlib.h"

namespace kestrin::ui::explorer {
namespace {

constexpr ImU32 TAB_HOVER_FILL = kit::rgb(42, 63, 108);
constexpr ImU32 RED = kit::rgb(239, 91, 91);
// The built-in page names, shown translated whatever language they were saved in.
constexpr std::array<std::string_view, 3> KNOWN_NAMES = {"Range", "Ball flight", "Data"};

std::string hint_text(size_t index) { return i18n::fill(i18n::tr("Page {n}"), "{n}", std::to_string(index + 1)); }

void tooltip(std::string_view text) { ImGui::SetTooltip("%.*s", static_cast<int>(text.size()), text.data()); }

// The page's name field; a change sets the rename action.
void name_field(const settings::ExplorerPage& page, size_t index, float width_pt, std::optional<PageAction>& action) {
    std::string text = page_field_text(page.name, index);
    const std::string hint = hint_text(index);
    ImGui::SetNextItemWidth(kit::pt(width_pt));
    if (ImGui::InputTextWithHint("##name", hint.c_str(), &text)) action = page_action::Rename{text, index};
}

}  // namespace

std::string page_label(std::string_view name, size_t index) {
    const std::string_view trimmed = text::trim_white_space(name);
    if (trimmed.empty()) return hint_text(index);
    for (std::string_view known : KNOWN_NAMES)
        if (i18n::is_text(known, trimmed)) return std::string(i18n::tr(known));
    return std::string(name);
}

std::string page_field_text(std::string_view name, size_t index) {
    if (text::trim_white_space(name).empty()) return {};
    return page_label(name, index);
}

settings::ExplorerPage new_page() {
    settings::ExplorerPage page;
    page.tiles.push_back(new_tile("table"));
    return page;
}

size_t clamp_page(size_t current, size_t count) { return count == 0 ? 0 : std::min(current, count - 1); }

bool apply_page_action(std::vector<settings::ExplorerPage>& pages, const PageAction& action, size_t& current,
                       std::optional<size_t>& remove_pending) {
    return std::visit(
        [&](const auto& a) -> bool {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, page_action::Rename>) {
                if (a.page >= pages.size()) return false;
                pages[a.page].name = a.name;
                return true;
            } else if constexpr (std::is_same_v<T, page_action::Add>) {
                pages.push_back(new_page());
                current = pages.size() - 1;
                return true;
            } else if constexpr (std::is_same_v<T, page_action::Move>) {
                if (a.page >= pages.size()) return false;
                const auto to = static_cast<long long>(a.page) + a.step;
                if (to < 0 || to >= static_cast<long long>(pages.size())) return false;
                std::swap(pages[a.page], pages[static_cast<size_t>(to)]);
                current = static_cast<size_t>(to);
                return true;
            } else {
                if (a.page >= pages.size()) return false;
                remove_pending = a.page;
                return false;
            }
        },
        action);
}

bool remove_page(std::vector<settings::ExplorerPage>& pages, size_t index, size_t& current) {
    if (index >= pages.size() || pages.size() < 2) return false;
    pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(index));
    current = std::min(current, pages.size() - 1);
    return true;
}

void page_menu(const settings::ExplorerPage& page, size_t index, std::optional<PageAction>& action, bool can_remove) {
    name_field(page, index, 160, action);
    ImGui::Separator();
    if (ImGui::Button(std::string(i18n::tr("Add a page")).c_str())) {
        action = page_action::Add{};
        ImGui::CloseCurrentPopup();
    }
    if (can_remove) {
        ImGui::PushStyleColor(ImGuiCol_Text, RED);
        const bool clicked = ImGui::Button(std::string(i18n::tr("Remove page")).c_str());
        ImGui::PopStyleColor();
        if (clicked) {
            action = page_action::Remove{index};
            ImGui::CloseCurrentPopup();
        }
    }
}

std::optional<PageAction> page_tabs(std::span<const settings::ExplorerPage> pages, size_t& current, bool editing) {
    using kit::pt;
    std::optional<PageAction> action;
    current = clamp_page(current, pages.size());
    const bool can_remove = pages.size() > 1;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float cy = origin.y + pt(15);  // the middle of the 30-point row
    float x = origin.x;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImFont* f = kit::font(kit::Face::body, 13);
    const float size = pt(13);

    // A frameless glyph at x, centred on the row.
    const auto glyph = [&](std::string_view id, std::string_view g, float points, ImU32 colour, std::string_view hover) {
        const ImVec2 s = icon_button_size(g, points);
        ImGui::SetCursorScreenPos(ImVec2(x, cy - s.y / 2));
        const bool clicked = icon_button(id, g, points, colour, hover);
        x += s.x + pt(6);
        return clicked;
    };

    for (size_t j = 0; j < pages.size(); ++j) {
        ImGui::PushID(static_cast<int>(j));
        if (editing && j == current) {
            if (j > 0 && glyph("left", "\u25C0", 13, kit::LABEL_TEXT, i18n::tr("Move the page left")))
                action = page_action::Move{j, -1};
            const std::string text = page_field_text(pages[j].name, j);
            const std::string hint = hint_text(j);
            const float text_w = text_points(text.empty() ? hint : text, 13);
            const float width = std::clamp(text_w + 24, 70.0f, 180.0f);
            const float frame_h = ImGui::GetFrameHeight();
            ImGui::SetCursorScreenPos(ImVec2(x, cy - frame_h / 2));
            name_field(pages[j], j, width, action);
            if (ImGui::IsItemHovered()) tooltip(i18n::tr("Name of the page"));
            x += pt(width) + pt(6);
            if (j + 1 < pages.size() && glyph("right", "\u25B6", 13, kit::LABEL_TEXT, i18n::tr("Move the page right")))
                action = page_action::Move{j, +1};
            if (can_remove && glyph("remove", "\u00D7", 19, RED, i18n::tr("Remove page"))) action = page_action::Remove{j};
        } else {
            const std::string label = page_label(pages[j].name, j);
            const ImVec2 extent = kit::text_size(f, size, label);
            const ImVec2 min(x, cy - pt(14)), max(x + extent.x + pt(22), cy + pt(14));
            ImGui::SetCursorScreenPos(min);
            const bool clicked = ImGui::InvisibleButton(
                "tab", ImVec2(max.x - min.x, max.y - min.y), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
            const bool hovered = ImGui::IsItemHovered();
            if (clicked) current = j;
            ImU32 text_colour = kit::LABEL_TEXT;
            if (j == current) {
                dl->AddRectFilled(min, max, kit::ACCENT, pt(6));
                text_colour = kit::WHITE;
            } else if (hovered) {
                dl->AddRectFilled(min, max, TAB_HOVER_FILL, pt(6));
                text_colour = kit::TEXT;
            }
            dl->AddText(f, size, ImVec2((min.x + max.x - extent.x) / 2, cy - extent.y / 2), text_colour, label.data(),
                        label.data() + label.size());
            if (hovered) {
                ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                if (editing) tooltip(i18n::tr("Right-click for the page's settings"));
            }
            if (ImGui::BeginPopupContextItem("page-menu")) {
                page_menu(pages[j], j, action, can_remove);
                ImGui::EndPopup();
            }
            x = max.x + pt(6);
        }
        ImGui::PopID();
    }
    if (editing && glyph("add-page", "+", 13, kit::ICON_BLUE, i18n::tr("Add a page"))) action = page_action::Add{};
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(std::max(x - origin.x, 0.0f), pt(30)));
    return action;
}

bool confirm_page_removal(std::vector<settings::ExplorerPage>& pages, size_t& current,
                          std::optional<size_t>& remove_pending) {
    if (!remove_pending) return false;
    const size_t index = *remove_pending;
    const std::string name = index < pages.size() ? page_label(pages[index].name, index) : std::string();
    const std::string title = i18n::fill(i18n::tr("Remove the page \u201C{name}\u201D?"), "{name}", name);
    const uint8_t answer = kit::confirm("remove-page", title, i18n::tr("Its tiles go with it. Your shots are kept."),
                                        i18n::tr("REMOVE"));
    if (answer == kit::CONFIRM_OPEN) return false;
    remove_pending.reset();
    return answer == kit::CONFIRMED && remove_page(pages, index, current);
}

}  // namespace kestrin::ui::explorer
