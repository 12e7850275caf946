// The explorer's page tabs and page actions: choosing, renaming, moving, adding and removing
// pages, and the shown name of a page.
#include <algorithm>

#include "core/i18n/i18n.h"
#include "core/text/texts.h"
#include "core/text/unicode.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/kit/kit.h"

namespace kestrin::ui::explorer {

using kit::tooltip;
namespace {

// Draws the row of page tabs and turns what the user does there into at most one PageAction a
// frame, while a plain choice of a tab changes the current index directly. page_tabs measures
// every tab, lets tab_strip pick those that fit and draws them; apply_page_action carries such an
// action out on the page list. Removal has two stages: the action only stores an index, and
// confirm_page_removal erases that page once its dialog is confirmed. Pages are known by index
// throughout, so the functions that change the list check the index against its size first.
constexpr ImU32 TAB_HOVER_FILL = kit::rgb(42, 63, 108);
constexpr ImU32 RED = kit::rgb(239, 91, 91);
// Tab sizes in points: a label's padding and its widest, and the name field's narrowest and widest.
constexpr float TAB_PADDING = 22;
constexpr float MAX_LABEL = 160;
// The edit group's smallest width is built from this, so a crowded row narrows the name field to
// 70 points and no further.
constexpr float MIN_FIELD = 70;
constexpr float MAX_FIELD = 180;
// The button that lists every page when not all tabs fit.
constexpr std::string_view MENU_GLYPH = "\u25BC";
// The built-in page names, shown translated whatever language they were saved in.
constexpr std::array<std::string_view, 3> KNOWN_NAMES = {"Range", "Ball flight", "Data"};

// Counts from one for the reader: index 0 gives the translation of "Page 1". It is both the label
// of an unnamed page and the field's hint, so the two agree.
std::string hint_text(size_t index) { return i18n::fill(i18n::tr("Page {n}"), "{n}", std::to_string(index + 1)); }


// The page's name field; a change sets the rename action.
void name_field(const settings::ExplorerPage& page, size_t index, float width_pt, std::optional<PageAction>& action) {
    // A copy is edited, as the page is const here; the new name leaves only through the action. A
    // built-in name starts out translated, so an edit builds on the translation.
    std::string text = page_field_text(page.name, index);
    const std::string hint = hint_text(index);
    ImGui::SetNextItemWidth(kit::pt(width_pt));
    if (kit::text_field("##name", text, hint, hint)) action = page_action::Rename{text, index};
}

}  // namespace

// A blank name gives the numbered hint ("  " at index 2 becomes "Page 3"), a built-in name gives
// its translation in the present language, and other names come back as stored. Trimming serves
// the comparison only: a custom name keeps its outer spaces.
std::string page_label(std::string_view name, size_t index) {
    const std::string_view trimmed = text::trim_white_space(name);
    if (trimmed.empty()) return hint_text(index);
    for (std::string_view known : KNOWN_NAMES)
        if (i18n::is_text(known, trimmed)) return std::string(i18n::tr(known));
    return std::string(name);
}

// Blank stays empty here, where page_label would answer "Page 3". Put into the field, that text
// would be saved as a real name at the next edit and no longer follow the page's position.
std::string page_field_text(std::string_view name, size_t index) {
    if (text::trim_white_space(name).empty()) return {};
    return page_label(name, index);
}

settings::ExplorerPage new_page() {
    settings::ExplorerPage page;
    page.tiles.push_back(new_tile("table"));
    return page;
}

// Zero is tested first because count - 1 would wrap round for an empty list and let every index
// through. With 3 pages, 5 becomes 2; with none the result is 0, which is still not a valid index.
size_t clamp_page(size_t current, size_t count) { return count == 0 ? 0 : std::min(current, count - 1); }

// True means that the page list itself changed. False covers both a refused action and a removal
// that still has to be confirmed.
bool apply_page_action(std::vector<settings::ExplorerPage>& pages, const PageAction& action, size_t& current,
                       std::optional<size_t>& remove_pending) {
    return std::visit(
        [&](const auto& a) -> bool {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, page_action::Rename>) {
                // The index was taken when the action was made; if the list has become shorter
                // since, the action is dropped quietly.
                if (a.page >= pages.size()) return false;
                pages[a.page].name = a.name;
                return true;
            } else if constexpr (std::is_same_v<T, page_action::Add>) {
                pages.push_back(new_page());
                current = pages.size() - 1;
                return true;
            } else if constexpr (std::is_same_v<T, page_action::Move>) {
                if (a.page >= pages.size()) return false;
                // Signed arithmetic, because page 0 with step -1 has to give -1 and be refused; in
                // size_t it would wrap to a huge number.
                const auto to = static_cast<long long>(a.page) + a.step;
                if (to < 0 || to >= static_cast<long long>(pages.size())) return false;
                // A swap equals a move for the single steps the arrows send. A longer step would
                // exchange two pages without shifting those between them.
                std::swap(pages[a.page], pages[static_cast<size_t>(to)]);
                // The selection follows the moved page, whichever page was current before.
                current = static_cast<size_t>(to);
                return true;
            } else {
                if (a.page >= pages.size()) return false;
                // Nothing is erased yet: confirm_page_removal picks this index up and asks first.
                // A later request replaces one still waiting.
                remove_pending = a.page;
                return false;
            }
        },
        action);
}

