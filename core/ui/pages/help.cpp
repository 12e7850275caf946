// The help page.
#include <algorithm>

#include "core/i18n/i18n.h"
#include "core/text/texts.h"
#include "core/ui/kit/kit.h"
#include "core/ui/pages/help.h"
#include "imgui.h"
#include "imgui_internal.h"

namespace kestrin::ui::help {
namespace {

// Draws the help page anew each frame: HelpPage::ui opens a two-column table, column picks the
// sections of its side, and section stacks a heading, bulleted paragraphs and an optional link by
// adding up the pixel heights that paragraph and link return. Sizes are written in points and
// multiplied by kit::scale(), while positions are screen pixels. A click on the link goes out
// through the LinkOpener that the page owns.
constexpr ImU32 HEADING = kit::LABEL_TEXT;
constexpr ImU32 LINK = kit::ICON_BLUE;

// A 16-point paragraph with 22-point lines below a bullet; returns its height (pixels).
float paragraph(ImDrawList* dl, ImVec2 at, float width, std::string_view text, ImU32 colour, bool bullet) {
    const float z = kit::scale();
    ImFont* f = kit::font(kit::Face::body, 16);
    float left = at.x;
    if (bullet) {
        kit::draw_paragraph(dl, f, 16 * z, at, width, 22 * z, kit::DIM_TEXT, text::BULLET);
        left += kit::text_width(f, 16 * z, text::BULLET) + 6 * z;
    }
    // The wrap width is what the bullet's indent leaves of the full width, held to at least 1
    // pixel so that a very narrow column cannot make it zero or negative.
    return kit::draw_paragraph(dl, f, 16 * z, ImVec2(left, at.y), std::max(at.x + width - left, 1.0f), 22 * z, colour,
                               text);
}

// The link line: drawn like a paragraph, clickable, with the address on hover.
float link(ImDrawList* dl, ImVec2 at, platform::LinkOpener& opener) {
    const float z = kit::scale();
    ImFont* f = kit::font(kit::Face::body, 16);
    const std::string_view caption = i18n::tr("Open the issues on GitHub");
    const ImVec2 size = kit::text_size(f, 16 * z, caption);
    const ImRect box(at, ImVec2(at.x + size.x, at.y + 22 * z));
    const ImGuiID id = ImGui::GetID("issues-link");
    // ItemSize reserves the room and ItemAdd registers the box for input. When the box is clipped
    // ItemAdd returns false, and the height is still returned so that the section keeps its size
    // while scrolled out of view.
    ImGui::ItemSize(box);
    if (!ImGui::ItemAdd(box, id)) return box.GetHeight();
    bool hovered = false, held = false;
    // A click, or the keyboard's activation while focused, opens the address once.
    if (ImGui::ButtonBehavior(box, id, &hovered, &held)) platform::open_link(opener, issues_url());
    kit::draw_paragraph(dl, f, 16 * z, at, size.x + 1, 22 * z, LINK, caption);
    // At scale 1 the underline sits 19 points below the top: (22 + 16) / 2, the lower edge of a
    // 16-point text centred in its 22-point line.
    const float base = at.y + (22 * z + 16 * z) / 2;
    if (hovered) {
        dl->AddLine(ImVec2(at.x, base), ImVec2(at.x + size.x, base), LINK, 1 * z);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        const std::string_view url = issues_url();
        kit::tooltip(url);
    }
    return box.GetHeight();
}

void section(const Section& s, platform::LinkOpener& opener) {
    const float z = kit::scale();
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const float inner = std::max(width - 24 * z, 1.0f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The frame's fill goes under text that is measured while it is drawn.
    dl->ChannelsSplit(2);
    dl->ChannelsSetCurrent(1);

    float y = top.y + 10 * z;
    const std::string_view heading = i18n::tr(s.heading);
    ImFont* cond = kit::font(kit::Face::cond, 19);
    kit::draw_spaced(dl, cond, 19 * z, ImVec2(top.x + 12 * z, y), HEADING, heading, 1.5f * z);
    y += 19 * z;
    for (auto p : s.paragraphs) {
        y += 10 * z;
        y += paragraph(dl, ImVec2(top.x + 12 * z, y), inner, paragraph_text(p), kit::TEXT, true);
    }
    if (s.link) {
        y += 10 * z;
        ImGui::SetCursorScreenPos(ImVec2(top.x + 12 * z, y));
        y += link(dl, ImVec2(top.x + 12 * z, y), opener);
    }
    y += 10 * z;

    // Only now is y the section's bottom, so the fill can be sized. The merge puts channel 0 ahead
    // of channel 1, which paints the fill first; every split needs its merge on the same draw
    // list.
    dl->ChannelsSetCurrent(0);
    dl->AddRectFilled(top, ImVec2(top.x + width, y), kit::CARD_FILL, 6 * z);
    dl->ChannelsMerge();
    // Texts drawn straight into the draw list take no layout room, so the cursor goes back to the
    // top and one Dummy of the whole frame's size claims it.
    ImGui::SetCursorScreenPos(top);
    ImGui::Dummy(ImVec2(width, y - top.y));
}

void column(bool right, platform::LinkOpener& opener) {
    // 16 points between sections.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 16 * kit::scale()));
    for (const Section& s : sections())
        if (s.right == right) section(s, opener);
    ImGui::PopStyleVar();
}

}  // namespace

HelpPage::HelpPage(std::unique_ptr<platform::LinkOpener> opener) : opener(std::move(opener)) {}

std::string HelpPage::label() const { return std::string(i18n::tr("HELP")); }

void HelpPage::ui(page::PageContext&) {
    if (ImGui::BeginChild("help", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground)) {
        if (ImGui::BeginTable("help-columns", 2, ImGuiTableFlags_SizingStretchSame)) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            column(false, *opener);
            ImGui::TableSetColumnIndex(1);
            column(true, *opener);
            ImGui::EndTable();
        }
    }
    // EndChild is due whatever BeginChild returned, whereas EndTable is called only after a
    // BeginTable that returned true.
    ImGui::EndChild();
}

}  // namespace kestrin::ui::help
