// The overlay page's preview: a small picture of the simulator's screen with an overlay drawn on
// it at its place, scaled down to fit, and what the previews show.
#include <algorithm>
#include <cmath>

#include "core/i18n/i18n.h"
#include "core/ui/overlay/page.h"
#include "core/ui/overlay/page_draw.h"
#include "imgui_internal.h"

namespace kestrin::ui::overlay {

// Fits the content into the preview less 9 pixels on each side, then shares out the room left by
// `fractions`. For a preview of 318 × 198 and content of 600 × 200 with a maximum of 1, the scale
// is min(1, 0.5, 0.9) = 0.5; no room is left across and 80 down, so a vertical fraction of 1
// starts 89 below the top.
PreviewPlace preview_place(const Rect& preview, Vec2 content, float max_scale, Vec2 fractions) {
    // At least 1, so that empty content does not divide by zero.
    const float cw = std::max(content.x, 1.0f), ch = std::max(content.y, 1.0f);
    float scale = std::min({max_scale, (preview.width() - 18) / cw, (preview.height() - 18) / ch});
    // A preview narrower or lower than its two margins would give a negative scale and mirror the
    // drawing; it shrinks to nothing instead.
    scale = std::max(scale, 0.0f);
    const Vec2 room{std::max(preview.width() - 18 - content.x * scale, 0.0f),
                    std::max(preview.height() - 18 - content.y * scale, 0.0f)};
    return {scale, Vec2{preview.min.x + 9 + fractions.x * room.x, preview.min.y + 9 + fractions.y * room.y}};
}

// Follows the same precedence as place_overlay: a hand-placed spot wins over the position, and Off
// falls back to the top left.
Vec2 place_fractions(settings::OverlayPos pos, const std::optional<settings::Pair>& spot) {
    if (spot) return {std::clamp((*spot)[0], 0.0f, 1.0f), std::clamp((*spot)[1], 0.0f, 1.0f)};
    return anchor(pos).value_or(Vec2{});
}

// The label normally sits at the bottom left, where these two positions could cover it. Only the
// position is considered, not a hand-placed spot.
bool label_at_right(settings::OverlayPos pos) {
    return pos == settings::OverlayPos::BottomLeft || pos == settings::OverlayPos::Bottom;
}

Vec2 status_content(const CellLayout& layout) { return {content_width(layout), layout.height}; }

// Uses the samples only when the session has no shots. Without a chosen club, the club of the last
// shot is taken; with no shots at all it stays empty. A chosen club is kept even if none of the
// shots was made with it.
std::pair<std::vector<history::ShotRecord>, std::optional<std::string>> preview_shots(
    const std::vector<history::ShotRecord>& session, const std::optional<std::string>& club,
    const std::vector<history::ShotRecord>& samples) {
    std::vector<history::ShotRecord> shots;
    history::clone_records_into(session.empty() ? samples : session, shots);
    std::optional<std::string> shown = club;
    if (!shown && !shots.empty()) shown = shots.back().club_code;
    return {std::move(shots), std::move(shown)};
}

settings::OverlayPos switched_on(const std::map<std::string, settings::OverlayPos, std::less<>>& remembered,
                                 std::string_view id) {
    // The map's transparent comparator allows the lookup by string_view without building a string.
    const auto found = remembered.find(id);
    return found != remembered.end() ? found->second : settings::OverlayPos::TopRight;
}

bool store_extension(const std::optional<settings::ExtensionOverlay>& stored, const settings::ExtensionOverlay& copy) {
    // An extension without an entry gets one only once it is switched on; an existing entry is
    // rewritten on any difference, switching off included.
    if (!stored) return copy.pos != settings::OverlayPos::Off;
    return *stored != copy;
}

// ---------------------------------------------------------------------------------------------
// Drawing

ScaledLayer::ScaledLayer(Vec2 corner, float scale, const Rect& clip, Vec2 full_size)
    : corner_(corner), scale_(scale), clip_(clip) {
    // Kept for the destructor, which must run while this window is still current, because
    // PopClipRect acts on the current window.
    window_ = ImGui::GetCurrentWindow();
    ImDrawList* dl = window_->DrawList;
    // Drawn at full size from the corner; nothing may be cut away before it is scaled down.
    ImGui::PushClipRect(ImVec2(corner.x, corner.y), ImVec2(corner.x + full_size.x, corner.y + full_size.y), false);
    vtx_start_ = dl->VtxBuffer.Size;
    // Read after the clip rectangle is pushed, so the last command is the one the layer draws
    // into; the commands before it are left alone.
    cmd_start_ = dl->CmdBuffer.Size - 1;
    children_start_ = static_cast<std::size_t>(window_->DC.ChildWindows.Size);
}

// Moves each point towards the corner: with the corner at x = 100 and a scale of 0.5, x = 300
// becomes 200. Vertices run to the end of the list, commands up to but not including `cmd_to`.
void ScaledLayer::transform(ImDrawList* dl, int vtx_from, int cmd_from, int cmd_to) const {
    const auto at = [&](ImVec2 p) {
        return ImVec2(corner_.x + (p.x - corner_.x) * scale_, corner_.y + (p.y - corner_.y) * scale_);
    };
    for (int i = vtx_from; i < dl->VtxBuffer.Size; ++i) dl->VtxBuffer[i].pos = at(dl->VtxBuffer[i].pos);
    for (int i = std::max(cmd_from, 0); i < cmd_to; ++i) {
        ImVec4& c = dl->CmdBuffer[i].ClipRect;
        const ImVec2 a = at(ImVec2(c.x, c.y)), b = at(ImVec2(c.z, c.w));
        // Scaled clip rectangles are also cut to `clip_`, since the layer's own one was pushed
        // without regard to the surrounding clipping.
        c = ImVec4(std::max(a.x, clip_.min.x), std::max(a.y, clip_.min.y), std::min(b.x, clip_.max.x),
                   std::min(b.y, clip_.max.y));
    }
}

ScaledLayer::~ScaledLayer() {
    ImDrawList* dl = window_->DrawList;
    // A fresh command ends the layer's last one, so restoring the clip rectangle cannot reuse it.
    dl->AddDrawCmd();
    // Index of the fresh command, used as the exclusive end: it belongs to what is drawn after the
    // layer and must keep its clip rectangle unscaled.
    const int cmd_end = dl->CmdBuffer.Size - 1;
    ImGui::PopClipRect();
    transform(dl, vtx_start_, cmd_start_, cmd_end);
    // Child windows begun inside (a tile's body) have draw lists of their own.
    std::vector<ImGuiWindow*> children;
    // Children begun before the layer lie below `children_start_` and stay at full size.
    for (int i = static_cast<int>(children_start_); i < window_->DC.ChildWindows.Size; ++i)
        children.push_back(window_->DC.ChildWindows[i]);
    while (!children.empty()) {
        ImGuiWindow* child = children.back();
        children.pop_back();
        // From zero, because the whole list of such a child was drawn inside the layer. Nested
        // children are collected in turn, each with its own list.
        transform(child->DrawList, 0, 0, child->DrawList->CmdBuffer.Size);
        for (ImGuiWindow* grandchild : child->DC.ChildWindows) children.push_back(grandchild);
    }
}

void screen_picture(const Rect& r, bool label_right) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 min(r.min.x, r.min.y), max(r.max.x, r.max.y);
    const float radius = kit::pt(6);
    dl->AddRectFilled(min, max, kit::rgb(31, 58, 92), radius);
    const float grass = r.min.y + r.height() * 0.58f;
    // Only the bottom corners are rounded, to match the sky behind while the horizon stays
    // straight. In a picture 100 high the grass starts at 58.
    dl->AddRectFilled(ImVec2(min.x, grass), max, kit::rgb(35, 80, 47), radius, ImDrawFlags_RoundCornersBottom);
    dl->AddRect(min, max, LINE, radius, 0, kit::pt(1));

    const std::string_view label = i18n::tr("PREVIEW");
    ImFont* font = kit::font(kit::Face::cond, 14);
    const float size = kit::pt(14);
    const float w = kit::text_width(font, size, label);
    // On the right the label's width is subtracted, so both sides keep the same 12 points to the
    // edge.
    const float x = label_right ? max.x - kit::pt(12) - w : min.x + kit::pt(12);
    kit::draw_text_centred_y(dl, font, size, ImVec2(x, max.y - kit::pt(10.5f)), FIGURE, label);
}

void preview_notice(const Rect& r, std::string_view text) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImFont* font = kit::font(kit::Face::body, 14);
    const float size = kit::pt(14);
    const ImVec2 e = kit::text_size(font, size, text);
    const ImVec2 c((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
    // Half the text's extent is taken off the centre on both axes; text wider than the preview
    // sticks out equally on both sides.
    dl->AddText(font, size, ImVec2(c.x - e.x / 2, c.y - e.y / 2), FIGURE, text.data(), text.data() + text.size());
}

}  // namespace kestrin::ui::overlay