// The last page is refused, so a list that had a page keeps one and size() - 1 below can't wrap
// round.
bool remove_page(std::vector<settings::ExplorerPage>& pages, size_t index, size_t& current) {
    if (index >= pages.size() || pages.size() < 2) return false;
    pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(index));
    // Removing the last of three pages while it is current brings current from 2 to 1.
    current = std::min(current, pages.size() - 1);
    return true;
}

// Draws only the contents: the caller must have begun the popup and has to end it.
void page_menu(const settings::ExplorerPage& page, size_t index, std::optional<PageAction>& action, bool can_remove) {
    name_field(page, index, 160, action);
    ImGui::Separator();
    // ImGui needs a zero-terminated string, so the translation is copied into a temporary that
    // lives until the call returns.
    if (ImGui::Button(std::string(i18n::tr("Add a page")).c_str())) {
        action = page_action::Add{};
        // A button leaves its popup open, unlike a Selectable, so it is closed by hand.
        ImGui::CloseCurrentPopup();
    }
    // page_tabs passes the same condition that remove_page checks, so the button is absent where
    // the removal would be refused.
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

// Plain arithmetic without drawing. widths and smallest need one entry per page, in the same order
// and unit as room. Each tab is charged one gap, while menu and add must come with theirs
// included.
TabStrip tab_strip(std::span<const float> widths, std::span<const float> smallest, size_t current, float room,
                   float gap, float menu, float add) {
    TabStrip out;
    if (widths.empty()) return out;
    current = std::min(current, widths.size() - 1);
    float all = add;
    for (float w : widths) all += w + gap;
    // Tabs of 100, 80 and 90 with a gap of 6 and no add button need 288, so a room of 300 shows
    // them all and one of 220 goes on to the choice below.
    if (all <= room) {
        for (size_t j = 0; j < widths.size(); ++j) out.shown.push_back(j);
        out.current_width = widths[current];
        return out;
    }
    // The current tab first, then the others in page order as long as they fit; the menu reaches
    // the rest.
    out.menu = true;
    const float left = room - add - menu;
    // The current tab shrinks to what is left but not below its smallest width, which wins even if
    // the row then overruns. With left at 200 and a gap of 6, a tab of 250 becomes 194.
    out.current_width = std::max(smallest[current], std::min(widths[current], left - gap));
    float used = out.current_width + gap;
    for (size_t j = 0; j < widths.size(); ++j) {
        if (j == current) {
            out.shown.push_back(j);
        } else if (used + widths[j] + gap <= left) {
            out.shown.push_back(j);
            used += widths[j] + gap;
        }
    }
    return out;
}

// Aligns the text to the right edge after shortening it to the room. Between 100 and 300, a text
// 150 wide starts at 150. If not even a shortened form fits, the text is empty.
FittedStatus fit_status(std::string_view status, float left, float right,
                        const std::function<float(std::string_view)>& width) {
    FittedStatus out;
    const auto fits = [&](std::string_view s) { return width(s) <= right - left; };
    out.text = text::shortened(status, fits).value_or(std::string());
    // Compared with the full text, so a status that had to be dropped altogether counts as cut
    // too.
    out.cut = out.text != status;
    out.left = right - width(out.text);
    return out;
}

// The pages are read only here and the action is left to the caller, so indices stay valid for the
// whole frame. current alone is written: by the clamp, by a click on a tab and by a row of the
// page list.
std::optional<PageAction> page_tabs(std::span<const settings::ExplorerPage> pages, size_t& current, bool editing,
                                    float room) {
    using kit::pt;
    // One slot serves the whole row: a control handled later in the frame overwrites what an
    // earlier one set.
    std::optional<PageAction> action;
    current = clamp_page(current, pages.size());
    const bool can_remove = pages.size() > 1;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float cy = origin.y + pt(15);  // the middle of the 30-point row
    float x = origin.x;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImFont* f = kit::font(kit::Face::body, 13);
    const float size = pt(13);
    const float gap = pt(6);

    // A frameless glyph at x, centred on the row.
    const auto glyph = [&](std::string_view id, std::string_view g, float points, ImU32 colour, std::string_view hover) {
        const ImVec2 s = icon_button_size(g, points);
        ImGui::SetCursorScreenPos(ImVec2(x, cy - s.y / 2));
        const bool clicked = icon_button(id, g, points, colour, hover);
        // Moving x on makes the order of calls the order on screen; a glyph whose condition fails
        // is not called and takes no room.
        x += s.x + gap;
        return clicked;
    };
    // Has to be asked with the same glyph and size as the later drawing, or the reserved width and
    // the drawn one differ.
    const auto glyph_width = [&](std::string_view g, float points) { return icon_button_size(g, points).x; };

    // Each tab's width: a label (at most MAX_LABEL points, longer ones shortened) with its padding;
    // in edit mode the current page's group of arrows, name field and ×.
    std::vector<std::string> labels(pages.size());
    std::vector<float> widths(pages.size()), smallest(pages.size());
    float edit_fixed = 0;  // the current group's width besides its name field
    float field_pt = 0;    // the name field's width as it would like it
    for (size_t j = 0; j < pages.size(); ++j) {
        if (editing && j == current) {
            // These three conditions must match those of the drawing loop. Each glyph brings its
            // own gap; the one after the whole group is added by tab_strip.
            if (j > 0) edit_fixed += glyph_width("\u25C0", 13) + gap;
            if (j + 1 < pages.size()) edit_fixed += glyph_width("\u25B6", 13) + gap;
            if (can_remove) edit_fixed += glyph_width("\u00D7", 19) + gap;
            const std::string text = page_field_text(pages[j].name, j);
            // A blank name is measured by its hint, which is what the field shows then. A text of
            // 100 points asks for 124, one of 30 is raised to 70 and one of 200 is held at 180.
            field_pt = std::clamp(text_points(text.empty() ? hint_text(j) : text, 13) + 24, MIN_FIELD, MAX_FIELD);
            widths[j] = edit_fixed + pt(field_pt);
            smallest[j] = edit_fixed + pt(MIN_FIELD);
        } else {
            labels[j] = page_label(pages[j].name, j);
            // At scale 1 a label of 50 gives a tab of 72, and one of 300 is held at 160 and gives
            // 182.
            const float label_w = std::min(kit::text_size(f, size, labels[j]).x, pt(MAX_LABEL));
            widths[j] = label_w + pt(TAB_PADDING);
            // Room for the ellipsis alone, the least a shortened label can show.
            smallest[j] = kit::text_size(f, size, text::ELLIPSIS).x + pt(TAB_PADDING);
        }
    }
    const float menu_w = glyph_width(MENU_GLYPH, 11) + gap;
    const float add_w = editing ? glyph_width("+", 13) + gap : 0.0f;
    const TabStrip strip = tab_strip(widths, smallest, current, room, gap, menu_w, add_w);

    for (size_t j : strip.shown) {
        // The page index on the ID stack keeps "tab", "left", "##name" and "page-menu" apart
        // between pages.
        ImGui::PushID(static_cast<int>(j));
        const float tab_w = j == current ? strip.current_width : widths[j];
        if (editing && j == current) {
            if (j > 0 && glyph("left", "\u25C0", 13, kit::LABEL_TEXT, i18n::tr("Move the page left")))
                action = page_action::Move{j, -1};
            // Turns the granted pixels back into points for the field. At scale 1, a group of 200
            // with 90 fixed leaves 110, so a field that would like 150 gets 110.
            const float width = std::max(MIN_FIELD, std::min(field_pt, (tab_w - edit_fixed) / kit::scale()));
            const float frame_h = ImGui::GetFrameHeight();
            ImGui::SetCursorScreenPos(ImVec2(x, cy - frame_h / 2));
            name_field(pages[j], j, width, action);
            // Asks about the last item, so it has to follow name_field directly.
            if (ImGui::IsItemHovered()) tooltip(i18n::tr("Name of the page"));
            x += pt(width) + gap;
            if (j + 1 < pages.size() && glyph("right", "\u25B6", 13, kit::LABEL_TEXT, i18n::tr("Move the page right")))
                action = page_action::Move{j, +1};
            if (can_remove && glyph("remove", "\u00D7", 19, RED, i18n::tr("Remove page"))) action = page_action::Remove{j};
        } else {
            const std::string& label = labels[j];
            const float label_room = tab_w - pt(TAB_PADDING);
            // The half pixel takes up rounding from adding the padding and taking it off again,
            // which could otherwise cut a label that fits exactly.
            const std::string shown = text::shortened(label, [&](std::string_view s) {
                                          return kit::text_size(f, size, s).x <= label_room + 0.5f;
                                      }).value_or(std::string());
            const ImVec2 extent = kit::text_size(f, size, shown);
            const ImVec2 min(x, cy - pt(14)), max(x + tab_w, cy + pt(14));
            ImGui::SetCursorScreenPos(min);
            // Accepts the right button too, so a right click also chooses the page whose menu
            // opens below.
            const bool clicked = ImGui::InvisibleButton(
                "tab", ImVec2(max.x - min.x, max.y - min.y), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
            const bool hovered = ImGui::IsItemHovered();
            // Set before the colours are picked, so the tab is painted as chosen in the same
            // frame. No action is needed, as the list doesn't change.
            if (clicked) current = j;
            ImU32 text_colour = kit::LABEL_TEXT;
            if (j == current) {
                dl->AddRectFilled(min, max, kit::ACCENT, pt(6));
                text_colour = kit::WHITE;
            } else if (hovered) {
                dl->AddRectFilled(min, max, TAB_HOVER_FILL, pt(6));
                text_colour = kit::TEXT;
            }
            dl->AddText(f, size, ImVec2((min.x + max.x - extent.x) / 2, cy - extent.y / 2), text_colour, shown.data(),
                        shown.data() + shown.size());
            if (hovered) {
                ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                // A shortened name shows whole in the tooltip.
                std::string hover = shown != label ? label : std::string();
                if (editing) {
                    if (!hover.empty()) hover += '\n';
                    hover += i18n::tr("Right-click for the page's settings");
                }
                if (!hover.empty()) tooltip(hover);
            }
            // Opens on a right click on the last item, the invisible button above.
            if (ImGui::BeginPopupContextItem("page-menu")) {
                page_menu(pages[j], j, action, can_remove);
                ImGui::EndPopup();
            }
            x = max.x + gap;
        }
        ImGui::PopID();
    }
    if (strip.menu) {
        if (glyph("all-pages", MENU_GLYPH, 11, kit::LABEL_TEXT, i18n::tr("All pages"))) ImGui::OpenPopup("all-pages");
        if (ImGui::BeginPopup("all-pages")) {
            // The rows below have no label to take a width from, so the widest name sets it for
            // all of them.
            float widest = 0;
            for (size_t j = 0; j < pages.size(); ++j)
                widest = std::max(widest, ImGui::CalcTextSize(page_label(pages[j].name, j).c_str()).x);
            for (size_t j = 0; j < pages.size(); ++j) {
                // The name is drawn as text over an unlabelled row, never used as a label.
                ImGui::PushID(static_cast<int>(j));
                const float row_x = ImGui::GetCursorPosX();
                if (ImGui::Selectable("##page", j == current, 0, ImVec2(widest, 0))) current = j;
                // Goes back to the start of the same row, so that the name lies over the
                // selectable area.
                ImGui::SameLine(row_x);
                const std::string label = page_label(pages[j].name, j);
                ImGui::TextUnformatted(label.data(), label.data() + label.size());
                ImGui::PopID();
            }
            ImGui::EndPopup();
        }
    }
    if (editing && glyph("add-page", "+", 13, kit::ICON_BLUE, i18n::tr("Add a page"))) action = page_action::Add{};
    // The cursor was moved freely above; going back and placing one Dummy makes the row a single
    // item for the layout. x ends with a gap too many, and with nothing drawn the difference would
    // be negative, hence the floor at zero.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(std::max(x - gap - origin.x, 0.0f), pt(30)));
    return action;
}

// To be called each frame while a removal waits, as the dialog is drawn from here. It returns true
// only when the page has really gone.
bool confirm_page_removal(std::vector<settings::ExplorerPage>& pages, size_t& current,
                          std::optional<size_t>& remove_pending) {
    if (!remove_pending) return false;
    const size_t index = *remove_pending;
    // The list may have changed while the dialog was open: an index past its end gives an empty
    // name here and is refused by remove_page.
    const std::string name = index < pages.size() ? page_label(pages[index].name, index) : std::string();
    const std::string title = i18n::fill(i18n::tr("Remove the page \u201C{name}\u201D?"), "{name}", name);
    const uint8_t answer = kit::confirm("remove-page", title, i18n::tr("Its tiles go with it. Your shots are kept."),
                                        i18n::tr("REMOVE"));
    // No answer yet, so the index stays and the next call shows the dialog again.
    if (answer == kit::CONFIRM_OPEN) return false;
    // Every final answer ends the request, a refusal too, or the dialog would come back in the
    // next frame. The removal works from the copy in index.
    remove_pending.reset();
    return answer == kit::CONFIRMED && remove_page(pages, index, current);
}

}  // namespace kestrin::ui::explorer
